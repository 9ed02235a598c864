// The signal format and AES/EBU mode pages: the subwoofer refusal, the steps,
// and that only the user's switch of format or mode empties the cabling.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "engine/cabling.h"
#include "engine/groups.h"
#include "tests/editors/setup_fixture.h"
#include "tests/editors/wizard_cabling_support.h"

namespace {

// PageOf hands back the page of that class or null once it has closed, which is why the tests
// compare these against nullptr after a click.
TFormWizardSignal* SignalPage() { return PageOf<TFormWizardSignal>(PageClass::WizardSignal); }
TFormWizardAES* AesPage() { return PageOf<TFormWizardAES>(PageClass::WizardAES); }

// Reads the name at the index through the engine's out-parameter call; the tests expect "" once
// the cabling has been emptied and "Stereo" while it is kept.
std::string GroupName(int32_t index) {
  std::string name;
  GetGroupNameByIndex(name, index);
  return name;
}

}  // namespace

// Adds to SetupTest a way to show the signal page as a wizard step and a check on which page is
// current; each test or case opens its own network first.
class WizardFormatPagesTest : public SetupTest {
 protected:
  // The signal page as the cables page's Back shows it (no layout reset).
  TFormWizardSignal& ShowSignal() {
    // Showing the step through the main window builds the signal page, so SignalPage is read only
    // after this call.
    Main().ShowSetupWizardPage(SetupWizardStep::Signal);
    return *SignalPage();
  }
  bool IsCurrent(PageClass page) { return IsCurrentPage(Main(), page); }
};

// Each case restarts, picks a format and presses Next, then checks the message box ids shown, the
// page left current and the engine's digital flag; only analog with a subwoofer online is refused,
// so that case expects one box and the signal page staying current.
TEST_F(WizardFormatPagesTest, SignalNextByFormatAndSubwoofers) {
  struct Case {
    const char* what;
    bool subwooferOnline;
    bool analog;
    std::vector<int32_t> boxes;
    PageClass current;
  } cases[] = {
      {"analog with a subwoofer online stays", true, true, {4634}, PageClass::WizardSignal},
      {"AES/EBU with a subwoofer online: the cable mode", true, false, {}, PageClass::WizardAES},
      {"analog without a subwoofer: the cables page", false, true, {}, PageClass::WizardCables},
  };
  for (const Case& c : cases) {
    // Restart gives each case a fresh start, so one case's cabling, pages and dialogs do not carry
    // into the next.
    Restart();
    if (c.subwooferOnline) {
      OpenStudioOnline();
    } else {
      // One two-way node at address 0 with the setup's left key is the network without a
      // subwoofer; the editor pages are registered here so the wizard page can be shown.
      network->PlaceNode(0, SimNodeSpec{SimNodeKind::TwoWay, "Mirel", kSetupLeftKey});
      StartOnline();
      RegisterEditorPages(Main());
    }
    // A fatal failure inside a helper only returns from that helper, so it is checked here before
    // the page is used.
    ASSERT_FALSE(HasFatalFailure()) << c.what;
    TFormWizardSignal& page = ShowSignal();
    (c.analog ? page.RadioAnalog() : page.RadioDigital())->click();
    page.ButtonNext->click();
    // Pages closed by Next are deleted here, so that page pointers read as null before the current
    // page is checked.
    DeleteClosedWindows();
    EXPECT_EQ(dialogs.Ids(), c.boxes) << c.what;
    EXPECT_TRUE(IsCurrent(c.current)) << c.what;
    // The engine's digital flag follows the radio clicked, even in the refused case.
    EXPECT_EQ(IsDigitalCabling(), !c.analog) << c.what;
  }
}

// The studio network opens digital single wire with two cables and group 0 named Stereo; Next to
// the AES/EBU page and Back must leave all of that as it was.
TEST_F(WizardFormatPagesTest, BackToThePagesKeepsTheCables) {
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  TFormWizardSignal& signal = ShowSignal();
  EXPECT_TRUE(signal.RadioDigital()->isChecked());
  EXPECT_FALSE(signal.RadioAnalog()->isChecked());
  // The gauge on this page reads step 2 of 7 in both its text and its value.
  EXPECT_EQ(signal.Gauge->format(), QStringLiteral("Wizard Progress (2/7)"));
  EXPECT_EQ(signal.Gauge->value(), 2);
  signal.ButtonNext->click();
  DeleteClosedWindows();
  ASSERT_NE(AesPage(), nullptr);
  EXPECT_TRUE(AesPage()->RadioSingleWire()->isChecked());
  AesPage()->ButtonBack->click();
  DeleteClosedWindows();
  ASSERT_TRUE(IsCurrent(PageClass::WizardSignal));
  // A click on the radio already checked is no switch either.
  SignalPage()->RadioDigital()->click();
  // Cable count, single wire and group name are as opened, and no box was shown: neither Back nor
  // the repeated click counted as a switch.
  EXPECT_EQ(GetCableCount(), 2);
  EXPECT_TRUE(IsDigitalSingleWire());
  EXPECT_EQ(GroupName(0), "Stereo");
  EXPECT_TRUE(dialogs.shown.empty());
}

