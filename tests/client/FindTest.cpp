// Edit > Find in the real window: the bar over the bottom rows, matches in the history
// and on the screen, stepping between them, and what the bar leaves untouched.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "EventLoop.h"
#include "FindBar.h"
#include "HeapInUse.h"
#include "TerminalView.h"
#include "WindowRig.h"

namespace {

// "line 1" to "line 100", with a word on some: lines 1 to 76 end in the history, 77 to
// 100 stay on the screen.
ByteString Output() {
  std::string s;
  for (int n = 1; n <= 100; ++n) {
    s += "line " + std::to_string(n);
    if (n == 10) s += " needle";
    if (n == 50) s += " NEEDLE";
    if (n == 90) s += " Needle";
    if (n == 80 || n == 85) s += " marker";
    s += "\r\n";
  }
  return ByteString(s.begin(), s.end());
}

struct Find : ::testing::Test, WindowRig {
  Find() {
    EXPECT_TRUE(ShowActive());
    ConnectNow();
    fake->RaiseData(Output());
  }
  TerminalView& View() const { return *window->View(); }
  FindBar& Bar() const { return *View().FindBarWidget(); }
  void Open() const { QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier); }
  void Type(const QString& text) const {
    Bar().Field()->clear();
    QTest::keyClicks(Bar().Field(), text);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
    QTest::keyClick(Bar().Field(), key, modifiers);
  }
  // The line of the match the view was moved to, as "line N", checking that the view
  // shows it above the bar.
  std::string Current() const {
    const std::optional<FindMatch> match = View().CurrentMatch();
    if (!match) return "none";
    const std::uint64_t top = View().TopLine();
    const int barTop = Bar().geometry().top();
    const int row = static_cast<int>(match->Start.Line - top);
    EXPECT_GE(match->Start.Line, top);
    EXPECT_LE((row + 1) * window->Screen().CellHeight(), barTop) << "under the bar";
    const QString text = View().RowText(row);
    return text.left(text.indexOf(u' ', 5)).toStdString();
  }
};

TEST_F(Find, EnterGoesBackShiftEnterForwardAndBothWrapAround) {
  Open();
  ASSERT_TRUE(Bar().isVisible());
  ASSERT_TRUE(Bar().Field()->hasFocus());
  Type("needle");
  // The nearest match at or above the bottom of the view, counted from the newest.
  EXPECT_EQ(Current(), "line 90");
  EXPECT_EQ(Bar().CountText(), "1 of 3");
  const struct {
    bool shift;
    const char* line;
    const char* count;
  } steps[] = {
      {false, "line 50", "2 of 3"}, {false, "line 10", "3 of 3"}, {false, "line 90", "1 of 3"},
      {true, "line 10", "3 of 3"},  {true, "line 50", "2 of 3"},  {true, "line 90", "1 of 3"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.shift ? "Shift+Enter to " : "Enter to ") + step.line);
    Key(Qt::Key_Return, step.shift ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(Current(), step.line);
    EXPECT_EQ(Bar().CountText(), step.count);
  }
  // Nothing of it went to the host.
  EXPECT_TRUE(fake->sends.empty());
}

TEST_F(Find, WhatAPatternMatches) {
  const struct {
    const char* name;
    QString pattern;
    bool matchCase;
    const char* count;
    const char* current;
  } rows[] = {
      {"case ignored", "NeEdLe", false, "1 of 3", "line 90"},
      {"case matched", "NEEDLE", true, "1 of 1", "line 50"},
      {"in the history and on the screen", "line 7", false, "1 of 11", "line 79"},
      {"nothing", "haystack", false, "No matches", "none"},
      {"longer than a row", QString(81, u'l'), false, "No matches", "none"},
      {"empty", "", false, "", "none"},
  };
  Open();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Bar().MatchCaseBox()->setChecked(row.matchCase);
    View().ScrollToLive();
    Type(row.pattern);
    EXPECT_EQ(Bar().CountText(), row.count);
    EXPECT_EQ(Current(), row.current);
    // Without a match the view stays where it is.
    if (std::string(row.current) == "none") {
      EXPECT_TRUE(View().IsLive());
    }
  }
}

