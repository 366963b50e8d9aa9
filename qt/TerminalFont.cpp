/*
 * Builds the screen font, takes the cell size from its metrics, and judges pixel sizes by the cell
 * height they produce. CellHeightAllowed and ZoomStep share that measure, so zooming moves between
 * visibly different cells.
 */
#include "TerminalFont.h"

#include <QFontDatabase>
#include <QFontMetrics>

QString DefaultFontFamily() { return QStringLiteral("DejaVu Sans Mono"); }

QFont TerminalFont(const QString& family, int pixelSize) {
  QFont font(family);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(pixelSize);
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setKerning(false);
  return font;
}

QSize TerminalCellSize(const QFont& font) {
  const QFontMetrics metrics(font);
  // One letter gives the width for all, as the font is meant to be fixed pitch.
  return {metrics.horizontalAdvance(QLatin1Char('M')), metrics.height()};
}

namespace {
int CellHeightAt(const QString& family, int pixelSize) {
  return TerminalCellSize(TerminalFont(family, pixelSize)).height();
}
// Far enough to pass any font's largest allowed cell from its smallest.
constexpr int kMaxPixelSize = 4 * MaxCellHeight;
}  // namespace

bool CellHeightAllowed(const QString& family, int pixelSize) {
  if (pixelSize < 1 || pixelSize > kMaxPixelSize) return false;
  const int height = CellHeightAt(family, pixelSize);
  return height >= MinCellHeight && height <= MaxCellHeight;
}

std::optional<int> ZoomStep(const QString& family, int pixelSize, bool larger) {
  const int from = CellHeightAt(family, pixelSize);
  const int step = larger ? 1 : -1;
  for (int size = pixelSize + step; size >= 1 && size <= kMaxPixelSize; size += step) {
    const int height = CellHeightAt(family, size);
    // Neighbouring pixel sizes can share a height: if 12 and 13 both give 15 and 14 gives 16,
    // enlarging from 12 returns 14.
    if (height == from) continue;
    if ((larger && height < from) || (!larger && height > from)) continue;
    // The first height that changes the right way decides; beyond the limits there is no step.
    if (height < MinCellHeight || height > MaxCellHeight) return std::nullopt;
    return size;
  }
  return std::nullopt;
}

QStringList FixedPitchFamilies() {
  QStringList families;
  for (const QString& family : QFontDatabase::families()) {
    if (QFontDatabase::isFixedPitch(family) && QFontDatabase::isScalable(family)) {
      families.append(family);
    }
  }
  families.sort(Qt::CaseInsensitive);
  return families;
}
