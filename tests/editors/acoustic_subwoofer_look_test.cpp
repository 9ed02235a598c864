// What a person sees of the acoustic wizard's crossover, phase and summary
// pages in the program's skin, on the simulated network. The grabs go to the
// build's screenshots folder.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QHeaderView>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>

#include "editors/acoustic_crossover_page.h"
#include "editors/acoustic_phase_page.h"
#include "editors/acoustic_summary_page.h"
#include "engine/id_tone.h"
#include "tests/editors/acoustic_fixture.h"
#include "tests/editors/wizard_cabling_support.h"

namespace {

// Checks the look of the crossover, phase and summary pages: a grab of each, then checks that
// labels, tips and columns are not cut off.
class SubwooferPagesLookTest : public AcousticPagesLookTest {
 protected:
  // Unlike the other fixtures, this one does not assert that the tone ended.
  void ToneEnds() {
    for (int i = 0; i < 10 && IsIdToneOn(); ++i) Main().Timer_RaceTimer();
  }
  // Every wrapped tip shows all its lines: its height is what its width needs.
  static void ExpectTipsWhole(const QWidget& page) {
    // Only labels named WizardTip are checked. heightForWidth gives the height their wrapped text
    // needs at the label's present width.
    for (const QLabel* tip : page.findChildren<QLabel*>(QStringLiteral("WizardTip"))) {
      EXPECT_GE(tip->height(), tip->heightForWidth(tip->width())) << tip->text().left(40).toStdString();
    }
  }
  static void ExpectWholeText(const QWidget& w, const QString& text) {
    // Compares width only, measured with the widget's own font.
    EXPECT_GE(w.width(), w.fontMetrics().horizontalAdvance(text)) << text.toStdString();
  }
};

TEST_F(SubwooferPagesLookTest, CrossoverWithAndWithoutTheLfeRedirect) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  Main().ShowAcousticWizardPage(AcousticWizardStep::CrossoverFromPlacement);
  auto* page = PageOf<TFormAcuXO>(PageClass::AcuXO);
  ASSERT_NE(page, nullptr);
  // The first grab is at the subwoofer without the LFE input, where the LFE lists show "--" and
  // are disabled.
  GrabScreenshot(*page, "acoustic_crossover_no_lfe.png");
  EXPECT_EQ(page->ComboBox_LFEBandwidth->currentText(), QStringLiteral("--"));
  EXPECT_EQ(page->ComboBox_LFEGain->currentText(), QStringLiteral("--"));
  EXPECT_FALSE(page->ComboBox_LFEBandwidth->isEnabled());
  ExpectChildrenInsideParents(*page);
  ExpectTipsWhole(*page);

  ToneEnds();
  // Next moves to the second subwoofer, which has the LFE input, so the LFE lists now show values.
  page->Next();
  GrabScreenshot(*page, "acoustic_crossover.png");
  EXPECT_EQ(page->ComboBox_Bandwidth->currentText(), QStringLiteral("  85 Hz"));
  EXPECT_EQ(page->ComboBox_LFEBandwidth->currentText(), QStringLiteral("120 Hz"));
  EXPECT_EQ(page->ComboBox_LFEGain->currentText(), QStringLiteral("+10 dB"));
  EXPECT_TRUE(page->CheckRadioBoxRedirect->isChecked());
  EXPECT_TRUE(page->ComboBox_LFEBandwidth->isEnabled());
  for (const QLabel* label : {page->LabelXO, page->LabelLFEXO, page->LabelLFEG}) {
    ExpectWholeText(*label, label->text());
  }
  ExpectWholeText(*page->GroupBoxSub, page->GroupBoxSub->title());
  ExpectChildrenInsideParents(*page);
  ExpectTipsWhole(*page);
}

TEST_F(SubwooferPagesLookTest, PhaseWithItsScalesAndInvert) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  Main().ShowAcousticWizardPage(AcousticWizardStep::PhaseForward);
  auto* page = PageOf<TFormAcuPhase>(PageClass::AcuPhase);
  ASSERT_NE(page, nullptr);
  GrabScreenshot(*page, "acoustic_phase.png");
  EXPECT_FALSE(page->Edit_Distance->text().isEmpty());
  EXPECT_EQ(page->ComboBoxUnit->currentText(), QStringLiteral("meter"));
  EXPECT_EQ(page->ComboBoxChannel->currentText(), QStringLiteral("none - OFF"));
  EXPECT_EQ(page->ButtonInvert->text(), QStringLiteral("Invert"));
  EXPECT_EQ(page->TrackBar_Phase->minimum(), -12);
  EXPECT_EQ(page->TrackBar_Phase->maximum(), 12);
  EXPECT_EQ(page->TrackBar_Sensitivity->minimum(), -300);
  QStringList scale;
  for (const QLabel* mark : page->findChildren<QLabel*>(QStringLiteral("PhaseScale"))) {
    scale << mark->text();
    ExpectWholeText(*mark, mark->text());
  }
  EXPECT_EQ(scale, (QStringList{"-180", "-90", "0", "+90", "+180"}));
  // The scale's ends stand under the slider's ends.
  const QList<QLabel*> marks = page->findChildren<QLabel*>(QStringLiteral("PhaseScale"));
  // The slider's rectangle in page coordinates. The check below uses right() + 1 because
  // QRect::right() is one less than left plus width.
  const QRect slider(page->TrackBar_Phase->mapTo(page, QPoint(0, 0)), page->TrackBar_Phase->size());
  EXPECT_LE(slider.left(), marks.front()->mapTo(page, QPoint(0, 0)).x());
  EXPECT_GE(slider.right() + 1, marks.back()->mapTo(page, QPoint(marks.back()->width(), 0)).x());
  // The widest values these labels can show are measured, not the values they show now.
  ExpectWholeText(*page->LabelPhaseValue, QStringLiteral("+180"));
  ExpectWholeText(*page->LabelSensitivity, QStringLiteral("-30.0"));
  ExpectChildrenInsideParents(*page);
  ExpectTipsWhole(*page);
}

TEST_F(SubwooferPagesLookTest, SummaryShowsEveryColumnWhole) {
  OpenAcousticOnline();
  ASSERT_FALSE(HasFatalFailure());
  Main().ShowAcousticWizardPage(AcousticWizardStep::Result);
  auto* page = PageOf<TFormAcuResult>(PageClass::AcuResult);
  ASSERT_NE(page, nullptr);
  GrabScreenshot(*page, "acoustic_summary.png");
  QTreeWidget* list = page->ListViewResult;
  EXPECT_EQ(list->columnCount(), 5);
  EXPECT_EQ(list->topLevelItemCount(), 5);
  // The width of each column must hold both its header and the longest text among its rows.
  for (int c = 0; c < 5; ++c) {
    int widest = list->header()->fontMetrics().horizontalAdvance(list->headerItem()->text(c));
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
      widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->topLevelItem(r)->text(c)));
    }
    EXPECT_GE(list->columnWidth(c), widest) << c;
  }
  int total = 0;
  for (int c = 0; c < 5; ++c) total += list->columnWidth(c);
  EXPECT_LE(total, list->viewport()->width()) << "no column behind a scroll bar";
  ExpectChildrenInsideParents(*page);
  ExpectTipsWhole(*page);
  // No is queued for the closing question. The fixture's default answer would keep the page open.
  dialogs.answers = {MessageDialogs::Answer::No};
  page->close();
}

}  // namespace
