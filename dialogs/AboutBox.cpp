/*
 * Builds a fixed-size dialog by hand from positions in twips and runs it without a modal loop
 * while the main window is disabled. ShowAboutBox creates the box, and its constructor places the
 * heading, memory frame, buttons and notice before ShowMemoryStatus fills in the figures. No
 * member points to these widgets: the figures are found again by object name, so the names given
 * in AddMemoryFrame and those looked up in ShowMemoryStatus must match. The ways of closing meet
 * in OK_Click, which undoes what ShowAboutBox did to the main window and then destroys the box.
 */
#include "AboutBox.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

#include "AboutSettings.h"
#include "MemoryStatus.h"
#include "Twips.h"
#include "Version.h"

namespace {
const QColor kBackground(192, 192, 192);
const QColor kDarkBlue(0, 0, 64);
const QColor kLinkBlue(0, 0, 128);

void SetTextColour(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);
  w->setPalette(p);
}

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, const QRect& where,
                 Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment);
  label->setGeometry(where);
  return label;
}

// A label that opens its target with the desktop's handler when clicked.
class LinkLabel final : public QLabel {
 public:
  LinkLabel(const char* target, QWidget* parent)
      : QLabel(parent), target_(QString::fromUtf8(target)) {
    // The cursor's active point lies 12 pixels from the left and 1 from the top of the picture.
    setCursor(QCursor(QPixmap(QStringLiteral(":/about/link.png")), 12, 1));
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    // The label that took the press also gets the release, wherever the pointer is by then, so
    // dragging off the link before letting go cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // Nothing is reported when no program takes the link.
    QDesktopServices::openUrl(QUrl(target_));
  }

 private:
  QString target_;
};

void AddLink(QWidget* parent, const char* name, const char* shown, const char* target,
             const QRect& where) {
  auto* link = new LinkLabel(target, parent);
  link->setObjectName(QLatin1String(name));
  link->setTextFormat(Qt::PlainText);
  link->setText(QString::fromUtf8(shown));
  link->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // The layout's places suit short addresses: a longer one widens its place about the
  // same centre, within the box, rather than lose its ends.
  QRect place = where;
  // The size hint depends on the text set above and on the font inherited from the box. Capping it
  // at the parent's width also keeps the upper limit of the clamp below from going under 0.
  const int needed = std::min(link->sizeHint().width(), parent->width());
  if (needed > place.width()) {
    place.setWidth(needed);
    place.moveCenter(where.center());
    // Centring alone can run past an edge. EM2Normal's place starts at pixel 80 and is 113 wide,
    // so its centre is 136; a text needing the full 281 pixels of the box would start at -4 and is
    // moved to 0.
    place.moveLeft(std::clamp(place.left(), 0, parent->width() - needed));
  }
  link->setGeometry(place);
  SetTextColour(link, kLinkBlue);
}

// Stands in for the small dialog font the layout was drawn for: "Memory in use:" must
// fit in 73 pixels.
QFont DialogFont() {
  QFont font;
  font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  // A size in pixels rather than points keeps the text in step with the fixed pixel positions,
  // whatever the screen's resolution.
  font.setPixelSize(10);
  return font;
}

