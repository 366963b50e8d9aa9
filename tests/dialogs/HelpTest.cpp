// The help command: the help file in a window of its own, or a warning.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "Help.h"
#include "MessageBoxes.h"

namespace {

// Checks that ShowHelp warns when the folder has no help.hlp and otherwise opens it in a single
// window tied to the main window. HelpWindows searches the whole application by type and object
// name, so a help window left open by one test would be counted in the next.
QList<QTextBrowser*> HelpWindows() {
  QList<QTextBrowser*> found;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* help = qobject_cast<QTextBrowser*>(w); help && w->objectName() == "HelpWindow")
      found << help;
  }
  return found;
}

TEST(Help, AMissingFileGivesTheWarningAndNothingElse) {
  QWidget mainWindow;
  QTemporaryDir empty;
  MessageBoxes boxes;
  ShowHelp(&mainWindow, empty.path());
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].title, "Error");
  EXPECT_EQ(boxes.seen[0].text, "The help file help.hlp was not found in " + empty.path() + ".");
  EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
  EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Ok);
  EXPECT_TRUE(HelpWindows().isEmpty());
  EXPECT_TRUE(mainWindow.isEnabled());
}

TEST(Help, TheFileOpensInOneWindowThatGoesWithTheMainWindow) {
  auto mainWindow = std::make_unique<QWidget>();
  QTemporaryDir folder;
  QFile file(folder.filePath("help.hlp"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<html><body><h1>Connecting</h1><p>Press Ctrl+R.</p></body></html>");
  // Writes out the buffered text, so that ShowHelp reads a complete file.
  file.close();

  MessageBoxes boxes;
  ShowHelp(mainWindow.get(), folder.path());
  EXPECT_TRUE(boxes.seen.empty());
  // The list must not be empty before front() is used on it.
  ASSERT_EQ(HelpWindows().size(), 1);
  QTextBrowser* help = HelpWindows().front();
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->windowTitle(), "Brindle Help");
  EXPECT_TRUE(help->toPlainText().contains("Press Ctrl+R.")) << help->toPlainText().toStdString();

  ShowHelp(mainWindow.get(), folder.path());  // F1 again: the same window comes forward
  // Comparing pointers shows that it is the same window and not a replacement.
  EXPECT_EQ(HelpWindows(), QList<QTextBrowser*>{help});

  // Destroying the main window must take the help window with it.
  mainWindow.reset();
  EXPECT_TRUE(HelpWindows().isEmpty());
}

}  // namespace
