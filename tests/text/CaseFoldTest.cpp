// Case folding, which find ignores case with.
#include <gtest/gtest.h>

#include <QChar>
#include <QString>
#include <string>

#include "CaseFold.h"

namespace {

// Where case folding changes a character it agrees with Unicode's simple folding (Qt's
// table is the oracle), and in the blocks it covers it folds every character Unicode
// folds to one character.
TEST(CaseFold, AgreesWithUnicodeSimpleFolding) {
  const auto covered = [](char32_t c) {
    return c < 0x180 || (c >= 0x391 && c <= 0x3AB) || (c >= 0x400 && c <= 0x52F) ||
           (c >= 0x531 && c <= 0x556) || (c >= 0x1E00 && c <= 0x1EFF) || (c >= 0xFF21 && c <= 0xFF3A);
  };
  std::string wrong;
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    const char32_t mine = casefold::Fold(c);
    const char32_t unicode = QChar::toCaseFolded(c);
    if (mine == unicode || (mine == c && !covered(c))) continue;
    // Folds Unicode gives only as several characters are left alone.
    if (mine == c && (c == 0x130 || c == 0x149 || c == 0x1E96 || c == 0x1E97 || c == 0x1E98 ||
                      c == 0x1E99 || c == 0x1E9A)) {
      continue;
    }
    wrong += " U+" + QString::number(static_cast<uint>(c), 16).toStdString();
  }
  EXPECT_TRUE(wrong.empty()) << wrong;
  EXPECT_EQ(casefold::Fold(U'\u00DF'), U'\u00DF');  // sharp s: "ss" would lengthen the text
  EXPECT_EQ(casefold::Fold(U'\u1E9E'), U'\u00DF');
}

}  // namespace
