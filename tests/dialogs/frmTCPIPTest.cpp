// The Remote host dialog over the real main window with a fake TCP client.
#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

#include "EventLoop.h"
#include "MessageBoxes.h"
#include "WindowRig.h"
#include "frmTCPIP.h"
#include "frmTelnet.h"

namespace {

// Works the Remote host dialog as a user would, over the real main window, and checks what reaches
// the window and its fake client. Open triggers the menu item and then clears the client's calls,
// so ConnectCalls and the call lists cover only what follows the opening. A good entry passes
// host, port and connection type to the window and sets statTCP to "1", which starts the
// connection; a wrong one gives a warning and leaves the dialog open. A closed dialog is hidden at
// once and destroyed later, which Gone waits for.
struct RemoteHost : ::testing::Test, WindowRig {
  RemoteHost() { window->show(); }
  frmTCPIP* Open() {
    window->mSettings->trigger();
    frmTCPIP* dialog = window->RemoteHostDialog();
    fake->calls.clear();
    return dialog;
  }
  // Fills the fields as a user would and presses Enter in the port field.
  void TypeAndEnter(frmTCPIP* dialog, const QString& host, const QString& port) {
    dialog->txtRemoteAddress->setText(host);
    dialog->txtPort->setText(port);
    QTest::keyClick(dialog->txtPort, Qt::Key_Return);
  }
  static bool Gone(const QPointer<frmTCPIP>& dialog) {
    return QTest::qWaitFor([&] { return dialog.isNull(); }, kWaitBoundMs);
  }
  int ConnectCalls() const { return static_cast<int>(std::count(fake->calls.begin(), fake->calls.end(), "Connect")); }
};

TEST_F(RemoteHost, IsLaidOutInTwipsWithItsCaptionsAndFlags) {
  frmTCPIP* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Remote host");
  // 3615 x 1470 twips as it always was, and a row below for the connection's type.
  EXPECT_EQ(dialog->size(), QSize(241, 122));
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  const Qt::WindowFlags flags = dialog->windowFlags();
  // The type shares its bits with other window types, so it is compared under the mask and not
  // tested as a single flag.
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
  EXPECT_TRUE(flags & Qt::WindowTitleHint);
  for (Qt::WindowType absent : {Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint,
                                Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint}) {
    EXPECT_FALSE(flags & absent) << absent;
  }
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(dialog->parentWidget(), window.get());  // transient: no taskbar entry of its own
  // Allows one pixel in total, since halving an odd size rounds.
  EXPECT_LE((dialog->frameGeometry().center() - dialog->screen()->availableGeometry().center()).manhattanLength(), 1);

  const struct {
    QWidget* control;
    QString caption;
    QRect pixels;  // left, top, width, height in twips / 15
  } controls[] = {
      {dialog->Label1[0], "Host name or IP address", {8, 8, 65, 25}},
      {dialog->cboRemoteAddress, "", {80, 8, 153, 19}},
      {dialog->Label1[1], "Remote port", {8, 40, 65, 17}},
      {dialog->txtPort, "23", {80, 37, 153, 19}},
      {dialog->Check1, "Trace", {8, 64, 65, 17}},
      {dialog->cmdConnect, "&Connect", {80, 64, 57, 25}},
      {dialog->cmdCancel, "Cance&l", {176, 64, 57, 25}},
      {dialog->lblConnection, "Connection", {8, 97, 65, 17}},
      {dialog->optTelnet, "&Telnet", {80, 97, 57, 17}},
      {dialog->optRaw, "&Raw", {176, 97, 57, 17}},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.caption.toStdString());
    EXPECT_EQ(c.control->geometry(), c.pixels);
    EXPECT_TRUE(c.control->isVisible());
    // At most one of the casts below succeeds for a control. One that is no label, line edit or
    // button leaves the caption empty, as the row for cboRemoteAddress expects.
    QString caption;
    if (auto* label = qobject_cast<QLabel*>(c.control)) caption = label->text();
    if (auto* field = qobject_cast<QLineEdit*>(c.control)) caption = field->text();
    if (auto* button = qobject_cast<QAbstractButton*>(c.control)) caption = button->text();
    EXPECT_EQ(caption, c.caption);
  }
  // Enter in a field therefore presses Connect, which TypeAndEnter relies on.
  EXPECT_TRUE(dialog->cmdConnect->isDefault());
  EXPECT_EQ(dialog->cmdOKCancel[0]->text(), "OK");
  EXPECT_EQ(dialog->cmdOKCancel[1]->text(), "Cancel");
  // This second pair of buttons exists but stays hidden, and neither may take Enter from Connect.
  for (QPushButton* hidden : dialog->cmdOKCancel) {
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_FALSE(hidden->isDefault());
  }
}

