// What keys, pastes and the mouse send in the xterm emulation. The expected bytes are
// what xterm 379 (Debian 12, metaSendsEscape on, otherwise as installed) sent to a program
// reading its terminal, for the same key or mouse event under Xvfb; rows where Brindle
// differs on purpose say so.
#include "XtermKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = ByteString;

// The compiler passes n without the terminating NUL, so zero bytes inside a literal survive:
// "a\r\0b\r\0"_b is six bytes, where a conversion from a plain char pointer would stop at two. A
// hex escape swallows all hex digits after it, which is why some rows split the literal, as in
// "\x1b" "A"; the suffix on the last piece covers the joined whole.
Bytes operator""_b(const char* s, std::size_t n) { return Bytes(s, s + n); }

// These are single enumerators. Joining two with | gives the Qt::KeyboardModifiers flag set that
// the rows and XtermKeystroke take.
constexpr auto None = Qt::NoModifier;
constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Alt = Qt::AltModifier;
// Qt gives the digits and operators of the keypad the same key codes as the main block, so this
// flag is all that tells keypad 0 from the 0 above the letters.
constexpr auto Keypad = Qt::KeypadModifier;

// With nothing set the defaults hold, and Num Lock counts as on. Tests that don't depend on CR use
// this set as well, since BINARY changes what is sent for CR and leaves a plain 'a' or LF alone.
constexpr XtermKeyModes Nvt{};                                // the host not in BINARY
// Most key rows use this set so that Enter is a single byte and no NUL padding mixes with what the
// row is about. Designated initializers have to follow the order in which the struct declares its
// members.
constexpr XtermKeyModes Binary{.BinaryIn = true};
constexpr XtermKeyModes Ckm{.ApplicationCursor = true, .BinaryIn = true};
// Num Lock stays on here, so the keypad rows with this set expect plain characters although
// DECKPAM is active.
constexpr XtermKeyModes Kpam{.ApplicationKeypad = true, .BinaryIn = true};
// Differs from KpnmNumLockOff only in ApplicationKeypad. The pair shows that both conditions are
// needed: keypad + sends ESC O k with this set and a plain '+' with the other.
constexpr XtermKeyModes KpamNumLockOff{
    .ApplicationKeypad = true, .BinaryIn = true, .NumLock = false};
constexpr XtermKeyModes KpnmNumLockOff{.BinaryIn = true, .NumLock = false};

// Turns bytes into decimal text so that a failed comparison prints readable numbers instead of raw
// escape sequences: ESC O A becomes "27 79 65 ". The space after each number keeps {1, 23} apart
// from {12, 3}, so equal strings mean equal bytes. No bytes give an empty string.
std::string Shown(const Bytes& bytes) {
  std::string s;
  for (const std::uint8_t b : bytes) s += std::to_string(b) + ' ';
  return s;
}

// One keystroke and the bytes expected for it. Rows are filled by position, so a new or moved
// member means changing the tables as well.
struct KeyRow {
  const char* name;
  int key;
  Qt::KeyboardModifiers mods;
  // A control character can be written as a plain literal, except NUL: "\0" would make an empty
  // QString, so the rows for Ctrl+Space and its like build the text from QChar(0).
  QString text;  // as an X server delivers it
  XtermKeyModes modes;
  // Empty means that nothing goes to the host. That is different from {0}, which is one NUL byte,
  // as Ctrl+Space sends.
  Bytes sent;
};

// Runs a table through XtermKeystroke in one character set. Each call is given the key, modifiers,
// text and modes of its row, so rows don't build on one another and can be added in any place.
void ExpectKeys(const std::vector<KeyRow>& rows, charset::Kind kind) {
  for (const KeyRow& r : rows) {
    // Names the row in the failure message. The trace lasts for one pass of the loop, and without
    // it a failure would point only at the shared comparison below.
    SCOPED_TRACE(r.name);
    // EXPECT rather than ASSERT, so one wrong row doesn't hide the results of the rows after it.
    EXPECT_EQ(Shown(XtermKeystroke(r.key, r.mods, r.text, r.modes, kind)), Shown(r.sent));
  }
}

