#pragma once
// The setup wizard's start pages over the main window: the pages
// registered, the program's end recorded instead of ending the test, and
// the recent list ("res.bin") written and read as raw entries. The look
// tests put the same on their skinned fixture.

#include <QPushButton>
#include <string>
#include <vector>

#include "editors/editor_pages.h"
#include "editors/recent_setups_page.h"
#include "editors/wizard_page.h"
#include "editors/wizard_start_pages.h"
#include "engine/setup_file.h"
#include "shell/program_end.h"
#include "tests/editors/editor_fixture.h"
#include "tests/editors/editor_look.h"

template <class Base>
class WizardFixture : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    SetProgramEnd([this] { ++ends; });
  }
  void TearDown() override {
    SetProgramEnd({});
    Base::TearDown();
  }
  TFormQELMain& Main() { return Base::Main(); }

  // The windows with the pages, no interface: demo mode, no setup, no page yet.
  void BeginInDemo() {
    this->bus->Unplug();
    this->CreateWindows();
    RegisterEditorPages(Main());
    EndStartupScan();
    SetOffline(true);
  }
  // The start over the interface, with the pages, up to "Loudspeakers Online".
  void StartToLoudspeakersOnline() {
    this->CreateWindows();
    RegisterEditorPages(Main());
    this->BeginStart();
    this->TickStart(5);
    ASSERT_EQ(Main().EndStartForm(), TFormQELMain::StartResult::Continue);
    ASSERT_NE(Current<TFormWizardNodes>(), nullptr);
  }

  template <class Page>
  Page* Current() {
    return qobject_cast<Page*>(Main().CurrentForm());
  }
  template <class Page>
  static Page* Shown(PageClass page) {
    return qobject_cast<Page*>(PageVariable(page).data());
  }

  // A key as the keyboard sends it to a control of the page.
  static void KeyTo(QWidget& target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&target, &press);
  }

  // "res.bin": five 255-byte entries and 5 spare bytes.
  static void WriteRecentList(const std::vector<std::string>& entries) {
    std::string bytes(kRecentFileBytes, '\0');
    for (size_t i = 0; i < entries.size() && i < 5; ++i) bytes.replace(i * kRecentEntryBytes, entries[i].size(), entries[i]);
    WriteFile(GetSystemFolder() + "res.bin", bytes);
  }
  static std::vector<std::string> ReadRecentList() {
    const std::string bytes = ReadBytes(GetSystemFolder() + "res.bin");
    std::vector<std::string> entries;
    for (size_t i = 0; i < 5 && (i + 1) * kRecentEntryBytes <= bytes.size(); ++i) {
      entries.emplace_back(bytes.c_str() + i * kRecentEntryBytes);
    }
    return entries;
  }

  int ends = 0;
};

using WizardTest = WizardFixture<EditorTest>;
using WizardLookTest = WizardFixture<EditorLookTest>;
