#pragma once
// What the keyboard, a paste and the mouse send to the host in the xterm emulation: the
// bytes xterm itself sends with its usual settings (PC-style function keys, modifiers as
// a parameter, Backspace as DEL, Alt as an ESC prefix, Num Lock overriding the
// application keypad). The classic emulation's keyboard is Keyboard and KeyMap.
//
// Nothing here doubles 255: where the bytes are sent, the telnet layer does.
#include <QString>
#include <Qt>
#include <cstdint>
#include <optional>

#include "ByteString.h"
#include "Charset.h"

// What the host has set that changes what input sends, and the keyboard's Num Lock.
struct XtermKeyModes {
  bool ApplicationCursor = false;  // DECCKM (CSI ? 1 h)
  bool ApplicationKeypad = false;  // DECKPAM (ESC =) / DECKPNM (ESC >)
  bool BinaryIn = false;           // the host agreed to receive BINARY (decides Enter: see below)
  bool BracketedPaste = false;     // CSI ? 2004 h
  // Num Lock on makes the whole keypad type its characters even under DECKPAM, as in
  // xterm. Qt's key tells it for the digits (Key_5 with it on, Key_Clear with it off)
  // but not for + - * / and Enter, which is what this is read for.
  bool NumLock = true;
};

// The bytes one key press sends, typed characters in the character set `kind`; empty
// for keys that send nothing, for characters the set lacks, and for Ctrl+Shift+letter,
// which are the window's shortcuts. Control bytes come from the key and its modifiers,
// never from `text` (test tools and X servers disagree there).
//
// Enter sends CR, as xterm writes it to its terminal. On a connection not in BINARY a
// lone CR goes out as CR NUL, the telnet form of a bare CR, which telnetd hands on as the
// one CR (inetutils telnet sends Enter so by default); CR LF is the form of an end of
// line, and a host that passes the LF on would see two. In BINARY, CR alone. The same
// holds for every CR sent: Ctrl+M, Alt+Enter, the keypad's Enter, a paste.
ByteString XtermKeystroke(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text,
                          const XtermKeyModes& modes, charset::Kind kind);

// Pasted text as xterm sends it: each line break (CR LF, LF or CR) as CR, Tab as Tab;
// other C0 and C1 controls and DEL are dropped, so an escape hidden in copied text cannot
// act and cannot end a bracketed paste early; characters the set lacks are dropped.
// With BracketedPaste the text goes between CSI 200 ~ and CSI 201 ~. Empty when nothing
// is left to send.
ByteString XtermPasteBytes(const QString& text, const XtermKeyModes& modes, charset::Kind kind);

// Mouse reporting as the host has asked for it.
struct XtermMouseModes {
  // 0 none; 9 presses only, without modifiers (X10); 1000 presses and releases; 1002
  // also motion while a button is held; 1003 all motion.
  int Tracking = 0;
  bool Sgr = false;  // 1006: CSI < b ; x ; y M/m, else CSI M and three bytes of 32 + value
};

enum class XtermMouseEvent : std::uint8_t { Press, Release, Motion, WheelUp, WheelDown };

namespace XtermMouseButton {
constexpr int Left = 0;
constexpr int Middle = 1;
constexpr int Right = 2;
constexpr int None = -1;  // motion with no button held; a release of a button not known
}  // namespace XtermMouseButton

// The report of one mouse event at cell (col, row), 0-based, or nothing when the modes
// do not report it. `button` is the button pressed or released, or for motion the one
// held (None for none); wheel events ignore it. Alt counts as xterm's Meta; Shift is
// reported too, though xterm keeps Shift+click for its own selection (the caller's
// choice here). Motion is reported on every call: reporting only when the pointer
// enters another cell, as xterm does, is the caller's part. Without SGR a position past
// column or row 223 cannot be written in a byte, and the event is dropped (xterm sends a
// 0 byte in its place).
std::optional<ByteString> XtermMouseReport(XtermMouseEvent kind, int button,
                                           Qt::KeyboardModifiers mods, int col, int row,
                                           const XtermMouseModes& modes);