// For these keys the key code decides and the text doesn't: Backspace arrives with the text BS but
// sends 127, and Delete arrives with DEL but sends ESC [ 3 ~. Alt works in two ways. Before
// Backspace, Tab and Escape it is an ESC prefix; for cursor, editing and function keys it goes
// into the parameter, so Ctrl+Alt+Shift+F12 is 1 + 1 + 2 + 4 = 8 and sends ESC [ 24 ; 8 ~.
// Alt+Shift+Tab gets neither and stays ESC [ Z.
TEST(XtermKeys, EditingCursorAndFunctionKeys) {
  // The numbers of F5 to F12 run 15, 17 to 21, 23, 24. They skip 16 and 22, so they can't be
  // computed by counting up from F5. F1 to F4 have letters instead, P to S, after SS3 when
  // unmodified and after CSI 1 ; m when modified.
  ExpectKeys({
      {"Backspace", Qt::Key_Backspace, None, "\b", Binary, {127}},
      {"Shift+Backspace", Qt::Key_Backspace, Shift, "\b", Binary, {127}},
      {"Ctrl+Backspace", Qt::Key_Backspace, Ctrl, "\b", Binary, {8}},
      {"Ctrl+Shift+Backspace", Qt::Key_Backspace, Ctrl | Shift, "\b", Binary, {8}},
      {"Alt+Backspace", Qt::Key_Backspace, Alt, "\b", Binary, {27, 127}},
      {"Ctrl+Alt+Backspace", Qt::Key_Backspace, Ctrl | Alt, "\b", Binary, {27, 8}},
      {"Tab", Qt::Key_Tab, None, "\t", Binary, {9}},
      {"Ctrl+Tab", Qt::Key_Tab, Ctrl, "\t", Binary, {9}},
      {"Alt+Tab", Qt::Key_Tab, Alt, "\t", Binary, {27, 9}},
      {"Shift+Tab (X: Backtab)", Qt::Key_Backtab, Shift, "", Binary, "\x1b[Z"_b},
      {"Shift+Tab (test tools: Tab)", Qt::Key_Tab, Shift, "\t", Binary, "\x1b[Z"_b},
      {"Alt+Shift+Tab", Qt::Key_Backtab, Alt | Shift, "", Binary, "\x1b[Z"_b},
      {"Escape", Qt::Key_Escape, None, "\x1b", Binary, {27}},
      {"Ctrl+Escape", Qt::Key_Escape, Ctrl, "\x1b", Binary, {27}},
      {"Alt+Escape", Qt::Key_Escape, Alt, "\x1b", Binary, {27, 27}},
      {"Delete (X gives the text DEL)", Qt::Key_Delete, None, "\x7f", Binary, "\x1b[3~"_b},
      {"Insert", Qt::Key_Insert, None, "", Binary, "\x1b[2~"_b},
      {"Page Up", Qt::Key_PageUp, None, "", Binary, "\x1b[5~"_b},
      {"Page Down", Qt::Key_PageDown, None, "", Binary, "\x1b[6~"_b},
      {"Home", Qt::Key_Home, None, "", Binary, "\x1b[H"_b},
      {"End", Qt::Key_End, None, "", Binary, "\x1b[F"_b},
      {"Up", Qt::Key_Up, None, "", Binary, "\x1b[A"_b},
      {"Down", Qt::Key_Down, None, "", Binary, "\x1b[B"_b},
      {"Right", Qt::Key_Right, None, "", Binary, "\x1b[C"_b},
      {"Left", Qt::Key_Left, None, "", Binary, "\x1b[D"_b},
      // DECCKM moves the cursor keys and Home and End to SS3, the other keys stay.
      {"Up, DECCKM", Qt::Key_Up, None, "", Ckm, "\x1bOA"_b},
      {"Down, DECCKM", Qt::Key_Down, None, "", Ckm, "\x1bOB"_b},
      {"Right, DECCKM", Qt::Key_Right, None, "", Ckm, "\x1bOC"_b},
      {"Left, DECCKM", Qt::Key_Left, None, "", Ckm, "\x1bOD"_b},
      {"Home, DECCKM", Qt::Key_Home, None, "", Ckm, "\x1bOH"_b},
      {"End, DECCKM", Qt::Key_End, None, "", Ckm, "\x1bOF"_b},
      {"Page Up, DECCKM", Qt::Key_PageUp, None, "", Ckm, "\x1b[5~"_b},
      {"Delete, DECCKM", Qt::Key_Delete, None, "\x7f", Ckm, "\x1b[3~"_b},
      {"F1, DECCKM", Qt::Key_F1, None, "", Ckm, "\x1bOP"_b},
      {"F1", Qt::Key_F1, None, "", Binary, "\x1bOP"_b},
      {"F2", Qt::Key_F2, None, "", Binary, "\x1bOQ"_b},
      {"F3", Qt::Key_F3, None, "", Binary, "\x1bOR"_b},
      {"F4", Qt::Key_F4, None, "", Binary, "\x1bOS"_b},
      {"F5", Qt::Key_F5, None, "", Binary, "\x1b[15~"_b},
      {"F6", Qt::Key_F6, None, "", Binary, "\x1b[17~"_b},
      {"F7", Qt::Key_F7, None, "", Binary, "\x1b[18~"_b},
      {"F8", Qt::Key_F8, None, "", Binary, "\x1b[19~"_b},
      {"F9", Qt::Key_F9, None, "", Binary, "\x1b[20~"_b},
      {"F10", Qt::Key_F10, None, "", Binary, "\x1b[21~"_b},
      {"F11", Qt::Key_F11, None, "", Binary, "\x1b[23~"_b},
      {"F12", Qt::Key_F12, None, "", Binary, "\x1b[24~"_b},
      // Modified: the modifier as a parameter, 1 + Shift 1 + Alt 2 + Ctrl 4; SS3 and
      // DECCKM give way to CSI 1 ; m.
      {"Shift+Up", Qt::Key_Up, Shift, "", Binary, "\x1b[1;2A"_b},
      {"Alt+Up", Qt::Key_Up, Alt, "", Binary, "\x1b[1;3A"_b},
      {"Ctrl+Up", Qt::Key_Up, Ctrl, "", Binary, "\x1b[1;5A"_b},
      {"Ctrl+Shift+Up", Qt::Key_Up, Ctrl | Shift, "", Binary, "\x1b[1;6A"_b},
      {"Ctrl+Alt+Up", Qt::Key_Up, Ctrl | Alt, "", Binary, "\x1b[1;7A"_b},
      {"Shift+Up, DECCKM", Qt::Key_Up, Shift, "", Ckm, "\x1b[1;2A"_b},
      {"Ctrl+Left", Qt::Key_Left, Ctrl, "", Binary, "\x1b[1;5D"_b},
      {"Ctrl+Home, DECCKM", Qt::Key_Home, Ctrl, "", Ckm, "\x1b[1;5H"_b},
      {"Ctrl+Alt+Home", Qt::Key_Home, Ctrl | Alt, "", Binary, "\x1b[1;7H"_b},
      {"Shift+End", Qt::Key_End, Shift, "", Binary, "\x1b[1;2F"_b},
      {"Shift+F1", Qt::Key_F1, Shift, "", Binary, "\x1b[1;2P"_b},
      {"Ctrl+F4", Qt::Key_F4, Ctrl, "", Binary, "\x1b[1;5S"_b},
      {"Ctrl+F5", Qt::Key_F5, Ctrl, "", Binary, "\x1b[15;5~"_b},
      {"Shift+F5", Qt::Key_F5, Shift, "", Binary, "\x1b[15;2~"_b},
      {"Alt+F5", Qt::Key_F5, Alt, "", Binary, "\x1b[15;3~"_b},
      {"Ctrl+Alt+Shift+F12", Qt::Key_F12, Ctrl | Alt | Shift, "", Binary, "\x1b[24;8~"_b},
      {"Shift+Delete", Qt::Key_Delete, Shift, "\x7f", Binary, "\x1b[3;2~"_b},
      {"Alt+Delete", Qt::Key_Delete, Alt, "\x7f", Binary, "\x1b[3;3~"_b},
      {"Ctrl+Insert", Qt::Key_Insert, Ctrl, "", Binary, "\x1b[2;5~"_b},
      {"Ctrl+Page Up", Qt::Key_PageUp, Ctrl, "", Binary, "\x1b[5;5~"_b},
      {"Alt+Page Down", Qt::Key_PageDown, Alt, "", Binary, "\x1b[6;3~"_b},
      // Keys and modifiers that send nothing of their own.
      {"Shift alone", Qt::Key_Shift, Shift, "", Binary, {}},
      {"Ctrl alone", Qt::Key_Control, Ctrl, "", Binary, {}},
      {"Alt alone", Qt::Key_Alt, Alt, "", Binary, {}},
      {"Caps Lock", Qt::Key_CapsLock, None, "", Binary, {}},
      {"Num Lock", Qt::Key_NumLock, None, "", Binary, {}},
      {"Scroll Lock", Qt::Key_ScrollLock, None, "", Binary, {}},
      {"Pause", Qt::Key_Pause, None, "", Binary, {}},
      {"Print", Qt::Key_Print, None, "", Binary, {}},
      {"Alt+Print", Qt::Key_Print, Alt, "", Binary, {}},
  }, charset::Kind::Utf8);
}