TEST_F(RemoteHost, LoadTakesPortAndTraceFromTheMainWindowButNeverTheHost) {
  window->RemoteIPAd = "kept.example";
  window->RemotePort = 4000;
  window->TraceTelnet = true;
  // Any text but "0" will do here: opening the dialog has to put the field back to "0", so that
  // setting it to "1" is a change again.
  window->statTCP->setText("5");
  frmTCPIP* dialog = Open();
  EXPECT_EQ(window->statTCP->text(), "0");
  // The window knows a host, yet the field starts empty.
  EXPECT_EQ(dialog->txtRemoteAddress->text(), "");
  EXPECT_EQ(dialog->txtPort->text(), "4000");
  EXPECT_TRUE(dialog->Check1->isChecked());
}

// Each port text, with a host given: the warning it gets, or the port it connects to.
TEST_F(RemoteHost, WrongInputGetsOneWarningAndChangesNothing) {
  const struct {
    QString host;
    QString port;
    QString warning;
  } cases[] = {
      {"", "", "Please enter a host name"},  // both empty: only the host is asked for
      {"", "23", "Please enter a host name"},
      {"h.example", "", "Please enter a port number"},
      {"h.example", "0", "Please enter a port number from 1 to 65535"},
      {"h.example", "65536", "Please enter a port number from 1 to 65535"},
      {"h.example", "99999999999", "Please enter a port number from 1 to 65535"},
      {"h.example", "abc", "Please enter a port number from 1 to 65535"},
      {"h.example", " 23", "Please enter a port number from 1 to 65535"},
      {"h.example", "2 3", "Please enter a port number from 1 to 65535"},
      {"h.example", "-23", "Please enter a port number from 1 to 65535"},
      {"h.example", "+23", "Please enter a port number from 1 to 65535"},
      {"h.example", "\u0662\u0663", "Please enter a port number from 1 to 65535"},  // Arabic-Indic 23
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(("host '" + c.host + "' port '" + c.port + "'").toStdString());
    // The dialog stays open after a warning, so from the second case on this brings the same one
    // forward, and TypeAndEnter overwrites both fields.
    frmTCPIP* dialog = Open();
    // Must exist before Enter is pressed, because the warning appears during that key press.
    MessageBoxes boxes;
    TypeAndEnter(dialog, c.host, c.port);
    // Exactly one warning, even where both fields are wrong. Only plain digits count as a number:
    // a sign, a blank or digits of another script are refused, and 99999999999, too large for 32
    // bits, must not wrap into the valid range.
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text, c.warning);
    EXPECT_EQ(boxes.seen[0].title, "Brindle");
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Ok);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(fake->calls.empty());
    EXPECT_EQ(window->RemoteIPAd, "");
    EXPECT_EQ(window->RemotePort, 23);
    EXPECT_EQ(window->statTCP->text(), "0");
    EXPECT_FALSE(window->IsConnecting());
  }
}

TEST_F(RemoteHost, ConnectRaisesOneRequestWithHostAndPort) {
  // Both ends of the range; "023", which is decimal 23 and not octal 19; and 40000, which would
  // turn negative in a signed 16-bit number.
  for (const auto& [port, number] : {std::pair{"1", 1}, {"65535", 65535}, {"023", 23}, {"40000", 40000}}) {
    SCOPED_TRACE(port);
    // Ends the request left by the round before, so each round starts with nothing connecting.
    // Open then clears the calls this makes.
    window->mClose_Click();
    QPointer<frmTCPIP> dialog = Open();
    MessageBoxes boxes;
    TypeAndEnter(dialog, " host.example", port);  // the host as typed, blanks and all
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(window->RemoteIPAd, " host.example");
    EXPECT_EQ(window->RemotePort, number);
    // The dialog closes the client and sets ports and host first; DoConnect then sets host and
    // port once more and connects, without a second Close.
    EXPECT_EQ(fake->calls, (std::vector<std::string>{
                               "Close", "LocalPort=0", "RemotePort=" + std::to_string(number),
                               "RemoteHost= host.example",
                               // DoConnect
                               "RemoteHost= host.example", "RemotePort=" + std::to_string(number), "Connect"}));
    EXPECT_EQ(window->statTCP->text(), "1");
    EXPECT_EQ(window->PanelText("Status"), "Connecting to remote host");
    EXPECT_TRUE(window->IsConnecting());
    // Hidden already, though the object may live on until the event loop destroys it.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(Gone(dialog));
  }
}

