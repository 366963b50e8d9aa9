#include "FindBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QToolButton>

namespace {
bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }
bool IsPageKey(int key) { return key == Qt::Key_PageUp || key == Qt::Key_PageDown; }

// Ctrl+Shift+V, the window's paste to the host, pastes into the field instead while
// the field has the keyboard: there, text is being typed for the bar.
bool IsTerminalPaste(const QKeyEvent& event) {
  return event.key() == Qt::Key_V &&
         (event.modifiers() & ~Qt::KeypadModifier) == (Qt::ControlModifier | Qt::ShiftModifier);
}
}  // namespace

FindBar::FindBar(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);  // opaque over the cells it covers
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 2, 6, 2);
  layout->setSpacing(6);

  auto* label = new QLabel(tr("Find:"), this);
  field_ = new QLineEdit(this);
  field_->setClearButtonEnabled(true);
  label->setBuddy(field_);
  field_->installEventFilter(this);

  auto* next = new QToolButton(this);
  next->setArrowType(Qt::UpArrow);
  next->setToolTip(tr("Next match, further back (Enter)"));
  auto* previous = new QToolButton(this);
  previous->setArrowType(Qt::DownArrow);
  previous->setToolTip(tr("Previous match, nearer the end (Shift+Enter)"));
  matchCase_ = new QCheckBox(tr("Match case"), this);
  count_ = new QLabel(this);
  count_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00,000 of 00,000+")));
  auto* close = new QToolButton(this);
  close->setText(QStringLiteral("\u2715"));
  close->setToolTip(tr("Close (Escape)"));
  close->setAutoRaise(true);

  layout->addWidget(label);
  layout->addWidget(field_, 1);
  layout->addWidget(next);
  layout->addWidget(previous);
  layout->addWidget(matchCase_);
  layout->addWidget(count_);
  layout->addWidget(close);
  // Only the field takes the keyboard: a click on a button or the box leaves it
  // there, so typing goes on into the field.
  for (QWidget* w : std::initializer_list<QWidget*>{next, previous, matchCase_, close}) {
    w->setFocusPolicy(Qt::NoFocus);
  }

  connect(field_, &QLineEdit::textChanged, this, &FindBar::PatternChanged);
  connect(matchCase_, &QCheckBox::toggled, this, &FindBar::PatternChanged);
  connect(next, &QToolButton::clicked, this, &FindBar::NextRequested);
  connect(previous, &QToolButton::clicked, this, &FindBar::PreviousRequested);
  connect(close, &QToolButton::clicked, this, &FindBar::CloseRequested);
  hide();
}

void FindBar::Open() {
  show();
  raise();
  field_->setFocus(Qt::ShortcutFocusReason);
  field_->selectAll();
}

QString FindBar::Pattern() const { return field_->text(); }

bool FindBar::MatchCase() const { return matchCase_->isChecked(); }

void FindBar::ShowCount(std::uint64_t current, std::uint64_t count, bool more) {
  // Thousands grouped, as the window's other texts are English.
  const QLocale english(QLocale::English);
  const auto number = [&english](std::uint64_t n) {
    return english.toString(static_cast<qulonglong>(n));
  };
  if (field_->text().isEmpty()) {
    count_->clear();
  } else if (count == 0) {
    count_->setText(tr("No matches"));
  } else if (!more) {
    count_->setText(tr("%1 of %2").arg(number(current), number(count)));
  } else if (current > 0) {
    count_->setText(tr("%1 of %2+").arg(number(current), number(count)));
  } else {
    count_->setText(tr("%1+ matches").arg(number(count)));
  }
}

QString FindBar::CountText() const { return count_->text(); }

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched != field_) return false;
  if (event->type() == QEvent::ShortcutOverride) {
    // Taken as a key by the field rather than as the window's shortcut.
    if (IsTerminalPaste(*static_cast<QKeyEvent*>(event))) event->accept();
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  if (IsEnter(key->key())) {
    if (key->modifiers() & Qt::ShiftModifier) {
      emit PreviousRequested();
    } else {
      emit NextRequested();
    }
    return true;
  }
  if (key->key() == Qt::Key_Escape) {
    emit CloseRequested();
    return true;
  }
  if (IsTerminalPaste(*key)) {
    field_->paste();
    return true;
  }
  return false;
}

void FindBar::keyPressEvent(QKeyEvent* event) {
  // What the field leaves alone ends here, but for the keys that scroll the view.
  if (IsPageKey(event->key())) {
    event->ignore();
    return;
  }
  event->accept();
}
