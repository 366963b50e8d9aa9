#include <gtest/gtest.h>

#include <QChar>
#include <QFontMetrics>
#include <QImage>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "CellSurface.h"
#include "Cp1252.h"
#include "TerminalFont.h"
#include "TerminalView.h"

namespace {

enum class Face { Terminal, Proportional };

QFont FontFor(Face face) {
  if (face == Face::Terminal) return TerminalFont();
  // What the screen could get where the terminal font is missing: a proportional
  // face (the TeX Gyre serif of fonts-dejavu-extra) with glyphs of many widths, some
  // wider than the cell, that lacks the PC symbols, the superscripts and the soft
  // hyphen, so those come from a fallback font.
  QFont font(QStringLiteral("DejaVu Math TeX Gyre"));
  font.setPixelSize(14);
  return font;
}

// How far a glyph's ink may reach past its cell's column span: the overhang a font
// gives its own glyphs. Upright, a stroke that ends on the cell's edge (the bars of
// "W", the box of byte 8) tints the next pixel column by antialiasing: 1 pixel. An
// oblique style leans each glyph by up to 12 degrees (FreeType's synthetic oblique;
// DejaVu's designed ones lean 11 and centre the lean on the cell), which can move the
// top of a glyph tan(12 degrees) times the ascent to the right of its foot. A glyph
// pulled or pushed by a neighbour's advance is off by a whole cell, more than either.
int Slack(const QFont& font, int flags) {
  if (!(flags & FontItalic)) return 1;
  const double lean = std::tan(12.0 * std::numbers::pi / 180.0);
  return 1 + static_cast<int>(std::ceil(QFontMetrics(font).ascent() * lean));
}

// The byte's cell, in a run of cells that look alike: X, the byte, a fence of bars,
// X, blanks to the row's end. Shaped as one string, a character that takes no room
// or more room than a cell would move everything after it.
constexpr int kByteColumn = 1;
std::string RowWith(std::uint8_t byte) {
  std::string row = "X?|||||||X";
  row[kByteColumn] = static_cast<char>(byte);
  row.resize(CellSurface::DefaultColumns, ' ');
  return row;
}

class TerminalViewPaint : public testing::TestWithParam<std::tuple<Face, int>> {};

// Every byte in every font style, painted by the view between other glyphs of its
// run: compared with the same row holding a blank in its place, the only pixels that
// change are the byte's own ink, within its own cell's column span. So no glyph moves
// another, and none reaches into its neighbours' cells. Every byte but the blanks
// shows ink.
TEST_P(TerminalViewPaint, EachByteInksOnlyItsOwnCell) {
  const auto [face, flags] = GetParam();
  const QFont font = FontFor(face);
  const QSize cell = TerminalCellSize(font);
  const int w = cell.width();
  const int h = cell.height();
  CellSurface surface(w, h);
  TerminalView view(surface, font);
  surface.SetTextColor({0, 0, 0});
  surface.SetBkColor({255, 255, 255});
  surface.SetBold(flags & FontBold);
  surface.SetItalic(flags & FontItalic);
  surface.SetUnderline(flags & FontUnderline);

  // A byte on every other row, from `first` on, blanks in the rows between: a glyph
  // taller than the row (the fallback symbols in the other face) reaches into the rows
  // beside it, and that is no concern here. Without `first`, blanks everywhere.
  constexpr int kPerPicture = (CellSurface::DefaultRows + 1) / 2;
  const auto paint = [&](std::optional<int> first) {
    for (int r = 0; r < CellSurface::DefaultRows; ++r) {
      const int byte = first && r % 2 == 0 ? *first + r / 2 : ' ';
      const std::string row = RowWith(static_cast<std::uint8_t>(byte < 256 ? byte : ' '));
      surface.TextOut(0, r * h, reinterpret_cast<const std::uint8_t*>(row.data()),
                      CellSurface::DefaultColumns);
    }
    QImage image(view.size(), QImage::Format_RGB32);
    view.render(&image);
    return image;
  };
  const QImage blank = paint(std::nullopt);

  const int slack = Slack(font, flags);
  const int allowedLeft = kByteColumn * w - slack;
  const int allowedRight = (kByteColumn + 1) * w - 1 + slack;
  std::string failures;
  for (int first = 0; first < 256; first += kPerPicture) {
    const QImage image = paint(first);
    for (int byte = first; byte < std::min(first + kPerPicture, 256); ++byte) {
      const int row = (byte - first) * 2;
      int left = INT_MAX;
      int right = INT_MIN;
      for (int y = row * h; y < (row + 1) * h; ++y) {
        const auto* shown = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* without = reinterpret_cast<const QRgb*>(blank.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
          if (shown[x] == without[x]) continue;
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
      const bool blankCharacter =
          QChar(cp1252::ToUnicode(static_cast<std::uint8_t>(byte))).isSpace();
      // An underscore may lie on the underline.
      const bool inkRequired = !blankCharacter && !(flags & FontUnderline);
      if (left == INT_MAX) {
        if (inkRequired) failures += "\n  byte " + std::to_string(byte) + ": no ink";
      } else if (blankCharacter || left < allowedLeft || right > allowedRight) {
        failures += "\n  byte " + std::to_string(byte) + ": pixels " + std::to_string(left) +
                    " to " + std::to_string(right) + " changed";
      }
    }
  }
  EXPECT_TRUE(failures.empty()) << "cell width " << w << ", ink allowed in pixels "
                                << allowedLeft << " to " << allowedRight << failures;
}

// Characters beyond a byte: each cluster (a wide one on two cells, one with marks,
// one from a fallback font) inks its own cells only, and the fence after it stays
// where it is.
TEST(TerminalViewClusters, EachInksOnlyItsOwnCells) {
  const QFont font = TerminalFont();
  const QSize cell = TerminalCellSize(font);
  const int w = cell.width();
  const int h = cell.height();
  CellSurface surface(w, h);
  TerminalView view(surface, font);
  const struct {
    const char* name;
    Cluster cluster;
    int width;
  } rows[] = {
      {"Cyrillic", {U'\u0416'}, 1},
      {"box corner", {U'\u256D'}, 1},
      {"e and an acute accent", {U'e', {U'\u0301'}}, 1},
      {"replacement character", {U'\uFFFD'}, 1},
      {"CJK, two cells", {U'\u4E2D'}, 2},
      {"CJK with a mark", {U'\u4E2D', {U'\u0301'}}, 2},
      {"emoji, two cells", {U'\U0001F600'}, 2},
      {"fullwidth A", {U'\uFF21'}, 2},
  };
  const auto paint = [&](const Cluster* cluster, int width) {
    for (int r = 0; r < CellSurface::DefaultRows; ++r) surface.TextOut(0, r * h, reinterpret_cast<const std::uint8_t*>(std::string(CellSurface::DefaultColumns, ' ').data()), CellSurface::DefaultColumns);
    const std::string fence = "|||||||X";
    surface.TextOut(0, 0, reinterpret_cast<const std::uint8_t*>("X"), 1);
    if (cluster) surface.CharacterOut(w, 0, *cluster, width);
    surface.TextOut((1 + width) * w, 0, reinterpret_cast<const std::uint8_t*>(fence.data()),
                    static_cast<int>(fence.size()));
    QImage image(view.size(), QImage::Format_RGB32);
    view.render(&image);
    return image;
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QImage blank = paint(nullptr, row.width);
    const QImage image = paint(&row.cluster, row.width);
    int left = INT_MAX;
    int right = INT_MIN;
    for (int y = 0; y < image.height(); ++y) {
      const auto* shown = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      const auto* without = reinterpret_cast<const QRgb*>(blank.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        if (shown[x] == without[x]) continue;
        ASSERT_LT(y, h) << "ink in another row";
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    ASSERT_NE(left, INT_MAX) << "no ink";
    EXPECT_GE(left, w - 1);
    EXPECT_LE(right, (1 + row.width) * w);
  }
}

std::string StyleName(const testing::TestParamInfo<std::tuple<Face, int>>& info) {
  const auto [face, flags] = info.param;
  std::string name = face == Face::Terminal ? "Terminal" : "Proportional";
  if (flags == 0) name += "Plain";
  if (flags & FontBold) name += "Bold";
  if (flags & FontItalic) name += "Italic";
  if (flags & FontUnderline) name += "Underline";
  return name;
}

INSTANTIATE_TEST_SUITE_P(BytesByStyle, TerminalViewPaint,
                         testing::Combine(testing::Values(Face::Terminal, Face::Proportional),
                                          testing::Values(0, FontBold, FontItalic,
                                                          FontBold | FontItalic, FontUnderline)),
                         StyleName);

}  // namespace