// Enter is CR to the shell's terminal driver. Without BINARY every CR goes as CR NUL,
// which telnetd turns back into the one CR (inetutils telnet's default, too).
TEST(XtermKeys, EnterIsCrInBinaryAndCrNulOtherwise) {
  // The NUL follows the CR byte and not a particular key: Ctrl+M gets it too, and Alt+Enter
  // becomes 27, 13, 0 with the NUL last. The keypad row under DECKPAM leaves BinaryIn off and
  // still has no NUL, because ESC O M contains no CR.
  ExpectKeys({
      {"Enter, binary", Qt::Key_Return, None, "\r", Binary, {13}},
      {"Enter, not binary", Qt::Key_Return, None, "\r", Nvt, {13, 0}},
      {"keypad Enter, binary", Qt::Key_Enter, Keypad, "\r", Binary, {13}},
      {"keypad Enter, not binary", Qt::Key_Enter, Keypad, "\r", Nvt, {13, 0}},
      {"Shift+Enter", Qt::Key_Return, Shift, "\r", Binary, {13}},
      {"Ctrl+Enter, not binary", Qt::Key_Return, Ctrl, "\r", Nvt, {13, 0}},
      {"Ctrl+M, not binary", Qt::Key_M, Ctrl, "\r", Nvt, {13, 0}},
      // xterm takes Alt+Enter for full screen; here it is Alt and Enter like any key.
      {"Alt+Enter, binary", Qt::Key_Return, Alt, "\r", Binary, {27, 13}},
      {"Alt+Enter, not binary", Qt::Key_Return, Alt, "\r", Nvt, {27, 13, 0}},
      {"keypad Enter, DECKPAM, Num Lock off, not binary", Qt::Key_Enter, Keypad, "\r",
       {.ApplicationKeypad = true, .NumLock = false}, "\x1bOM"_b},
      {"Ctrl+J is LF alone", Qt::Key_J, Ctrl, "\n", Nvt, {10}},
      {"a, not binary", Qt::Key_A, None, "a", Nvt, {'a'}},
  }, charset::Kind::Utf8);
}