// The matches are painted over the cells: the cells and the model stay as they were,
// and the view differs only in the matched cells (and under the bar).
TEST_F(Find, MatchesAreHighlightedOverTheCellsOnly) {
  window->CursorTimer()->stop();  // a blink would change a cell under the test
  const CellSurface& screen = window->Screen();
  const auto cells = [&] {
    std::vector<std::vector<Cell>> rows;
    for (int r = 0; r < screen.Rows(); ++r) rows.emplace_back(screen.Row(r), screen.Row(r) + screen.Columns());
    return rows;
  };
  const std::vector<std::vector<Cell>> cellsBefore = cells();
  const auto modelBefore = window->Terminal().State().ScreenText;
  const QImage before = View().grab().toImage();
  Open();
  Type("marker");
  ASSERT_TRUE(View().IsLive());
  const QImage after = View().grab().toImage();
  EXPECT_EQ(cells(), cellsBefore);
  EXPECT_EQ(window->Terminal().State().ScreenText, modelBefore);

  // "line 80 marker" and "line 85 marker" are on the screen's rows 3 and 8.
  const int w = window->Screen().CellWidth();
  const int h = window->Screen().CellHeight();
  for (int r = 0; (r + 1) * h <= Bar().geometry().top(); ++r) {
    for (int c = 0; c < screen.Columns(); ++c) {
      const bool matched = (r == 3 || r == 8) && c >= 8 && c < 14;
      const QRect cell(c * w, r * h, w, h);
      ASSERT_EQ(after.copy(cell) != before.copy(cell), matched) << "cell " << c << "," << r;
    }
  }
}

// Escape closes the bar and puts the view back where it was, however far the matches
// took it; the keys typed into the bar never reached the host.
TEST_F(Find, EscapeRestoresTheView) {
  const struct {
    const char* name;
    bool scrolledBack;
    int enters;  // to line 10: the search starts from the bottom of the view
  } rows[] = {{"from the live screen", false, 2}, {"from a view scrolled back", true, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    View().ScrollToLive();
    if (row.scrolledBack) QTest::keyClick(window.get(), Qt::Key_PageUp, Qt::ShiftModifier);
    const std::uint64_t top = View().TopLine();
    fake->sends.clear();
    Open();
    Type("needle");
    for (int i = 0; i < row.enters; ++i) Key(Qt::Key_Return);
    ASSERT_EQ(Current(), "line 10");
    // Keys the field has no use for stay in the bar too.
    Key(Qt::Key_F5);
    Key(Qt::Key_Up);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Bar().isVisible());
    EXPECT_EQ(View().TopLine(), top);
    EXPECT_EQ(View().IsLive(), !row.scrolledBack);
    EXPECT_EQ(View().Matches().Matches().size(), 0u);
    EXPECT_TRUE(fake->sends.empty());
  }
}

// A character on every cell of a full history ("." over lines of dots): the bar counts
// "10,000+" and the matches kept stay bounded however many there are; Enter goes on
// past those kept; closing the bar, and clearing the history under an open bar, give
// the memory back.
TEST_F(Find, AFindOverAFullHistoryKeepsItsMatchesBoundedAndGivesThemBack) {
  std::string dots;
  for (int n = 0; n < 4000; ++n) dots += std::string(80, '.') + "\r\n";
  View().ScrollToLive();
  ASSERT_TRUE(HandlePostedEvents());
  fake->RaiseData(ByteString(dots.begin(), dots.end()));
  ASSERT_TRUE(HandlePostedEvents());
  const std::size_t heapWithLines = HeapInUse();

  Open();
  Type(".");
  const std::size_t kept = View().Matches().Matches().size();
  EXPECT_LE(kept, Finder::MaxMatches);
  EXPECT_EQ(Bar().CountText(), "1 of 10,000+");
  const long long found =
      static_cast<long long>(HeapInUse()) - static_cast<long long>(heapWithLines);
  // Ten thousand matches take about 240 KB; all 320,000 would take 7.7 MB.
  EXPECT_LT(found, 2 << 20) << "the search took " << found << " bytes";
  // Enter goes on into the matches not kept, counting on.
  for (std::size_t i = 0; i < kept; ++i) Key(Qt::Key_Return);
  EXPECT_EQ(Bar().CountText(),
            QString("%1 of 10,000+").arg(QLocale(QLocale::English).toString(qulonglong(kept + 1))));
  EXPECT_LE(View().Matches().Matches().size(), Finder::MaxMatches);

  // Closed: the memory is given back.
  Key(Qt::Key_Escape);
  EXPECT_TRUE(View().Matches().Matches().empty());
  ASSERT_TRUE(HandlePostedEvents());
  const long long left =
      static_cast<long long>(HeapInUse()) - static_cast<long long>(heapWithLines);
  EXPECT_LT(left, 64 << 10) << left << " bytes still held";

  // Cleared under the open bar: what is left is the screen's, counted whole.
  Open();
  Type(".");
  EXPECT_EQ(Bar().CountText(), "1 of 10,000+");
  window->mClearHistory->trigger();
  // 24 rows of dots, and the empty one the last line end left.
  EXPECT_EQ(View().Matches().Matches().size(), 24u * 80u);
  EXPECT_TRUE(Bar().CountText().endsWith(" of 1,920")) << Bar().CountText().toStdString();
}

}  // namespace
