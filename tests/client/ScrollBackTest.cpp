// Scrolling the view back over the history in the real window: what moves it, what
// returns it, and what it never does (send to the host, move by itself, resize).
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "TerminalView.h"
#include "ViewFrames.h"
#include "WindowRig.h"

namespace {

ByteString Text(const std::string& s) { return ByteString(s.begin(), s.end()); }

// "line 1" to "line 100", a line each: lines 1 to 76 scroll into the history, and the
// screen shows lines 77 to 100 above the cursor's blank row.
ByteString Hundred() {
  std::string s;
  for (int n = 1; n <= 100; ++n) s += "line " + std::to_string(n) + "\r\n";
  return Text(s);
}

struct ScrollBack : ::testing::Test, WindowRig {
  ScrollBack() {
    EXPECT_TRUE(ShowActive());
    ConnectNow();
    fake->RaiseData(Hundred());
    windowSize = window->size();
    viewSize = window->View()->size();
  }
  TerminalView& View() const { return *window->View(); }
  std::string Row(int row) const { return View().RowText(row).trimmed().toStdString(); }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int r = 0; r < window->Screen().Rows(); ++r) rows.push_back(Row(r));
    return rows;
  }
  // Notches of the mouse wheel over the view, away from the user (back) when positive.
  void Wheel(int eighths) const {
    const QPointF at(100, 100);
    QWheelEvent event(at, View().mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&View(), &event);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
    QTest::keyClick(window.get(), key, modifiers);
  }
  QPoint Centre(int col, int row) const {
    const CellSurface& s = window->Screen();
    return {col * s.CellWidth() + s.CellWidth() / 2, row * s.CellHeight() + s.CellHeight() / 2};
  }

  QSize windowSize;
  QSize viewSize;
};

constexpr int kNotch = 120;
const auto kShift = Qt::ShiftModifier;
const auto kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

TEST_F(ScrollBack, TheWheelAndShiftPageKeysMoveTheViewAndSendNothing) {
  const struct {
    const char* name;
    std::function<void(ScrollBack&)> act;
    const char* top;  // the view's top row afterwards
  } rows[] = {
      {"a notch back: three lines", [](ScrollBack& t) { t.Wheel(kNotch); }, "line 74"},
      {"three back, one forward", [](ScrollBack& t) { t.Wheel(3 * kNotch); t.Wheel(-kNotch); }, "line 71"},
      {"halves of a notch add up", [](ScrollBack& t) { t.Wheel(kNotch / 2); t.Wheel(kNotch / 2); }, "line 74"},
      {"Shift+Page Up: a page of 24 lines", [](ScrollBack& t) { t.Key(Qt::Key_PageUp, kShift); }, "line 53"},
      {"and Shift+Page Down back",
       [](ScrollBack& t) {
         t.Key(Qt::Key_PageUp, kShift);
         t.Key(Qt::Key_PageUp, kShift);
         t.Key(Qt::Key_PageDown, kShift);
       },
       "line 53"},
      {"Ctrl+Shift+Page Up: the oldest line", [](ScrollBack& t) { t.Key(Qt::Key_PageUp, kCtrlShift); }, "line 1"},
      {"no further than the oldest line", [](ScrollBack& t) { t.Wheel(100 * kNotch); }, "line 1"},
      {"Ctrl+Shift+Page Down: the live screen",
       [](ScrollBack& t) {
         t.Key(Qt::Key_PageUp, kCtrlShift);
         t.Key(Qt::Key_PageDown, kCtrlShift);
       },
       "line 77"},
      {"no further than the live screen",
       [](ScrollBack& t) {
         t.Key(Qt::Key_PageUp, kShift);
         t.Wheel(-100 * kNotch);
       },
       "line 77"},
      {"Page Up alone sends nothing and stays", [](ScrollBack& t) { t.Key(Qt::Key_PageUp); }, "line 77"},
      {"Ctrl+Page Up too", [](ScrollBack& t) { t.Key(Qt::Key_PageUp, Qt::ControlModifier); }, "line 77"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    View().ScrollToLive();
    fake->sends.clear();
    row.act(*this);
    EXPECT_EQ(Row(0), row.top);
    EXPECT_EQ(View().IsLive(), std::string(row.top) == "line 77");
    EXPECT_TRUE(fake->sends.empty());
    EXPECT_EQ(window->size(), windowSize);
    EXPECT_EQ(View().size(), viewSize);
  }
}

TEST_F(ScrollBack, OutputWhileScrolledBackLeavesTheViewWhereItIs) {
  Key(Qt::Key_PageUp, kShift);
  const std::vector<std::string> shown = Rows();
  ASSERT_EQ(shown.front(), "line 53");
  ASSERT_EQ(shown.back(), "line 77");  // the screen's top row, below the history's
  fake->RaiseData(Hundred());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ViewFlushed(View()); }, kWaitBoundMs));
  EXPECT_EQ(Rows(), shown);
  EXPECT_EQ(View().LinesBelow(), 24u + 100u);
  EXPECT_EQ(window->size(), windowSize);
}

