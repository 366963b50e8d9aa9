// The About box as the user meets it: opening and closing it, its figures, its links
// and System Info.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <functional>

#include "EventLoop.h"
#include "AboutBox.h"
#include "AboutSettings.h"
#include "MessageBoxes.h"
#include "Version.h"

namespace {

// Opens the About box over a plain main window and checks its closing, its version and memory
// figures, its links and System Info. Labels and bars are looked up by object name, so renaming
// one in the box breaks the lookup here. Outside conditions are set up by the tests: a meminfo
// file in a temporary folder, a URL handler that records instead of opening, and the PATH
// variable. The handler, PATH and the default locale belong to the whole process, so the tests
// that change them put them back at their end.
struct About : ::testing::Test {
  QLabel* Label(AboutBox& box, const char* name) { return box.findChild<QLabel*>(name); }
  QProgressBar* Bar(AboutBox& box, const char* name) { return box.findChild<QProgressBar*>(name); }
  QString WriteMeminfo(const QByteArray& text) {
    const QString path = dir.filePath("meminfo");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
  }
  QWidget mainWindow;
  QTemporaryDir dir;
};

TEST_F(About, DisablesTheMainWindowUntilClosedByButtonEnterOrEsc) {
  mainWindow.show();
  const std::pair<const char*, std::function<void(AboutBox*)>> ways[] = {
      {"Close button", [](AboutBox* box) { box->findChild<QPushButton*>("OK")->click(); }},
      {"Enter", [](AboutBox* box) { QTest::keyClick(box, Qt::Key_Return); }},
      {"Esc", [](AboutBox* box) { QTest::keyClick(box, Qt::Key_Escape); }},
  };
  for (const auto& [name, close] : ways) {
    SCOPED_TRACE(name);
    // The QPointer turns null when the box is destroyed, which the last check of the loop waits
    // for.
    QPointer<AboutBox> box = ShowAboutBox(&mainWindow);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    // The box is not modal in Qt's sense; the main window is blocked by being disabled, and
    // closing the box has to enable it again.
    EXPECT_FALSE(box->isModal());
    EXPECT_TRUE(box->isEnabled());
    EXPECT_FALSE(mainWindow.isEnabled());
    EXPECT_EQ(mainWindow.cursor().shape(), Qt::BusyCursor);
    EXPECT_EQ(box->cursor().shape(), Qt::ArrowCursor);

    close(box);
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_EQ(mainWindow.cursor().shape(), Qt::ArrowCursor);
    // The main window is usable at once, but the box may be destroyed later from the event loop,
    // so this waits for up to kWaitBoundMs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, kWaitBoundMs)) << "the box is destroyed";
  }
}

// The box's own way of writing the project's version: the minor in two digits.
TEST_F(About, ShowsTheVersionAsMajorDotTwoDigitMinor) {
  const struct {
    int major, minor;
    // Two digits are a minimum and not a limit: 3 becomes "03", while 100 keeps all its digits.
    const char* shown;
  } rows[] = {{1, 0, "1.00"}, {2, 3, "2.03"}, {1, 12, "1.12"}, {10, 5, "10.05"}, {1, 100, "1.100"}};
  for (const auto& row : rows) {
    EXPECT_EQ(FormatVersion(row.major, row.minor), row.shown) << row.major << "." << row.minor;
  }
  AboutBox box(&mainWindow);
  EXPECT_EQ(Label(box, "VNormal")->text(),
            "Version " + FormatVersion(version::Major, version::Minor));
}

TEST_F(About, ShowsTheFiguresTakenWhenItOpens) {
  // The box writes its figures with the default locale. The C locale fixes the comma as separator,
  // and it is needed only while the box is constructed.
  QLocale::setDefault(QLocale::c());
  AboutBox box(&mainWindow, WriteMeminfo("MemTotal:        1000000 kB\n"
                                         "MemAvailable:     430000 kB\n"
                                         "SwapTotal:       1000000 kB\n"
                                         "SwapFree:         750000 kB\n"));
  QLocale::setDefault(QLocale::system());
  EXPECT_EQ(Label(box, "TPM")->text(), "1,000,000K\r\n");
  EXPECT_EQ(Label(box, "APM")->text(), "430,000K\r\n");
  EXPECT_EQ(Label(box, "TVM")->text(), "2,000,000K\r\n");  // memory and swap
  // 430,000 available memory and 750,000 free swap.
  EXPECT_EQ(Label(box, "AVM")->text(), "1,180,000K\r\n\r\n");
  // 570,000 of 1,000,000 K are in use.
  EXPECT_EQ(Bar(box, "PhysicalPercent")->value(), 57);
  EXPECT_EQ(Bar(box, "PhysicalPercent")->toolTip(), "57%");
  EXPECT_EQ(Bar(box, "VirtualPercent")->value(), 41);  // 820,000 of 2,000,000 K in use
  EXPECT_EQ(Bar(box, "VirtualPercent")->toolTip(), "41%");
}

TEST_F(About, WithoutFiguresTheLabelsShowKAlone) {
  // A file that cannot be read counts as zero figures, and a zero is written without its number.
  AboutBox box(&mainWindow, dir.filePath("no-such-file"));
  EXPECT_EQ(Label(box, "TPM")->text(), "K\r\n");
  EXPECT_EQ(Label(box, "AVM")->text(), "K\r\n\r\n");
  EXPECT_EQ(Bar(box, "PhysicalPercent")->toolTip(), "%");
  EXPECT_EQ(Bar(box, "VirtualPercent")->toolTip(), "%");
}

// Stands in for the desktop's handler and keeps the URLs it is given. Qt finds the slot by the
// name "open" passed to setUrlHandler, so the slot's name, Q_OBJECT and the moc include at the end
// of the file must stay.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened << url; }
};