// The control byte comes from the key: a real X server gives Ctrl+C the text "\x03",
// QTest gives it "c", and a text of "\x03" with no Ctrl (from an input method) is no key.
TEST(XtermKeys, CtrlMakesTheKeysControlByte) {
  // For letters and the characters from @ to ~ in this table the byte is the key code's low five
  // bits: C is 0x43 and gives 3, { is 0x7B and gives 27. The digits 2 to 8, / and ? don't follow
  // that sum and need their own cases: 2 is 0x32, whose low bits are 18, yet it sends 0, and /
  // sends 31 instead of 15. Ctrl+Alt first makes the control byte and then puts ESC before it, so
  // Ctrl+Alt+2 is 27, 0.
  ExpectKeys({
      {"Ctrl+A", Qt::Key_A, Ctrl, "\x01", Binary, {1}},
      {"Ctrl+C as X gives it", Qt::Key_C, Ctrl, "\x03", Binary, {3}},
      {"Ctrl+C as QTest gives it", Qt::Key_C, Ctrl, "c", Binary, {3}},
      {"Ctrl+D", Qt::Key_D, Ctrl, "\x04", Binary, {4}},
      {"Ctrl+R", Qt::Key_R, Ctrl, "\x12", Binary, {18}},
      {"Ctrl+Z", Qt::Key_Z, Ctrl, "\x1a", Binary, {26}},
      {"Ctrl+Space", Qt::Key_Space, Ctrl, QString(QChar(0)), Binary, {0}},
      {"Ctrl+@", Qt::Key_At, Ctrl | Shift, QString(QChar(0)), Binary, {0}},
      {"Ctrl+[", Qt::Key_BracketLeft, Ctrl, "\x1b", Binary, {27}},
      {"Ctrl+\\", Qt::Key_Backslash, Ctrl, "\x1c", Binary, {28}},
      {"Ctrl+]", Qt::Key_BracketRight, Ctrl, "\x1d", Binary, {29}},
      {"Ctrl+^", Qt::Key_AsciiCircum, Ctrl | Shift, "\x1e", Binary, {30}},
      {"Ctrl+_", Qt::Key_Underscore, Ctrl | Shift, "\x1f", Binary, {31}},
      {"Ctrl+`", Qt::Key_QuoteLeft, Ctrl, QString(QChar(0)), Binary, {0}},
      {"Ctrl+{", Qt::Key_BraceLeft, Ctrl | Shift, "\x1b", Binary, {27}},
      {"Ctrl+|", Qt::Key_Bar, Ctrl | Shift, "\x1c", Binary, {28}},
      {"Ctrl+~", Qt::Key_AsciiTilde, Ctrl | Shift, "\x1e", Binary, {30}},
      {"Ctrl+2", Qt::Key_2, Ctrl, "2", Binary, {0}},
      {"Ctrl+3", Qt::Key_3, Ctrl, "3", Binary, {27}},
      {"Ctrl+4", Qt::Key_4, Ctrl, "4", Binary, {28}},
      {"Ctrl+5", Qt::Key_5, Ctrl, "5", Binary, {29}},
      {"Ctrl+6", Qt::Key_6, Ctrl, "6", Binary, {30}},
      {"Ctrl+7", Qt::Key_7, Ctrl, "7", Binary, {31}},
      {"Ctrl+8", Qt::Key_8, Ctrl, "8", Binary, {127}},
      {"Ctrl+/", Qt::Key_Slash, Ctrl, "/", Binary, {31}},
      {"Ctrl+?", Qt::Key_Question, Ctrl | Shift, "?", Binary, {127}},
      // Keys Ctrl does not change type their character.
      {"Ctrl+1", Qt::Key_1, Ctrl, "1", Binary, {'1'}},
      {"Ctrl+9", Qt::Key_9, Ctrl, "9", Binary, {'9'}},
      {"Ctrl+0", Qt::Key_0, Ctrl, "0", Binary, {'0'}},
      {"Ctrl+.", Qt::Key_Period, Ctrl, ".", Binary, {'.'}},
      {"Ctrl+-", Qt::Key_Minus, Ctrl, "-", Binary, {'-'}},
      {"Ctrl+;", Qt::Key_Semicolon, Ctrl, ";", Binary, {';'}},
      {"Ctrl+e acute", Qt::Key_Eacute, Ctrl, "\u00e9", Binary, "\xc3\xa9"_b},
      {"a control character as text, no Ctrl", Qt::Key_unknown, None, "\x03", Binary, {}},
      // Alt puts ESC before what the key sends without it.
      {"Alt+x", Qt::Key_X, Alt, "x", Binary, "\x1bx"_b},
      {"Alt+Shift+A", Qt::Key_A, Alt | Shift, "A", Binary, "\x1b" "A"_b},
      {"Alt+1", Qt::Key_1, Alt, "1", Binary, "\x1b" "1"_b},
      {"Alt+Space", Qt::Key_Space, Alt, " ", Binary, "\x1b "_b},
      {"Ctrl+Alt+x", Qt::Key_X, Ctrl | Alt, "\x18", Binary, {27, 24}},
      {"Ctrl+Alt+d", Qt::Key_D, Ctrl | Alt, "\x04", Binary, {27, 4}},
      {"Ctrl+Alt+2", Qt::Key_2, Ctrl | Alt, "2", Binary, {27, 0}},
      {"Ctrl+Alt+[", Qt::Key_BracketLeft, Ctrl | Alt, "\x1b", Binary, {27, 27}},
      {"Alt+e acute", Qt::Key_Eacute, Alt, "\u00e9", Binary, "\x1b\xc3\xa9"_b},
  }, charset::Kind::Utf8);
}

// Ctrl+Shift+letter are the window's shortcuts: nothing for the host, whatever else is
// held and whatever text comes with them.
TEST(XtermKeys, CtrlShiftLettersSendNothing) {
  // Qt's letter keys have the values of ASCII 'A' to 'Z' without gaps, so the loop can count
  // through them and also turn a key into its character.
  for (int key = Qt::Key_A; key <= Qt::Key_Z; ++key) {
    // Alt is tried as well because it normally adds an ESC. Here not even a lone ESC may go out.
    for (const auto mods : {Ctrl | Shift, Ctrl | Shift | Alt}) {
      SCOPED_TRACE(QString(QChar(key)).toStdString() + (mods.testFlag(Alt) ? " with Alt" : ""));
      // The control character of the letter: for C, 0x43 - 0x41 + 1 = 3. For M it is 13, so this
      // text also checks that the rule for CR doesn't let the key through.
      const QString asX(QChar(key - Qt::Key_A + 1));
      EXPECT_TRUE(XtermKeystroke(key, mods, asX, Nvt, charset::Kind::Utf8).empty());
      // The same key with the letter itself as text. Both forms must give nothing, so the decision
      // can't rest on whether the text is printable.
      EXPECT_TRUE(XtermKeystroke(key, mods, QString(QChar(key)), Nvt, charset::Kind::Utf8).empty());
    }
  }
}

