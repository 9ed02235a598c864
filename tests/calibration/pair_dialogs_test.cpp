// The pair dialog: which lines of the measurement list reach "pavrel.txt"
// and in what order, the checks on the two loudspeaker lists, the pair
// rows, and what OK and Cancel leave in the calibration window's choices.

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

#include <fstream>

#include "calibration/auto_cancel_mode.h"
#include "calibration/pair_lines.h"
#include "calibration/stereo_eq.h"
#include "tests/shell/main_window_fixture.h"

namespace {

// Each line is keyed by its base name: the recording is base.wav and the name is "Mirel [base]",
// so Recordings can recover the key.
MeasurementListLine Line(const std::string& base) {
  MeasurementListLine line;
  line.recording = base + ".wav";
  line.model = "Mirel";
  line.version = "1.2";
  line.microphone = "000000";
  line.graphFile = base + ".gtd";
  line.levelOffset = "-1.5";
  line.name = "Mirel [" + base + "]";
  return line;
}

std::vector<MeasurementListLine> List(const std::vector<std::string>& bases) {
  std::vector<MeasurementListLine> list;
  for (const std::string& b : bases) list.push_back(Line(b));
  return list;
}

// The recordings of the selected lines, in order.
std::vector<std::string> Recordings(const PairLines& lines) {
  // Parses the selected text back, so the check covers the bytes that would be written and not
  // just the chosen lines.
  std::vector<std::string> names;
  for (const MeasurementListLine& l : ParseMeasurementList(lines.text)) names.push_back(l.BaseName());
  return names;
}

TEST(PairLines, PrimaryLinesFollowThePairOrderAndSecondaryLinesFollowPositionByPosition) {
  using V = std::vector<std::string>;
  const struct {
    const char* what;
    V list;
    V keys;
    int measured, positions;
    V expected;
    bool anyPrimary;
  } cases[] = {
      {"B, A, D, C", {"2", "1", "4", "3"}, {"1", "2", "3", "4"}, 4, 0, {"1", "2", "3", "4"}, true},
      {"late keys of an unfavourable order",
       {"6", "5", "4", "3", "2", "1"}, {"1", "2", "3", "4", "5", "6"}, 6, 0, {"1", "2", "3", "4", "5", "6"}, true},
      {"two positions",
       {"2", "1", "2_2", "1_1", "2_1", "1_2"}, {"1", "2"}, 2, 2, {"1", "2", "1_1", "2_1", "1_2", "2_2"}, true},
      {"a primary line past the measured ones", {"1", "9", "2"}, {"1", "2"}, 2, 0, {"1"}, true},
      {"a key that cannot name a file", {"123456789", "1"}, {"123456789", "1"}, 2, 0, {"1"}, true},
      {"no key found", {"7", "8"}, {"1", "2"}, 2, 0, {}, false},
  };
  for (const auto& c : cases) {
    // Primary lines come out in key order, and secondary lines "k_p" come position by position:
    // every _1 in key order, then every _2. The line after the measured count, the nine-digit
    // key's line and unmatched keys are all dropped. The last case, with nothing matched, leaves
    // anyPrimary false.
    const PairLines lines = SelectPairLines(List(c.list), c.keys, c.measured, c.positions);
    EXPECT_EQ(Recordings(lines), c.expected) << c.what;
    EXPECT_EQ(lines.anyPrimary, c.anyPrimary) << c.what;
  }
}

TEST(PairLines, SixteenPairsAreCopiedWhole) {
  std::vector<std::string> keys;
  // 32 keys make 16 pairs, from 1001 to 1032. The list holds them in reverse so that every key is
  // found late.
  for (int k = 1; k <= 32; ++k) keys.push_back(std::to_string(1000 + k));
  std::vector<std::string> reversed(keys.rbegin(), keys.rend());
  const std::vector<MeasurementListLine> list = List(reversed);
  const PairLines lines = SelectPairLines(list, keys, 32, 0);
  EXPECT_EQ(Recordings(lines), keys);
  // Each line is rewritten from its fields, byte for byte as the list holds it.
  EXPECT_EQ(lines.text.substr(0, FormatMeasurementListLine(list.back()).size()), FormatMeasurementListLine(list.back()));
}

class PairDialogTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    PlaceDemoNodes();
    OpenOnline(Fixture("demo.qel"));
    // The dialogs read and write their lists in this folder, so it must exist before any dialog
    // opens.
    measurements = folder.Path() / "measurements";
    std::filesystem::create_directories(measurements);
  }

  // The dialog as the calibration window shows it, over two measured loudspeakers.
  std::unique_ptr<TFormStereoEq> Show(int measured = 3, int positions = 0) {
    auto dialog = std::make_unique<TFormStereoEq>(choices, measurements, measured, positions);
    dialog->show();
    return dialog;
  }
  // Emits activated by hand because setCurrentIndex does not, so the dialog's checks run.
  static void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  static int32_t KeyOfRow(const QComboBox* list, int index) {
    // Takes the node key from a row's text, so the tests need not know how rows are labelled.
    return ParseNodeKeyFromText(list->itemText(index).toStdString());
  }
  void WriteList(const std::vector<std::string>& bases) {
    std::string text;
    for (const std::string& b : bases) text += FormatMeasurementListLine(Line(b));
    // vimbra.txt is the list the dialog selects from; the bases are written in the order given.
    WriteFile((measurements / "vimbra.txt").string(), text);
  }
  std::string Read(const char* name) const { return ReadBytes((measurements / name).string()); }

  PairChoices choices;
  std::filesystem::path measurements;
};