TEST_F(About, LinksOpenTheirTargetsWithTheDesktopHandler) {
  UrlRecorder recorder;
  for (const char* scheme : {"mailto", "https"})
    QDesktopServices::setUrlHandler(scheme, &recorder, "open");
  AboutBox box(&mainWindow);
  box.show();
  const struct {
    const char* name;
    const char* shown;
    const char* target;
  } links[] = {{"EMNormal", about::AuthorAddress, about::AuthorLink},
               {"EM2Normal", about::MakerAddress, about::MakerLink},
               {"WAddress", about::WebAddress, about::WebLink}};
  for (const auto& link : links) {
    SCOPED_TRACE(link.name);
    QLabel* label = Label(box, link.name);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), link.shown);
    EXPECT_LE(label->sizeHint().width(), label->width()) << "the address is cut off";
    EXPECT_EQ(label->cursor().shape(), Qt::BitmapCursor);
    // Emptied for each link, so that the comparison below means exactly one URL for one click.
    recorder.opened.clear();
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl(link.target)});
  }
  // The recorder is destroyed with this test, so the handlers must not go on pointing to it.
  for (const char* scheme : {"mailto", "https"}) QDesktopServices::unsetUrlHandler(scheme);
}

TEST_F(About, SystemInfoStartsTheFirstProgramOnThePathOrSaysItIsUnavailable) {
  const QByteArray savedPath = qgetenv("PATH");
  const QString bin = dir.filePath("bin");
  ASSERT_TRUE(QDir().mkpath(bin));
  // Makes an executable file in the folder that PATH will name. The file is closed on return,
  // which matters because Linux refuses to run a program that is still open for writing.
  auto writeProgram = [&](const char* name, const QByteArray& content) {
    QFile file(bin + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
  };
  const QString ran = dir.filePath("ran");
  AboutBox box(&mainWindow);

  // No program anywhere on the path.
  qputenv("PATH", "");
  {
    MessageBoxes boxes;
    box.StartSysInfo();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Brindle");
    EXPECT_EQ(boxes.seen[0].text, "System Information Is Unavailable At This Time");
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Ok);
  }

  // One that is there but cannot be started.
  writeProgram("hardinfo", "this is not a program\n");
  qputenv("PATH", bin.toLocal8Bit());
  {
    MessageBoxes boxes;
    // The file has its execute bit but is neither a binary nor a script with an interpreter line,
    // so it is found and then fails to start. The user gets the same message as when nothing is
    // found.
    box.StartSysInfo();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, "System Information Is Unavailable At This Time");
  }

  // One that runs: started on its own, no message. Its name reaches no shell.
  writeProgram("hardinfo", "#!/bin/sh\necho \"$0\" > '" + ran.toLocal8Bit() + "'\n");
  {
    MessageBoxes boxes;
    // Goes through the button, so its connection to StartSysInfo is covered too. The script runs
    // although PATH holds only the test's folder, because it names /bin/sh in full and echo is
    // built into the shell.
    box.findChild<QPushButton*>("SysInfo")->click();
    EXPECT_TRUE(boxes.seen.empty());
  }
  // The shell creates the output file before echo writes to it, so existence alone would be too
  // early.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return QFile::exists(ran) && QFileInfo(ran).size() > 0; }, kWaitBoundMs));

  qputenv("PATH", savedPath);
}

}  // namespace

#include "AboutBoxTest.moc"