// Each case shows one choice page by its step number, clicks its second choice and then its first
// again; every real switch must empty the cables and group 0's name.
TEST_F(WizardFormatPagesTest, EachSwitchEmptiesTheCabling) {
  struct Case {
    const char* what;
    unsigned step;
    std::function<QRadioButton*(bool second)> radio;
    std::function<bool()> second;  // the engine holds the page's second choice
  } cases[] = {
      {"signal format", 22,
       [](bool analog) { return analog ? SignalPage()->RadioAnalog() : SignalPage()->RadioDigital(); },
       [] { return !IsDigitalCabling(); }},
      {"AES/EBU mode", 10,
       [](bool dual) { return dual ? AesPage()->RadioDualWire() : AesPage()->RadioSingleWire(); },
       [] { return !IsDigitalSingleWire(); }},
  };
  for (const Case& c : cases) {
    Restart();
    OpenStudioOnline();
    ASSERT_FALSE(HasFatalFailure()) << c.what;
    // The step is built from the raw number; the ButtonSteps table below pairs 22 with the signal
    // page and 10 with the AES/EBU page as well.
    Main().ShowSetupWizardPage(SetupWizardStep{c.step});
    // True first switches to the second choice, false switches back; each switch needs cables
    // present beforehand, which the end of the loop body restores.
    for (bool second : {true, false}) {
      ASSERT_GT(GetCableCount(), 0) << c.what;
      c.radio(second)->click();
      EXPECT_EQ(c.second(), second) << c.what;
      EXPECT_EQ(GetCableCount(), 0) << c.what << second;
      EXPECT_EQ(GroupName(0), "") << c.what << second;
      // The user names a cable again before switching back.
      AppendCable();
      std::string a, b;
      FillCableEditTexts(a, b);
      SetGroupNameByIndex("Stereo", 0);
    }
  }
}

// The buttons no other test follows, and where they lead.
TEST_F(WizardFormatPagesTest, ButtonSteps) {
  // Each case holds the step number that shows the page, the page's class, a function that picks
  // the button off the page, and the page the click must make current.
  struct Case {
    const char* what;
    unsigned shownBy;
    PageClass page;
    // A capture-free lambda converts to this plain function pointer; each one casts the page to
    // the type that owns the button.
    QPushButton* (*button)(QWidget* page);
    PageClass leadsTo;
  } cases[] = {
      {"signal format, Back: the introduction", 22, PageClass::WizardSignal,
       [](QWidget* p) { return static_cast<FormatChoicePage*>(p)->ButtonBack; }, PageClass::WizardIntro},
      {"AES/EBU mode, Next: the cables page", 10, PageClass::WizardAES,
       [](QWidget* p) { return static_cast<FormatChoicePage*>(p)->ButtonNext; }, PageClass::WizardCables},
      {"cable summary, Back: the cables page", 13, PageClass::WizardCableResult,
       [](QWidget* p) { return static_cast<TFormWizardCableResult*>(p)->ButtonBack; }, PageClass::WizardCables},
  };
  // Opened once for all three cases: each case ends with the main window current and the reached
  // page closed, so the next case starts from the same place.
  OpenStudioOnline();
  ASSERT_FALSE(HasFatalFailure());
  for (const Case& c : cases) {
    Main().ShowSetupWizardPage(SetupWizardStep{c.shownBy});
    // Read through PageVariable as a WizardPage, so one null check fits all three page types.
    auto* page = qobject_cast<WizardPage*>(PageVariable(c.page).data());
    ASSERT_NE(page, nullptr) << c.what;
    QPushButton* button = c.button(page);
    ASSERT_TRUE(button->isEnabled()) << c.what;
    button->click();
    DeleteClosedWindows();
    // The page left must be closed and its variable cleared before the reached page is checked.
    EXPECT_EQ(PageVariable(c.page), nullptr) << c.what;
    EXPECT_TRUE(IsCurrent(c.leadsTo)) << c.what;
    // Left without the wizard's question: it is no longer the current page.
    Main().SetCurrentForm(&Main());
    PageVariable(c.leadsTo)->close();
    DeleteClosedWindows();
  }
  // Stepping through these buttons keeps the two opened cables and shows no box.
  EXPECT_EQ(GetCableCount(), 2);
  EXPECT_TRUE(dialogs.shown.empty());
}
