// Windows-1252, the default character set: what each byte is, and which are letters.
#include <gtest/gtest.h>

#include <QChar>

#include "Cp1252.h"

namespace {

TEST(Cp1252, LettersAreTheUnicodeLettersOfTheCharacterSet) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    // Bytes 32 to 255 take Qt's answer for their character, except 127 and positions mapped to
    // U+25A1. Control bytes count as no letter, whatever symbol they show.
    const bool expected = b >= 32 && b != 127 && QChar(cp1252::ToUnicode(byte)).isLetter() &&
                          cp1252::ToUnicode(byte) != u'\u25A1';
    EXPECT_EQ(cp1252::IsLetter(byte), expected) << "byte " << b;
  }
  EXPECT_TRUE(cp1252::IsLetter('A'));
  EXPECT_FALSE(cp1252::IsLetter('0'));
  EXPECT_TRUE(cp1252::IsLetter(0xE9));   // é
  EXPECT_FALSE(cp1252::IsLetter(0xD7));  // ×
}

TEST(Cp1252, RoundTripsEveryDefinedPosition) {
  for (int b = 32; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    if (b == 127 || cp1252::ToUnicode(byte) == u'\u25A1') continue;
    EXPECT_EQ(cp1252::FromUnicode(cp1252::ToUnicode(byte)), b);
  }
  EXPECT_EQ(cp1252::ToUnicode(0x80), u'\u20AC');
  EXPECT_EQ(cp1252::FromUnicode(u'\u20AC'), 0x80);
  // FromUnicode returns -1 for a character outside the set, a value no byte can have.
  EXPECT_EQ(cp1252::FromUnicode(u'\u4E2D'), -1);
  // Byte 1 maps to a symbol, though the loop above leaves bytes under 32 out.
  EXPECT_EQ(cp1252::ToUnicode(1), u'\u263A');
}

}  // namespace
