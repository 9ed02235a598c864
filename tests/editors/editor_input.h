#pragma once
// The user's input into an editor's fields and lists, as the keyboard and the
// lists report it, and a manual viewer that records where it was opened.

#include <QAction>
#include <QComboBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QLineEdit>
#include <QString>
#include <gtest/gtest.h>

#include <vector>

#include "shell/manual_opener.h"
#include "shell/typed_field.h"

// Typed into the field as the keyboard would, then the key (Enter unless given).
inline void Type(QLineEdit* field, const char* text, char key = '\r') {
  field->setText(QString::fromLatin1(text));
  TypedField* typed = field->findChild<TypedField*>();
  ASSERT_NE(typed, nullptr);
  typed->Type(key);
}

// The user's choice in a list, as the list reports it.
inline void Choose(QComboBox* list, int index) {
  list->setCurrentIndex(index);
  emit list->activated(index);
}

// The window's menus and their items in order, separators left out.
inline QStringList MenuTexts(QMainWindow* window) {
  QStringList texts;
  for (QAction* menu : window->menuBar()->actions()) {
    texts << menu->text();
    for (QAction* item : menu->menu()->actions()) {
      if (!item->isSeparator()) texts << item->text();
    }
  }
  return texts;
}

// A viewer that takes a destination, found wherever it is asked for.
class RecordingLauncher final : public ManualLauncher {
 public:
  QString FindProgram(const QString& name) override { return QStringLiteral("/usr/bin/") + name; }
  bool StartDetached(const QString& program, const QStringList& arguments) override {
    started.push_back(QStringList{program} + arguments);
    return true;
  }
  bool OpenUrl(const QUrl&) override { return false; }
  std::vector<QStringList> started;
};
