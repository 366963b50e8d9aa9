// Selecting screen cells with the mouse, copying them, and pasting text to the host.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "EventLoop.h"
#include "KeyMap.h"
#include "LoopbackHost.h"
#include "TerminalView.h"
#include "ViewFrames.h"
#include "WindowRig.h"
#include "frmTCPIP.h"
#include "frmTelnet.h"

namespace {

using Bytes = ByteString;

Bytes ToBytes(const char* text) {
  const std::string s(text);
  return Bytes(s.begin(), s.end());
}

// Puts text where a middle click, Shift+Insert and Edit > Paste all look.
void SetClipboard(const QString& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(text, QClipboard::Clipboard);
  if (clipboard->supportsSelection()) clipboard->setText(text, QClipboard::Selection);
}

QString ClipboardText() { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

struct CopyPaste : ::testing::Test, WindowRig {
  CopyPaste() { EXPECT_TRUE(ShowActive()); }
  QPoint Centre(int col, int row) const {
    const CellSurface& s = window->Screen();
    return {col * s.CellWidth() + s.CellWidth() / 2, row * s.CellHeight() + s.CellHeight() / 2};
  }
  void Drag(QPoint from, QPoint to) {
    TerminalView* view = window->View();
    QTest::mousePress(view, Qt::LeftButton, {}, Centre(from.x(), from.y()));
    QTest::mouseMove(view, Centre(to.x(), to.y()));
    QTest::mouseRelease(view, Qt::LeftButton, {}, Centre(to.x(), to.y()));
  }
  bool ViewFlushed() const { return ::ViewFlushed(*window->View()); }
  // The pixels of one cell as the view shows it.
  QImage CellImage(const QImage& view, int col, int row) const {
    const CellSurface& s = window->Screen();
    return view.copy(col * s.CellWidth(), row * s.CellHeight(), s.CellWidth(), s.CellHeight());
  }
};

TEST_F(CopyPaste, ADragAcrossRowsCopiesTheCellsAsTextAndOnlyPaintsOverThem) {
  ConnectNow();
  fake->RaiseData(ToBytes("first line   \r\nsecond \x80 \xe9t\xe9   \r\nthird row"));
  window->CursorTimer()->stop();  // a blink would change the cells under the test
  const CellSurface& screen = window->Screen();
  const auto cells = [&](int r) { return std::vector<Cell>(screen.Row(r), screen.Row(r) + screen.Columns()); };
  std::vector<std::vector<Cell>> cellsBefore;
  for (int r = 0; r < screen.Rows(); ++r) cellsBefore.push_back(cells(r));
  const auto textBefore = window->Terminal().State().ScreenText;
  const auto attrBefore = window->Terminal().State().ScreenAttr;
  const QImage shownBefore = window->View()->grab().toImage();

  // From "l" of "line" to "i" of "third", either way round.
  const QString expected = QString::fromUtf8("line\nsecond \u20ac \u00e9t\u00e9\nthi");
  for (const auto& [from, to] : {std::pair{QPoint(6, 0), QPoint(2, 2)}, {QPoint(2, 2), QPoint(6, 0)}}) {
    SCOPED_TRACE(from.x());
    SetClipboard("something else");
    Drag(from, to);
    ASSERT_TRUE(window->View()->HasSelection());
    EXPECT_EQ(ClipboardText(), expected);
    if (QGuiApplication::clipboard()->supportsSelection()) {
      EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Selection), expected);
    }
    for (int r = 0; r < screen.Rows(); ++r) EXPECT_EQ(cells(r), cellsBefore[r]);
    EXPECT_EQ(window->Terminal().State().ScreenText, textBefore);
    EXPECT_EQ(window->Terminal().State().ScreenAttr, attrBefore);

    // Highlighted are exactly the selected cells, in reading order.
    const QImage shown = window->View()->grab().toImage();
    for (int r = 0; r < screen.Rows(); ++r) {
      for (int c = 0; c < screen.Columns(); ++c) {
        const int index = r * screen.Columns() + c;
        const bool selected = index >= 6 && index <= 2 * screen.Columns() + 2;
        ASSERT_EQ(CellImage(shown, c, r) != CellImage(shownBefore, c, r), selected)
            << "cell " << c << "," << r;
      }
    }
  }

  // Edit > Copy puts the selection back on the clipboard; the keys send nothing.
  SetClipboard("something else");
  QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(ClipboardText(), expected);
  EXPECT_TRUE(fake->sends.empty());

  // The next click clears the selection and leaves the clipboard alone.
  QTest::mouseClick(window->View(), Qt::LeftButton, {}, Centre(40, 10));
  EXPECT_FALSE(window->View()->HasSelection());
  EXPECT_EQ(window->View()->grab().toImage(), shownBefore);
  EXPECT_EQ(ClipboardText(), expected);
  window->mCopy->trigger();  // nothing selected: nothing copied
  EXPECT_EQ(ClipboardText(), expected);
}

