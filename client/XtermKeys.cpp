#include "XtermKeys.h"

#include <QList>
#include <algorithm>
#include <string>
#include <utility>

namespace {

constexpr std::uint8_t Esc = 27;
constexpr std::uint8_t Cr = 13;

bool IsControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch < 0xA0); }

// xterm's modifier parameter: 1 plus Shift 1, Alt 2, Ctrl 4; 1 is no modifier.
int ModifierParameter(Qt::KeyboardModifiers mods) {
  return 1 + (mods.testFlag(Qt::ShiftModifier) ? 1 : 0) + (mods.testFlag(Qt::AltModifier) ? 2 : 0) +
         (mods.testFlag(Qt::ControlModifier) ? 4 : 0);
}

void AppendNumber(ByteString& out, long long n) { AppendText(out, std::to_string(n)); }

// Keys whose sequence ends in a letter: the cursor keys (DECCKM chooses CSI or SS3),
// F1 to F4 (always SS3). Modified, all become CSI 1 ; m letter. 0 for other keys.
char LetterKeyFinal(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Up: return 'A';
    case Qt::Key_Down: return 'B';
    case Qt::Key_Right: return 'C';
    case Qt::Key_Left: return 'D';
    case Qt::Key_Clear: return 'E';  // keypad 5 with Num Lock off: Begin
    case Qt::Key_End: return 'F';
    case Qt::Key_Home: return 'H';
    case Qt::Key_F1: return 'P';
    case Qt::Key_F2: return 'Q';
    case Qt::Key_F3: return 'R';
    case Qt::Key_F4: return 'S';
    default: return 0;
  }
}

// Keys sent as CSI n ~ (CSI n ; m ~ modified); 0 for other keys. F6 is 17, not 16, and
// F11 23: the numbers of the VT220's keys.
int TildeKeyNumber(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Insert: return 2;
    case Qt::Key_Delete: return 3;
    case Qt::Key_PageUp: return 5;
    case Qt::Key_PageDown: return 6;
    case Qt::Key_F5: return 15;
    case Qt::Key_F6: return 17;
    case Qt::Key_F7: return 18;
    case Qt::Key_F8: return 19;
    case Qt::Key_F9: return 20;
    case Qt::Key_F10: return 21;
    case Qt::Key_F11: return 23;
    case Qt::Key_F12: return 24;
    default: return 0;
  }
}

// The final of a keypad key's application form (SS3 final), 0 for keys without one.
// Only keys that type a character have one here: with Num Lock off the digits are Home,
// Up and the rest, and send what those keys send, as in xterm.
char KeypadApplicationFinal(int qtKey) {
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<char>('p' + (qtKey - Qt::Key_0));
  switch (qtKey) {
    case Qt::Key_Period: return 'n';
    case Qt::Key_Enter: return 'M';
    case Qt::Key_Plus: return 'k';
    case Qt::Key_Minus: return 'm';
    case Qt::Key_Asterisk: return 'j';
    case Qt::Key_Slash: return 'o';
    default: return 0;
  }
}

// The control byte Ctrl makes of a key, as X makes it of the key's character: letters
// and @ [ \ ] ^ _ ` { | } ~ keep their low five bits, space and 2 give NUL, 3 to 7 give
// ESC to 31, 8 and ? give DEL, / gives 31. -1 for keys Ctrl leaves alone. Qt's codes
// for these keys are their ASCII characters.
int CtrlByteOfKey(int qtKey) {
  if ((qtKey >= '@' && qtKey <= '~') || qtKey == ' ') return qtKey & 0x1F;
  if (qtKey == '2') return 0;
  if (qtKey >= '3' && qtKey <= '7') return qtKey - '3' + 27;
  if (qtKey == '8' || qtKey == '?') return 127;
  if (qtKey == '/') return 31;
  return -1;
}

