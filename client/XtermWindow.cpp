// The main window in the xterm emulation: choosing the emulation, the window that a
// person sizes in whole cells, keys, paste and the mouse as xterm sends them, the
// cursor drawn over the cells, the title the host sets.
#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include "StatusPanels.h"
#include "frmTelnet.h"

namespace {
// X11's Num Lock modifier in a key event's native modifiers (Mod2).
constexpr quint32 kX11NumLock = 0x10;

TerminalView::CursorShape ShapeOf(xterm::CursorShape shape) {
  switch (shape) {
    case xterm::CursorShape::Underline: return TerminalView::CursorShape::Underline;
    case xterm::CursorShape::Bar: return TerminalView::CursorShape::Bar;
    case xterm::CursorShape::Block: break;
  }
  return TerminalView::CursorShape::Block;
}

// Top-level menu titles without their mnemonics: in the xterm emulation Alt+letter
// goes to the host, as Meta.
QString WithoutMnemonic(QString title) {
  title.replace(QLatin1String("&&"), QLatin1String("\x01"));
  title.remove(u'&');
  title.replace(QLatin1String("\x01"), QLatin1String("&&"));
  return title;
}
}  // namespace

void frmTelnet::BuildTerminalMenu() {
  QMenu* menu = menuBar()->addMenu(tr("&Terminal"));
  QMenu* emulation = menu->addMenu(tr("&Emulation"));
  auto* group = new QActionGroup(emulation);
  const std::pair<Emulation, QString> items[] = {
      {Emulation::Classic, tr("&Classic")},
      {Emulation::Xterm, tr("&xterm")},
  };
  for (const auto& [kind, text] : items) {
    QAction* item = emulation->addAction(text);
    item->setCheckable(true);
    item->setChecked(kind == chosen_);
    group->addAction(item);
    connect(item, &QAction::triggered, this, [this, kind = kind] { SetEmulation(kind); });
    mEmulation[static_cast<std::size_t>(kind)] = item;
  }
  // Each Auto, On or Off; Auto is on until the host agrees to echo.
  const std::pair<InputMode, QString> modes[] = {
      {InputMode::Auto, tr("&Auto")},
      {InputMode::On, tr("&On")},
      {InputMode::Off, tr("O&ff")},
  };
  const auto addModes = [&](const QString& title, std::array<QAction*, 3>& items,
                            void (frmTelnet::*set)(InputMode)) {
    QMenu* submenu = menu->addMenu(title);
    auto* modeGroup = new QActionGroup(submenu);
    for (const auto& [mode, text] : modes) {
      QAction* item = submenu->addAction(text);
      item->setCheckable(true);
      modeGroup->addAction(item);
      connect(item, &QAction::triggered, this, [this, set, mode = mode] { (this->*set)(mode); });
      items[static_cast<std::size_t>(mode)] = item;
    }
  };
  addModes(tr("Local e&cho"), mLocalEcho, &frmTelnet::SetLocalEcho);
  addModes(tr("&Line editing"), mLineEditing, &frmTelnet::SetLineEditing);
  UpdateInputMenus();
}

void frmTelnet::SetEmulation(Emulation emulation) {
  chosen_ = emulation;
  mEmulation[static_cast<std::size_t>(emulation)]->setChecked(true);
  if (emulation == active_) return;
  if (!Connecting && !Connected) {
    ApplyEmulation(emulation);
    return;
  }
  // A session that stands keeps its terminal: a host that set up one screen would
  // draw nonsense on the other.
  panels_->Set(StatusPanels::Status, emulation == Emulation::Xterm
                                         ? tr("The xterm emulation starts with the next connection")
                                         : tr("The classic emulation starts with the next connection"));
}

void frmTelnet::StartScreen() {
  if (chosen_ != active_) {
    ApplyEmulation(chosen_);
    return;
  }
  if (active_ == Emulation::Xterm) {
    xterm_.Reset();
    setWindowTitle(QStringLiteral("Brindle"));
    ShowXtermCursor();
  } else {
    terminal_.InitTerminal();
  }
}

void frmTelnet::ApplyEmulation(Emulation emulation) {
  const bool shown = isVisible();
  active_ = emulation;
  const bool xterm = emulation == Emulation::Xterm;
  engine_.UseXterm(xterm ? &xterm_ : nullptr);
  // The xterm emulation writes the scheme's colours itself; the classic one's are shown
  // through the scheme's map.
  view_->SetColourMap(xterm ? ColourMap{} : ClassicColourMap(scheme_));
  SetCharset(charsetOf_[static_cast<std::size_t>(emulation)]);
  ApplyShortcuts();
  setWindowTitle(QStringLiteral("Brindle"));
  if (xterm) {
    view_->SetMouseReporter([this](TerminalView::MouseAction action, Qt::MouseButton button,
                                   Qt::KeyboardModifiers modifiers, int col, int row) {
      return XtermMouse(action, button, modifiers, col, row);
    });
    // A window a person sizes and maximises, in whole cells.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (surface_.Columns() == CellSurface::DefaultColumns && surface_.Rows() == CellSurface::DefaultRows) {
      // xterm's own size to start with, or the one kept from the last run; a window the
      // person sized keeps its size.
      surface_.Resize(xtermCells_.width(), xtermCells_.height(), 0, 0, xterm_.DefaultBlank());
    }
    view_->SetResizable(true);
    view_->resize(view_->sizeHint());
    setSizeIncrement(surface_.CellWidth(), surface_.CellHeight());
    xterm_.Reset();
    resize(sizeHint());
    setBaseSize(size() - view_->sizeHint());
    EnableCursorTimer();
    ShowXtermCursor();
  } else {
    view_->SetMouseReporter(nullptr);
    view_->SetCursor({});
    view_->setMouseTracking(false);
    view_->SetResizable(false);
    if (surface_.Columns() != CellSurface::DefaultColumns || surface_.Rows() != CellSurface::DefaultRows) {
      if (isMaximized()) showNormal();
      surface_.Resize(CellSurface::DefaultColumns, CellSurface::DefaultRows, 0, 0,
                      xterm_.DefaultBlank());
    }
    setSizeIncrement(0, 0);
    setBaseSize(0, 0);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    terminal_.InitTerminal();
  }
  UpdateInputMenus();
  // New window flags hide a shown window.
  if (shown) show();
}

