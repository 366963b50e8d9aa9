// The character sets: UTF-8 decoding by the Unicode standard's rules, code page 437,
// the width of a character on the grid, and what a typed character becomes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Charset.h"
#include "UnicodeTables.h"

namespace {

// Runs the character set functions against tables of expected values: bytes to code points, code
// page 437 bytes to characters, code points to cell widths and back to bytes. Decode serves the
// table of UTF-8 sequences. It feeds a new decoder one byte at a time, gathers what the callback
// is handed, and ends with Interrupt so that an open sequence shows in the result: without that
// call F0 9F would give an empty string, not one replacement. The last width test works from the
// range lists themselves and relies on their being sorted.
std::u32string Decode(const std::vector<int>& bytes) {
  charset::Utf8Decoder decoder;
  std::u32string out;
  const auto emit = [&](char32_t ch) { out.push_back(ch); };
  for (int b : bytes) decoder.Feed(static_cast<std::uint8_t>(b), emit);
  decoder.Interrupt(emit);  // the end of the input cuts an open sequence short
  return out;
}

// A string literal cannot take in a constant, so rows that expect this character are brace lists
// instead.
constexpr char32_t R = charset::Replacement;

TEST(Utf8Decoder, WellFormedAndIllFormedSequences) {
  struct Row {
    const char* name;
    // Held as int so that plain hex values can be listed; Decode narrows each to one byte, so
    // values must lie between 0 and 255.
    std::vector<int> bytes;
    std::u32string chars;
  };
  // How many replacements a row expects depends on how far the bytes could still have become a
  // character. F1 80 80 is a valid start cut off by E1 and gives one, as do E1 80 and C2, hence
  // three between a and b. In E0 80 AF the 80 may not follow E0, so no two bytes belong together
  // and each gives its own.
  const Row rows[] = {
      {"ASCII", {0x41, 0x7F}, U"A\x7F"},
      {"U+0080, the first of two bytes", {0xC2, 0x80}, U"\u0080"},
      {"U+07FF, the last of two bytes", {0xDF, 0xBF}, U"\u07FF"},
      {"U+0800, the first of three bytes", {0xE0, 0xA0, 0x80}, U"\u0800"},
      {"U+FFFF, the last of three bytes", {0xEF, 0xBF, 0xBF}, U"\uFFFF"},
      {"U+10000, the first of four bytes", {0xF0, 0x90, 0x80, 0x80}, U"\U00010000"},
      {"U+10FFFF, the last code point", {0xF4, 0x8F, 0xBF, 0xBF}, U"\U0010FFFF"},
      {"accented, Cyrillic, box drawing, CJK, emoji",
       {0x63, 0x61, 0x66, 0xC3, 0xA9, 0xD0, 0xAD, 0xE2, 0x95, 0xAD, 0xE4, 0xB8, 0xAD, 0xF0, 0x9F, 0x98, 0x80},
       U"caf\u00E9\u042D\u256D\u4E2D\U0001F600"},
      // The example of the standard's "U+FFFD substitution of maximal subparts".
      {"maximal subparts", {0x61, 0xF1, 0x80, 0x80, 0xE1, 0x80, 0xC2, 0x62, 0x80, 0x63, 0x80, 0xBF, 0x64},
       {U'a', R, R, R, U'b', R, U'c', R, R, U'd'}},
      {"overlong two bytes (C0 AF)", {0xC0, 0xAF}, {R, R}},
      {"overlong three bytes (E0 80 AF)", {0xE0, 0x80, 0xAF}, {R, R, R}},
      {"overlong four bytes (F0 80 80 AF)", {0xF0, 0x80, 0x80, 0xAF}, {R, R, R, R}},
      {"surrogate D800 (ED A0 80)", {0xED, 0xA0, 0x80}, {R, R, R}},
      {"above U+10FFFF (F4 90 80 80)", {0xF4, 0x90, 0x80, 0x80}, {R, R, R, R}},
      {"F5 and FF never start anything", {0xF5, 0xFF, 0x41}, {R, R, U'A'}},
      {"a lone continuation byte", {0x80}, {R}},
      {"cut short by ASCII", {0xE4, 0xB8, 0x41}, {R, U'A'}},
      {"cut short twice", {0xC3, 0xE4, 0xB8, 0xF0, 0x9F, 0x98}, {R, R, R}},
      {"cut short by the end of input", {0xF0, 0x9F}, {R}},
      {"byte 255, as IAC IAC delivers it", {0xC3, 0xFF, 0xA9}, {R, R, R}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Decode(row.bytes), row.chars);
  }
}

TEST(Utf8Decoder, AnInterruptionEndsAnOpenSequenceOnly) {
  charset::Utf8Decoder decoder;
  std::u32string out;
  const auto emit = [&](char32_t ch) { out.push_back(ch); };
  // Nothing is open yet, so nothing may come out; otherwise Decode would add a replacement after
  // well-formed text too.
  decoder.Interrupt(emit);
  EXPECT_TRUE(out.empty());
  decoder.Feed(0xE2, emit);
  decoder.Feed(0x95, emit);
  // E2 announces three bytes and only two have come, so the decoder must still be waiting.
  EXPECT_TRUE(decoder.InSequence());
  decoder.Interrupt(emit);  // ESC, say: the two bytes become one U+FFFD
  // One character in total also shows that the two Feed calls emitted nothing themselves.
  EXPECT_EQ(out, std::u32string(1, R));
  EXPECT_FALSE(decoder.InSequence());
}

TEST(CodePage437, TheUpperHalfIsThePcsCharacters) {
  // Index 0 stands for byte 128, with sixteen characters to a line. Byte 0xC4 is 196, so index 68,
  // the fifth character of the fifth line: U+2500, the same pair the Encode test uses in the other
  // direction.
  const std::u32string expected =
      U"\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4\u00C5"
      U"\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5\u20A7\u0192"
      U"\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD\u00BC\u00A1\u00AB\u00BB"
      U"\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255D\u255C\u255B\u2510"
      U"\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569\u2566\u2560\u2550\u256C\u2567"
      U"\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588\u2584\u258C\u2590\u2580"
      U"\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398\u03A9\u03B4\u221E\u03C6\u03B5\u2229"
      U"\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0\u00A0";
  // Must stop the test on failure, because the loop below indexes up to 127.
  ASSERT_EQ(expected.size(), 128u);
  for (int b = 128; b < 256; ++b) {
    EXPECT_EQ(charset::Cp437ToUnicode(static_cast<std::uint8_t>(b)), expected[b - 128]) << b;
  }
  EXPECT_EQ(charset::Cp437ToUnicode(1), U'\u263A');  // the PC's symbols below 32 stay
  EXPECT_EQ(charset::Cp437ToUnicode('A'), U'A');
}

TEST(CellWidth, NarrowWideAndJoining) {
  // Several rows sit on both sides of a boundary: U+115F takes two cells and U+1160 none, U+D7FB
  // joins and U+D7FC is an ordinary single cell.
  const std::pair<char32_t, int> rows[] = {
      {U'A', 1},       {U'\u00E9', 1},  {U'\u00AD', 1},  {U'\u2500', 1},  {U'\u042D', 1},
      {U'\u4E2D', 2},  {U'\uFF21', 2},  {U'\U0001F600', 2}, {U'\uAC00', 2}, {U'\U00020000', 2},
      {U'\u0301', 0},  {U'\u20DD', 0},  {U'\u200D', 0},  {U'\uFE0F', 0},  {U'\u0378', 1},
      // Hangul: the initial takes the syllable's two cells, vowels and finals join it.
      {U'\u1100', 2},  {U'\u115F', 2},  {U'\u1160', 0},  {U'\u1161', 0},  {U'\u11A8', 0},
      {U'\u11FF', 0},  {U'\uD7B0', 0},  {U'\uD7FB', 0},  {U'\uD7FC', 1},
  };
  for (const auto& [ch, width] : rows) {
    EXPECT_EQ(charset::CellWidth(ch), width) << std::hex << static_cast<std::uint32_t>(ch);
  }
}

// The tables that spare the search (the Basic Multilingual Plane, the emoji's block)
// say what the ranges say, for every code point.
TEST(CellWidth, TheLookupsAgreeWithTheRangesEverywhere) {
  // Positions in the two lists. They only move forward as ch grows, which needs both lists in
  // ascending order without overlaps.
  std::size_t joining = 0, wide = 0;
  for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
    // Walking both lists alongside is what searching each would find.
    while (joining < unicode::kJoining.size() && unicode::kJoining[joining].Last < ch) ++joining;
    while (wide < unicode::kWide.size() && unicode::kWide[wide].Last < ch) ++wide;
    // The loops above stop at the first range that does not end before ch, so ch is inside it
    // exactly when the range has begun. The size check covers code points past the last range.
    const bool joins = joining < unicode::kJoining.size() && unicode::kJoining[joining].First <= ch;
    const bool isWide = wide < unicode::kWide.size() && unicode::kWide[wide].First <= ch;
    // The order of the tests matters: below 0x300 the width is 1 whatever the lists say, and a
    // character in both lists counts as joining, so 0.
    const int expected = ch < 0x300 ? 1 : joins ? 0 : isWide ? 2 : 1;
    // Stops at the first mismatch; one wrong range could otherwise report thousands.
    ASSERT_EQ(charset::CellWidth(ch), expected) << std::hex << static_cast<std::uint32_t>(ch);
  }
}