TEST_F(PairDialogTest, TheListsOfferEveryLoudspeakerAndRefuseRepeatedChoices) {
  auto d = Show();
  // Four rows, with "Select" first and selected at the start, and adding is disabled until both
  // lists name a loudspeaker.
  ASSERT_EQ(d->ComboBoxLS1->count(), 4);
  EXPECT_EQ(d->ComboBoxLS1->itemText(0), QStringLiteral("Select"));
  EXPECT_EQ(d->ComboBoxLS1->currentIndex(), 0);
  EXPECT_FALSE(d->AddPair->isEnabled());

  Choose(d->ComboBoxLS1, 1);
  // The same row in both lists is refused, and only the list just changed goes back to "Select".
  Choose(d->ComboBoxLS2, 1);
  EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("You cannot select the same loudspeaker in both list"));
  EXPECT_EQ(d->ComboBoxLS2->currentIndex(), 0) << "the changed list goes back";
  EXPECT_EQ(d->ComboBoxLS1->currentIndex(), 1);
  EXPECT_FALSE(d->AddPair->isEnabled());

  Choose(d->ComboBoxLS2, 2);
  EXPECT_TRUE(d->AddPair->isEnabled());
  d->AddPair->click();
  ASSERT_EQ(d->ListPairs->count(), 1);
  // The pair row joins the two row texts with " + ", and after adding, the lists return to
  // "Select".
  EXPECT_EQ(d->ListPairs->item(0)->text(), d->ComboBoxLS1->itemText(1) + " + " + d->ComboBoxLS1->itemText(2));
  EXPECT_EQ(d->ComboBoxLS1->currentIndex(), 0);

  dialogs.shown.clear();
  // A loudspeaker already in a pair is refused in either list.
  Choose(d->ComboBoxLS1, 2);
  EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("You cannot select the same loudspeaker twice!"));
  EXPECT_EQ(d->ComboBoxLS1->currentIndex(), 0);

  // Enabling the button by hand gets past the enable state, so the click's own check against a
  // list at "Select" is what refuses.
  d->AddPair->setEnabled(true);
  d->AddPair->click();
  EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("Selection not possible"));
  EXPECT_EQ(d->ListPairs->count(), 1);
}

