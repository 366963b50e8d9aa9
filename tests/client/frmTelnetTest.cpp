// The main window with a fake TCP client: status texts and connection flags, event
// by event.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include <regex>

#include "TraceCapture.h"
#include "WindowRig.h"
#include "frmTelnet.h"

namespace {

// Drives the main window through a fake TCP client and checks what it shows and what it asks of
// the client. RequestConnect stands for the user's request, and the fake's Raise calls stand for
// the socket's events; the window's handlers have run by the time these return, which the checks
// right after them rely on. Results are read from the status panels, the connection flags, the
// terminal's screen text and the fake's record of calls and sends. That record grows through a
// test, so tests that look at one part of a sequence clear it first.
struct Window : ::testing::Test, WindowRig {
  std::vector<QString> Panels() const {
    return {window->PanelText("Mode"), window->PanelText("Lip"), window->PanelText("Rip"),
            window->PanelText("Status")};
  }
};

TEST_F(Window, StartsWithTheLocalAddressAndTheStartTexts) {
  EXPECT_EQ(window->windowTitle(), "Brindle");
  EXPECT_EQ(Panels(), (std::vector<QString>{"No connection", "192.0.2.7", "None", ""}));
  EXPECT_EQ(window->RemoteIPAd, "");
  EXPECT_EQ(window->RemotePort, 23);
  // The field rests at "0"; a change to "1" is what starts a connection, as
  // OnlyTheTextOneRunsTheRequest shows.
  EXPECT_EQ(window->statTCP->text(), "0");
  EXPECT_FALSE(window->statTCP->isVisible());
  EXPECT_TRUE(window->CursorTimer()->isActive());
  EXPECT_EQ(window->CursorTimer()->interval(), 450);
}

TEST_F(Window, StatusBarPanelsHaveTheirKeysTooltipsAndWidths) {
  const struct {
    const char* key;
    const char* tooltip;
    int width;
  } panels[] = {{"Mode", "Operating mode", 107}, {"Lip", "Local IP address", 96},
                {"Rip", "Remote IP address", 96}, {"Status", "Status message", 96}};
  for (const auto& p : panels) {
    SCOPED_TRACE(p.key);
    QLabel* label = window->Panel(p.key);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->toolTip(), p.tooltip);
    // The Status panel is held only to a minimum and may be wider than 96; the other three must
    // have exactly the width given.
    if (QString(p.key) == "Status") {
      EXPECT_EQ(label->minimumWidth(), p.width);
    } else {
      EXPECT_EQ(label->width(), p.width);
    }
  }
  EXPECT_EQ(window->statusBar()->height(), 20);
}