// Num Lock on: the keypad types its characters whatever DECKPAM and the modifiers say;
// Num Lock off: the digits are Insert, End, Down ... (Qt's keys tell) and send what
// those keys send, while + - * / and Enter take the application forms under DECKPAM.
// Brindle learns Num Lock from the window; Qt's digit keys already imply it.
TEST(XtermKeys, KeypadFollowsDeckpamAndNumLock) {
  // The last byte of an application form is the key's character plus 0x40: 0 (0x30) gives p, +
  // (0x2B) gives k, and Enter (0x0D) gives M. A modifier goes between O and that byte as 1 plus
  // its value, so Ctrl makes ESC O 5 k. Outside those forms the keypad characters ignore Ctrl and
  // Alt: Alt+keypad 0 has no ESC, unlike Alt+1 on the main block. The editing keys don't depend on
  // Num Lock, which is why some of their rows leave it on.
  ExpectKeys({
      {"keypad 0", Qt::Key_0, Keypad, "0", Binary, {'0'}},
      {"keypad 0, DECKPAM", Qt::Key_0, Keypad, "0", Kpam, {'0'}},
      {"keypad 5, DECKPAM", Qt::Key_5, Keypad, "5", Kpam, {'5'}},
      {"keypad ., DECKPAM", Qt::Key_Period, Keypad, ".", Kpam, {'.'}},
      {"keypad +, DECKPAM", Qt::Key_Plus, Keypad, "+", Kpam, {'+'}},
      {"keypad Enter, DECKPAM", Qt::Key_Enter, Keypad, "\r", Kpam, {13}},
      {"Ctrl+keypad 0, DECKPAM", Qt::Key_0, Keypad | Ctrl, "0", Kpam, {'0'}},
      {"Alt+keypad 0: no ESC", Qt::Key_0, Keypad | Alt, "0", Binary, {'0'}},
      {"Ctrl+keypad +", Qt::Key_Plus, Keypad | Ctrl, "+", Binary, {'+'}},
      {"Ctrl+keypad Enter", Qt::Key_Enter, Keypad | Ctrl, "\r", Binary, {13}},
      {"keypad + with Num Lock off", Qt::Key_Plus, Keypad, "+", KpnmNumLockOff, {'+'}},
      {"keypad +, DECKPAM, Num Lock off", Qt::Key_Plus, Keypad, "+", KpamNumLockOff, "\x1bOk"_b},
      {"keypad -, DECKPAM, Num Lock off", Qt::Key_Minus, Keypad, "-", KpamNumLockOff, "\x1bOm"_b},
      {"keypad *, DECKPAM, Num Lock off", Qt::Key_Asterisk, Keypad, "*", KpamNumLockOff,
       "\x1bOj"_b},
      {"keypad /, DECKPAM, Num Lock off", Qt::Key_Slash, Keypad, "/", KpamNumLockOff, "\x1bOo"_b},
      {"keypad Enter, DECKPAM, Num Lock off", Qt::Key_Enter, Keypad, "\r", KpamNumLockOff,
       "\x1bOM"_b},
      {"Ctrl+keypad +, DECKPAM, Num Lock off", Qt::Key_Plus, Keypad | Ctrl, "+", KpamNumLockOff,
       "\x1bO5k"_b},
      {"Alt+keypad +, DECKPAM, Num Lock off", Qt::Key_Plus, Keypad | Alt, "+", KpamNumLockOff,
       "\x1bO3k"_b},
      {"Shift+keypad Enter, DECKPAM, Num Lock off", Qt::Key_Enter, Keypad | Shift, "\r",
       KpamNumLockOff, "\x1bO2M"_b},
      // Num Lock off, keypad digits as editing keys, with or without DECKPAM.
      {"keypad Insert", Qt::Key_Insert, Keypad, "", KpamNumLockOff, "\x1b[2~"_b},
      {"keypad Delete", Qt::Key_Delete, Keypad, "\x7f", KpamNumLockOff, "\x1b[3~"_b},
      {"keypad Begin (5)", Qt::Key_Clear, Keypad, "", KpamNumLockOff, "\x1b[E"_b},
      {"keypad Begin, DECCKM", Qt::Key_Clear, Keypad, "", Ckm, "\x1bOE"_b},
      {"Shift+keypad Begin", Qt::Key_Clear, Keypad | Shift, "", Binary, "\x1b[1;2E"_b},
      {"keypad Up", Qt::Key_Up, Keypad, "", KpamNumLockOff, "\x1b[A"_b},
      {"keypad Page Up", Qt::Key_PageUp, Keypad, "", KpnmNumLockOff, "\x1b[5~"_b},
      {"Ctrl+keypad Up", Qt::Key_Up, Keypad | Ctrl, "", KpamNumLockOff, "\x1b[1;5A"_b},
      {"Ctrl+keypad Insert", Qt::Key_Insert, Keypad | Ctrl, "", Binary, "\x1b[2;5~"_b},
      // A digit key with Num Lock off (some layouts give it for Shift): xterm's
      // application forms, which Num Lock would otherwise override.
      {"keypad 0, DECKPAM, Num Lock off", Qt::Key_0, Keypad, "0", KpamNumLockOff, "\x1bOp"_b},
      {"keypad 5, DECKPAM, Num Lock off", Qt::Key_5, Keypad, "5", KpamNumLockOff, "\x1bOu"_b},
      {"keypad 9, DECKPAM, Num Lock off", Qt::Key_9, Keypad, "9", KpamNumLockOff, "\x1bOy"_b},
      {"keypad ., DECKPAM, Num Lock off", Qt::Key_Period, Keypad, ".", KpamNumLockOff,
       "\x1bOn"_b},
      {"keypad 5, DECKPNM, Num Lock off", Qt::Key_5, Keypad, "5", KpnmNumLockOff, {'5'}},
      {"keypad comma (a layout's decimal key)", Qt::Key_Comma, Keypad, ",", Kpam, {','}},
  }, charset::Kind::Utf8);
}

