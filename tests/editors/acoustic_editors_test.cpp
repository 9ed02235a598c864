// What the loudspeaker and the subwoofer editor do alike, one table of the
// two: opening, the close question, a failed save, F1 and the volume
// window's docking, a missing response buffer, the measured-response button.

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "editors/acoustic_editor_window.h"
#include "engine/acoustic_editor.h"
#include "engine/atomic_file.h"
#include "engine/records.h"
#include "engine/setup_file.h"
#include "shell/manual_opener.h"
#include "shell/volume_window.h"
#include "tests/editors/editor_fixture.h"
#include "tests/editors/editor_input.h"

namespace {

using A = MessageDialogs::Answer;
namespace fs = std::filesystem;

// One row of the parameter table: each test runs once per row, and the row supplies what differs
// between the two editors (which editor class opens, the key, the expected values, the manual's
// destination argument).
struct EditorCase {
  const char* name;
  bool subwoofer;
  int32_t key;         // opened in demo mode and on the network
  float typedLevel;    // the record's level once "12" typed in the level field is kept
  size_t bufferSize;   // the response buffer's doubles
  const char* manualDestination;
  int32_t keyWithoutResult;  // a node of the kind with no measured-response file; 0 none
};

// The loudspeaker row opens the two-way demo key and uses the three-way key for the case with no
// measured-response file; the subwoofer row has no such key (0), so that check is skipped. Its
// buffer size is derived from the response-length constant rather than written out.
const EditorCase kEditors[] = {
    {"Loudspeaker", false, kMirelKey, -12.001f, 32768, "--named-dest=46", kHapsuKey},
    {"Subwoofer", true, kSubKey, -12.0f, kSubwooferResponseLength / 8 + 1, "--named-dest=49", 0},
};

// Fixture shared by both rows; the helpers hide which editor class is open, so each test body is
// written once for both.
class AcousticEditorsTest : public EditorTest, public ::testing::WithParamInterface<EditorCase> {
 protected:
  // The row of kEditors that the current instantiation runs with.
  const EditorCase& Kind() const { return GetParam(); }

  // The editor for the node through the editor router (step 3 or 4), the
  // subwoofer's with the node address the router gives it.
  AcousticEditorWindow* Open(int32_t key) {
    // The loudspeaker editor comes straight from the router; the subwoofer editor gets the
    // selected node's address when the router left it at 0, so later reads and writes go to that
    // node.
    if (!Kind().subwoofer) return OpenEditor(key);
    TFormQELSubwooferSetup* e = OpenSubwooferEditor(key);
    if (e && e->SubwooferNodeAddress == 0) e->SubwooferNodeAddress = GetSelectedNode();
    return e;
  }
  // The row's own key; the other overload lets a test open a different node of the same kind.
  AcousticEditorWindow* Open() { return Open(Kind().key); }
  // The window the fixture currently holds for the row's kind; a null result after a close shows
  // the editor is gone.
  AcousticEditorWindow* Current() const {
    if (Kind().subwoofer) return SubwooferEditor();
    return Editor();
  }
  // The editor as its own class, for what each names alike.
  template <class Use>
  void With(AcousticEditorWindow* e, Use use) const {
    // qobject_cast hands `use` the concrete class, so a generic lambda can reach members both
    // classes name alike; a window of neither class fails the test at once.
    if (auto* sub = qobject_cast<TFormQELSubwooferSetup*>(e)) return use(*sub);
    if (auto* speaker = qobject_cast<TFormQELMonitorSetup*>(e)) return use(*speaker);
    FAIL() << "not an acoustic editor";
  }
  QPushButton* OkButton(AcousticEditorWindow* e) const {
    QPushButton* ok = nullptr;
    With(e, [&ok](auto& editor) {
      // The requires-expression is checked per class at compile time: a class with ButtonOk uses
      // it, any other uses Button_Exit as its OK button.
      if constexpr (requires { editor.ButtonOk; }) {
        ok = editor.ButtonOk;
      } else {
        ok = editor.Button_Exit;
      }
    });
    return ok;
  }
  // Looks in the subwoofer records first, then the two-way and three-way loudspeaker records, and
  // returns the level of the one with the row's key.
  float RecordLevel() const {
    for (const SubwooferRecord& r : EngineState().subwoofers) {
      if (r.key == Kind().key) return r.level;
    }
    for (const auto* records : {&EngineState().twoWay, &EngineState().threeWay}) {
      for (const LoudspeakerRecord& r : *records) {
        if (r.key == Kind().key) return r.level;
      }
    }
    // Throws instead of returning a value, so an absent record is not mistaken for a level to
    // compare.
    throw std::runtime_error("no record with key " + std::to_string(Kind().key));
  }