void frmTelnet::ApplyShortcuts() {
  const bool xterm = active_ == Emulation::Xterm;
  // In xterm every key without Ctrl+Shift goes to the host: the window's own keys take
  // Ctrl+Shift, and F1 is the host's.
  mSettings->setShortcut(xterm ? QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H) : QKeySequence(Qt::CTRL | Qt::Key_R));
  mClose->setShortcut(xterm ? QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D) : QKeySequence(Qt::CTRL | Qt::Key_D));
  cmdHelp->setShortcut(xterm ? QKeySequence() : QKeySequence(Qt::Key_F1));
  for (QAction* menu : menuBar()->actions()) {
    QString title = menu->property("brindleTitle").toString();
    if (title.isEmpty()) {
      title = menu->text();
      menu->setProperty("brindleTitle", title);
    }
    menu->setText(xterm ? WithoutMnemonic(title) : title);
  }
}

XtermKeyModes frmTelnet::KeyModes(const QKeyEvent* event) const {
  const xterm::Modes& modes = xterm_.GetModes();
  XtermKeyModes keys;
  keys.ApplicationCursor = modes.ApplicationCursor;
  keys.ApplicationKeypad = modes.ApplicationKeypad;
  keys.BracketedPaste = modes.BracketedPaste;
  // Enter's CR goes out alone once the host takes binary data from us, and always on a
  // raw connection, which has no telnet form of a bare CR.
  keys.BinaryIn = engine_.State().BinaryOut || engine_.IsRaw();
  // Only X tells Num Lock in a key event; elsewhere it counts as on.
  if (event && QGuiApplication::platformName() == QLatin1String("xcb")) {
    keys.NumLock = (event->nativeModifiers() & kX11NumLock) != 0;
  }
  return keys;
}

void frmTelnet::XtermKeyPress(const QKeyEvent& event) {
  SendTyped(XtermKeystroke(event.key(), event.modifiers(), event.text(), KeyModes(&event),
                               xterm_.Charset()));
}

bool frmTelnet::XtermMouse(TerminalView::MouseAction action, Qt::MouseButton button,
                           Qt::KeyboardModifiers modifiers, int col, int row) {
  const xterm::Modes& modes = xterm_.GetModes();
  if (modes.MouseTracking == 0 || !Connected) return false;
  XtermMouseEvent kind = XtermMouseEvent::Press;
  switch (action) {
    case TerminalView::MouseAction::Press: kind = XtermMouseEvent::Press; break;
    case TerminalView::MouseAction::Release: kind = XtermMouseEvent::Release; break;
    case TerminalView::MouseAction::Motion: kind = XtermMouseEvent::Motion; break;
    case TerminalView::MouseAction::WheelUp: kind = XtermMouseEvent::WheelUp; break;
    case TerminalView::MouseAction::WheelDown: kind = XtermMouseEvent::WheelDown; break;
  }
  const int code = button == Qt::LeftButton     ? XtermMouseButton::Left
                   : button == Qt::MiddleButton ? XtermMouseButton::Middle
                   : button == Qt::RightButton  ? XtermMouseButton::Right
                                                : XtermMouseButton::None;
  const std::optional<ByteString> report =
      XtermMouseReport(kind, code, modifiers, col, row, {modes.MouseTracking, modes.MouseSgr});
  if (report) SendKeystroke(*report);
  // The host has the mouse: what it does not hear selects nothing either.
  return true;
}

void frmTelnet::XtermResized(QSize cells) {
  if (active_ != Emulation::Xterm) return;
  if (cells.width() == surface_.Columns() && cells.height() == surface_.Rows()) return;
  xterm_.Resize(cells.width(), cells.height());
  engine_.SendWindowSize();
  ShowXtermCursor();
}

void frmTelnet::ShowXtermCursor() {
  if (active_ != Emulation::Xterm) return;
  const xterm::Modes& modes = xterm_.GetModes();
  TerminalView::Cursor cursor;
  cursor.Shown = modes.CursorVisible;
  cursor.Column = xterm_.CursorCol();
  cursor.Row = xterm_.CursorRow();
  cursor.Shape = ShapeOf(modes.Shape);
  cursor.Blinks = modes.CursorBlinks;
  view_->SetCursor(cursor);
}

void frmTelnet::Bell() { surface_.Beep(); }

void frmTelnet::TitleChanged(const std::string& title) {
  setWindowTitle(title.empty() ? QStringLiteral("Brindle") : QString::fromStdString(title));
}

void frmTelnet::ModesChanged() {
  // Called while the terminal is made, before the window has a view.
  if (!view_) return;
  // Motion without a button pressed reaches the view only when it asks for it.
  view_->setMouseTracking(xterm_.GetModes().MouseTracking == 1003);
  ShowXtermCursor();
}