// Telnet commands are answered by nothing on the screen: the keepalive, and the Send
// menu, leave the view where it is.
TEST_F(ScrollBack, TheKeepaliveAndTheSendMenuLeaveTheViewWhereItIs) {
  Key(Qt::Key_PageUp, kShift);
  const std::vector<std::string> shown = Rows();
  ASSERT_EQ(shown.front(), "line 53");
  fake->sends.clear();
  window->SetKeepalive(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fake->sends.empty(); }, kWaitBoundMs));
  EXPECT_EQ(fake->sends, (std::vector<ByteString>{{255, 241}}));
  window->mSend->actions().front()->trigger();
  EXPECT_EQ(fake->sends.back(), (ByteString{255, 243}));
  EXPECT_FALSE(View().IsLive());
  EXPECT_EQ(Rows(), shown);
  EXPECT_EQ(View().LinesBelow(), 24u);
}

// Whatever goes to the host is answered on the screen, so it is shown first; a key
// that sends nothing leaves the view alone.
TEST_F(ScrollBack, AKeyThatSendsAndAPasteReturnTheViewToTheScreen) {
  const struct {
    const char* name;
    std::function<void(ScrollBack&)> act;
    ByteString sent;
  } rows[] = {
      {"a letter", [](ScrollBack& t) { t.Key(Qt::Key_X); }, Text("x")},
      {"Enter", [](ScrollBack& t) { t.Key(Qt::Key_Return); }, Text("\r\n")},
      {"Shift+Up sends what Up sends", [](ScrollBack& t) { t.Key(Qt::Key_Up, kShift); }, Text("\x1b[A")},
      {"Shift+Home", [](ScrollBack& t) { t.Key(Qt::Key_Home, kShift); }, Text("\x1b[H")},
      {"End", [](ScrollBack& t) { t.Key(Qt::Key_End); }, Text("\x1b[K")},
      {"a paste", [](ScrollBack& t) {
         QGuiApplication::clipboard()->setText(QStringLiteral("ls"));
         t.window->mPaste->trigger();
       },
       Text("ls")},
      {"Insert sends nothing", [](ScrollBack& t) { t.Key(Qt::Key_Insert); }, {}},
      {"nor does Shift alone", [](ScrollBack& t) { t.Key(Qt::Key_Shift, kShift); }, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Key(Qt::Key_PageUp, kCtrlShift);
    ASSERT_EQ(Row(0), "line 1");
    fake->sends.clear();
    row.act(*this);
    if (row.sent.empty()) {
      EXPECT_TRUE(fake->sends.empty());
      EXPECT_EQ(Row(0), "line 1");
    } else {
      EXPECT_EQ(fake->sends, std::vector<ByteString>{row.sent});
      EXPECT_TRUE(View().IsLive());
    }
  }
}

// Dragging over history and screen lines at once selects both, and the selection
// stays with its text when the host scrolls it into the history.
TEST_F(ScrollBack, ASelectionSpansTheHistoryAndTheScreen) {
  Key(Qt::Key_PageUp, kShift);  // rows 0 to 23 lines 53 to 76 of the history, row 24 line 77
  QTest::mousePress(&View(), Qt::LeftButton, {}, Centre(0, 22));
  QTest::mouseMove(&View(), Centre(6, 24));
  QTest::mouseRelease(&View(), Qt::LeftButton, {}, Centre(6, 24));
  const QString expected = QStringLiteral("line 75\nline 76\nline 77");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);

  fake->RaiseData(Hundred());
  View().ScrollToLive();
  ASSERT_TRUE(View().HasSelection());
  EXPECT_EQ(View().SelectedText(), expected);
}

}  // namespace
