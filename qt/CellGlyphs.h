#pragma once
#include <QFont>
#include <QPointF>
#include <QRawFont>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Surface.h"

class QPainter;
struct GridRow;

// The glyphs each byte is drawn with, in each font style, placed on a cell of their
// own. Each byte takes one cell, so a row is painted by putting every cell's glyphs at
// that cell's position: no advance, no fallback font and no shaping across characters
// (a soft hyphen the layout drops, a ligature, a mark that joins its neighbour) can
// move the glyph of another cell.
//
// A character is laid out alone, the first time it is drawn in a style, by Qt's
// text layout, which picks a fallback font for characters the screen font lacks. Its
// glyphs are centred on the cell, and shrunk to the cell's width when wider (a symbol
// from a fallback font, say), so their ink stays within the cell apart from the
// overhang a font gives its own glyphs (an italic's slant). A cluster, a character
// beyond a byte with the marks that join it, is laid out the same way, on the two
// cells of a wide character; the right half of one draws nothing of its own.
class CellGlyphs {
 public:
  // Font styles: FontBold and FontItalic bits. Underlining is the caller's, one line
  // for a whole run of cells.
  static constexpr int Styles = 4;

  CellGlyphs(const QFont& font, int cellWidth);

  // Draws the glyphs of `count` cells of `row` from `first` on in the pen of `painter`,
  // the first cell's left edge at origin.x() and the baseline at origin.y(). One draw
  // call per font used. The row is settled.
  void Draw(QPainter& painter, int style, const GridRow& row, int first, int count,
            QPointF origin);

 private:
  struct Placed {
    quint32 glyph;
    std::uint32_t font;  // index into fonts_
    QPointF offset;      // from the cell's left edge on the baseline
  };
  struct Entry {
    bool ready = false;
    std::vector<Placed> glyphs;  // those with ink
  };
  // A font glyphs were found in, as laid out and as drawn (smaller, for glyphs
  // shrunk to the cell), with the glyphs of the run being drawn in it.
  struct Font {
    QRawFont laid;
    qreal scale;
    QRawFont drawn;
    std::vector<quint32> glyphs;
    std::vector<QPointF> positions;
  };

  const Entry& For(int style, std::uint8_t byte);
  const Entry& For(int style, const Cluster& cluster, int cells);
  // Lays out `text` alone and places its glyphs on `cells` cells.
  void Lay(int style, const QString& text, int cells, Entry& entry);
  // The index in fonts_ of `laid` drawn at `scale`, added when new.
  std::uint32_t FontIndex(const QRawFont& laid, qreal scale);

  std::array<QFont, Styles> styleFonts_;
  int cellWidth_;
  std::array<std::array<Entry, 256>, Styles> entries_{};
  // Clusters by style, width and characters, as they are first drawn.
  struct ClusterKey {
    int style;
    int cells;
    Cluster cluster;
    bool operator==(const ClusterKey&) const = default;
  };
  struct ClusterHash {
    std::size_t operator()(const ClusterKey& k) const;
  };
  std::unordered_map<ClusterKey, Entry, ClusterHash> clusterEntries_;
  std::vector<Font> fonts_;
  std::vector<std::uint32_t> used_;  // fonts_ with glyphs to draw, in the order first used
};
