#pragma once
#include <QFont>
#include <QSize>

// The screen font: fixed pitch, hinted to whole pixels so every cell of a row drawn
// in one call lands on the cell grid.
QFont TerminalFont();
// Width and height of "M" in that font, in whole pixels.
QSize TerminalCellSize(const QFont& font);