TEST_F(Window, ScreenIsEightyByTwentyFiveCellsAboveTheStatusBar) {
  window->show();
  // 80 columns of 8 pixels make 640, and 25 rows of 16 make 400.
  EXPECT_EQ(window->centralWidget()->size(), QSize(640, 400));
  EXPECT_EQ(window->minimumSize(), window->maximumSize());  // not resizable
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST_F(Window, MenusHaveTheirCaptionsShortcutsAndHiddenItems) {
  QStringList titles;
  for (QAction* a : window->menuBar()->actions()) {
    // Marking hidden menus in the caption lets one comparison check text, order and visibility
    // together.
    titles << a->text() + (a->isVisible() ? "" : " (hidden)");
  }
  EXPECT_EQ(titles, QStringList({"File (hidden)", "&Connect", "&Edit", "&View", "&Terminal",
                                 "Character &set", "&Help"}));
  EXPECT_EQ(window->mSettings->text(), "Remote &host");
  EXPECT_EQ(window->mSettings->shortcut(), QKeySequence("Ctrl+R"));
  EXPECT_FALSE(window->mOpen->isVisible());
  EXPECT_EQ(window->mClose->text(), "&Disconnect");
  EXPECT_EQ(window->mClose->shortcut(), QKeySequence("Ctrl+D"));
  EXPECT_EQ(window->mExit->text(), "Exit");
  EXPECT_EQ(window->mCopy->text(), "&Copy");
  // The whole list is compared, so an additional key for Copy would fail as well as a missing one.
  EXPECT_EQ(window->mCopy->shortcuts(), QList<QKeySequence>({QKeySequence("Ctrl+Shift+C")}));
  EXPECT_EQ(window->mPaste->text(), "&Paste");
  EXPECT_EQ(window->mPaste->shortcuts(),
            QList<QKeySequence>({QKeySequence("Ctrl+Shift+V"), QKeySequence("Shift+Ins")}));
  EXPECT_EQ(window->cmdHelp->text(), "Hel&p");
  EXPECT_EQ(window->cmdHelp->shortcut(), QKeySequence("F1"));
  EXPECT_EQ(window->cmdAbout->text(), "&About");
  EXPECT_EQ(window->mSessions->text(), "Sess&ions...");
  // Shift turns = into + and - into _ on most keyboards: both count.
  EXPECT_EQ(window->mZoomIn->shortcuts(),
            QList<QKeySequence>({QKeySequence("Ctrl+Shift++"), QKeySequence("Ctrl+Shift+=")}));
  EXPECT_EQ(window->mZoomOut->shortcuts(),
            QList<QKeySequence>({QKeySequence("Ctrl+Shift+-"), QKeySequence("Ctrl+Shift+_")}));
  EXPECT_EQ(window->mZoomNormal->shortcuts(),
            QList<QKeySequence>({QKeySequence("Ctrl+Shift+0"), QKeySequence("Ctrl+Shift+)")}));
  EXPECT_EQ(window->mFont->text(), "&Font...");
}

// One row per event of the connection's life: the panels and flags after it.
TEST_F(Window, StatusTextsAndFlagsFollowTheConnection) {
  struct Step {
    const char* event;
    // Takes the whole fixture, so a step can act on the window, on the fake or through
    // RequestConnect.
    std::function<void(Window&)> run;
    std::vector<QString> panels;
    bool connecting, connected;
  };
  // The rows share one window, and each starts from the state the row before it left. An error
  // drops both flags but leaves the Mode and Rip panels, so the request after it still shows
  // "Connected" while connected is false. The Close event is what changes Mode to "Closed" and
  // empties Rip. The connecting flag stays true once connected.
  const std::vector<Step> steps = {
      {"connect request", [](Window& w) { w.RequestConnect("example.test", 2323); },
       {"No connection", "192.0.2.7", "None", "Connecting to remote host"}, true, false},
      {"Connect event", [](Window& w) { w.fake->RaiseConnect(); },
       {"Connected", "192.0.2.7", "198.51.100.9", "Connection accepted by remote host"}, true, true},
      {"Error event keeps panel 1", [](Window& w) { w.fake->RaiseError(10054, "The connection is reset by remote side"); },
       {"Connected", "192.0.2.7", "198.51.100.9", "10054 - The connection is reset by remote side"}, false, false},
      {"a new request after the error", [](Window& w) { w.RequestConnect("example.test", 23); },
       {"Connected", "192.0.2.7", "198.51.100.9", "Connecting to remote host"}, true, false},
      {"Connect event", [](Window& w) { w.fake->RaiseConnect(); },
       {"Connected", "192.0.2.7", "198.51.100.9", "Connection accepted by remote host"}, true, true},
      {"Close event", [](Window& w) { w.fake->RaiseClose(); },
       {"Closed", "192.0.2.7", "", "Connection reset"}, false, false},
      {"Disconnect with nothing connected", [](Window& w) { w.window->mClose->trigger(); },
       {"Closed", "192.0.2.7", "", "Connection reset"}, false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.event);
    step.run(*this);
    EXPECT_EQ(Panels(), step.panels);
    EXPECT_EQ(window->IsConnecting(), step.connecting);
    EXPECT_EQ(window->IsConnected(), step.connected);
  }
}

TEST_F(Window, ConnectRequestDrivesTheClientInOrder) {
  fake->state = SocketState::Error;  // left over from a failed attempt
  RequestConnect("host.test", 2323);
  // The remote port is written twice: zeroed with the local port after the Close, then set to 2323
  // once the host is in place.
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"Close", "RemotePort=0", "LocalPort=0",
                                                   "RemoteHost=host.test", "RemotePort=2323",
                                                   "Connect"}));
}

