// The replace window over the simulated network: the candidates it offers,
// how a choice identifies its node, and what Remove, Replace and No leave in
// the setup and its file.

#include <QCoreApplication>
#include <QLabel>
#include <QRadioButton>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/id_tone.h"
#include "engine/link.h"
#include "engine/setup_file.h"
#include "engine/setup_model.h"
#include "shell/replace_window.h"
#include "tests/editors/system_setup_fixture.h"

namespace {

// These keys belong to the two units added to the setup but never placed on the network.
constexpr int32_t kGoneTwoWay = 500001;
constexpr int32_t kGoneSub = 500002;
// This key belongs to the two-way placed on the network but unknown to the setup.
constexpr int32_t kNewTwoWay = 214099;

// The fixture opens a demo variant with offline units, opens the replace page for an editor row,
// and reads identification frames and setup records back.
class ReplaceWindowTest : public SystemSetupTest {
 protected:
  // The demo setup with a two-way and a subwoofer that are not on the network,
  // and a new two-way on it that the setup does not know.
  void OpenWithOfflineUnits() {
    // The lambda clones the first two-way and the first subwoofer records and changes only their
    // names and keys. It then appends the copies, so every other field stays as in the demo.
    const std::string path = DemoVariant("offline.qel", [] {
      LoudspeakerRecord r = EngineState().twoWay.at(0);
      // snprintf keeps the name within the record's fixed field and terminates it.
      std::snprintf(r.name, sizeof r.name, "Gone 1");
      r.key = kGoneTwoWay;
      AppendLoudspeakerRecord(kKindWordTwoWay, r);
      SubwooferRecord s = EngineState().subwoofers.at(0);
      std::snprintf(s.name, sizeof s.name, "Gone Sub 1");
      s.key = kGoneSub;
      AppendSubwooferRecord(s);
    });
    PlaceDemoNodes();
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", kNewTwoWay});
    OpenOnline(path);
    // The path is kept so that tests can compare the file's bytes before and after a choice.
    path_ = path;
  }
  // The editor's row of the caption, then its replace step.
  TFormQELReplace& OpenReplace(const QString& row) {
    TFormQELSystemSetup& e = ShowEditor();
    // The row is found by its column-0 text; a caption that is not listed gives -1.
    Select(e.ListViewLS, Column(e.ListViewLS, 0).indexOf(row));
    Main().ShowSetupEditorPage(SetupEditorStep::ReplaceNode);
    // The replace page is reached through the router's page variable after the ReplaceNode step.
    auto* replace = qobject_cast<TFormQELReplace*>(PageVariable(PageClass::QELReplace).data());
    EXPECT_NE(replace, nullptr);
    return *replace;
  }
  static void Choose(TFormQELReplace& r, int row) { r.ListViewLS->setCurrentItem(r.ListViewLS->topLevelItem(row)); }
  // These are the addresses of node-mode frames whose first payload byte is 12 or 13, the values
  // this fixture counts as an identification.
  std::vector<int> IdentifiedAddresses() const {
    std::vector<int> found;
    for (const SimFrame& f : FramesOf(kCmdNodeMode)) {
      if (!f.payload.empty() && (f.payload[0] == 12 || f.payload[0] == 13)) found.push_back(f.address);
    }
    return found;
  }
  static bool HasTwoWayKey(int32_t key) {
    for (const LoudspeakerRecord& r : EngineState().twoWay) {
      if (r.key == key) return true;
    }
    return false;
  }
  // The closed window's deferred delete.
  static void Freed() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
  std::string path_;
};

TEST_F(ReplaceWindowTest, OffersOnlyUnconnectedUnitsOfTheKindAndIdentifiesTheChoice) {
  OpenWithOfflineUnits();
  TFormQELReplace& r = OpenReplace(QStringLiteral("Gone 1, Mirel, 500001"));
  EXPECT_EQ(Main().CurrentForm(), &r);
  EXPECT_FALSE(SetupEditor().isVisible());
  EXPECT_EQ(r.PanelCaption->text(), QStringLiteral("Gone 1, Mirel, 500001"));
  EXPECT_EQ(r.ReplacedNodeKey, kGoneTwoWay);
  // The two-ways online and playing nothing: the demo's third and the new one; no subwoofer.
  EXPECT_EQ(Column(r.ListViewLS, 0), (QStringList{"Mirel [214053], Mirel, 214053", "Mirel [214099], Mirel, 214099"}));
  EXPECT_TRUE(r.RadioBoxReplace->isEnabled());
  EXPECT_TRUE(r.RadioBoxReplace->isChecked());
  // Replace is preselected, but OK stays off until a candidate is picked.
  EXPECT_FALSE(r.ButtonOk->isEnabled()) << "Replace waits for a candidate";
  EXPECT_EQ(GetSelectedNode(), 0);

  // Frames are cleared so that only those caused by the choice are read.
  network->ClearFrames();
  Choose(r, 0);
  EXPECT_TRUE(r.ButtonOk->isEnabled());
  ASSERT_FALSE(IdentifiedAddresses().empty());
  // Picking a candidate identifies only that node's address and starts its tone.
  for (int a : IdentifiedAddresses()) EXPECT_EQ(a, AddressOf(214053));
  EXPECT_TRUE(IsIdToneOn());

  // Another choice while the first tone plays: every mode reset, the new one identified and sounding.
  network->ClearFrames();
  Choose(r, 1);
  ASSERT_FALSE(FramesOf(kCmdNodeMode).empty());
  EXPECT_EQ(FramesOf(kCmdNodeMode).front().address, 0xFF) << "every node's mode reset first";
  EXPECT_EQ(IdentifiedAddresses().back(), AddressOf(kNewTwoWay));
  EXPECT_EQ(GetSelectedNode(), AddressOf(kNewTwoWay));
  EXPECT_TRUE(IsIdToneOn()) << "the second candidate gets its tone too";

  // Remove needs no candidate, so OK stays enabled.
  r.RadioBoxRemove->click();
  EXPECT_TRUE(r.ButtonOk->isEnabled());
}

TEST_F(ReplaceWindowTest, WithoutCandidatesOnlyRemoveAndOkAtOnce) {
  OpenWithOfflineUnits();
  TFormQELReplace& r = OpenReplace(QStringLiteral("Gone Sub 1, Tovik, 500002"));
  // No subwoofer is online and unlisted. The list is therefore empty, Replace is disabled, and
  // Remove is checked with OK already on.
  EXPECT_EQ(r.ListViewLS->topLevelItemCount(), 0);
  EXPECT_FALSE(r.RadioBoxReplace->isEnabled());
  EXPECT_TRUE(r.RadioBoxRemove->isChecked());
  EXPECT_TRUE(r.ButtonOk->isEnabled());
}

TEST_F(ReplaceWindowTest, NoChangesNothingRemoveAndReplaceSaveAndEachReturnsToTheEditor) {
  OpenWithOfflineUnits();
  // The file's bytes are kept so the No answer can be shown to leave the file untouched.
  const std::string before = ReadBytes(path_);

  QPointer<TFormQELReplace> r = &OpenReplace(QStringLiteral("Gone 1, Mirel, 500001"));
  r->RadioBoxRemove->click();
  // Answering No to 4868 keeps the unit and the file. The window still closes and is freed, and
  // the editor becomes current again.
  dialogs.answers = {FakeDialogs::Answer::No};
  r->ButtonOk->click();
  Freed();
  EXPECT_TRUE(r.isNull()) << "closed and freed";
  EXPECT_EQ(dialogs.Ids().back(), 4868);
  EXPECT_TRUE(HasTwoWayKey(kGoneTwoWay));
  EXPECT_EQ(ReadBytes(path_), before);
  EXPECT_EQ(Main().CurrentForm(), FormQELSystemSetup.data());
  EXPECT_TRUE(SetupEditor().isVisible());

  r = &OpenReplace(QStringLiteral("Gone 1, Mirel, 500001"));
  // Row 1 is the new two-way. A Yes to 4869 swaps the keys in the setup, then saves the file and
  // clears the modified flag.
  Choose(*r, 1);
  dialogs.answers = {FakeDialogs::Answer::Yes};
  r->ButtonOk->click();
  EXPECT_EQ(dialogs.Ids().back(), 4869);
  EXPECT_FALSE(HasTwoWayKey(kGoneTwoWay));
  EXPECT_TRUE(HasTwoWayKey(kNewTwoWay));
  EXPECT_NE(ReadBytes(path_), before) << "saved without the password question";
  EXPECT_FALSE(IsSetupModified());

  r = &OpenReplace(QStringLiteral("Gone Sub 1, Tovik, 500002"));
  // Removing the subwoofer, confirmed through 4868, drops its record and returns to the editor.
  dialogs.answers = {FakeDialogs::Answer::Yes};
  r->ButtonOk->click();
  EXPECT_EQ(dialogs.Ids().back(), 4868);
  for (const SubwooferRecord& s : EngineState().subwoofers) EXPECT_NE(s.key, kGoneSub);
  EXPECT_EQ(Main().CurrentForm(), FormQELSystemSetup.data());
}

TEST_F(ReplaceWindowTest, ClosesWhenTheOfflineUnitComesBack) {
  OpenWithOfflineUnits();
  QPointer<TFormQELReplace> r = &OpenReplace(QStringLiteral("Gone 1, Mirel, 500001"));
  // One timer tick with the unit still offline leaves the window open.
  Main().Timer_RaceTimer();
  EXPECT_FALSE(r.isNull()) << "still offline";
  network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", kGoneTwoWay});
  // At most four poll ticks are run, stopping early once the window is closed or hidden.
  for (int i = 0; i < 4 && r && r->isVisible(); ++i) TickThroughPoll();
  Freed();
  EXPECT_TRUE(r.isNull());
  EXPECT_EQ(Main().CurrentForm(), FormQELSystemSetup.data());
}

}  // namespace
