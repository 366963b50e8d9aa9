// The main window's menu bar: Connect, Edit, View, Terminal, Character set and Help.
#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenuBar>

#include "TerminalView.h"
#include "frmTelnet.h"

// Fills the menu bar from left to right, since each builder appends its own menu, and wires every
// entry to a slot or lambda. The window's view_ and winsockClient_ must exist beforehand, because
// the builders connect to the first and set the keepalive on the second. RememberChoices comes
// after the builders so that its slots run behind the menu's own. A character set picked here goes
// through SetCharset, which brings both terminals, the keyboard and the tick into step.
void frmTelnet::BuildMenus() {
  QMenu* mFile = menuBar()->addMenu(tr("File"));
  mFile->menuAction()->setVisible(false);

  QMenu* mConnection = menuBar()->addMenu(tr("&Connect"));
  mSettings = mConnection->addAction(tr("Remote &host"));
  mSettings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  connect(mSettings, &QAction::triggered, this, &frmTelnet::mSettings_Click);
  mOpen = mConnection->addAction(tr("Open"));
  mOpen->setVisible(false);
  connect(mOpen, &QAction::triggered, this, &frmTelnet::DoConnect);
  mClose = mConnection->addAction(tr("&Disconnect"));
  mClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  connect(mClose, &QAction::triggered, this, &frmTelnet::mClose_Click);
  // Appends Reconnect, Send, Log session and Keepalive to this same menu, so the place of this
  // call puts them between Disconnect and Sessions.
  BuildSessionMenus(*mConnection);
  mSessions = mConnection->addAction(tr("Sess&ions..."));
  connect(mSessions, &QAction::triggered, this, &frmTelnet::mSessions_Click);
  mConnection->addSeparator();
  mExit = mConnection->addAction(tr("Exit"));
  // Leaving is asked about first: a false from ConfirmClose keeps the event loop running.
  connect(mExit, &QAction::triggered, this, [this] {
    if (ConfirmClose()) QCoreApplication::exit(0);
  });

  BuildEditMenu();
  BuildViewMenu();
  BuildTerminalMenu();
  BuildCharsetMenu();
  BuildHelpMenu();
  RememberChoices();

  // Must follow the builders, as each pointer is dereferenced here. With this context a shortcut
  // works whichever widget of the window has the focus.
  for (QAction* a : {mSettings, mClose, mCopy, mPaste, mFind, cmdHelp, mReconnect, mZoomIn,
                     mZoomOut, mZoomNormal}) {
    a->setShortcutContext(Qt::WindowShortcut);
  }
}

void frmTelnet::BuildEditMenu() {
  // Shortcuts with Shift, so that Ctrl+C and Ctrl+V still reach the host.
  QMenu* mEdit = menuBar()->addMenu(tr("&Edit"));
  mCopy = mEdit->addAction(tr("&Copy"));
  mCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  connect(mCopy, &QAction::triggered, this, &frmTelnet::mCopy_Click);
  mPaste = mEdit->addAction(tr("&Paste"));
  mPaste->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
                        QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
  connect(mPaste, &QAction::triggered, this, &frmTelnet::mPaste_Click);
  mEdit->addSeparator();
  mFind = mEdit->addAction(tr("&Find"));
  mFind->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
  connect(mFind, &QAction::triggered, view_, &TerminalView::OpenFindBar);
  mClearHistory = mEdit->addAction(tr("Clear &history"));
  connect(mClearHistory, &QAction::triggered, view_, &TerminalView::ClearHistory);
}

void frmTelnet::BuildHelpMenu() {
  QMenu* mnuHelp = menuBar()->addMenu(tr("&Help"));
  cmdHelp = mnuHelp->addAction(tr("Hel&p"));
  cmdHelp->setShortcut(QKeySequence(Qt::Key_F1));
  connect(cmdHelp, &QAction::triggered, this, &frmTelnet::cmdHelp_Click);
  cmdAbout = mnuHelp->addAction(tr("&About"));
  connect(cmdAbout, &QAction::triggered, this, &frmTelnet::cmdAbout_Click);
}

// One of three, ticked: the character set of what the host sends and what is typed.
void frmTelnet::BuildCharsetMenu() {
  QMenu* menu = menuBar()->addMenu(tr("Character &set"));
  // An action group is exclusive by default: ticking one item unticks the other two. The menu owns
  // the group.
  auto* group = new QActionGroup(menu);
  const std::pair<charset::Kind, QString> items[] = {
      {charset::Kind::Windows1252, tr("&Windows-1252")},
      {charset::Kind::Utf8, tr("&UTF-8")},
      {charset::Kind::Cp437, tr("PC code page &437")},
  };
  for (const auto& [kind, text] : items) {
    QAction* item = menu->addAction(text);
    item->setCheckable(true);
    item->setChecked(kind == terminal_.Charset());
    group->addAction(item);
    // The copy kind = kind is needed because C++17 does not let a lambda capture a structured
    // binding by name.
    connect(item, &QAction::triggered, this, [this, kind = kind] { SetCharset(kind); });
    // Indexed by the enum's value, so SetCharset finds the item whatever the menu order.
    mCharset[static_cast<std::size_t>(kind)] = item;
  }
}

// Files the set under the active emulation and leaves the other's entry alone: UTF-8 picked under
// Xterm does not change what Classic uses. Saves nothing itself, so UseSettings and ConnectSession
// can call it without altering the stored choice.
void frmTelnet::SetCharset(charset::Kind kind) {
  charsetOf_[static_cast<std::size_t>(active_)] = kind;
  terminal_.SetCharset(kind);
  xterm_.SetCharset(kind);
  keyboard_.Charset = kind;
  // setChecked does not emit triggered, so this neither calls SetCharset again nor writes a
  // setting.
  mCharset[static_cast<std::size_t>(kind)]->setChecked(true);
}