  // The file's bytes are kept right after opening, so a test can tell whether the editor wrote the
  // setup file (bytes differ) or left it untouched.
  void OpenDemoSetup() {
    setup = EditorsSetup();
    OpenInDemo(setup);
    // Compared later by ReadBytes(setup) == setupBytes.
    setupBytes = ReadBytes(setup);
  }
  // The demo's nodes and "Sub" on the simulated network, the editors' setup opened on them.
  void OpenOnlineSetup() {
    // Places the demo's nodes, then adds the subwoofer under kSubKey, so both rows' keys are
    // online before the setup opens.
    setup = EditorsSetup();
    PlaceDemoNodes();
    network->PlaceNode(0, SimNodeSpec{SimNodeKind::Subwoofer, "Tovik", static_cast<uint32_t>(kSubKey)});
    OpenOnline(setup);
    // Opening reports the loudspeakers that are absent from the network; those dialogs are dropped
    // so each test counts only its own.
    dialogs.shown.clear();  // the setup's other loudspeakers are not on the network
    setupBytes = ReadBytes(setup);
  }
  // The filter sections (class 6 shelves, class 7 notches) written to the address.
  size_t SectionsWritten(int address) const {
    // Kept as distinct (class, section) pairs: a section sent twice counts once, so the count is
    // the number of sections written, not the number of frames.
    std::vector<std::pair<uint8_t, uint8_t>> sections;
    for (const SimFrame& f : FramesOf(kCmdParameterAccess)) {
      // Only parameter-access frames to this address whose first payload byte is class 6 or 7 are
      // counted; shorter payloads cannot name a section and are skipped.
      if (f.address != address || f.payload.size() < 2 || (f.payload[0] != 6 && f.payload[0] != 7)) continue;
      const std::pair<uint8_t, uint8_t> section{f.payload[0], f.payload[1]};
      if (std::find(sections.begin(), sections.end(), section) == sections.end()) sections.push_back(section);
    }
    return sections.size();
  }

  // The setup file's path and its bytes as first opened.
  std::string setup, setupBytes;
};

// Names each instantiation "Loudspeaker" or "Subwoofer" after the row.
std::string CaseName(const ::testing::TestParamInfo<EditorCase>& info) { return info.param.name; }

// In demo mode the editor opens visible, and its response buffer holds the row's number of
// doubles.
TEST_P(AcousticEditorsTest, TheRouterOpensTheEditorForTheSelectedNodeInDemoMode) {
  OpenDemoSetup();
  AcousticEditorWindow* e = Open();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->isVisible());
  With(e, [&](auto& editor) { EXPECT_EQ(editor.ResponseBuffer.size(), Kind().bufferSize); });
}

