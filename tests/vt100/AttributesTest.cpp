// Display attributes and the repaint from the model.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <tuple>

#include "Colors.h"
#include "RepaintRig.h"
#include "Poke.h"
#include "TerminalRig.h"

#define ESC "\x1b"

namespace {

TEST(Attributes, EffectOfEveryCode) {
  struct Look {
    int attr;  // CurrentAttr afterwards and the attribute of the next cell printed
    std::uint8_t flags;
    Color text, back;
  };
  // Before each code: underline, yellow text on a dark cyan background (attribute 46).
  const Look unchanged{46, FontUnderline, kYellow, kDarkCyan};
  for (int code = 0; code <= 255; ++code) {
    SCOPED_TRACE("code " + std::to_string(code));
    Look want = unchanged;
    if (code == 0) want = {0, 0, kBlack, kGrey};
    if (code == 1) want = {1, FontUnderline | FontBold, kYellow, kDarkCyan};
    if (code == 4) want = {4, FontUnderline, kYellow, kDarkCyan};
    if (code == 5) want = {5, FontUnderline | FontItalic, kYellow, kDarkCyan};
    if (code == 7) want = {7, FontUnderline, kGrey, kBlack};  // the plain colours swapped
    if (code == 8) want = {8, FontUnderline, kGrey, kGrey};
    if (code >= 30 && code <= 37) want = {code, FontUnderline, kPalette.at(code - 30), kDarkCyan};
    if (code >= 40 && code <= 47) want = {code, FontUnderline, kYellow, kPalette.at(code - 40)};

    TerminalRig rig;
    for (std::uint8_t a : {4, 33, 46}) rig.term.ApplyAttribute(a);
    rig.term.ApplyAttribute(static_cast<std::uint8_t>(code));
    rig.term.ProcessDataByte('x');

    EXPECT_EQ(rig.term.State().CurrentAttr, want.attr);
    EXPECT_EQ(rig.term.State().ScreenAttr[0][0], want.attr);
    const Cell& cell = rig.surface.At(0, 0);
    EXPECT_EQ(cell.Flags, want.flags);
    EXPECT_EQ(cell.Text, want.text);
    EXPECT_EQ(cell.Back, want.back);
  }
}

TEST(Repaint, MixedAttributesRunByRun) {
  RepaintRig rig;
  rig.Feed("hello\r\n"
           ESC "[1;31mred" ESC "[0m plain" ESC "[44mblue" ESC "[K\r\n"
           ESC "[7mrev\r\n"
           ESC "[33m");
  rig.recorder.texts.clear();
  rig.term.RepaintScreen();

  // One text output per run; a plain row is one run.
  ASSERT_EQ(rig.recorder.texts.size(), 1u + 4u + 2u + 22u);
  const auto& t = rig.recorder.texts;
  EXPECT_EQ((std::tuple{t[1].x, t[1].y, t[1].text}), (std::tuple{0, 16, std::string("red")}));
  EXPECT_EQ((std::tuple{t[2].x, t[2].y, t[2].text}), (std::tuple{24, 16, std::string(" plain")}));
  EXPECT_EQ((std::tuple{t[3].x, t[3].y, t[3].text}), (std::tuple{72, 16, std::string("blue")}));
  EXPECT_EQ((std::tuple{t[4].x, t[4].y, t[4].text}), (std::tuple{104, 16, std::string(67, ' ')}));
  EXPECT_EQ((std::tuple{t[5].x, t[5].y, t[5].text}), (std::tuple{0, 32, std::string("rev")}));

  // Every cell is drawn in its own cell.
  for (int r = 0; r < vt100::Rows; ++r) {
    for (int c = 0; c < vt100::Columns; ++c) {
      ASSERT_EQ(rig.surface.At(c, r).Glyph, rig.term.State().ScreenText[r][c]) << r << "," << c;
    }
  }

  // Each run in its recorded attribute; cells marked "0" plain wherever they are.
  struct Look {
    int col, row;
    Color text, back;
  };
  const Look looks[] = {
      {0, 0, kBlack, kGrey},      // "hello", printed before any attribute
      {0, 1, kDarkRed, kGrey},    // "red": recorded 31 only
      {3, 1, kBlack, kGrey},      // " plain": code 0
      {9, 1, kBlack, kDarkBlue},  // "blue"
      {13, 1, kBlack, kGrey},     // erased in blue, recorded plain
      {0, 2, kGrey, kBlack},      // "rev"
      {3, 2, kBlack, kGrey},      // the rest of the reversed row
      {0, 3, kBlack, kGrey},      // rows below it
      {79, 24, kBlack, kGrey},
  };
  for (const Look& look : looks) {
    SCOPED_TRACE(std::to_string(look.row) + "," + std::to_string(look.col));
    EXPECT_EQ(rig.surface.At(look.col, look.row).Text, look.text);
    EXPECT_EQ(rig.surface.At(look.col, look.row).Back, look.back);
    EXPECT_EQ(rig.surface.At(look.col, look.row).Flags, 0);
  }

  // The kept attribute is in force again, and the cursor block is back.
  EXPECT_EQ(rig.term.State().CurrentAttr, 33);
  EXPECT_TRUE(rig.surface.At(0, 3).Inverted);
  rig.Feed("x");
  EXPECT_EQ(rig.term.State().ScreenAttr[3][0], 33);
  EXPECT_EQ(rig.surface.At(0, 3).Text, kYellow);
}

// Whatever a cell holds, the repaint ends, draws every glyph in its cell, and leaves
// the kept attribute in force; a kept "0" means the plain attributes.
TEST(Repaint, AnyAttributeCharacter) {
  RepaintRig rig;
  rig.Feed(ESC "[25;1Habcdefgh");
  auto& attrs = Poke(rig.term).ScreenAttr[24];
  attrs.fill(31);
  attrs[0] = attrs[1] = 2;  // codes that ApplyAttribute ignores
  attrs[2] = 200;
  attrs[3] = vt100::PlainAttr;
  Poke(rig.term).CurrentAttr = vt100::PlainAttr;
  rig.recorder.texts.clear();
  rig.term.RepaintScreen();

  EXPECT_EQ(rig.recorder.texts.size(), 24u + 4u);
  for (int c = 0; c < vt100::Columns; ++c) {
    EXPECT_EQ(rig.surface.At(c, 24).Glyph, rig.term.State().ScreenText[24][c]);
  }
  EXPECT_EQ(rig.surface.At(4, 24).Text, kDarkRed);
  EXPECT_EQ(rig.term.State().CurrentAttr, vt100::PlainAttr);
  rig.Feed(ESC "[1;1Hx");
  EXPECT_EQ(rig.surface.At(0, 0).Text, kBlack);
  EXPECT_EQ(rig.surface.At(0, 0).Back, kGrey);
}

// The host's next text looks as it would have without the repaint, whatever was in
// force: every code alone, and codes that add up, after a screen of other attributes
// that the repaint must apply on its way.
TEST(Repaint, TextPrintedAfterARestoreLooksAsWithoutIt) {
  std::vector<std::string> params;
  for (int code = 0; code <= 47; ++code) params.push_back(std::to_string(code));
  for (const char* p : {"1;31", "44;33", "4;35", "7", "1;4;5", "5;7;42", "8;1", "0;1;36;41"}) {
    params.push_back(p);
  }
  const std::string screen = "plain\r\n" ESC "[1;32mbold green" ESC "[0m \r\n" ESC
                             "[4;45munderlined on magenta\r\n" ESC "[0m" ESC "[7mreversed\r\n" ESC "[0m";
  for (const std::string& p : params) {
    SCOPED_TRACE("ESC [ " + p + " m");
    const std::string input = screen + ESC "[" + p + "m";
    TerminalRig plain;
    plain.Feed(input + "xy");
    TerminalRig restored;
    restored.Feed(input);
    restored.surface.SetMinimized(true);
    restored.surface.SetMinimized(false);
    restored.term.RepaintScreen();  // what the window does when it is restored
    restored.Feed("xy");
    for (int c = 0; c < 2; ++c) {
      const Cell& want = plain.surface.At(c, 4);
      const Cell& got = restored.surface.At(c, 4);
      EXPECT_EQ(got.Flags, want.Flags) << "column " << c;
      EXPECT_EQ(got.Text, want.Text) << "column " << c;
      EXPECT_EQ(got.Back, want.Back) << "column " << c;
    }
    EXPECT_EQ(restored.AttrRow(4), plain.AttrRow(4));
    EXPECT_EQ(restored.term.State().CurrentAttr, plain.term.State().CurrentAttr);
  }
}

TEST(Repaint, DuringABatchTheCursorBlockIsLeftToTheBatch) {
  RepaintRig rig;
  rig.Feed("abc");
  rig.host.receiving = true;
  rig.term.CursorHold(true);
  rig.term.RepaintScreen();
  EXPECT_FALSE(rig.term.State().CursorShown);
  EXPECT_FALSE(rig.surface.At(3, 0).Inverted);
  rig.term.CursorHold(false);
  EXPECT_TRUE(rig.surface.At(3, 0).Inverted);
}

}  // namespace
