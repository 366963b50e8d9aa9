/*
 * Draws the text cursor by inverting its cell, so a shown cursor must be hidden before its
 * position changes, or the old cell stays inverted.
 */
#include "vt100.h"

namespace vt100 {

// Showing and hiding are the same inversion; only CursorShown tells them apart.
void Terminal::InvertCursorBlock() {
  if (surface_.IsMinimized()) return;
  surface_.InvertRect(CellX(CursorCol), CellY(CursorRow), RoundHalfEven(CharWidth),
                      RoundHalfEven(CharHeight));
}

void Terminal::HideCursor() {
  if (!CursorShown) return;
  InvertCursorBlock();
  CursorShown = false;
}

void Terminal::ShowCursor() {
  InvertCursorBlock();
  CursorShown = true;
}

void Terminal::ToggleCursor() {
  if (CursorShown) {
    HideCursor();
  } else {
    ShowCursor();
  }
}

void Terminal::CursorHold(bool begin) {
  if (begin) {
    // Holds do not nest: a second begin would record the cursor as already hidden.
    CursorWasShown = CursorShown;
    HideCursor();
  } else if (CursorWasShown) {
    ShowCursor();
  }
}

void Terminal::CursorTimerTick() {
  // No blinking while data is being received.
  if (!host_.IsReceiving()) ToggleCursor();
}

}  // namespace vt100
