// The calibration window's result panel: the optimiser's live response graph
// and the list of loudspeakers it has done.

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

#include "calibration/balivor.h"

void TFormBalivor::BuildResultPanel() {
  auto* layout = new QVBoxLayout(Panel2);
  layout->setContentsMargins(0, 0, 0, 0);
  bsSkinListBox1 = new QListWidget(Panel2);
  bsSkinListBox1->setEnabled(false);
  Image1 = new QLabel(Panel2);
  layout->addWidget(Image1);
  layout->addWidget(bsSkinListBox1);
}

void TFormBalivor::Button2Click() {}

void TFormBalivor::bsSkinListBox1Click() { Button2Click(); }

void TFormBalivor::DrawResponseGraph() {}

void TFormBalivor::DrawFilterCurve(QPainter&) {}

void TFormBalivor::DrawMeasuredCurve(QPainter&) {}

void TFormBalivor::DrawOptimisedCurve(QPainter&) {}

void TFormBalivor::AddSpecialListRow(const QString& text) {
  bsSkinListBox1->addItem(text);
  bsSkinListBox1->setCurrentRow(bsSkinListBox1->count() - 1);
}

void TFormBalivor::RemoveSpecialListRows() {}

void TFormBalivor::ListUnlistedMeasuredNodes() {}