void AppendTyped(const QString& text, charset::Kind kind, ByteString& out) {
  for (const uint ch : text.toUcs4()) {
    if (!IsControl(ch)) charset::Encode(kind, ch, out);  // left out where the set has none
  }
}

// A key without Alt that is not a cursor, editing or function key: its control byte or
// the characters it types.
ByteString OrdinaryKeyBytes(int qtKey, Qt::KeyboardModifiers mods, const QString& text,
                            charset::Kind kind) {
  const bool ctrl = mods.testFlag(Qt::ControlModifier);
  switch (qtKey) {
    case Qt::Key_Backspace: return {static_cast<std::uint8_t>(ctrl ? 8 : 127)};
    case Qt::Key_Tab: return {9};
    case Qt::Key_Return: return {Cr};
    case Qt::Key_Escape: return {Esc};
    default: break;
  }
  if (ctrl) {
    if (const int c = CtrlByteOfKey(qtKey); c >= 0) return {static_cast<std::uint8_t>(c)};
  }
  ByteString typed;
  AppendTyped(text, kind, typed);
  return typed;
}

// A keypad key with Num Lock on, or without the application keypad: its character, with
// whatever modifiers (xterm sends keypad 5 for Ctrl+keypad 5 and Alt+keypad 5 alike).
ByteString KeypadCharacter(int qtKey, const QString& text, charset::Kind kind) {
  if (qtKey == Qt::Key_Enter) return {Cr};
  if (qtKey > ' ' && qtKey < 127) return {static_cast<std::uint8_t>(qtKey)};
  ByteString typed;
  AppendTyped(text, kind, typed);
  return typed;
}

// Without BINARY a CR goes out as CR NUL (see the header).
void SendCarriageReturns(ByteString& bytes, bool binary) {
  if (binary || std::find(bytes.begin(), bytes.end(), Cr) == bytes.end()) return;
  ByteString out;
  out.reserve(bytes.size() + 4);
  for (const std::uint8_t b : bytes) {
    out.push_back(b);
    if (b == Cr) out.push_back(0);
  }
  bytes = std::move(out);
}

ByteString KeyBytes(int qtKey, Qt::KeyboardModifiers mods, const QString& text,
                    const XtermKeyModes& modes, charset::Kind kind) {
  const bool shift = mods.testFlag(Qt::ShiftModifier);
  const bool ctrl = mods.testFlag(Qt::ControlModifier);
  const bool alt = mods.testFlag(Qt::AltModifier);
  if (ctrl && shift && qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return {};
  const int m = ModifierParameter(mods);

  const bool keypad = mods.testFlag(Qt::KeypadModifier) || qtKey == Qt::Key_Enter;
  if (keypad) {
    if (const char final = KeypadApplicationFinal(qtKey); final != 0) {
      if (!modes.ApplicationKeypad || modes.NumLock) return KeypadCharacter(qtKey, text, kind);
      ByteString out = {Esc, 'O'};
      if (m > 1) AppendNumber(out, m);
      out.push_back(static_cast<std::uint8_t>(final));
      return out;
    }
  }

  if (const char final = LetterKeyFinal(qtKey); final != 0) {
    if (m > 1) {
      ByteString out = {Esc, '[', '1', ';'};
      AppendNumber(out, m);
      out.push_back(static_cast<std::uint8_t>(final));
      return out;
    }
    const bool ss3 = (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F4) || modes.ApplicationCursor;
    return {Esc, static_cast<std::uint8_t>(ss3 ? 'O' : '['), static_cast<std::uint8_t>(final)};
  }
  if (const int n = TildeKeyNumber(qtKey); n != 0) {
    ByteString out = {Esc, '['};
    AppendNumber(out, n);
    if (m > 1) {
      out.push_back(';');
      AppendNumber(out, m);
    }
    out.push_back('~');
    return out;
  }
  // Shift+Tab, whatever else is held.
  if (qtKey == Qt::Key_Backtab || (qtKey == Qt::Key_Tab && shift)) return {Esc, '[', 'Z'};
  if (keypad) return KeypadCharacter(qtKey, text, kind);

  ByteString out = OrdinaryKeyBytes(qtKey, mods, text, kind);
  if (alt && !out.empty()) out.insert(out.begin(), Esc);
  return out;
}

}  // namespace