TEST_F(Window, ARequestWhileConnectingChangesNothing) {
  RequestConnect("host.test", 23);
  // The x marks the screen: a request that started the terminal anew would wipe it.
  window->Terminal().ProcessDataByte('x');
  fake->calls.clear();
  // A text the window does not write itself, so that any status update would show.
  window->Panel("Status")->setText("marker");
  RequestConnect("other.test", 24);
  EXPECT_TRUE(fake->calls.empty());
  EXPECT_EQ(window->PanelText("Status"), "marker");
  EXPECT_EQ(window->Terminal().State().ScreenText[0][0], 'x');  // no InitTerminal
}

TEST_F(Window, OnlyTheTextOneRunsTheRequest) {
  window->statTCP->setText("2");
  // "11" contains a 1 but must not count: the whole text has to be "1".
  window->statTCP->setText("11");
  EXPECT_TRUE(fake->calls.empty());
  window->mOpen->trigger();  // the hidden item connects without the test
  EXPECT_FALSE(fake->calls.empty());
}

TEST_F(Window, EachConnectSendsTheOfferInOneSendWithFreshFlags) {
  // Five telnet commands of three bytes each: DO ECHO, DO SUPPRESS-GO-AHEAD, then WILL for window
  // size, terminal type and terminal speed.
  const ByteString offer = {255, 253, 1, 255, 253, 3, 255, 251, 31, 255, 251, 24, 255, 251, 32};
  RequestConnect("host.test", 23);
  EXPECT_TRUE(fake->sends.empty());
  fake->RaiseConnect();
  // The list must hold a single entry, so the same bytes split over several sends would fail.
  EXPECT_EQ(fake->sends, std::vector<ByteString>{offer});
  // WILL ECHO needs no answer now; DO SUPPRESS-GO-AHEAD and DO TERMINAL-TYPE do.
  fake->RaiseData({255, 251, 1, 255, 253, 3, 255, 253, 24});
  EXPECT_EQ(fake->sends.size(), 4u);
  fake->RaiseClose();

  fake->sends.clear();
  RequestConnect("host.test", 23);
  fake->RaiseConnect();
  fake->RaiseData({255, 251, 1, 255, 253, 3});
  // DO SUPPRESS-GO-AHEAD is answered again with WILL, so what was agreed on the first connection
  // does not silence the second.
  EXPECT_EQ(fake->sends, (std::vector<ByteString>{offer, {255, 251, 3}}));
}

TEST_F(Window, TraceFollowsTheConnection) {
  TraceCapture capture;
  RequestConnect("host.test", 2323);
  fake->RaiseConnect();
  fake->RaiseClose();
  EXPECT_TRUE(capture.lines.empty());  // the switch is off

  window->TraceTelnet = true;
  std::vector<std::size_t> sendsAtLine;
  // This sink stores the line and also notes how many sends had been made by then, which gives the
  // order of trace lines and sends.
  trace::SetSink([&](std::string_view line) {
    capture.lines.emplace_back(line);
    sendsAtLine.push_back(fake->sends.size());
  });
  // Drops the offer of the first connection, so that the counts noted by the sink start at 0.
  fake->sends.clear();
  RequestConnect("host.test", 2323);
  fake->RaiseConnect();
  fake->RaiseClose();
  // A build without tracing must stay silent even with the switch on; there is nothing to match
  // then.
  if constexpr (!trace::Enabled) {
    EXPECT_TRUE(capture.lines.empty());
    return;
  }
  // Each pattern must match a whole line. The times vary from run to run, so only their form is
  // checked: digits, a point and two decimals. In the first pattern an ordinary literal supplies
  // the real line break, because a raw one would not translate the escapes.
  const std::vector<std::string> patterns = {
      "\r\n" R"( - \[DoConnect\] : \d+\.\d\d)",
      R"( - \[Connect\] : \d+\.\d\d \[host\.test\] \[198\.51\.100\.9\] \[2323\])",
      "I SENT: DOTEL  ECHO SGA",
      "I SENT: WILL NAWS TERMTYPE TERMSPEED",
      R"( - \[Closed  \] : Connection reset by peer \d+\.\d\d)",
  };
  // Stops here on a wrong count, since the loop below indexes both lists with the same i.
  ASSERT_EQ(capture.lines.size(), patterns.size());
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    EXPECT_TRUE(std::regex_match(capture.lines[i], std::regex(patterns[i]))) << capture.lines[i];
  }
  // The connect lines come before the offer goes out.
  EXPECT_EQ(sendsAtLine, (std::vector<std::size_t>{0, 0, 0, 0, 1}));
}

