#include "frmTCPIP.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "PortNumber.h"
#include "Twips.h"

namespace {
// The whole client area, as the controls' margins of 120 twips show: the layout it
// always had, and a row below it for the connection's type.
constexpr int kWidthTwips = 3615;
constexpr int kTypeRowTop = 1455;
constexpr int kHeightTwips = kTypeRowTop + 255 + 120;

void Place(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(PixelRectFromTwips(left, top, width, height));
}
}  // namespace

frmTCPIP::frmTCPIP(ConnectionOwner& owner, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), owner_(owner) {
  // A transient dialog of the main window: fixed border, title only, no taskbar entry.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(tr("Remote host"));
  setFixedSize(TwipsToPixels(kWidthTwips), TwipsToPixels(kHeightTwips));
  // A small face, as dialogs of this size were made for: the captions then fit the
  // fixed label sizes.
  QFont small = font();
  small.setFamily(QStringLiteral("DejaVu Sans"));
  small.setPixelSize(11);
  small.setStretch(QFont::Condensed);
  setFont(small);

  Label1[0] = new QLabel(tr("Host name or IP address"), this);
  Place(Label1[0], 120, 120, 975, 375);
  cboRemoteAddress = new QComboBox(this);
  txtRemoteAddress = new QLineEdit(this);
  cboRemoteAddress->setLineEdit(txtRemoteAddress);
  // A host offered only when chosen: completing what is typed could connect elsewhere.
  cboRemoteAddress->setCompleter(nullptr);
  cboRemoteAddress->setInsertPolicy(QComboBox::NoInsert);
  cboRemoteAddress->setMaxVisibleItems(20);
  Place(cboRemoteAddress, 1200, 120, 2295, 285);
  Label1[1] = new QLabel(tr("Remote port"), this);
  Place(Label1[1], 120, 600, 975, 255);
  txtPort = new QLineEdit(QStringLiteral("23"), this);
  Place(txtPort, 1200, 550, 2295, 285);
  Check1 = new QCheckBox(tr("Trace"), this);
  Place(Check1, 120, 960, 975, 255);
  cmdConnect = new QPushButton(tr("&Connect"), this);
  Place(cmdConnect, 1200, 960, 855, 375);
  cmdCancel = new QPushButton(tr("Cance&l"), this);
  Place(cmdCancel, 2640, 960, 855, 375);
  cmdOKCancel[0] = new QPushButton(tr("OK"), this);
  cmdOKCancel[1] = new QPushButton(tr("Cancel"), this);
  for (QPushButton* b : cmdOKCancel) {
    b->setAutoDefault(false);
    b->hide();
  }
  lblConnection = new QLabel(tr("Connection"), this);
  Place(lblConnection, 120, kTypeRowTop, 975, 255);
  optTelnet = new QRadioButton(tr("&Telnet"), this);
  Place(optTelnet, 1200, kTypeRowTop, 855, 255);
  optRaw = new QRadioButton(tr("&Raw"), this);
  Place(optRaw, 2640, kTypeRowTop, 855, 255);
  optRaw->setToolTip(tr("No telnet: bytes as they are, for HTTP, SMTP, POP3, Redis or IRC"));
  for (QLabel* label : Label1) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  cmdConnect->setDefault(true);

  setTabOrder(cboRemoteAddress, txtPort);
  setTabOrder(txtPort, Check1);
  setTabOrder(Check1, cmdConnect);
  setTabOrder(cmdConnect, cmdCancel);
  setTabOrder(cmdCancel, optTelnet);
  setTabOrder(optTelnet, optRaw);
  txtRemoteAddress->setFocus();
  txtRemoteAddress->installEventFilter(this);
  cboRemoteAddress->installEventFilter(this);
  txtPort->installEventFilter(this);

  connect(cmdConnect, &QPushButton::clicked, this, &frmTCPIP::cmdConnect_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmTCPIP::cmdCancel_Click);
  // A host chosen from the list comes with its port.
  connect(cboRemoteAddress, &QComboBox::activated, this, [this](int index) {
    txtPort->setText(QString::number(cboRemoteAddress->itemData(index).toInt()));
  });

  Form_Load();
  connect(Check1, &QCheckBox::toggled, this, &frmTCPIP::Check1_Click);
}

void frmTCPIP::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (centred_) return;
  centred_ = true;
  // Centred on the screen, frame and all, the first time it is shown.
  if (const QScreen* s = screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(s->availableGeometry().center());
    move(frame.topLeft());
  }
}

void frmTCPIP::Form_Load() {
  const ConnectionOwner::Variables main = owner_.PublicVariables();
  // The request below is then a change from "0" to "1", which is what runs it.
  main.statTCP.setText(QStringLiteral("0"));
  txtPort->setText(QString::number(main.RemotePort));
  for (const ConnectionOwner::RecentHost& recent : owner_.RecentHosts()) {
    cboRemoteAddress->addItem(QString::fromStdString(recent.host), recent.port);
  }
  // The field starts empty; the list is there to choose from.
  cboRemoteAddress->setCurrentIndex(-1);
  Check1->setChecked(main.TraceTelnet);
  (main.Connection == ConnectionType::Raw ? optRaw : optTelnet)->setChecked(true);
}

bool frmTCPIP::eventFilter(QObject* watched, QEvent* event) {
  auto* field = qobject_cast<QLineEdit*>(watched);
  // The combo box takes the focus for its line and hands it on, past this filter.
  if (watched == cboRemoteAddress &&
      (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    field = txtRemoteAddress;
  }
  if (!field) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
      // GotFocus: typing replaces the whole text, however the field was reached.
      field->selectAll();
      // A click gives the focus before the field sees the press, which would then put
      // the caret under the pointer and undo the selection: "23" would become "2380".
      // That click ends here, up to its release.
      focusingClick_ = static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason
                           ? field
                           : nullptr;
      break;
    case QEvent::FocusOut:
      focusingClick_ = nullptr;
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      if (field == focusingClick_) return true;
      break;
    case QEvent::MouseButtonRelease:
      if (field == focusingClick_) {
        focusingClick_ = nullptr;
        return true;
      }
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

void frmTCPIP::Check1_Click(bool ticked) {
  const ConnectionOwner::Variables main = owner_.PublicVariables();
  main.TraceTelnet = ticked;
  main.Tracevt100 = ticked;
}

void frmTCPIP::cmdConnect_Click() {
  const QString host = txtRemoteAddress->text();
  if (host.isEmpty()) {
    Warn(tr("Please enter a host name"));
    return;
  }
  if (txtPort->text().isEmpty()) {
    Warn(tr("Please enter a port number"));
    return;
  }
  const std::optional<std::int32_t> port = ReadPort(txtPort->text());
  if (!port) {
    Warn(tr("Please enter a port number from 1 to 65535"));
    return;
  }

  owner_.PublicVariables().Connection =
      optRaw->isChecked() ? ConnectionType::Raw : ConnectionType::Telnet;
  owner_.ConnectToHost(host.toStdString(), *port);
  close();
}

void frmTCPIP::cmdCancel_Click() { close(); }

void frmTCPIP::keyPressEvent(QKeyEvent* event) {
  // Escape is not Cancel here: the dialog closes only by its buttons.
  if (event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void frmTCPIP::Warn(const QString& text) {
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Brindle"), text, QMessageBox::Ok, this);
  box.exec();
}
