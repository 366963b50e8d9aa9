#pragma once
#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

// The screen font: fixed pitch, hinted to whole pixels so every cell of a row drawn
// in one call lands on the cell grid. DejaVu Sans Mono at 14 pixels unless a person
// chose otherwise (View > Font..., View > Zoom).
inline constexpr int DefaultFontPixels = 14;
QString DefaultFontFamily();
QFont TerminalFont(const QString& family = DefaultFontFamily(), int pixelSize = DefaultFontPixels);
// Width and height of "M" in that font, in whole pixels.
QSize TerminalCellSize(const QFont& font);

// Zoom: cells from 6 to 48 pixels high.
inline constexpr int MinCellHeight = 6;
inline constexpr int MaxCellHeight = 48;
bool CellHeightAllowed(const QString& family, int pixelSize);
// The pixel size one step larger (`larger`) or smaller than `pixelSize`: the nearest
// whose cells are taller or shorter, so that every step shows. None past the limits.
std::optional<int> ZoomStep(const QString& family, int pixelSize, bool larger);

// The fixed-pitch families the system has (fontconfig, through Qt) that scale to any
// size, sorted.
QStringList FixedPitchFamilies();
