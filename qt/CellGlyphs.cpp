/*
 * Draws a stretch of terminal cells as glyph runs built from cached placements. Draw asks For for
 * each cell's entry; an entry not yet ready is filled by Lay, which records glyph numbers, fonts
 * and offsets from the cell's left edge on the baseline. Draw then adds each cell's position,
 * gathers the glyphs by font and paints font by font. The gathering lists are members kept between
 * calls, and each call leaves them empty for the next.
 */
#include "CellGlyphs.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "CellSurface.h"
#include "CellText.h"

namespace {
// The soft hyphen only marks where a word may break, and text layout drops it. A
// terminal shows every character it receives, and shows this one as a hyphen.
char32_t DrawnAs(char32_t ch) { return ch == U'\u00AD' ? U'-' : ch; }
}  // namespace

// Style 0 to 3 and a width of 1 or 2 give distinct seeds: style 1 on two cells starts from 5,
// style 2 on one from 7. Clusters that still collide are told apart by the key's equality.
std::size_t CellGlyphs::ClusterHash::operator()(const ClusterKey& k) const {
  std::size_t h = static_cast<std::size_t>(k.style * 3 + k.cells);
  for (char32_t ch : {k.cluster.Ch, k.cluster.Marks[0], k.cluster.Marks[1]}) h = h * 1000003u ^ ch;
  return h;
}

const CellGlyphs::Entry& CellGlyphs::For(int style, std::uint8_t byte) {
  Entry& entry = entries_[static_cast<std::size_t>(style)][byte];
  if (!entry.ready) [[unlikely]] {
    const char32_t ch = DrawnAs(CellByteCharacter(byte));
    Lay(style, QString::fromUcs4(&ch, 1), 1, entry);
  }
  return entry;
}

const CellGlyphs::Entry& CellGlyphs::For(int style, const Cluster& cluster, int cells) {
  // A new key inserts an entry that is not ready. References into the map survive later
  // insertions, so the returned one stays good.
  Entry& entry = clusterEntries_[ClusterKey{style, cells, cluster}];
  if (!entry.ready) {
    std::u32string text;
    // Only the first character is replaced by its drawn form; what follows goes to the layout as
    // it is.
    ForEachClusterCharacter(cluster, [&text](char32_t ch) { text.push_back(text.empty() ? DrawnAs(ch) : ch); });
    Lay(style, QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())), cells, entry);
  }
  return entry;
}

CellGlyphs::CellGlyphs(const QFont& font, int cellWidth) : cellWidth_(cellWidth) {
  for (int style = 0; style < Styles; ++style) {
    QFont f = font;
    f.setBold(style & FontBold);
    f.setItalic(style & FontItalic);
    f.setUnderline(false);
    styleFonts_[static_cast<std::size_t>(style)] = f;
  }
}

std::uint32_t CellGlyphs::FontIndex(const QRawFont& laid, qreal scale) {
  for (std::size_t i = 0; i < fonts_.size(); ++i) {
    // The same font at another scale gets an entry of its own, since its drawn size differs.
    if (fonts_[i].scale == scale && fonts_[i].laid == laid) return static_cast<std::uint32_t>(i);
  }
  QRawFont drawn = laid;
  if (scale != 1.0) drawn.setPixelSize(laid.pixelSize() * scale);
  fonts_.push_back({laid, scale, drawn, {}, {}});
  return static_cast<std::uint32_t>(fonts_.size() - 1);
}

void CellGlyphs::Lay(int style, const QString& text, int cells, Entry& entry) {
  // Set before the early returns, so text that yields no glyphs is not laid out again at every
  // paint.
  entry.ready = true;
  const qreal span = static_cast<qreal>(cellWidth_) * cells;
  QTextLayout layout(text, styleFonts_[static_cast<std::size_t>(style)]);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return;
  const QList<QGlyphRun> runs = layout.glyphRuns();

  // The span of the character's advances, which the font fits to its cells.
  qreal left = std::numeric_limits<qreal>::max();
  qreal right = std::numeric_limits<qreal>::lowest();
  for (const QGlyphRun& run : runs) {
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(glyphs);
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      left = std::min(left, positions[i].x());
      right = std::max(right, positions[i].x() + advances[i].x());
    }
  }
  // Without any glyph the limits keep their starting values, left above right.
  if (left > right) return;
  const qreal advance = right - left;
  // On a span of 10 pixels, an advance of 16 gives scale 0.625 and shift 0; an advance of 7 keeps
  // scale 1 and shifts by 1.5, rounded to 2.
  const qreal scale = advance > span ? span / advance : 1.0;
  // Whole pixels, so that hinted glyphs stay on the pixel grid.
  const qreal shift = std::round((span - advance * scale) / 2);

  for (const QGlyphRun& run : runs) {
    const std::uint32_t font = FontIndex(run.rawFont(), scale);
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    for (qsizetype i = 0; i < glyphs.size(); ++i) {
      // Blanks draw nothing; leaving them out keeps a screen of spaces cheap.
      if (fonts_[font].drawn.boundingRect(glyphs[i]).isEmpty()) continue;
      entry.glyphs.push_back(
          {glyphs[i], font,
           QPointF(shift + (positions[i].x() - left) * scale,
                   (positions[i].y() - line.ascent()) * scale)});
    }
  }
}

void CellGlyphs::Draw(QPainter& painter, int style, const GridRow& row, int first, int count,
                      QPointF origin) {
  const Cell* const cells = row.Cells() + first;
  const bool clusters = row.HasClusters();
  for (int i = 0; i < count; ++i) {
    const Cell& cell = cells[i];
    if (cell.Flags & CellWideRight) continue;  // drawn with its left half
    const Entry& entry = (cell.Flags & CellCluster) && clusters
                             ? For(style, row.ClusterAt(first + i), (cell.Flags & CellWideLeft) ? 2 : 1)
                             : For(style, cell.Glyph);
    // Counted from the cell's index, so a skipped right half still takes up its width.
    const qreal x = origin.x() + i * cellWidth_;
    for (const Placed& placed : entry.glyphs) {
      // Taken only after For has returned, because laying out a new entry can grow fonts_ and move
      // its elements.
      Font& font = fonts_[placed.font];
      // An empty list means this font is not in used_ yet, so it is entered once.
      if (font.glyphs.empty()) used_.push_back(placed.font);
      font.glyphs.push_back(placed.glyph);
      font.positions.emplace_back(x + placed.offset.x(), origin.y() + placed.offset.y());
    }
  }
  for (const std::uint32_t index : used_) {
    Font& font = fonts_[index];
    QGlyphRun run;
    run.setRawFont(font.drawn);
    // The run refers to these vectors without copying them, so they are cleared only after the
    // draw call.
    run.setRawData(font.glyphs.data(), font.positions.data(),
                   static_cast<int>(font.glyphs.size()));
    painter.drawGlyphRun(QPointF(), run);
    font.glyphs.clear();
    font.positions.clear();
  }
  used_.clear();
}