TEST_F(Window, DataArrivalReadsEverythingWaitingInOrder) {
  RequestConnect("host.test", 23);
  fake->RaiseConnect();
  ByteString big;
  for (int i = 0; i < 100000; ++i) big.push_back(static_cast<std::uint8_t>('a' + i % 26));
  // The letters do not wrap: they all stay on row 0, so the line break leads to row 1 and "end" is
  // written there.
  big.insert(big.end(), {'\r', '\n', 'e', 'n', 'd'});
  fake->RaiseData(big);
  EXPECT_TRUE(fake->waiting.empty());
  // 100,005 bytes are three full reads (98,304 bytes) and a fourth for the remaining 1,701.
  EXPECT_GE(fake->getDataCalls, 4);  // 32,768 bytes at most per read
  EXPECT_EQ(window->Terminal().State().ScreenText[1][0], 'e');
  // At takes the column first and then the row, the reverse of ScreenText.
  EXPECT_EQ(window->Screen().At(3, 1).Inverted, true);  // cursor after "end"
  // If the flag stayed up, the next arrival would return at once and its data would be left
  // waiting.
  EXPECT_FALSE(window->Receiving);
}

TEST_F(Window, DataArrivalWhileReceivingReturnsAtOnce) {
  window->Receiving = true;
  fake->RaiseData({'x'});
  // The byte is not lost: it waits in the client, and the next arrival reads it ahead of its own.
  EXPECT_EQ(fake->waiting.size(), 1u);
  window->Receiving = false;
  fake->RaiseData({'y'});
  EXPECT_EQ(window->Terminal().State().ScreenText[0][0], 'x');
  EXPECT_EQ(window->Terminal().State().ScreenText[0][1], 'y');
}

TEST_F(Window, DataArrivalWithNothingWaitingStillHoldsTheCursor) {
  ASSERT_TRUE(window->Terminal().State().CursorShown);
  window->WinsockClient_DataArrival(0);
  EXPECT_TRUE(window->Terminal().State().CursorShown);
  EXPECT_TRUE(window->Screen().At(0, 0).Inverted);
}

TEST_F(Window, TelnetStateOutlivesTheConnection) {
  RequestConnect("host.test", 23);
  fake->RaiseConnect();
  // Ends on a lone 255, the byte that opens a telnet command, so the command is still incomplete
  // when the connection closes.
  fake->RaiseData({'a', 255});
  fake->RaiseClose();
  RequestConnect("host.test", 23);
  fake->RaiseConnect();
  fake->RaiseData({241, 'b'});  // NOP completes the command left open
  // The b stands where the a was, so the new request cleared the screen but did not reset the
  // telnet parser. With a reset parser, 241 would have been taken as data.
  EXPECT_EQ(window->Terminal().State().ScreenText[0][0], 'b');
}

TEST_F(Window, ClosingTheWindowClosesTheClient) {
  window->show();
  RequestConnect("host.test", 23);
  fake->RaiseConnect();
  fake->calls.clear();
  window->close();
  // After the Close the client's target is blanked too, so no host or port of the old connection
  // remains in it.
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"Close", "RemoteHost=0.0.0.0", "RemotePort=0"}));
  EXPECT_FALSE(window->IsConnected());
  EXPECT_FALSE(window->IsConnecting());
}

TEST_F(Window, RestoringFromMinimizedRepaintsFromTheModel) {
  window->show();
  window->setWindowState(Qt::WindowMinimized);
  ASSERT_TRUE(window->Screen().IsMinimized());
  fake->RaiseData({'h', 'i'});
  // While minimized, incoming text goes to the model and the painted cells stay blank; restoring
  // paints them from the model.
  EXPECT_EQ(window->Screen().At(0, 0).Glyph, ' ');
  window->setWindowState(Qt::WindowNoState);
  EXPECT_FALSE(window->Screen().IsMinimized());
  EXPECT_EQ(window->Screen().RowText(0).substr(0, 2), "hi");
}

}  // namespace
