// What the history keeps of the host's output, as a person scrolling the view back
// sees it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Colors.h"
#include "HeapInUse.h"
#include "TerminalFont.h"
#include "TerminalRig.h"
#include "TerminalView.h"

namespace {

// A terminal and its cell grid, shown in a view.
struct ViewRig : TerminalRig {
  explicit ViewRig(int history) { surface.Scrollback().SetLimit(history); }

  // The lines above the screen, oldest first, read off the view's top row while it
  // scrolls down from the oldest line a line at a time.
  std::vector<std::string> HistoryShown() {
    std::vector<std::string> lines;
    view.ScrollToOldest();
    while (!view.IsLive()) {
      lines.push_back(view.RowText(0).trimmed().toStdString());
      view.ScrollLines(1);
    }
    return lines;
  }

  TerminalView view{surface, TerminalFont()};
};

// "PREFIX from" to "PREFIX to", a line each.
std::string Lines(const std::string& prefix, int from, int to) {
  std::string s;
  for (int n = from; n <= to; ++n) s += prefix + " " + std::to_string(n) + "\r\n";
  return s;
}
std::vector<std::string> Texts(const std::string& prefix, int from, int to) {
  std::vector<std::string> v;
  for (int n = from; n <= to; ++n) v.push_back(prefix + " " + std::to_string(n));
  return v;
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(History, KeepsWhatScrollsOffTheWholeScreenAndNothingElse) {
  // 30 lines from the top of an empty screen: the last line feed leaves the cursor on
  // row 24, so six rows have gone, lines 1 to 6.
  const std::string thirty = Lines("line", 1, 30);
  const struct {
    const char* name;
    int history;
    std::function<void(ViewRig&)> act;
    std::vector<std::string> kept;
  } rows[] = {
      {"a scroll of the whole screen", 10000, [&](ViewRig& r) { r.Feed(thirty); }, Texts("line", 1, 6)},
      {"a region whose top is row 1 is the whole screen", 10000,
       [&](ViewRig& r) { r.Feed("\x1b[1r" + thirty); }, Texts("line", 1, 6)},
      {"a scroll inside a region below the top row", 10000,
       [&](ViewRig& r) { r.Feed("\x1b[3r" + thirty); }, {}},
      {"clearing the screen", 10000,
       [&](ViewRig& r) { r.Feed(Lines("line", 1, 24) + "\x1b[2J" + "\x1b[H\x1b[J"); }, {}},
      {"erasing", 10000,
       [&](ViewRig& r) { r.Feed(Lines("line", 1, 24) + "\x1b[H\x1b[K\x1b[2K\x1b[5;5H\x1b[1J\x1b[0J"); }, {}},
      {"a new connection keeps what the last one left", 10000,
       [&](ViewRig& r) {
         r.Feed(thirty);
         r.term.InitTerminal();
         r.Feed(Lines("next", 1, 30));
       },
       Texts("line", 1, 6) + Texts("next", 1, 6)},
      {"rows that leave while the window is minimized", 10000,
       [&](ViewRig& r) {
         r.surface.SetMinimized(true);
         r.Feed(thirty);
         r.surface.SetMinimized(false);
         r.term.RepaintScreen();
       },
       Texts("line", 1, 6)},
      {"the limit reached: the oldest lines are dropped", 4, [&](ViewRig& r) { r.Feed(thirty); },
       Texts("line", 3, 6)},
      {"the history off", 0, [&](ViewRig& r) { r.Feed(thirty); }, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ViewRig rig(row.history);
    row.act(rig);
    EXPECT_EQ(rig.HistoryShown(), row.kept);
    // Back on the screen, the view shows what the screen holds.
    for (int r = 0; r < vt100::Rows; ++r) EXPECT_EQ(rig.view.RowText(r).toStdString(), rig.ModelRow(r));
  }
}

// A line keeps the colours and fonts it was shown in; one that left while nothing was
// drawn takes the plain ones, as the model records no more of it.
TEST(History, LinesKeepTheLookTheyWereShownIn) {
  for (const bool minimized : {false, true}) {
    SCOPED_TRACE(minimized ? "minimized" : "shown");
    ViewRig rig(10);
    rig.surface.SetMinimized(minimized);
    rig.Feed("\x1b[1;31;44mred\x1b[0m plain" + std::string(25, '\n'));
    rig.surface.SetMinimized(false);
    rig.term.RepaintScreen();
    ASSERT_EQ(rig.surface.Scrollback().Size(), 1u);
    const GridRow& line = rig.surface.LineRow(rig.surface.FirstLine());
    EXPECT_EQ(line.Cells()[0].Glyph, 'r');
    EXPECT_EQ(line.Cells()[0].Text, minimized ? kBlack : kDarkRed);
    EXPECT_EQ(line.Cells()[0].Back, minimized ? kGrey : kDarkBlue);
    EXPECT_EQ(line.Cells()[0].Flags, minimized ? 0 : FontBold);
    EXPECT_EQ(line.Cells()[4].Glyph, 'p');
    EXPECT_EQ(line.Cells()[4].Text, kBlack);
    EXPECT_EQ(line.Cells()[4].Back, kGrey);
  }
}

// Once full, the history reuses the rows it drops: output of any length costs no more
// memory.
TEST(History, AFullHistoryTakesNoMoreMemory) {
  ViewRig rig(100);
  const std::string many = Lines("line", 1, 1000);
  rig.Feed(many);
  ASSERT_EQ(rig.surface.Scrollback().Size(), 100u);
  const std::size_t before = HeapInUse();
  for (int i = 0; i < 20; ++i) rig.Feed(many);
  const std::size_t after = HeapInUse();
  // 20,000 lines kept would take some 13 MB.
  EXPECT_LT(static_cast<long long>(after) - static_cast<long long>(before), 16 * 1024);
  EXPECT_EQ(rig.HistoryShown(), Texts("line", 901 - 24, 1000 - 24));
}

}  // namespace
