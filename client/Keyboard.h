#pragma once
// The keyboard translation: what the host gets for each key event. KeyDown and
// KeyPress return the bytes, empty for none, so that the window can send a keystroke
// as one message; whether anything goes out at all is the window's business.
#include <QString>
#include <Qt>
#include <cstdint>

#include "ByteString.h"
#include "Charset.h"

class Keyboard {
 public:
  // True from the Control key's KeyDown to its KeyUp.
  bool CtrlDown = false;
  // The character set typed characters are sent in.
  charset::Kind Charset = charset::Kind::Windows1252;

  // A key went down; `keyCode` is its number (VirtualKey in KeyMap.h).
  ByteString KeyDown(int keyCode);
  // The key typed a character: one byte of it in the character set.
  ByteString KeyPress(std::uint8_t charCode);
  void KeyUp(int keyCode);

  // One Qt key press: the KeyDown of its key, then the KeyPress of each character it
  // types, in one string.
  ByteString Keystroke(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);
};