// Printable characters: `text` (Shift, Caps Lock, the layout and dead keys are in it) in
// the character set; characters the set lacks are left out, 255 is not doubled here.
TEST(XtermKeys, TypedCharactersInEachCharacterSet) {
  // One keystroke with an expected result for each of three character sets, so a row shows side by
  // side what each set can carry.
  struct Row {
    const char* name;
    // A plain int because some rows give the character's Unicode value, such as 0x20AC, for which
    // Qt has no named key.
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    // The order matters, since rows are filled by position. An empty entry means that the set has
    // no byte for the text, and so nothing at all is sent.
    Bytes windows1252, utf8, cp437;
  };
  // Each character is judged by itself: the acute accent is missing from code page 437, so that
  // row keeps only the x. The emoji is two UTF-16 units in the QString and must be joined before
  // encoding to give four UTF-8 bytes. The C1 control is dropped even in UTF-8, which could encode
  // it. With Alt the ESC may be added only once the character has produced bytes, or the two
  // smaller sets would send a lone ESC.
  const Row rows[] = {
      {"a", Qt::Key_A, None, "a", {'a'}, {'a'}, {'a'}},
      {"Shift+A as X gives it", Qt::Key_A, Shift, "A", {'A'}, {'A'}, {'A'}},
      {"space", Qt::Key_Space, None, " ", {' '}, {' '}, {' '}},
      {"~", Qt::Key_AsciiTilde, Shift, "~", {'~'}, {'~'}, {'~'}},
      {"e acute", Qt::Key_Eacute, None, "\u00e9", {0xE9}, "\xc3\xa9"_b, {0x82}},
      {"euro sign", 0x20AC, None, "\u20ac", {0x80}, "\xe2\x82\xac"_b, {}},
      {"y diaeresis is byte 255 once", Qt::Key_ydiaeresis, None, "\u00ff", {0xFF},
       "\xc3\xbf"_b, {0x98}},
      {"box drawing", 0x2500, None, "\u2500", {}, "\xe2\x94\x80"_b, {0xC4}},
      {"CJK (no set but UTF-8 has it)", 0x4E2D, None, "\u4e2d", {}, "\xe4\xb8\xad"_b, {}},
      {"emoji, beyond 16 bits", Qt::Key_unknown, None, "\U0001F600", {},
       "\xf0\x9f\x98\x80"_b, {}},
      {"a dead key's two characters", Qt::Key_unknown, None, "\u00b4x", {0xB4, 'x'},
       "\xc2\xb4x"_b, {'x'}},
      {"C1 control in text", Qt::Key_unknown, None, "\u0085", {}, {}, {}},
      {"Alt+CJK: no lone ESC where the set lacks it", 0x4E2D, Alt, "\u4e2d", {},
       "\x1b\xe4\xb8\xad"_b, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Nvt is enough for all three calls, as no row contains a CR. Only the character set changes
    // between them, so a difference in the result comes from the encoding.
    EXPECT_EQ(XtermKeystroke(r.key, r.mods, r.text, Nvt, charset::Kind::Windows1252),
              r.windows1252);
    EXPECT_EQ(XtermKeystroke(r.key, r.mods, r.text, Nvt, charset::Kind::Utf8), r.utf8);
    EXPECT_EQ(XtermKeystroke(r.key, r.mods, r.text, Nvt, charset::Kind::Cp437), r.cp437);
  }
}

// A paste has no key or modifiers; its text alone decides what is sent. Line ends become CR, other
// controls except tab are dropped, the rest is encoded, and the brackets enclose what is left. The
// filter must not touch the brackets, whose own ESC has to survive.
TEST(XtermPaste, LineBreaksControlsAndBrackets) {
  // Both flags are on, so a line end is a lone CR. One row below sets only BracketedPaste, to show
  // that the NUL padding also applies inside the brackets.
  constexpr XtermKeyModes bracketed{.BinaryIn = true, .BracketedPaste = true};
  struct Row {
    const char* name;
    QString text;
    XtermKeyModes modes;
    charset::Kind kind;
    // The complete output, brackets included. It is empty when filtering leaves nothing, even in
    // bracketed mode.
    Bytes sent;
  };
  const auto utf8 = charset::Kind::Utf8;
  const auto cp1252 = charset::Kind::Windows1252;
  // CR LF has to be taken as a pair before single characters are looked at: "a\r\nb\n" gives two
  // line ends, while "a\n\rb" gives two because LF comes first and the CR after it stands alone.
  // When a sequence loses its ESC, the printable rest stays as text, so ESC [ 2 J becomes [2J. The
  // row with NUL passes a length of 6 to fromUtf16, as the text would otherwise end at its second
  // character.
  const Row rows[] = {
      {"plain text", "ls -l", Binary, utf8, "ls -l"_b},
      {"CR LF, LF and CR each one CR", "a\r\nb\nc\rd", Binary, utf8, "a\rb\rc\rd"_b},
      {"two line ends in a row", "a\n\nb\r\n\r\nc", Binary, utf8, "a\r\rb\r\rc"_b},
      {"LF CR is two line ends", "a\n\rb", Binary, utf8, "a\r\rb"_b},
      {"a trailing line end", "cmd\n", Binary, utf8, "cmd\r"_b},
      {"not binary: CR NUL", "a\r\nb\n", Nvt, utf8, "a\r\0b\r\0"_b},
      {"tab stays", "a\tb", Binary, utf8, "a\tb"_b},
      {"an escape sequence loses its ESC", "a\x1b[2Jb", Binary, utf8, "a[2Jb"_b},
      {"NUL, BEL, BS, DEL dropped", QString::fromUtf16(u"a\0\a\b\x7f" "b", 6), Binary, utf8,
       "ab"_b},
      {"C1 controls dropped (CSI, NEL)", "a\u009b2Jb\u0085c", Binary, utf8, "a2Jbc"_b},
      {"UTF-8", "\u00e9\u4e2d", Binary, utf8, "\xc3\xa9\xe4\xb8\xad"_b},
      {"Windows-1252, a character it lacks dropped", "\u00e9\u4e2d\u20ac", Binary, cp1252,
       {0xE9, 0x80}},
      {"255 not doubled", "\u00ff", Binary, cp1252, {0xFF}},
      {"empty", "", Binary, utf8, {}},
      {"only controls: nothing", "\x1b\x07", Binary, utf8, {}},
      {"bracketed", "ls\n", bracketed, utf8, "\x1b[200~ls\r\x1b[201~"_b},
      {"bracketed, not binary", "a\nb",
       XtermKeyModes{.BracketedPaste = true}, utf8, "\x1b[200~a\r\0b\x1b[201~"_b},
      {"bracketed: a hidden end of paste cannot end it", "a\x1b[201~rm -rf ~\n", bracketed,
       utf8, "\x1b[200~a[201~rm -rf ~\r\x1b[201~"_b},
      {"bracketed, nothing to send: no brackets", "\x1b", bracketed, utf8, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // An empty expectation compares as an empty string, so the rows that send nothing need no
    // branch of their own.
    EXPECT_EQ(Shown(XtermPasteBytes(r.text, r.modes, r.kind)), Shown(r.sent));
  }
}

// Mouse reports. The cell (4, 2) is column 5, row 3 on the wire: bytes 37 and 35 in the
// classic encoding.
TEST(XtermMouse, ReportsInEachModeAndEncoding) {
  using E = XtermMouseEvent;
  namespace B = XtermMouseButton;
  // No tracking mode is chosen, so even a left press inside the screen must give no report.
  constexpr XtermMouseModes off{};
  // Tracking holds the number of the mode the host sets. Which events are reported depends on it,
  // while Sgr changes only how a report is written; the two are combined freely in the sets below.
  constexpr XtermMouseModes x10{.Tracking = 9};
  constexpr XtermMouseModes x10Sgr{.Tracking = 9, .Sgr = true};
  constexpr XtermMouseModes normal{.Tracking = 1000};
  constexpr XtermMouseModes button{.Tracking = 1002};
  constexpr XtermMouseModes any{.Tracking = 1003};
  constexpr XtermMouseModes normalSgr{.Tracking = 1000, .Sgr = true};
  constexpr XtermMouseModes buttonSgr{.Tracking = 1002, .Sgr = true};
  constexpr XtermMouseModes anySgr{.Tracking = 1003, .Sgr = true};
  // No report, which is kept distinct from a report without bytes. The table uses it wherever the
  // mode or encoding rules an event out.
  const std::optional<Bytes> no;
  struct Row {
    const char* name;
    E kind;
    // An int, so that rows can pass 3 and -2, which name no button and must give no report. In the
    // rows B::None means no button, while the bare None beside it means no modifiers.
    int button;
    Qt::KeyboardModifiers mods;
    // Zero-based, with the column first. Values outside the screen are allowed: negative ones
    // count as 0, and the largest int must still become 2147483648 in SGR, so adding 1 needs a
    // wider type.
    int col, row;
    XtermMouseModes modes;
    std::optional<Bytes> sent;
  };
  // The button code is 0, 1 or 2 for left, middle and right, 3 for a classic release or no button,
  // and 64 or 65 for the wheel. Shift adds 4, Alt 8, Ctrl 16 and motion 32. The classic form adds
  // 32 to it: Ctrl+Alt+Shift with the middle button is 32 + 1 + 4 + 8 + 16 = 61, the character =.
  // SGR writes the code as it is, so Ctrl with wheel up is 64 + 16 = 80. Under X10 the modifiers
  // are left out, and Alt changes nothing.
  const Row rows[] = {
      {"tracking off", E::Press, B::Left, None, 4, 2, off, no},
      {"an unknown tracking mode", E::Press, B::Left, None, 4, 2, {.Tracking = 1001}, no},
      // X10: presses only, no modifiers, no wheel.
      {"X10 press", E::Press, B::Left, None, 4, 2, x10, "\x1b[M %#"_b},
      {"X10 press right", E::Press, B::Right, None, 4, 2, x10, "\x1b[M\"%#"_b},
      {"X10 press with Alt", E::Press, B::Left, Alt, 4, 2, x10, "\x1b[M %#"_b},
      {"X10 release", E::Release, B::Left, None, 4, 2, x10, no},
      {"X10 wheel", E::WheelUp, B::None, None, 4, 2, x10, no},
      {"X10 motion", E::Motion, B::Left, None, 4, 2, x10, no},
      {"X10, SGR", E::Press, B::Left, None, 2, 2, x10Sgr, "\x1b[<0;3;3M"_b},
      // 1000: presses and releases, modifiers, wheel; no motion.
      {"press left", E::Press, B::Left, None, 4, 2, normal, "\x1b[M %#"_b},
      {"press middle", E::Press, B::Middle, None, 4, 2, normal, "\x1b[M!%#"_b},
      {"press right", E::Press, B::Right, None, 4, 2, normal, "\x1b[M\"%#"_b},
      {"release: button 3", E::Release, B::Right, None, 4, 2, normal, "\x1b[M#%#"_b},
      {"Alt press", E::Press, B::Left, Alt, 4, 2, normal, "\x1b[M(%#"_b},
      {"Alt release", E::Release, B::Left, Alt, 4, 2, normal, "\x1b[M+%#"_b},
      {"Shift press", E::Press, B::Left, Shift, 4, 2, normal, "\x1b[M$%#"_b},
      {"Ctrl+Alt+Shift press", E::Press, B::Middle, Ctrl | Alt | Shift, 4, 2, normal,
       "\x1b[M=%#"_b},
      {"wheel up", E::WheelUp, B::None, None, 4, 2, normal, "\x1b[M`%#"_b},
      {"wheel down", E::WheelDown, B::None, None, 4, 2, normal, "\x1b[Ma%#"_b},
      {"motion with a button held", E::Motion, B::Left, None, 4, 2, normal, no},
      {"a button past right", E::Press, 3, None, 4, 2, normal, no},
      {"a button below left", E::Press, -2, None, 4, 2, normal, no},
      // 1002: motion while a button is held.
      {"1002 motion, left held", E::Motion, B::Left, None, 6, 2, button, "\x1b[M@'#"_b},
      {"1002 motion, right held", E::Motion, B::Right, None, 9, 3, button, "\x1b[MB*$"_b},
      {"1002 motion, no button", E::Motion, B::None, None, 4, 2, button, no},
      {"1002 press", E::Press, B::Left, None, 5, 2, button, "\x1b[M &#"_b},
      {"1002 release", E::Release, B::Left, None, 7, 3, button, "\x1b[M#($"_b},
      // 1003: all motion.
      {"1003 motion, no button", E::Motion, B::None, None, 4, 2, any, "\x1b[MC%#"_b},
      {"1003 motion, left held", E::Motion, B::Left, None, 6, 2, any, "\x1b[M@'#"_b},
      {"1003 motion with Ctrl", E::Motion, B::None, Ctrl, 7, 2, any, "\x1b[MS(#"_b},
      // SGR: decimal, 1-based, M for press and motion, m for release with its button.
      {"SGR press", E::Press, B::Left, None, 5, 2, normalSgr, "\x1b[<0;6;3M"_b},
      {"SGR release left", E::Release, B::Left, None, 6, 2, normalSgr, "\x1b[<0;7;3m"_b},
      {"SGR release right", E::Release, B::Right, None, 6, 2, normalSgr, "\x1b[<2;7;3m"_b},
      {"SGR release of an unknown button", E::Release, B::None, None, 6, 2, normalSgr,
       "\x1b[<3;7;3m"_b},
      {"SGR Alt right", E::Press, B::Right, Alt, 251, 30, normalSgr, "\x1b[<10;252;31M"_b},
      {"SGR Alt release", E::Release, B::Left, Alt, 250, 30, normalSgr, "\x1b[<8;251;31m"_b},
      {"SGR wheel up", E::WheelUp, B::None, None, 6, 2, normalSgr, "\x1b[<64;7;3M"_b},
      {"SGR wheel down", E::WheelDown, B::None, None, 6, 2, normalSgr, "\x1b[<65;7;3M"_b},
      {"SGR Ctrl wheel", E::WheelUp, B::None, Ctrl, 250, 30, normalSgr, "\x1b[<80;251;31M"_b},
      {"SGR 1002 motion, left held", E::Motion, B::Left, None, 6, 2, buttonSgr,
       "\x1b[<32;7;3M"_b},
      {"SGR 1002 motion, none held", E::Motion, B::None, None, 6, 2, buttonSgr, no},
      {"SGR 1003 motion, none held", E::Motion, B::None, None, 4, 2, anySgr, "\x1b[<35;5;3M"_b},
      {"SGR 1000 motion", E::Motion, B::Left, None, 4, 2, normalSgr, no},
      {"SGR far beyond 223", E::Press, B::Left, None, 999, 4999, normalSgr,
       "\x1b[<0;1000;5000M"_b},
      {"SGR the largest cell", E::Press, B::Left, None, 2147483647, 0, normalSgr,
       "\x1b[<0;2147483648;1M"_b},
      // The classic encoding reaches column and row 223 (byte 255); past that, nothing.
      {"column 223", E::Press, B::Left, None, 222, 2, normal, "\x1b[M \xff#"_b},
      {"row 223", E::Press, B::Left, None, 4, 222, normal, "\x1b[M %\xff"_b},
      {"column 224", E::Press, B::Left, None, 223, 2, normal, no},
      {"row 224", E::Press, B::Left, None, 4, 223, normal, no},
      {"column 224 release", E::Release, B::Left, None, 223, 2, normal, no},
      {"left of the screen: column 1", E::Release, B::Left, None, -5, 2, normal, "\x1b[M#!#"_b},
      {"above the screen: row 1", E::Motion, B::Left, None, 4, -1, button, "\x1b[M@%!"_b},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Classic coordinates are the cell plus 33, so column 222 is byte 255 and 223 no longer fits.
    // Such an event is left out whole instead of being moved to the edge, whereas -5 is moved to
    // column 0 and sends 33, the character !.
    const std::optional<Bytes> got =
        XtermMouseReport(r.kind, r.button, r.mods, r.col, r.row, r.modes);
    // ASSERT, because the code below reads both optionals. If just one had a value, reading the
    // other would be undefined; here the test stops at that row instead, and later rows don't run.
    ASSERT_EQ(got.has_value(), r.sent.has_value());
    // When both are empty the row has already passed, and there are no bytes to compare.
    if (got) {
      EXPECT_EQ(Shown(*got), Shown(*r.sent));
    }
  }
}

}  // namespace