// The same edit is answered three ways: Cancel keeps the editor, No closes it and reverts, Yes
// closes it and saves. Every answer comes after dialog 4353.
TEST_P(AcousticEditorsTest, TheCloseQuestionWritesRevertsOrKeepsTheWindowOpen) {
  OpenOnlineSetup();
  AcousticEditorWindow* e = Open();
  ASSERT_NE(e, nullptr);
  const float stored = RecordLevel();
  Type(e->Edit_Sensitivity, "12");

  dialogs.answers = {A::Cancel};
  OkButton(e)->click();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4353});
  EXPECT_EQ(Current(), e) << "Cancel keeps the window";
  EXPECT_TRUE(e->isVisible());

  // Frames are cleared before No, so SectionsWritten counts only what the revert sends.
  dialogs.shown.clear();
  dialogs.answers = {A::No};
  network->ClearFrames();
  With(e, [](auto& editor) { editor.Exit1->trigger(); });
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4353});
  EXPECT_EQ(Current(), nullptr);
  EXPECT_EQ(RecordLevel(), stored) << "No reverts";
  EXPECT_EQ(ReadBytes(setup), setupBytes);
  if (!Kind().subwoofer) {
    // Only the loudspeaker row checks the revert: its stored filter settings go back to the node
    // as eight distinct sections.
    EXPECT_EQ(SectionsWritten(AddressOf(Kind().key)), 8u) << "No sends the stored settings back";
  }
  // The closed editor is deleted before reopening; otherwise Current() could still return the old
  // window.
  DeleteClosedWindows();

  SCOPED_TRACE("Yes");
  e = Open();
  ASSERT_NE(e, nullptr);
  Type(e->Edit_Sensitivity, "12");
  dialogs.shown.clear();
  dialogs.answers = {A::Yes};
  OkButton(e)->click();
  EXPECT_EQ(dialogs.Ids(), std::vector<int32_t>{4353});
  EXPECT_EQ(Current(), nullptr);
  // After Yes the record holds the typed value (12 in the level field becomes the row's
  // typedLevel), the file changed, and the setup no longer counts as modified.
  EXPECT_FLOAT_EQ(RecordLevel(), Kind().typedLevel);
  EXPECT_NE(ReadBytes(setup), setupBytes);
  EXPECT_FALSE(IsSetupModified());
}

// The save after Yes fails: a second dialog (9001) follows the close question, and the file, the
// modified flag and the in-memory level show that nothing was written but the edit was kept.
TEST_P(AcousticEditorsTest, AYesWhoseSaveFailsSaysSoKeepsTheFileAndCloses) {
  OpenDemoSetup();
  AcousticEditorWindow* e = Open();
  ASSERT_NE(e, nullptr);
  Type(e->Edit_Sensitivity, "12");
  dialogs.answers = {A::Yes};
  // The hook answers EACCES at the step that creates the temporary file and 0 at every other step,
  // so the write fails before the setup file is touched.
  SetAtomicWriteFailHook([](AtomicWriteStep step) { return step == AtomicWriteStep::CreateTemporary ? EACCES : 0; });
  OkButton(e)->click();
  // The hook is cleared as soon as the click returns, before any assertion can end the test early,
  // so later writes succeed.
  SetAtomicWriteFailHook({});
  EXPECT_EQ(dialogs.Ids(), (std::vector<int32_t>{4353, 9001}));
  ASSERT_EQ(dialogs.shown.size(), 2u);
  // The failure message names the setup file's path.
  EXPECT_NE(dialogs.shown[1].text.toStdString().find(setup), std::string::npos);
  EXPECT_EQ(ReadBytes(setup), setupBytes);
  EXPECT_TRUE(IsSetupModified()) << "the stored changes are still to be saved";
  EXPECT_FLOAT_EQ(RecordLevel(), Kind().typedLevel);
  EXPECT_EQ(Current(), nullptr) << "closed either way";
}

// F1 must start the manual through the recording launcher with the row's destination argument, and
// the volume window must follow the editor when the editor moves.
TEST_P(AcousticEditorsTest, F1OpensTheManualAtTheEditorsPageAndMovingKeepsTheVolumeWindowBeside) {
  RecordingLauncher launcher;
  SetManualLauncher(&launcher);
  OpenDemoSetup();
  AcousticEditorWindow* e = Open();
  ASSERT_NE(e, nullptr);
  // A minimal PDF is written where the manual is looked for, so the opener has a file to start.
  WriteFile(GetDataFolder() + "Manual.pdf", "%PDF-1.4\n%%EOF\n");
  QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
  QApplication::sendEvent(e, &f1);
  // The launcher is detached right after the key event, so later code cannot reach the local
  // object once it is gone.
  SetManualLauncher(nullptr);
  EXPECT_TRUE(f1.isAccepted());
  ASSERT_EQ(launcher.started.size(), 1u);
  EXPECT_TRUE(launcher.started[0].contains(QString::fromLatin1(Kind().manualDestination)));

  ASSERT_TRUE(FormQELVolume);
  FormQELVolume->show();
  e->move(e->x() + 300, e->y() + 40);
  QCoreApplication::processEvents();  // the window system reports the move
  // QRect::right() is left + width - 1, so the volume window's right edge + 1 equal to the
  // editor's left means the two frames touch with no gap or overlap.
  EXPECT_EQ(FormQELVolume->frameGeometry().right() + 1, e->frameGeometry().left());
  EXPECT_EQ(FormQELVolume->frameGeometry().top(), e->frameGeometry().top());
}