TEST_F(PairDialogTest, RemovingAPairKeepsTheOtherRowsInOrder) {
  auto d = Show();
  auto add = [&](int a, int b) {
    Choose(d->ComboBoxLS1, a);
    Choose(d->ComboBoxLS2, b);
    d->AddPair->click();
  };
  add(1, 2);
  add(3, 0);  // the second list still at "Select": nothing added
  ASSERT_EQ(d->ListPairs->count(), 1);
  d->ListPairs->setCurrentRow(0);
  // ButtonClear removes the current row, and Pairs() empties with it.
  d->ButtonClear->click();
  EXPECT_EQ(d->ListPairs->count(), 0);
  EXPECT_TRUE(d->Pairs().empty());
  add(3, 1);
  add(0, 0);
  ASSERT_EQ(d->Pairs().size(), 1u);
  // Pairs() holds keys as decimal strings, first from list one and second from list two. Both
  // lists offer the same rows, so list one's rows serve as the reference.
  EXPECT_EQ(d->Pairs()[0].first, std::to_string(KeyOfRow(d->ComboBoxLS1, 3)));
  EXPECT_EQ(d->Pairs()[0].second, std::to_string(KeyOfRow(d->ComboBoxLS1, 1)));
}

TEST_F(PairDialogTest, OkWritesThePairsLinesAndCancelWritesNothing) {
  auto d = Show();
  const std::string a = std::to_string(KeyOfRow(d->ComboBoxLS1, 1));
  const std::string b = std::to_string(KeyOfRow(d->ComboBoxLS1, 2));
  const std::string c = std::to_string(KeyOfRow(d->ComboBoxLS1, 3));
  // The list is written as c, b, a, yet pavrel.txt holds a then b. The pair decides the order, and
  // c, which is in no pair, is left out.
  WriteList({c, b, a});
  Choose(d->ComboBoxLS1, 1);
  Choose(d->ComboBoxLS2, 2);
  d->AddPair->click();
  d->ButtonOk->click();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(Read("pavrel.txt"), FormatMeasurementListLine(Line(a)) + FormatMeasurementListLine(Line(b)));
  EXPECT_TRUE(choices.StereoEqRequested);
  EXPECT_EQ(choices.StereoPairCount, 1);

  std::filesystem::remove(measurements / "pavrel.txt");
  // The choices are reset so that the Cancel run starts from untouched values.
  choices = PairChoices();
  auto again = Show();
  Choose(again->ComboBoxLS1, 1);
  Choose(again->ComboBoxLS2, 2);
  again->AddPair->click();
  again->ButtonCancel->click();
  EXPECT_EQ(again->result(), QDialog::Rejected);
  EXPECT_FALSE(std::filesystem::exists(measurements / "pavrel.txt"));
  EXPECT_FALSE(choices.StereoEqRequested);
  EXPECT_EQ(choices.StereoPairCount, 0);
}

TEST_F(PairDialogTest, AMissingListRequestsNoPairTool) {
  auto d = Show();
  Choose(d->ComboBoxLS1, 1);
  Choose(d->ComboBoxLS2, 2);
  d->AddPair->click();
  d->ButtonOk->click();
  // With no vimbra.txt to select from, OK still counts the pair but does not request the pair
  // tool, and pavrel.txt reads back empty.
  EXPECT_FALSE(choices.StereoEqRequested);
  EXPECT_EQ(choices.StereoPairCount, 1);
  EXPECT_EQ(Read("pavrel.txt"), "");
}

}  // namespace

namespace {

// Two subwoofers and a loudspeaker found by the start, saved and opened.
class CancelDialogTest : public MainWindowTest {
 protected:
  // Two subwoofers and one two-way node. The dialog lists only the subwoofers, so the two-way line
  // in the list must be ignored.
  void SetUp() override {
    MainWindowTest::SetUp();
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::Subwoofer, "Tovra", 300401});
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::Subwoofer, "Tovra", 300402});
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", 200301});
    CreateWindows();
    BeginStart();
    TickStart(5);
    ASSERT_EQ(Main().EndStartForm(), TFormQELMain::StartResult::Continue);
    const std::string path = SetupFiles() + "/network.qel";
    ASSERT_TRUE(SaveSetupFile(path));
    Main().ShowSetupWizardPage(SetupWizardStep::Main);
    Main().OpenSetupFileByName(path);
    measurements = folder.Path() / "measurements";
    std::filesystem::create_directories(measurements);
  }
  std::unique_ptr<TAutoCancelMode> Show() {
    auto dialog = std::make_unique<TAutoCancelMode>(choices, measurements, 3);
    dialog->show();
    return dialog;
  }
  static void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  }

  PairChoices choices;
  std::filesystem::path measurements;
};