// A highlight over text the host has since replaced, or the history has dropped,
// would claim text that is gone. Text that scrolls moves, and the selection with it.
TEST_F(CopyPaste, TheSelectionGoesWhenTheHostChangesItsTextAndOnlyThen) {
  const struct {
    const char* name;
    const char* host;
    bool kept;
    int history = History::DefaultLimit;
  } rows[] = {
      {"text on other rows", "\x1b[10;1Hsomewhere else", true},
      {"the same text again", "\x1b[2;1Hmiddle", true},
      {"the cursor blinking on it", "\x1b[2;4H", true},
      {"other text over it", "\x1b[2;3HD", false},
      {"a scroll", "\x1b[25;1H\r\n", true},
      {"scrolled into the history", "\x1b[25;1H\r\n\r\n\r\n", true},
      {"scrolled off, no history", "\x1b[25;1H\r\n\r\n", false, 0},
      {"dropped by the history", "\x1b[25;1H\r\n\r\n\r\n\r\n", false, 1},
      {"an erase", "\x1b[2J", false},
  };
  ConnectNow();
  window->CursorTimer()->setInterval(5);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    window->Screen().Scrollback().SetLimit(row.history);
    fake->RaiseData(ToBytes("\x1b[2J\x1b[Htop\r\nmiddle\r\nbottom"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ViewFlushed(); }, kWaitBoundMs));
    Drag({0, 1}, {5, 1});
    ASSERT_EQ(ClipboardText(), "middle");
    QSignalSpy blinks(window->CursorTimer(), &QTimer::timeout);
    fake->RaiseData(ToBytes(row.host));
    // The cursor has blinked off and on again since, and the view has taken all of it
    // into its frames.
    ASSERT_TRUE(QTest::qWaitFor([&] { return blinks.count() >= 2 && ViewFlushed(); }, kWaitBoundMs));
    EXPECT_EQ(window->View()->HasSelection(), row.kept);
    EXPECT_EQ(ClipboardText(), "middle");  // what was copied stays copied
  }
}