ByteString XtermKeystroke(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text,
                          const XtermKeyModes& modes, charset::Kind kind) {
  ByteString bytes = KeyBytes(qtKey, modifiers, text, modes, kind);
  SendCarriageReturns(bytes, modes.BinaryIn);
  return bytes;
}

ByteString XtermPasteBytes(const QString& text, const XtermKeyModes& modes, charset::Kind kind) {
  const QList<uint> chars = text.toUcs4();
  ByteString body;
  body.reserve(static_cast<std::size_t>(chars.size()));
  for (qsizetype i = 0; i < chars.size(); ++i) {
    const char32_t ch = chars[i];
    if (ch == U'\r' || ch == U'\n') {
      if (ch == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') ++i;
      body.push_back(Cr);
      continue;
    }
    if (ch == U'\t') {
      body.push_back('\t');
      continue;
    }
    if (IsControl(ch)) continue;
    charset::Encode(kind, ch, body);  // left out where the set has none
  }
  if (body.empty()) return {};
  SendCarriageReturns(body, modes.BinaryIn);
  if (!modes.BracketedPaste) return body;
  ByteString out;
  out.reserve(body.size() + 12);
  AppendText(out, "\x1b[200~");
  out.insert(out.end(), body.begin(), body.end());
  AppendText(out, "\x1b[201~");
  return out;
}

std::optional<ByteString> XtermMouseReport(XtermMouseEvent kind, int button,
                                           Qt::KeyboardModifiers mods, int col, int row,
                                           const XtermMouseModes& modes) {
  const int tracking = modes.Tracking;
  if (tracking != 9 && tracking != 1000 && tracking != 1002 && tracking != 1003) return {};
  const bool known = button >= XtermMouseButton::Left && button <= XtermMouseButton::Right;
  if (tracking == 9 && kind != XtermMouseEvent::Press) return {};

  int code = 0;
  switch (kind) {
    case XtermMouseEvent::Press:
      if (!known) return {};
      code = button;
      break;
    case XtermMouseEvent::Release:
      // The classic encoding says only that a button went up; SGR says which.
      code = known && modes.Sgr ? button : 3;
      break;
    case XtermMouseEvent::Motion:
      if (tracking == 1000 || (tracking == 1002 && !known)) return {};
      code = 32 + (known ? button : 3);
      break;
    case XtermMouseEvent::WheelUp:
    case XtermMouseEvent::WheelDown:
      code = kind == XtermMouseEvent::WheelUp ? 64 : 65;
      break;
  }
  if (tracking != 9) {
    if (mods.testFlag(Qt::ShiftModifier)) code += 4;
    if (mods.testFlag(Qt::AltModifier)) code += 8;
    if (mods.testFlag(Qt::ControlModifier)) code += 16;
  }
  // Positions are 1-based on the wire; a cell left of or above the screen (a drag out of
  // the window) is reported at the edge.
  const long long x = std::max(col, 0) + 1LL;
  const long long y = std::max(row, 0) + 1LL;

  ByteString out = {Esc, '['};
  if (modes.Sgr) {
    out.push_back('<');
    AppendNumber(out, code);
    out.push_back(';');
    AppendNumber(out, x);
    out.push_back(';');
    AppendNumber(out, y);
    out.push_back(kind == XtermMouseEvent::Release ? 'm' : 'M');
    return out;
  }
  constexpr long long Limit = 255 - 32;
  if (x > Limit || y > Limit) return {};
  out.push_back('M');
  out.push_back(static_cast<std::uint8_t>(32 + code));
  out.push_back(static_cast<std::uint8_t>(32 + x));
  out.push_back(static_cast<std::uint8_t>(32 + y));
  return out;
}
