/*
 * Fills the subwoofer combo boxes. Each one clears its list before adding items, so filling it
 * again never duplicates entries.
 */
#include "editors/subwoofer_lists.h"

#include <QComboBox>
#include <string>

#include "engine/acoustic_editor.h"
#include "engine/strings.h"
#include "shell/control_handlers.h"
#include "shell/ui_text.h"

QString HertzItem(int hz) { return (hz < 100 ? QStringLiteral("  ") : QString()) + QString::number(hz) + " Hz"; }

void FillHertzList(QComboBox& list, int count) {
  list.clear();
  for (int i = 0; i < count; ++i) list.addItem(HertzItem(50 + 5 * i));
}

void FillLfeGainList(QComboBox& list) {
  list.clear();
  list.addItems({Str(9382), Str(9383)});
}

void FillSubwooferChannelList(QComboBox& list) {
  list.clear();
  list.addItem(Str(9380));
  int32_t position = 0, count = 1, cursor = 2;
  std::string text;
  // The engine raises count as it walks the slots, and the inner loop pads the list up to count
  // with the current text. Starting at 1 matches the lone "none" entry, and a slot code that jumps
  // by two adds the text twice.
  while (NextSubwooferChannel(true, position, text, count, cursor)) {
    while (list.count() < count) list.addItem(QString::fromStdString(text));
  }
  SetIndexDetached(list, 0);
}
