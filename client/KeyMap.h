#pragma once
// Qt's key events in the terms the keyboard translation is written in: a number for
// each key it knows, and the characters a key types, as bytes of the chosen set.
#include <QString>
#include <Qt>

#include "ByteString.h"
#include "Charset.h"

// The key numbers. Keyboard::KeyDown picks the cursor and function keys' sequences
// and follows Ctrl by them, and with Ctrl held a key numbered 64 or more sends its
// number less 64: Ctrl+A (65) sends 1, Ctrl+F5 (116) sends "4". So the values are
// what those keys send and must stay as they are; a letter is its capital's code.
namespace VirtualKey {
constexpr int Backspace = 8;
constexpr int Tab = 9;
constexpr int Clear = 12;
constexpr int Return = 13;
constexpr int Shift = 16;
constexpr int Control = 17;
constexpr int Menu = 18;  // Alt
constexpr int Pause = 19;
constexpr int Capital = 20;
constexpr int Escape = 27;
constexpr int Space = 32;
constexpr int Prior = 33;  // Page Up
constexpr int Next = 34;   // Page Down
constexpr int End = 35;
constexpr int Home = 36;
constexpr int Left = 37;
constexpr int Up = 38;
constexpr int Right = 39;
constexpr int Down = 40;
constexpr int Snapshot = 44;
constexpr int Insert = 45;
constexpr int Delete = 46;
constexpr int Digit0 = 48;
constexpr int LetterA = 65;
constexpr int F1 = 112;
constexpr int F2 = 113;
constexpr int F3 = 114;
constexpr int F4 = 115;
constexpr int NumLock = 144;
constexpr int Scroll = 145;
}  // namespace VirtualKey

// The number of a Qt key, or 0 for a key that has none here (punctuation,
// keypad operators, dead and media keys): such keys send nothing of their own, with
// or without Ctrl. Keypad digits share the numbers of the digit row.
int GetKeyCode(int qtKey);

// The characters one key press types, as bytes in the character set `kind`. Control
// characters come from the key and its modifiers, never from `text`: test tools and X
// servers disagree there. Printable characters come from `text`, which carries Shift,
// Caps Lock, the layout and dead keys. Alt types nothing: Alt and a letter belong to
// the menus, and no key sends an Alt prefix to the host. Characters the set lacks
// are dropped.
ByteString GetKeyCharacters(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text,
                            charset::Kind kind = charset::Kind::Windows1252);

// Pasted text as the host gets it: what typing it would send, in one string. Each line
// break (CR LF, LF or CR) becomes CR LF as Enter sends it; Tab stays; other control
// characters and characters the set `kind` lacks are dropped.
ByteString GetPasteBytes(const QString& text, charset::Kind kind = charset::Kind::Windows1252);
