// Line editing: what a line typed with its corrections sends, and that the echo drawn
// through the terminal shows the line that went out.
#include <gtest/gtest.h>

#include <string>

#include "LineEditor.h"
#include "TerminalRig.h"

namespace {

using charset::Kind;

ByteString B(std::string_view text) {
  ByteString bytes;
  AppendText(bytes, text);
  return bytes;
}

// The echo as the window draws it: through the terminal, a 255 as a character.
std::string Drawn(const ByteString& echo, Kind kind) {
  TerminalRig rig;
  rig.term.SetCharset(kind);
  for (const std::uint8_t b : echo) {
    if (rig.term.ProcessDataByte(b) != vt100::StateData) rig.term.ReceiveByte255();
  }
  return rig.Shown(0);
}

TEST(LineEditor, EditsALineAndSendsItWholeOnEnter) {
  const struct {
    const char* name;
    std::vector<std::string> keys;  // one Take each, as keys come
    Kind kind;
    std::string sent;
    std::string shown;  // what the echo leaves on the line, in UTF-8
  } rows[] = {
      {"plain", {"a", "b", "c", "\r\n"}, Kind::Windows1252, "abc\r\n", "abc"},
      {"Backspace", {"a", "b", "c", "\b", "d", "\r\n"}, Kind::Windows1252, "abd\r\n", "abd"},
      {"Delete, as xterm's Backspace", {"a", "b", "\x7f", "\r"}, Kind::Utf8, "a\r\n", "a"},
      {"Backspace on an empty line", {"\b", "\b", "x", "\r"}, Kind::Windows1252, "x\r\n", "x"},
      {"Ctrl+U", {"a", "b", "c", "\x15", "x", "y", "\r"}, Kind::Windows1252, "xy\r\n", "xy"},
      {"Ctrl+W takes the word and its blanks", {"one two  ", "\x17", "three", "\r"},
       Kind::Windows1252, "one three\r\n", "one three"},
      {"left, then insert", {"a", "c", "\x1b[D", "b", "\r"}, Kind::Windows1252, "abc\r\n", "abc"},
      {"left, then erase", {"a", "b", "x", "c", "\x1b[D", "\b", "\r"}, Kind::Windows1252,
       "abc\r\n", "abc"},
      {"left and right, in the application cursor form too",
       {"a", "b", "\x1bOD", "\x1b[D", "\x1b[C", "x", "\r"}, Kind::Windows1252, "axb\r\n", "axb"},
      {"left past the start, right past the end", {"\x1b[D", "a", "\x1b[C", "\x1b[C", "b", "\r"},
       Kind::Windows1252, "ab\r\n", "ab"},
      {"a wide character erased takes both its cells",
       {"\xe4\xb8\xad", "\xe6\x96\x87", "\x7f", "!", "\r"}, Kind::Utf8, "\xe4\xb8\xad!\r\n", "中!"},
      {"a wide character edited before", {"\xe4\xb8\xad", "\x1b[D", "a", "\r"}, Kind::Utf8,
       "a\xe4\xb8\xad\r\n", "a中"},
      {"byte 255 is a character", {"x", "\xff", "\r"}, Kind::Windows1252, "x\xff\r\n", "xÿ"},
      {"code page 437's no-break space", {"x", "\xff", "y", "\r"}, Kind::Cp437, "x\xffy\r\n",
       "x\u00A0y"},
      {"Tab is kept and shown as a blank", {"a", "\t", "b", "\b", "\b", "c", "\r"},
       Kind::Windows1252, "ac\r\n", "ac"},
      {"CR NUL is one Enter", {"a", std::string("\r\0", 2), "b", "\n"}, Kind::Utf8,
       "a\r\nb\r\n", "b"},
      // Keys that do not edit go to the host at once, ahead of the line.
      {"Ctrl+C and an arrow go at once", {"a", "\x03", "\x1b[A", "b", "\r"}, Kind::Windows1252,
       "\x03\x1b[Aab\r\n", "ab"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    LineEditor editor;
    ByteString sent;
    ByteString echo;
    for (const std::string& key : row.keys) {
      const LineEditor::Result out = editor.Take(B(key), row.kind);
      sent.insert(sent.end(), out.send.begin(), out.send.end());
      echo.insert(echo.end(), out.echo.begin(), out.echo.end());
    }
    EXPECT_EQ(std::string(sent.begin(), sent.end()), row.sent);
    EXPECT_TRUE(editor.Empty());
    // The echo ends each line with CR LF: what it left is on the row above the cursor.
    TerminalRig rig;
    rig.term.SetCharset(row.kind);
    for (const std::uint8_t b : echo) {
      if (rig.term.ProcessDataByte(b) != vt100::StateData) rig.term.ReceiveByte255();
    }
    const int lines = static_cast<int>(std::count(row.sent.begin(), row.sent.end(), '\n'));
    EXPECT_EQ(rig.Shown(lines - 1), row.shown);
    EXPECT_EQ(rig.CursorAt(), std::to_string(lines) + ",0");
  }
}

// A paste of several lines sends each finished one; the rest waits for Enter, or goes
// as it is when line editing ends.
TEST(LineEditor, APasteSendsItsFinishedLinesAndKeepsTheRest) {
  LineEditor editor;
  const LineEditor::Result out =
      editor.Take(B("HELO example\r\nMAIL FROM:<a@b>\r\nRCPT"), Kind::Utf8);
  EXPECT_EQ(std::string(out.send.begin(), out.send.end()), "HELO example\r\nMAIL FROM:<a@b>\r\n");
  EXPECT_EQ(Drawn(out.echo, Kind::Utf8), "HELO example");
  EXPECT_FALSE(editor.Empty());
  EXPECT_EQ(editor.TakeLine(), B("RCPT"));
  EXPECT_TRUE(editor.Empty());
}

// Without line editing, what the screen shows of each key as it goes out.
TEST(LineEditor, TheEchoOfKeysTypedOneByOne) {
  const struct {
    const char* name;
    std::string typed;
    std::string echo;
  } rows[] = {
      {"characters", "a\xc3\xa9", "a\xc3\xa9"},
      {"Enter in each form", std::string("\r\n\r\0\r\n", 6), "\r\n\r\n\r\n"},
      {"Backspace and Delete step back over a blank", "\b\x7f", "\b \b\b \b"},
      {"Tab", "\t", "\t"},
      {"arrows, function keys and Alt show nothing", "\x1b[A\x1bOP\x1b[15~\x1bx", ""},
      {"other controls show nothing", "\x03\x04", ""},
      {"255", "\xff", "\xff"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ByteString echo = EchoOfTyped(B(row.typed));
    EXPECT_EQ(std::string(echo.begin(), echo.end()), row.echo);
  }
}

}  // namespace
