#pragma once
#include <QFrame>
#include <QString>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;

// The find bar: a field for the text, a "Match case" box, the count of matches and
// buttons, laid over the bottom of the terminal view. It only asks; the view finds.
//
// Keys typed while the bar has the keyboard stay in it: none reaches the window,
// which would send them to the host. Enter asks for the next match, Shift+Enter for
// the previous one, Escape closes the bar. Page Up and Page Down pass through, so the
// view scrolls with Shift held.
class FindBar final : public QFrame {
  Q_OBJECT

 public:
  explicit FindBar(QWidget* parent);

  // Shown, with the keyboard in the field and its text selected for retyping.
  void Open();
  QString Pattern() const;
  bool MatchCase() const;
  // "3 of 12" (the match shown, counted from the most recent), "No matches", or
  // nothing while the field is empty. With `more`, `count` is a bound the matches
  // pass: "3 of 10,000+", or "10,000+ matches" while `current` is not known (0).
  void ShowCount(std::uint64_t current, std::uint64_t count, bool more);
  QString CountText() const;

  QLineEdit* Field() const { return field_; }
  QCheckBox* MatchCaseBox() const { return matchCase_; }

 signals:
  void PatternChanged();
  void NextRequested();      // further back into the history
  void PreviousRequested();  // nearer the live screen
  void CloseRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLineEdit* field_ = nullptr;
  QCheckBox* matchCase_ = nullptr;
  QLabel* count_ = nullptr;
};
