#include "KeyMap.h"

#include <QList>

#include "Charset.h"

int GetKeyCode(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return VirtualKey::LetterA + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return VirtualKey::Digit0 + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VirtualKey::F1 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace: return VirtualKey::Backspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VirtualKey::Tab;
    case Qt::Key_Clear: return VirtualKey::Clear;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VirtualKey::Return;
    case Qt::Key_Shift: return VirtualKey::Shift;
    case Qt::Key_Control: return VirtualKey::Control;
    case Qt::Key_Alt: return VirtualKey::Menu;
    case Qt::Key_Pause: return VirtualKey::Pause;
    case Qt::Key_CapsLock: return VirtualKey::Capital;
    case Qt::Key_Escape: return VirtualKey::Escape;
    case Qt::Key_Space: return VirtualKey::Space;
    case Qt::Key_PageUp: return VirtualKey::Prior;
    case Qt::Key_PageDown: return VirtualKey::Next;
    case Qt::Key_End: return VirtualKey::End;
    case Qt::Key_Home: return VirtualKey::Home;
    case Qt::Key_Left: return VirtualKey::Left;
    case Qt::Key_Up: return VirtualKey::Up;
    case Qt::Key_Right: return VirtualKey::Right;
    case Qt::Key_Down: return VirtualKey::Down;
    case Qt::Key_Print: return VirtualKey::Snapshot;
    case Qt::Key_Insert: return VirtualKey::Insert;
    case Qt::Key_Delete: return VirtualKey::Delete;
    case Qt::Key_NumLock: return VirtualKey::NumLock;
    case Qt::Key_ScrollLock: return VirtualKey::Scroll;
    default: return 0;
  }
}

namespace {
// Keys that type a control character of their own, with or without Ctrl.
int ControlCharacterOfKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return '\r';
    case Qt::Key_Backspace: return '\b';
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return '\t';
    case Qt::Key_Escape: return 27;
    default: return -1;
  }
}

// With Ctrl, letters and @ [ \ ] ^ _ type their control characters; other keys none.
int CtrlCharacterOfKey(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey - Qt::Key_A + 1;
  switch (qtKey) {
    case Qt::Key_At: return 0;
    case Qt::Key_BracketLeft: return 27;
    case Qt::Key_Backslash: return 28;
    case Qt::Key_BracketRight: return 29;
    case Qt::Key_AsciiCircum: return 30;
    case Qt::Key_Underscore: return 31;
    default: return -1;
  }
}
}  // namespace

namespace {
// Characters that are typed text, not controls: Delete gives 127 on X, for one.
bool IsControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch < 0xA0); }
}  // namespace

ByteString GetKeyCharacters(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text,
                            charset::Kind kind) {
  if (modifiers.testFlag(Qt::AltModifier)) return {};
  if (const int c = ControlCharacterOfKey(qtKey); c >= 0) return {static_cast<std::uint8_t>(c)};
  if (modifiers.testFlag(Qt::ControlModifier)) {
    const int c = CtrlCharacterOfKey(qtKey);
    if (c >= 0) return {static_cast<std::uint8_t>(c)};
    return {};
  }
  ByteString typed;
  for (const uint ch : text.toUcs4()) {
    if (!IsControl(ch)) charset::Encode(kind, ch, typed);  // left out where the set has none
  }
  return typed;
}

ByteString GetPasteBytes(const QString& text, charset::Kind kind) {
  const QList<uint> chars = text.toUcs4();
  ByteString bytes;
  bytes.reserve(static_cast<std::size_t>(chars.size()));
  for (qsizetype i = 0; i < chars.size(); ++i) {
    const char32_t ch = chars[i];
    if (ch == U'\r' || ch == U'\n') {
      if (ch == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') ++i;
      bytes.push_back('\r');
      bytes.push_back('\n');
      continue;
    }
    if (ch == U'\t') {
      bytes.push_back('\t');
      continue;
    }
    // An escape or other control character hidden in copied text would act on the
    // host as a command, not arrive as text.
    if (IsControl(ch)) continue;
    charset::Encode(kind, ch, bytes);  // left out where the set has none
  }
  return bytes;
}