TEST_F(RemoteHost, ConnectWhileConnectedEndsTheOldConnectionAndMakesTheNew) {
  RequestConnect("old.example");
  fake->RaiseConnect();
  ASSERT_TRUE(window->IsConnected());

  frmTCPIP* dialog = Open();
  TypeAndEnter(dialog, "new.example", "2323");
  // Open cleared the calls of the old connection, so this one is the new request's.
  EXPECT_EQ(ConnectCalls(), 1);
  EXPECT_EQ(fake->remoteHost, "new.example");
  EXPECT_EQ(fake->remotePort, 2323);
  // "Closed" and the empty address show that the old connection went through the window's closing
  // path. Mode stays that way while the new attempt runs and changes only with its Connect event.
  EXPECT_EQ(window->PanelText("Mode"), "Closed");
  EXPECT_EQ(window->PanelText("Rip"), "");
  EXPECT_EQ(window->PanelText("Status"), "Connecting to remote host");
  EXPECT_TRUE(window->IsConnecting());
  EXPECT_FALSE(window->IsConnected());
  fake->RaiseConnect();
  EXPECT_EQ(window->PanelText("Mode"), "Connected");
}

TEST_F(RemoteHost, ConnectWhileStillConnectingStartsAfresh) {
  RequestConnect("slow.example");
  ASSERT_TRUE(window->IsConnecting());
  // A plain request is ignored while another is under way, so the dialog has to end the slow
  // attempt before its own can start.
  TypeAndEnter(Open(), "fast.example", "23");
  EXPECT_EQ(ConnectCalls(), 1);
  EXPECT_EQ(fake->remoteHost, "fast.example");
  EXPECT_TRUE(window->IsConnecting());
}

TEST_F(RemoteHost, CancelAfterEditsChangesNothing) {
  RequestConnect("kept.example");
  fake->RaiseConnect();
  QPointer<frmTCPIP> dialog = Open();
  dialog->txtRemoteAddress->setText("other.example");
  dialog->txtPort->setText("99");
  QTest::keyClick(dialog->txtPort, Qt::Key_Escape);  // not bound to Cancel
  EXPECT_TRUE(dialog->isVisible());
  dialog->cmdCancel->click();
  EXPECT_TRUE(Gone(dialog));
  // Not even a Close: the running connection is left alone.
  EXPECT_TRUE(fake->calls.empty());
  EXPECT_EQ(window->RemoteIPAd, "kept.example");
  EXPECT_EQ(window->RemotePort, 23);
  EXPECT_TRUE(window->IsConnected());
  EXPECT_EQ(window->PanelText("Mode"), "Connected");
}

TEST_F(RemoteHost, TheTraceBoxSwitchesBothFlagsAtOnce) {
  frmTCPIP* dialog = Open();
  dialog->Check1->click();
  // The flags follow the click itself, without waiting for Connect.
  EXPECT_TRUE(window->TraceTelnet);
  EXPECT_TRUE(window->Tracevt100);
  dialog->Check1->click();
  EXPECT_FALSE(window->TraceTelnet);
  EXPECT_FALSE(window->Tracevt100);
  QTest::keyClick(dialog->Check1, Qt::Key_Space);
  // Cancel does not take the trace setting back, unlike the host, the port and the connection
  // type.
  dialog->cmdCancel->click();
  EXPECT_TRUE(window->TraceTelnet);
  EXPECT_TRUE(window->Tracevt100);
}

// The type goes to the window with Connect, and only then; the dialog opens with the
// type the window has.
TEST_F(RemoteHost, TheConnectionTypeIsStoredByConnect) {
  frmTCPIP* dialog = Open();
  EXPECT_TRUE(dialog->optTelnet->isChecked());
  dialog->optRaw->click();
  dialog->cmdCancel->click();
  // The choice of Raw was dropped together with the dialog.
  EXPECT_EQ(window->Connection, ConnectionType::Telnet);

  dialog = Open();
  EXPECT_TRUE(dialog->optTelnet->isChecked());
  dialog->optRaw->click();
  TypeAndEnter(dialog, "service.example", "6379");
  EXPECT_EQ(window->Connection, ConnectionType::Raw);
  // The engine must be switched before the Connect event, because that event is what sends or
  // withholds the telnet offer.
  EXPECT_TRUE(window->Engine().IsRaw());
  fake->RaiseConnect();
  EXPECT_TRUE(fake->sends.empty());  // no telnet offer

  dialog = Open();
  EXPECT_TRUE(dialog->optRaw->isChecked());
  dialog->optTelnet->click();
  TypeAndEnter(dialog, "host.example", "23");
  EXPECT_FALSE(window->Engine().IsRaw());
  fake->RaiseConnect();
  // The raw connection sent nothing, so the single send here belongs to the telnet one.
  ASSERT_EQ(fake->sends.size(), 1u);
  EXPECT_EQ(fake->sends[0].size(), 15u);  // the offer
}