// A bold sans serif in place of "Moderne" 12.75 point (17 pixels at 96 dots per inch).
QFont HeadingFont() {
  QFont font;
  font.setFamilies({QStringLiteral("Moderne"), QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(17);
  font.setBold(true);
  return font;
}

// The logo, the program's name, version and credit, and the links to its makers.
void AddHeading(QWidget* box) {
  auto* Picture1 = new QLabel(box);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture1->setPixmap(QPixmap(QStringLiteral(":/about/logo.bmp")));
  Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Picture1->setGeometry(PixelRectFromTwips(0, 0, 1395, 495));

  const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
  QLabel* HeadNormal = AddLabel(box, "HeadNormal", QStringLiteral("Brindle"),
                                PixelRectFromTwips(240, 480, 3735, 375), centred);
  HeadNormal->setFont(HeadingFont());
  const QString shownVersion = FormatVersion(version::Major, version::Minor);
  QLabel* VNormal = AddLabel(box, "VNormal", QStringLiteral("Version ") + shownVersion,
                             PixelRectFromTwips(600, 765, 3015, 255), centred);
  QLabel* NameNormal = AddLabel(box, "NameNormal", QString::fromUtf8(about::CreditLine),
                                PixelRectFromTwips(600, 1080, 3015, 255), centred);
  AddLink(box, "EMNormal", about::AuthorAddress, about::AuthorLink,
          PixelRectFromTwips(1440, 1320, 1335, 255));
  AddLink(box, "EM2Normal", about::MakerAddress, about::MakerLink,
          PixelRectFromTwips(1200, 1560, 1695, 255));
  AddLink(box, "WAddress", about::WebAddress, about::WebLink,
          PixelRectFromTwips(120, 1800, 3975, 255));
  for (QLabel* label : {HeadNormal, VNormal, NameNormal}) SetTextColour(label, kDarkBlue);
}

// The frame of memory figures, filled in by AboutBox::ShowMemoryStatus.
void AddMemoryFrame(QWidget* box) {
  auto* Frame1 = new QFrame(box);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Frame1->setGeometry(PixelRectFromTwips(480, 2160, 3255, 1980));
  // Captions on the left, the figures right-aligned beside them; 255 twips high.
  const struct {
    const char* name;
    const char* caption;  // none for a figure
    int left, top, width;
  } labels[] = {
      {"Label2", QT_TRANSLATE_NOOP("AboutBox", "Total physical memory:"), 120, 240, 1695},
      {"TPM", nullptr, 1920, 240, 1095},
      {"Label4", QT_TRANSLATE_NOOP("AboutBox", "Available p. memory:"), 120, 480, 1695},
      {"APM", nullptr, 1920, 480, 1095},
      {"Label3", QT_TRANSLATE_NOOP("AboutBox", "Memory in use:"), 120, 720, 1095},
      {"Label5", QT_TRANSLATE_NOOP("AboutBox", "Total virtual memory:"), 120, 1080, 1575},
      {"TVM", nullptr, 1920, 1080, 1095},
      {"Label6", QT_TRANSLATE_NOOP("AboutBox", "Available v. memory:"), 120, 1320, 1575},
      {"AVM", nullptr, 1920, 1320, 1095},
      {"Label7", QT_TRANSLATE_NOOP("AboutBox", "Memory in use:"), 120, 1560, 1455},
  };
  for (const auto& l : labels) {
    // The table only marks its captions for translation; the lookup happens here, so the context
    // named in the table must stay that of the class.
    AddLabel(Frame1, l.name, l.caption ? AboutBox::tr(l.caption) : QString(),
             PixelRectFromTwips(l.left, l.top, l.width, 255),
             l.caption ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignRight | Qt::AlignTop);
  }
  // The tops equal those of the two "Memory in use:" captions, Label3 and Label7, which puts each
  // bar beside its own caption.
  for (const auto& [name, top] :
       {std::pair{"PhysicalPercent", 720}, std::pair{"VirtualPercent", 1560}}) {
    auto* bar = new QProgressBar(Frame1);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setGeometry(PixelRectFromTwips(2040, top, 1095, 255));
  }
}

// Returns the full path of the program to run, or an empty text when none is found. Names form the
// outer loop, so preference beats folder order: hardinfo2 in the last folder of PATH wins over
// hardinfo in the first.
QString FindSysInfoProgram(const QString& pathVariable) {
  const QStringList dirs = pathVariable.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const char* name : about::SysInfoPrograms) {
    for (const QString& dir : dirs) {
      // A relative entry would make the current folder decide what runs.
      if (!QFileInfo(dir).isAbsolute()) continue;
      const QFileInfo candidate(dir + QLatin1Char('/') + QLatin1String(name));
      // Folders usually carry the execute permission too, so that test alone would accept a folder
      // with a program's name.
      if (candidate.isFile() && candidate.isExecutable()) return candidate.absoluteFilePath();
    }
  }
  return QString();
}
}  // namespace

QString FormatVersion(int major, int minor) {
  // Two is a minimum width, not a limit: minor 5 gives "05", while 10 and 100 keep all their
  // digits.
  return QStringLiteral("%1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}

AboutBox::AboutBox(QWidget* mainWindow, const QString& meminfoPath)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint),  // no title, no menu, no buttons
      mainWindow_(mainWindow),
      meminfoPath_(meminfoPath) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QString());
  // Size and font must be set before AddHeading runs, because AddLink measures its text in the
  // inherited font and keeps it within the width of the box.
  setFixedSize(TwipsToPixels(4215), TwipsToPixels(5295));
  setFont(DialogFont());
  QPalette p = palette();
  p.setColor(QPalette::Window, kBackground);
  p.setColor(QPalette::Button, kBackground);
  setPalette(p);
  setAutoFillBackground(true);

  AddHeading(this);
  AddMemoryFrame(this);

  auto* OK = new QPushButton(tr("&Close"), this);
  OK->setObjectName(QStringLiteral("OK"));
  OK->setGeometry(PixelRectFromTwips(480, 4320, 1095, 375));
  OK->setDefault(true);
  connect(OK, &QPushButton::clicked, this, &AboutBox::OK_Click);
  auto* SysInfo = new QPushButton(tr("System &Info"), this);
  SysInfo->setObjectName(QStringLiteral("SysInfo"));
  SysInfo->setGeometry(PixelRectFromTwips(2640, 4320, 1095, 375));
  connect(SysInfo, &QPushButton::clicked, this, &AboutBox::StartSysInfo);
  // Buttons in a dialog take Enter while they have the focus, so starting on Close makes Enter
  // close the box until the user moves to System Info.
  OK->setFocus();

  QLabel* CopyNormal = AddLabel(this, "CopyNormal", QString::fromUtf8(about::DistributionNotice),
                                PixelRectFromTwips(480, 4800, 3255, 495));
  CopyNormal->setWordWrap(true);
  SetTextColour(CopyNormal, kDarkBlue);

  // Comes after AddMemoryFrame because the labels and bars it looks up must already exist.
  ShowMemoryStatus();
}