TEST_F(CancelDialogTest, TheListsOfferTheSubwoofersAndRefuseTheSameOneTwice) {
  auto d = Show();
  ASSERT_EQ(d->ComboBoxLS1->count(), 3) << "Select and the two subwoofers";
  EXPECT_EQ(d->ComboBoxUnit->currentText(), QStringLiteral("meters"));
  EXPECT_EQ(d->EditDistance->text(), QStringLiteral("0.00"));
  // OK stays disabled until a pair has been added.
  EXPECT_FALSE(d->ButtonOk->isEnabled());
  Choose(d->ComboBoxLS1, 2);
  // Choosing the same subwoofer in the second list is refused, and that list returns to "Select".
  Choose(d->ComboBoxLS2, 2);
  EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("You cannot select the same loudspeaker in both list"));
  EXPECT_EQ(d->ComboBoxLS2->currentIndex(), 0);
  d->EditDistance->setText(QStringLiteral("2.5"));
  // The second list is at "Select", so no pair is added, yet the typed distance is still stored.
  d->AddPair->click();
  EXPECT_EQ(dialogs.shown.back().text, QStringLiteral("Selection not possible"));
  EXPECT_EQ(choices.CancelPairCount, 0);
  EXPECT_DOUBLE_EQ(choices.CancelDistance, 2.5) << "the distance is taken either way";
  EXPECT_FALSE(d->ButtonOk->isEnabled());
}

TEST_F(CancelDialogTest, OkWritesBothLinesAndTheToolGetsTheDistanceInMetres) {
  const struct {
    const char* typed;
    const char* unit;
    double metres;
    const char* argument;
  } cases[] = {{"40", "inches", 1.016, "1.016000"}, {"abc", "meters", 0.0, "0.000000"}, {"3", "meters", 3.0, "3.000000"}};
  for (const auto& c : cases) {
    choices = PairChoices();
    auto d = Show();
    const std::string mainKey = std::to_string(ParseNodeKeyFromText(d->ComboBoxLS1->itemText(2).toStdString()));
    const std::string cancelKey = std::to_string(ParseNodeKeyFromText(d->ComboBoxLS1->itemText(1).toStdString()));
    // The cancelling subwoofer comes first in the list, and the two-way line sits between the
    // subwoofers.
    WriteFile((measurements / "vimbra.txt").string(),
              FormatMeasurementListLine(Line(cancelKey)) + FormatMeasurementListLine(Line("200301")) +
                  FormatMeasurementListLine(Line(mainKey)));
    Choose(d->ComboBoxLS1, 2);
    Choose(d->ComboBoxLS2, 1);
    d->EditDistance->setText(QString::fromLatin1(c.typed));
    // Setting the text selects that unit's row, so the conversion takes effect.
    d->ComboBoxUnit->setCurrentText(QString::fromLatin1(c.unit));
    d->AddPair->click();
    EXPECT_TRUE(d->ButtonOk->isEnabled());
    EXPECT_EQ(choices.CancelPairCount, 1);
    EXPECT_NEAR(choices.CancelDistance, c.metres, 1e-9) << c.typed;
    d->ButtonOk->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // hollimard.txt holds the first list's choice then the second's, whatever the list order, and
    // the two-way line is left out.
    EXPECT_EQ(ReadBytes((measurements / "hollimard.txt").string()),
              FormatMeasurementListLine(Line(mainKey)) + FormatMeasurementListLine(Line(cancelKey)));
    EXPECT_TRUE(choices.CancelEqRequested);
    EXPECT_EQ(CancellationToolArguments(choices), (QStringList{QStringLiteral("1"), QString::fromLatin1(c.argument)}));
  }
}

TEST_F(CancelDialogTest, CancelWritesNothing) {
  auto d = Show();
  Choose(d->ComboBoxLS1, 1);
  Choose(d->ComboBoxLS2, 2);
  d->AddPair->click();
  d->ButtonCancel->click();
  EXPECT_EQ(d->result(), QDialog::Rejected);
  // Cancel writes no hollimard.txt, even after a pair was added, and requests nothing.
  EXPECT_FALSE(std::filesystem::exists(measurements / "hollimard.txt"));
  EXPECT_FALSE(choices.CancelEqRequested);
}

}  // namespace