// The response buffer cannot be allocated: the editor reports it, stays open through its own show,
// and closes on the next pass of the event loop without a close question.
TEST_P(AcousticEditorsTest, WithoutItsBufferTheEditorSaysSoAndClosesAfterTheShow) {
  OpenDemoSetup();
  // Both classes' allocators are replaced, so the one lambda serves either row.
  const auto failing = [](std::vector<double>&) { throw std::bad_alloc(); };
  const auto normalSub = TFormQELSubwooferSetup::AllocateResponseBuffer;
  const auto normalSpeaker = TFormQELMonitorSetup::AllocateResponseBuffer;
  TFormQELSubwooferSetup::AllocateResponseBuffer = failing;
  TFormQELMonitorSetup::AllocateResponseBuffer = failing;
  AcousticEditorWindow* e = Open();
  // The normal allocators go back before any assertion, so a failing check cannot leave later
  // tests with a throwing allocator.
  TFormQELSubwooferSetup::AllocateResponseBuffer = normalSub;
  TFormQELMonitorSetup::AllocateResponseBuffer = normalSpeaker;
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Memory allocation error."));
  // Right after Open the window still exists; the close is deferred rather than done inside the
  // show.
  ASSERT_EQ(Current(), e) << "not closed from inside its own show";
  With(e, [](auto& editor) { EXPECT_TRUE(editor.ResponseBuffer.empty()); });
  // Running the event loop lets the deferred close happen.
  QCoreApplication::processEvents();
  EXPECT_EQ(Current(), nullptr);
  EXPECT_EQ(dialogs.shown.size(), 1u) << "nothing modified: no question";
}

// The measured-response button needs a .grr file named by the node's key in the setup's folder: it
// is hidden and disabled for a node without one, and shown and enabled for the row's node.
TEST_P(AcousticEditorsTest, TheMeasuredResponseButtonNeedsTheNodesResultFile) {
  OpenDemoSetup();
  const fs::path folder = fs::path(GetDataFolder()) / "Setup Files" / "editors_Balivor";
  fs::create_directories(folder);
  // The file's content does not matter here, only that it exists under "<key>.grr".
  WriteFile((folder / (std::to_string(Kind().key) + ".grr")).string(), "x");
  // Only the loudspeaker row has a key without a result file; the subwoofer row's 0 skips this
  // part.
  if (Kind().keyWithoutResult != 0) {
    AcousticEditorWindow* e = Open(Kind().keyWithoutResult);
    ASSERT_NE(e, nullptr);
    With(e, [](auto& editor) {
      EXPECT_FALSE(editor.ButtonGRR->isVisible());
      EXPECT_FALSE(editor.ButtonGRR->isEnabled());
    });
    e->close();
    DeleteClosedWindows();
  }
  AcousticEditorWindow* e = Open();
  ASSERT_NE(e, nullptr);
  With(e, [](auto& editor) {
    EXPECT_TRUE(editor.ButtonGRR->isVisible());
    EXPECT_TRUE(editor.ButtonGRR->isEnabled());
    // The view opens for the node; with no third-octave file beside the .grr it says so.
    editor.ButtonGRR->click();
  });
  // The click opened one response view; with no third-octave file beside the .grr, the view
  // reports "Cannot open input file (".
  EXPECT_EQ(e->ResponseViewOpen, 1);
  ASSERT_NE(e->ResponseView(), nullptr);
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_TRUE(dialogs.shown.back().text.startsWith(QStringLiteral("Cannot open input file (")));
  // The editor's close takes the view with it.
  e->close();
  DeleteClosedWindows();
  EXPECT_EQ(PageVariable(PageClass::QELRealResponse).data(), nullptr);
}

// Runs every TEST_P once per row of kEditors, named through CaseName.
INSTANTIATE_TEST_SUITE_P(BothEditors, AcousticEditorsTest, ::testing::ValuesIn(kEditors), CaseName);

}  // namespace