TEST_F(CopyPaste, PastedTextBecomesTheBytesTypingItWouldSend) {
  const struct {
    const char* name;
    QString text;
    Bytes sent;
  } rows[] = {
      {"plain", "ls -l", ToBytes("ls -l")},
      {"CR LF, LF and CR each end a line", "a\r\nb\nc\rd\r", ToBytes("a\r\nb\r\nc\r\nd\r\n")},
      {"blank lines stay", "a\n\n\r\n", ToBytes("a\r\n\r\n\r\n")},
      {"tab stays", "a\tb", ToBytes("a\tb")},
      {"Windows-1252 characters", QString::fromUtf8("\u00e9t\u00e9 \u20ac \u2122 \u00ff"),
       ToBytes("\xe9t\xe9 \x80 \x99 \xff")},
      {"characters outside it are dropped", QString::fromUtf8("a\u0142b\U0001F600c\u4e2d"), ToBytes("abc")},
      {"control characters are dropped", QString::fromUtf8("\x1b[2J\x03\x7f\u0085x\0y", 12), ToBytes("[2Jxy")},
      {"nothing", "", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(GetPasteBytes(row.text), row.sent);
  }
}

// In each character set, what pasting a text sends: what the set has, in its bytes.
TEST(PasteInCharsets, EachCharacterInItsBytesOrLeftOut) {
  using charset::Kind;
  const QString text = QString::fromUtf8("a\u00e9\u20ac\u2500\u4e2d\U0001F600\r\n");
  const struct {
    Kind kind;
    Bytes sent;
  } rows[] = {
      {Kind::Windows1252, ToBytes("a\xe9\x80\r\n")},
      {Kind::Utf8, ToBytes("a\xc3\xa9\xe2\x82\xac\xe2\x94\x80\xe4\xb8\xad\xf0\x9f\x98\x80\r\n")},
      {Kind::Cp437, ToBytes("a\x82\xc4\r\n")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(charset::Name(row.kind)));
    EXPECT_EQ(GetPasteBytes(text, row.kind), row.sent);
  }
}

// Every way to paste, and the keys of the Edit menu, with the window shown (its
// shortcuts act) and hidden (the keys reach the window itself).
TEST_F(CopyPaste, EveryWayToPasteSendsTheTextOnceAndNoKeystroke) {
  const QString text = QString::fromUtf8("echo \u00e9\u0142\nls\r\n");
  const Bytes sent = ToBytes("echo \xe9\r\nls\r\n");
  const std::vector<std::pair<const char*, std::function<void(CopyPaste&)>>> ways = {
      {"Edit > Paste", [](CopyPaste& t) { t.window->mPaste->trigger(); }},
      {"Ctrl+Shift+V", [](CopyPaste& t) {
         QTest::keyClick(t.window.get(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
       }},
      {"Shift+Insert",
       [](CopyPaste& t) { QTest::keyClick(t.window.get(), Qt::Key_Insert, Qt::ShiftModifier); }},
      {"middle button", [](CopyPaste& t) {
         QTest::mouseClick(t.window->View(), Qt::MiddleButton, {}, t.Centre(3, 3));
       }},
  };
  ConnectNow();
  for (const bool shown : {true, false}) {
    window->setVisible(shown);
    for (const auto& [name, paste] : ways) {
      SCOPED_TRACE(std::string(name) + (shown ? ", shown" : ", hidden"));
      SetClipboard(text);
      fake->sends.clear();
      paste(*this);
      EXPECT_EQ(fake->sends, std::vector<Bytes>{sent});
    }
    fake->sends.clear();
    QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(fake->sends.empty()) << "Ctrl+Shift+C was typed";
  }
}

TEST_F(CopyPaste, NothingIsPastedWithoutAConnection) {
  const std::vector<std::pair<const char*, std::function<void(CopyPaste&)>>> phases = {
      {"before any connection", [](CopyPaste&) {}},
      {"while connecting", [](CopyPaste& t) { t.window->ConnectToHost("host.test", 23); }},
      {"after Disconnect", [](CopyPaste& t) { t.ConnectNow(); t.window->mClose_Click(); }},
      {"after an error", [](CopyPaste& t) { t.ConnectNow(); t.fake->RaiseError(10054, "reset"); }},
  };
  SetClipboard("ls\n");
  for (const auto& [name, reach] : phases) {
    SCOPED_TRACE(name);
    reach(*this);
    fake->sends.clear();
    window->mPaste->trigger();
    QTest::keyClick(window.get(), Qt::Key_Insert, Qt::ShiftModifier);
    QTest::mouseClick(window->View(), Qt::MiddleButton, {}, Centre(3, 3));
    EXPECT_TRUE(fake->sends.empty());
  }
}

// What waits to be sent is bounded: a paste that would pass the bound (a host that
// does not read, or a paste too large) is refused whole, and the Status panel says
// so; one that fits goes out as it would have. A 255 counts twice, as it is sent.
TEST_F(CopyPaste, APasteThatWouldPassWhatMayWaitToBeSentIsRefusedAndSaysSo) {
  constexpr std::int64_t kLimit = TcpClient::SendQueueLimit;
  const struct {
    const char* name;
    std::int64_t waiting;  // what the host has not taken yet
    QString text;
    bool sent;
    const char* status;
  } rows[] = {
      {"a paste of the whole bound", 0, QString(kLimit, u'a'), true, ""},
      {"a paste past it", 0, QString(kLimit + 1, u'a'), false,
       "Paste refused: 4,097 KB would wait, 4,096 KB at most"},
      {"a paste that fills what is left", kLimit - 10, QString(10, u'a'), true, ""},
      {"a byte more", kLimit - 10, QString(11, u'a'), false,
       "Paste refused: 4,097 KB would wait, 4,096 KB at most"},
      {"255 doubled, within", kLimit - 10, QString(5, u'\u00ff'), true, ""},
      {"255 doubled, past", kLimit - 10, QString(6, u'\u00ff'), false,
       "Paste refused: 4,097 KB would wait, 4,096 KB at most"},
      {"a host that never read", 6 << 20, "ls\n", false,
       "Paste refused: 6,145 KB would wait, 4,096 KB at most"},
  };
  ConnectNow();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    fake->sends.clear();
    fake->bytesToWrite = row.waiting;
    const QString before = window->PanelText("Status");
    window->PasteText(row.text);
    EXPECT_EQ(fake->sends.size(), row.sent ? 1u : 0u);
    EXPECT_EQ(window->PanelText("Status"), row.sent ? before : QString(row.status));
  }
  EXPECT_TRUE(window->IsConnected());
}

TEST(PasteOnTheWire, TheHostReceivesExactlyThePastedBytes) {
  LoopbackHost host;
  ASSERT_TRUE(host.Listen());
  frmTelnet window;
  window.show();
  window.ConnectToHost("127.0.0.1", host.Port());
  ASSERT_NE(host.Accept(window), nullptr);

  // Long enough to be written in several pieces by the socket.
  QString text;
  QByteArray pasted;
  for (int line = 0; line < 2000; ++line) {
    text += QString::fromUtf8("line %1 caf\u00e9 \u2603\n").arg(line);
    pasted += "line " + QByteArray::number(line) + " caf\xe9 \r\n";
  }
  SetClipboard(text);
  window.mPaste->trigger();

  const QByteArray wire = host.ReceivedUpToNow(window);
  ASSERT_TRUE(wire.endsWith(pasted)) << wire.size();
  // Anything before the paste is the client's own telnet negotiation.
  const QByteArray before = wire.left(wire.size() - pasted.size());
  EXPECT_TRUE(before.isEmpty() || static_cast<std::uint8_t>(before[0]) == 255);
}

}  // namespace