TEST_F(RemoteHost, ReopeningShowsTheLastPortAnEmptyHostAndTheTraceBoxAsSet) {
  frmTCPIP* first = Open();
  first->Check1->click();
  TypeAndEnter(first, "host.example", "2323");
  fake->RaiseConnect();
  // Opened while connected; the port comes from the window, where Connect stored it.
  frmTCPIP* second = Open();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->txtRemoteAddress->text(), "");
  EXPECT_EQ(second->txtPort->text(), "2323");
  EXPECT_TRUE(second->Check1->isChecked());
}

TEST_F(RemoteHost, ShowingItAgainBringsTheSameDialogForwardAsItIs) {
  frmTCPIP* dialog = Open();
  dialog->txtPort->setText("77");
  // Differs from the typed 77, so a second Load would show up as 4000 in the field.
  window->RemotePort = 4000;
  window->mSettings->trigger();
  EXPECT_EQ(window->RemoteHostDialog(), dialog);
  EXPECT_EQ(dialog->txtPort->text(), "77");  // Load did not run again
  EXPECT_EQ(window->findChildren<frmTCPIP*>().size(), 1);

  // Closed, it is a new dialog the next time, even before the old one is destroyed.
  dialog->cmdCancel->click();
  window->mSettings->trigger();
  ASSERT_NE(window->RemoteHostDialog(), nullptr);
  // Visible, so it is not the old dialog, which Cancel has hidden.
  EXPECT_TRUE(window->RemoteHostDialog()->isVisible());
  // The window's port and not 77, because the edit was cancelled.
  EXPECT_EQ(window->RemoteHostDialog()->txtPort->text(), "4000");
}

// Typing into a field replaces its whole text, however the focus arrived: a click
// must not leave the caret after "23" (which made "2380" of a typed 80).
TEST_F(RemoteHost, TypingReplacesAFieldHoweverItGotTheFocus) {
  struct Row {
    const char* how;
    const char* field;  // "host" or "port", the one typed into
    std::function<void(frmTCPIP*)> focus;
  };
  // Clicks x pixels from the field's left edge at half its height, so a row can aim at the text or
  // at the space after it.
  const auto click = [](QLineEdit* field, int x) {
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(x, field->height() / 2));
  };
  const Row rows[] = {
      {"Tab", "port", [](frmTCPIP* d) { QTest::keyClick(d->txtRemoteAddress, Qt::Key_Tab); }},
      {"Shift+Tab", "host",
       [](frmTCPIP* d) {
         // Starts in the other field, so that Shift+Tab has to move the focus into the host field.
         d->txtPort->setFocus(Qt::OtherFocusReason);
         QTest::keyClick(d->txtPort, Qt::Key_Backtab, Qt::ShiftModifier);
       }},
      {"a click after the text", "port", [&](frmTCPIP* d) { click(d->txtPort, d->txtPort->width() - 4); }},
      {"a click on the text", "port", [&](frmTCPIP* d) { click(d->txtPort, 6); }},
      {"a click on the host field", "host",
       [&](frmTCPIP* d) {
         d->txtPort->setFocus(Qt::OtherFocusReason);
         click(d->txtRemoteAddress, d->txtRemoteAddress->width() / 2);
       }},
      {"the dialog opening", "host", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    frmTCPIP* dialog = Open();
    // A field can have the keyboard focus only while its window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // The last row has no function: opening the dialog must itself put the focus in the host
    // field. That field is then empty, and so is the selection.
    if (row.focus) {
      // Gives the host field something to select; the port field already holds the window's port.
      dialog->txtRemoteAddress->setText("host.example");
      row.focus(dialog);
    }
    QLineEdit* field = std::string(row.field) == "host" ? dialog->txtRemoteAddress : dialog->txtPort;
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, kWaitBoundMs));
    // Everything is selected, so the 80 typed next replaces it instead of being added to it.
    EXPECT_EQ(field->selectedText(), field->text());
    QTest::keyClicks(field, "80");
    EXPECT_EQ(field->text(), "80");
    // A second click, once the field has the focus, places the caret as usual.
    click(field, 2);
    // Selecting on every click would make it impossible to place the caret inside the text.
    EXPECT_FALSE(field->hasSelectedText());
    dialog->cmdCancel->click();
    // Waits until the old dialog is destroyed, so the next row starts with a new one and its own
    // first focus.
    ASSERT_TRUE(Gone(dialog));
  }
}

}  // namespace
