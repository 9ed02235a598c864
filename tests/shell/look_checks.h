#pragma once
// The program's look in a test: the skin over Fusion as the program starts,
// the grabs into the build's screenshots folder, and the three checks that
// nothing a person should see is cut, each named by what it holds.

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QStyleFactory>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/program_entry.h"

// Fusion with the skin's style sheet; DropSkin takes the sheet off again, so
// that the next test starts plain.
inline void UseSkin(QApplication& app) {
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  ApplySkin(app);
}
inline void DropSkin(QApplication& app) { app.setStyleSheet(QString()); }

// The picture saved as name in the build's screenshots folder.
inline void SaveScreenshot(const QImage& picture, const std::string& name) {
  const std::filesystem::path folder = QEL_SCREENSHOT_DIR;
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(picture.save(QString::fromStdString((folder / name).string()))) << name;
}
inline void SaveScreenshot(const QPixmap& picture, const std::string& name) {
  SaveScreenshot(picture.toImage(), name);
}

// The window as it stands once the pending events have run (three passes:
// a layout may post another), saved as name.
inline void GrabScreenshot(QWidget& window, const std::string& name) {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  SaveScreenshot(window.grab(), name);
}

// Every shown child lies inside its parent, all the way down.
inline void ExpectChildrenInsideParents(const QWidget& parent) {
  for (const QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isHidden() || child->isWindow()) continue;
    EXPECT_TRUE(parent.rect().contains(child->geometry()))
        << child->metaObject()->className() << " '" << child->objectName().toStdString() << "' at " << child->x()
        << "," << child->y() << " " << child->width() << "x" << child->height() << " outside "
        << parent.metaObject()->className();
    ExpectChildrenInsideParents(*child);
  }
}

// Every visible one-line label and every visible button of the window is as
// wide as its text asks.
inline void ExpectTextsFitWidths(const QWidget& window) {
  for (const QLabel* l : window.findChildren<QLabel*>()) {
    if (l->wordWrap() || !l->isVisible()) continue;
    EXPECT_GE(l->width(), l->sizeHint().width()) << l->objectName().toStdString() << " '" << l->text().toStdString();
  }
  for (const QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
    if (!b->isVisible()) continue;
    EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString() << " '" << b->text().toStdString();
  }
}

// Every shown child inside its parent, every button with a text as wide as
// the text asks, and every wrapping label as tall as its lines: a dialog
// whose texts wrap.
inline void ExpectInsideParentsAndTextsWhole(const QWidget& parent) {
  for (const QWidget* child : parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isHidden() || child->isWindow()) continue;
    EXPECT_TRUE(parent.rect().contains(child->geometry())) << child->objectName().toStdString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(child); button && !button->text().isEmpty()) {
      EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
    }
    if (const auto* label = qobject_cast<const QLabel*>(child); label && label->wordWrap()) {
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->objectName().toStdString();
    }
    ExpectInsideParentsAndTextsWhole(*child);
  }
}