TEST(Encode, WhatATypedCharacterBecomesInEachCharacterSet) {
  using charset::Kind;
  struct Row {
    char32_t ch;
    Kind kind;
    ByteString bytes;  // empty: the character set has none
  };
  // The euro sign shows the three outcomes: one byte in Windows-1252, none in code page 437, three
  // in UTF-8, where 0x20AC splits into the bits 0010, 000010 and 101100 and so becomes E2 82 AC. A
  // lone surrogate has no UTF-8 form.
  const Row rows[] = {
      {U'a', Kind::Windows1252, {'a'}},       {U'\u00E9', Kind::Windows1252, {0xE9}},
      {U'\u20AC', Kind::Windows1252, {0x80}}, {U'\u4E2D', Kind::Windows1252, {}},
      {U'a', Kind::Utf8, {'a'}},              {U'\u00E9', Kind::Utf8, {0xC3, 0xA9}},
      {U'\u20AC', Kind::Utf8, {0xE2, 0x82, 0xAC}},
      {U'\U0001F600', Kind::Utf8, {0xF0, 0x9F, 0x98, 0x80}},
      {char32_t{0xD800}, Kind::Utf8, {}},
      {U'a', Kind::Cp437, {'a'}},             {U'\u00E9', Kind::Cp437, {0x82}},
      {U'\u2500', Kind::Cp437, {0xC4}},       {U'\u20AC', Kind::Cp437, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(charset::Name(row.kind)) + " " + std::to_string(row.ch));
    // New for each row, so a character that cannot be encoded must leave it empty as well as
    // return false.
    ByteString out;
    EXPECT_EQ(charset::Encode(row.kind, row.ch, out), !row.bytes.empty());
    EXPECT_EQ(out, row.bytes);
  }
  EXPECT_EQ(charset::FromName("utf-8"), Kind::Utf8);
  EXPECT_EQ(charset::FromName("cp437"), Kind::Cp437);
  EXPECT_EQ(charset::FromName("windows-1252"), Kind::Windows1252);
  // An unknown name yields no value rather than a default set, so a caller has to choose the
  // fallback.
  EXPECT_EQ(charset::FromName("latin1"), std::nullopt);
}

}  // namespace