void AboutBox::ShowMemoryStatus() {
  const MemoryStatus status = ReadMemoryStatus(meminfoPath_.toStdString());
  const QLocale locale = this->locale();
  // The breaks put empty lines under a figure. The figure labels are aligned to the top, so the
  // number itself stays level with its caption.
  const QString lineBreak = QStringLiteral("\r\n");
  // The search goes down through all descendants, which is how it reaches labels that are children
  // of Frame1 rather than of the box.
  auto label = [this](const char* name) { return findChild<QLabel*>(QLatin1String(name)); };
  auto bar = [this](const char* name) { return findChild<QProgressBar*>(QLatin1String(name)); };

  label("TPM")->setText(FormatKilobytes(status.TotalPhys, locale) + lineBreak);
  label("APM")->setText(FormatKilobytes(status.AvailPhys, locale) + lineBreak);
  QProgressBar* PhysicalPercent = bar("PhysicalPercent");
  PhysicalPercent->setValue(status.MemoryLoad);
  // Reading the value back from the bar keeps the tooltip in agreement with what the bar shows.
  PhysicalPercent->setToolTip(FormatPercentTip(PhysicalPercent->value()));
  label("TVM")->setText(FormatKilobytes(status.TotalVirtual, locale) + lineBreak);
  label("AVM")->setText(FormatKilobytes(status.AvailVirtual, locale) + lineBreak + lineBreak);
  QProgressBar* VirtualPercent = bar("VirtualPercent");
  // MemoryStatus carries a ready percentage for physical memory only, so the virtual one is worked
  // out here by the same function.
  VirtualPercent->setValue(PercentInUse(status.TotalVirtual, status.AvailVirtual));
  VirtualPercent->setToolTip(FormatPercentTip(VirtualPercent->value()));
}

void AboutBox::StartSysInfo() {
  const QString program = FindSysInfoProgram(qEnvironmentVariable("PATH"));
  // The program runs on its own: no shell, and the box does not wait for it.
  if (!program.isEmpty() && QProcess::startDetached(program, {})) return;
  QMessageBox message(QMessageBox::NoIcon, tr("Brindle"),
                      tr("System Information Is Unavailable At This Time"), QMessageBox::Ok, this);
  message.exec();
}

void AboutBox::OK_Click() {
  // The box outlives this call until the event loop deletes it, so a second request to close can
  // still arrive. The flag keeps that from enabling the main window again after something else may
  // have disabled it.
  if (closed_) return;
  closed_ = true;
  if (mainWindow_) {
    // Reverses the busy cursor and the disabling done in ShowAboutBox. It happens before the box
    // is hidden, so the main window can already accept the focus when the box goes.
    mainWindow_->unsetCursor();
    mainWindow_->setEnabled(true);
  }
  hide();
  // An immediate delete would destroy the Close button while its clicked signal is still being
  // delivered.
  deleteLater();
}

// Esc, and the window system closing the box, act as Close.
void AboutBox::reject() { OK_Click(); }

AboutBox* ShowAboutBox(QWidget* mainWindow) {
  // `mainWindow` must not be null here, although OK_Click allows for a box without one.
  mainWindow->setCursor(Qt::BusyCursor);
  auto* box = new AboutBox(mainWindow);
  box->setCursor(Qt::ArrowCursor);
  mainWindow->setEnabled(false);
  // Disabling a window disables the windows it owns too; the box must stay usable.
  box->setEnabled(true);
  box->show();
  box->activateWindow();
  // The pointer is good only until the box closes, as OK_Click has the box delete itself; a caller
  // must neither delete it after that nor keep using it.
  return box;
}
