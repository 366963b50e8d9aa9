// Characters beyond Windows-1252 on the screen: UTF-8 decoded as it arrives, in any
// split; wide characters in two cells and never in half; marks joined to the
// character before; code page 437; switching during a session.
#include <gtest/gtest.h>

#include <string>

#include "TerminalRig.h"

#define ESC "\x1b"

namespace {

using charset::Kind;

auto InCharset(Kind kind) {
  return [kind](TerminalRig& rig) { rig.term.SetCharset(kind); };
}

TEST(Utf8Screen, DecodedInEverySplitAndInterruptedByWhatIsNotData) {
  struct Row {
    const char* name;
    ByteString input;
    const char* row0;  // what row 0 shows
    const char* cursor;
  };
  const Row rows[] = {
      {"plain and accented", Bytes({}) + "caf\xc3\xa9 na\xc3\xafve", "café naïve", "0,10"},
      {"every length", Bytes({}) + "A\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbd\xf0\x90\x80\x80",
       "A\u0080\u07FF\u0800\uFFFD\U00010000", "0,6"},
      {"Cyrillic, Greek, box drawing", Bytes({}) + "\xd0\xad\xce\xad\xe2\x95\xad\xe2\x94\x80",
       "Эέ╭─", "0,4"},
      {"CJK and emoji take two cells", Bytes({}) + "\xe4\xb8\xad\xf0\x9f\x98\x80!", "中😀!", "0,5"},
      {"ill-formed: overlong, surrogate, above U+10FFFF",
       Bytes({0xC0, 0xAF, '|', 0xED, 0xA0, 0x80, '|', 0xF4, 0x90, 0x80, 0x80}),
       "\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD\uFFFD", "0,11"},
      {"ESC inside a sequence ends it, then acts",
       Bytes({'a', 0xE4, 0xB8}) + ESC "[Cb", "a\uFFFD b", "0,4"},
      {"CR inside a sequence ends it, then acts", Bytes({'a', 'b', 0xC3, '\r', 'x'}), "xb\uFFFD", "0,1"},
      // The data byte 255 is never part of a character: it ends one and is one U+FFFD.
      {"IAC IAC inside a sequence ends it", Bytes({0xC3, 255, 255, 0xA9}), "\uFFFD\uFFFD\uFFFD",
       "0,3"},
      {"a telnet command inside a sequence leaves it whole",
       Bytes({0xE2, 0x82, 255, 241, 0xAC, 0xF0, 0x9F, 255, 253, 200, 0x98, 255, 251, 1, 0x80}),
       "€😀", "0,3"},
      {"a subnegotiation inside a sequence ends it",
       Bytes({0xE2, 0x95, 255, 250, 24, 1, 255, 240, 0xAD}), "\uFFFD\uFFFD", "0,2"},
      {"a mark joins the character before", Bytes({}) + "e\xcc\x81x", "e\u0301x", "0,2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectEverySplitAlike(row.name, row.input, InCharset(Kind::Utf8));
    const Outcome whole = FeedSplit(row.input, {}, InCharset(Kind::Utf8));
    EXPECT_EQ(whole.shown.substr(0, whole.shown.find('\n')), row.row0);
    EXPECT_EQ(whole.cursor, row.cursor);
    EXPECT_EQ(whole.model, whole.surface);  // the model and the grid agree, byte for byte
  }
}

// Telnet commands are outside the data: between any two bytes of a character they
// leave it whole. A command's reply goes out as ever.
TEST(Utf8Screen, ACommandBetweenAnyTwoBytesOfACharacterLeavesItWhole) {
  const std::string characters[] = {"\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
  const struct {
    ByteString command;
    std::vector<ByteString> sends;
  } commands[] = {
      {Bytes({255, 241}), {}},                   // NOP
      {Bytes({255, 253, 200}), {Bytes({255, 252, 200})}},  // DO 200: WONT 200
      {Bytes({255, 251, 1, 255, 246}), {}},        // WILL ECHO, then AYT
  };
  for (const std::string& character : characters) {
    for (std::size_t at = 1; at < character.size(); ++at) {
      for (const auto& command : commands) {
        const ByteString input = Bytes({}) + character.substr(0, at) + command.command +
                                 character.substr(at) + "!";
        SCOPED_TRACE(character + " cut after byte " + std::to_string(at));
        const Outcome whole = FeedSplit(input, {}, [](TerminalRig& rig) {
          rig.term.SetCharset(Kind::Utf8);
          rig.engine.SendConnectOffer();
        });
        EXPECT_EQ(whole.shown.substr(0, whole.shown.find('\n')), character + "!");
        EXPECT_EQ(whole.sends, command.sends);
        ExpectEverySplitAlike("command", input, InCharset(Kind::Utf8));
      }
    }
  }
}

// IAC IAC is the data byte 255 where the character set has a character for it; in
// Windows-1252 a doubled IAC is dropped, as it always was.
TEST(Byte255, IacIacInEachCharacterSet) {
  const struct {
    Kind kind;
    const char* row0;
  } rows[] = {
      {Kind::Windows1252, "AB"},
      {Kind::Cp437, "A\u00A0B"},
      {Kind::Utf8, "A\uFFFDB"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(charset::Name(row.kind).data());
    const ByteString input = Bytes({'A', 255, 255, 'B'});
    ExpectEverySplitAlike("IAC IAC", input, InCharset(row.kind));
    const Outcome whole = FeedSplit(input, {}, InCharset(row.kind));
    EXPECT_EQ(whole.shown.substr(0, whole.shown.find('\n')), row.row0);
    EXPECT_EQ(whole.model, whole.surface);
  }
}

TEST(WideCharacters, NeverShownInHalf) {
  const std::string wide = "\xe4\xb8\xad";  // 中
  struct Row {
    const char* name;
    std::string input;
    const char* row0;
    const char* cursor;
  };
  const Row rows[] = {
      {"at column 77", ESC "[1;78H" + wide, "                                                                             中", "0,79"},
      {"at column 78, the cursor stays on its right half", ESC "[1;79H" + wide + "x",
       "                                                                               x", "0,79"},
      {"at column 79 it does not fit: U+FFFD", ESC "[1;80H" + wide,
       "                                                                               \uFFFD", "0,79"},
      {"its right half overwritten", wide + ESC "[1;2Hx", " x", "0,2"},
      {"its left half overwritten", wide + ESC "[1;1Hy", "y", "0,1"},
      {"a wide one over half of another", "a" + wide + ESC "[1;3H" + wide, "a 中", "0,4"},
      {"erased from its right half", "ab" + wide + "cd" ESC "[1;4H" ESC "[K", "ab", "0,3"},
      {"erased up to its left half", "ab" + wide + "cd" ESC "[1;3H" ESC "[1K", "    cd", "0,2"},
      {"tab and backspace move by cells", ESC "[1;5H" ESC "H\r" + wide + "\tq\b\b\b\bz", " z  q", "0,2"},
      {"three marks: the third is dropped", "o\xcc\x88\xcc\x81\xcc\xa3", "o\u0308\u0301", "0,1"},
      {"a mark after a wide character joins it", wide + "\xcc\x81", "中\u0301", "0,2"},
      {"a mark with nothing before it is dropped", "\xcc\x81", "", "0,0"},
      {"Hangul jamo: the vowel and the final join the initial's two cells",
       "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8x", "\u1100\u1161\u11A8x", "0,3"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome whole = FeedSplit(Bytes({}) + row.input, {}, InCharset(Kind::Utf8));
    EXPECT_EQ(whole.shown.substr(0, whole.shown.find('\n')), row.row0);
    EXPECT_EQ(whole.cursor, row.cursor);
    EXPECT_EQ(whole.model, whole.surface);
  }
}

// The byte path: every byte through the engine's dispatch step on its own, which a
// batch, taken as runs of text, must match.
Outcome FeedByteByByte(const ByteString& input) {
  TerminalRig rig;
  rig.term.SetCharset(Kind::Utf8);
  rig.host.receiving = true;
  rig.term.CursorHold(true);
  for (const std::uint8_t b : input) rig.engine.Dispatch(b);
  rig.term.CursorHold(false);
  rig.host.receiving = false;
  return OutcomeOf(rig);
}

// A batch of UTF-8 text is printed as a run: characters of several bytes and the ASCII
// between them, wide characters cut in half by either, the last column.
TEST(Utf8Run, PrintsAsTheBytePathDoes) {
  const std::string wide = "\xe4\xb8\xad";  // 中
  const std::string e = "\xc3\xa9";          // é
  struct Row {
    const char* name;
    std::string input;
    std::string row0;
    const char* cursor;
  };
  const Row rows[] = {
      {"a long piece of ASCII from a wide character's right half",
       wide + ESC "[1;2H" + std::string(16, 'y'), " " + std::string(16, 'y'), "0,17"},
      {"a long piece of ASCII ending on a wide character's left half",
       ESC "[1;20H" + wide + "\r" + e + std::string(19, 'x'), "é" + std::string(19, 'x'), "0,20"},
      {"an accented letter on a right half", "ab" + wide + "cd" ESC "[1;4H" + e, "ab écd", "0,4"},
      {"ASCII after a cluster, on a left half", "ab" + wide + "cd\r" + e + "xy", "éxy cd", "0,3"},
      {"a wide character after a cluster on a right half", "a" + wide + ESC "[1;3H" + e + wide,
       "a é中", "0,5"},
      {"a wide character that does not fit, then another character",
       ESC "[1;79H" + e + wide + "\xc3\xbc", std::string(78, ' ') + "éü", "0,79"},
      {"a long piece of ASCII past the last column, a wide character before it",
       wide + ESC "[1;75H" + e + "abcdefghijklmnopqrst", "中" + std::string(72, ' ') + "éabcdt",
       "0,79"},
      {"a short piece of ASCII past the last column", ESC "[1;78H" + e + "abcd",
       std::string(77, ' ') + "éad", "0,79"},
      {"a mark after a cluster, then ASCII", e + "\xcc\x81x", "é\u0301x", "0,2"},
      {"a character cut short by ASCII", e + "\xe4\xb8x" + wide, "é\uFFFDx中", "0,5"},
      {"a colour between characters", ESC "[1;32m\xd0\x9f\xd1\x80\xd0\xb8" ESC "[0m ok",
       "При ok", "0,6"},
      {"a colour, then a character on a right half", "a" + wide + ESC "[1;3H" ESC "[32m" + e,
       "a é", "0,3"},
      {"an erase inside a run of text", e + "abcd" ESC "[1;3H" ESC "[K" + wide, "éa中", "0,4"},
      // What is known of the rows that may hold a wide character moves with them: one
      // written after scrolls and scrolled up from row 1 still has its halves looked
      // after, and so has one of two rows that held one once the other is erased.
      {"a wide character scrolled up a row, then its right half overwritten",
       ESC "[25;1H\r\n\r\n" ESC "[2;1H" + wide + ESC "[25;1H\r\n" ESC "[1;2Hx", " x", "0,2"},
      {"two rows with a wide character, one erased, then the other's right half",
       wide + "\r\n" + wide + ESC "[2K" ESC "[1;2Hx", " x", "0,2"},
      {"lines of text and colours through line feeds and a scroll",
       ESC "[24;1H" + e + "\r\n" ESC "[1m" + wide + "ab\r\n" + e, "", "24,1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ByteString input = Bytes({}) + row.input;
    const Outcome whole = FeedSplit(input, {}, InCharset(Kind::Utf8));
    EXPECT_EQ(whole, FeedByteByByte(input));
    EXPECT_EQ(whole.shown.substr(0, whole.shown.find('\n')), row.row0);
    EXPECT_EQ(whole.cursor, row.cursor);
    ExpectEverySplitAlike(row.name, input, InCharset(Kind::Utf8));
  }
}

TEST(CodePage437Screen, BoxesShadesAndTheControlSymbols) {
  TerminalRig rig;
  rig.term.SetCharset(Kind::Cp437);
  rig.Feed(Bytes({0xC9, 0xCD, 0xBB, ' ', 0xB0, 0xB1, 0xB2, 0xDB, ' ', 0xE0, 0xE1, 1, 'A', 0x82}));
  EXPECT_EQ(rig.Shown(0), "╔═╗ ░▒▓█ αß☺Aé");
  EXPECT_EQ(rig.CursorAt(), "0,14");
  EXPECT_EQ(rig.ModelRow(0), rig.surface.RowText(0));
}

TEST(CharsetSwitch, WhatIsShownStaysAsItWasDrawn) {
  TerminalRig rig;
  rig.term.SetCharset(Kind::Utf8);
  rig.Feed(Bytes({0xC3, 0xA9, 0xE4, 0xB8, 0xAD, 0xE2}));  // é 中 and the start of another
  rig.term.SetCharset(Kind::Windows1252);                 // the open one ends as U+FFFD
  rig.Feed(Bytes({0xE9, 0xE9}));
  EXPECT_EQ(rig.Shown(0), "é中\uFFFDéé");
  rig.Feed(ESC "[1;2Hx");  // Windows-1252 over the left half of 中: its right half goes too
  EXPECT_EQ(rig.Shown(0), "éx \uFFFDéé");
  rig.term.SetCharset(Kind::Cp437);
  rig.Feed(Bytes({0xE9}));
  EXPECT_EQ(rig.Shown(0), "éxΘ\uFFFDéé");
}

// A repaint draws clusters and wide characters from the model as they were drawn.
TEST(CharsetRepaint, RestoringTheWindowShowsTheSameCharacters) {
  const ByteString input = Bytes({}) + ESC "[31m" "\xe4\xb8\xad" "e\xcc\x81" ESC "[0m" "\r\n"
                           "\xd0\xad\xe2\x95\xad ok";
  TerminalRig drawn;
  drawn.term.SetCharset(Kind::Utf8);
  drawn.Feed(input);
  TerminalRig restored;
  restored.term.SetCharset(Kind::Utf8);
  restored.surface.SetMinimized(true);
  restored.Feed(input);
  restored.surface.SetMinimized(false);
  restored.term.RepaintScreen();
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(restored.Shown(r), drawn.Shown(r)) << r;
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(restored.surface.At(c, r).Text, drawn.surface.At(c, r).Text) << r << "," << c;
      EXPECT_EQ(restored.surface.At(c, r).Flags, drawn.surface.At(c, r).Flags) << r << "," << c;
    }
  }
}

}  // namespace
