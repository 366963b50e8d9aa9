#include "Keyboard.h"

#include "KeyMap.h"

ByteString Keyboard::KeyDown(int keyCode) {
  ByteString result{0};
  switch (keyCode) {
    case VirtualKey::Control: CtrlDown = true; break;
    case VirtualKey::End: result = {27, '[', 'K'}; break;
    case VirtualKey::Home: result = {27, '[', 'H'}; break;
    case VirtualKey::Left: result = {27, '[', 'D'}; break;
    case VirtualKey::Up: result = {27, '[', 'A'}; break;
    case VirtualKey::Right: result = {27, '[', 'C'}; break;
    case VirtualKey::Down: result = {27, '[', 'B'}; break;
    case VirtualKey::F1: result = {27, 'O', 'P'}; break;
    case VirtualKey::F2: result = {27, 'O', 'Q'}; break;
    case VirtualKey::F3: result = {27, 'O', 'R'}; break;
    case VirtualKey::F4: result = {27, 'O', 'S'}; break;
    default:
      // With Ctrl, any key from code 64 up sends its code - 64, as the terminals
      // this one follows did: a letter gives its control byte (A, 65, gives 1), and
      // other keys give what their codes say, so Ctrl+F5 (code 116) sends 52, "4",
      // and Ctrl+Num Lock (144) sends 80, "P".
      if (keyCode >= 64 && CtrlDown) result = {static_cast<std::uint8_t>(keyCode - 64)};
      break;
  }
  // NUL alone never goes out; everything that begins with ESC does.
  if (result > ByteString{0}) return result;
  return {};
}

ByteString Keyboard::KeyPress(std::uint8_t charCode) {
  std::uint8_t result = charCode;
  // The control byte of a Ctrl key went out with KeyDown; its character is dropped.
  if (CtrlDown) result = charCode < 64 ? 0 : static_cast<std::uint8_t>(charCode - 64);
  if (result == 0) return {};
  if (result == '\r') return {'\r', '\n'};
  return {result};
}

void Keyboard::KeyUp(int keyCode) {
  if (keyCode == VirtualKey::Control) CtrlDown = false;
}

ByteString Keyboard::Keystroke(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
  const int keyCode = GetKeyCode(qtKey);
  // The window system reports Ctrl with every key. A Ctrl released while another
  // window had the keyboard (Ctrl+R opens the Remote host dialog) would otherwise
  // turn the next letters typed here into control bytes.
  if (keyCode != VirtualKey::Control) CtrlDown = modifiers.testFlag(Qt::ControlModifier);
  ByteString keystroke = KeyDown(keyCode);
  for (const std::uint8_t c : GetKeyCharacters(qtKey, modifiers, text, Charset)) {
    const ByteString typed = KeyPress(c);
    keystroke.insert(keystroke.end(), typed.begin(), typed.end());
  }
  return keystroke;
}
