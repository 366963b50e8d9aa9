// Canonical composition (NFC), which find compares texts in. Qt's own normalisation,
// from its own copy of the Unicode data, is the oracle.
#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <string>
#include <vector>

#include "Cp1252.h"
#include "Normalize.h"

namespace {

std::u32string FromQString(const QString& text) {
  std::u32string out;
  for (const char32_t ch : text.toUcs4()) out.push_back(ch);
  return out;
}

QString ToQString(const std::u32string& text) {
  return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

// Every character that may change composes alone, and from its full decomposition, as
// Qt composes it; the others, all in a row, are left alone by Qt too.
TEST(Nfc, AgreesWithQtForEveryCharacter) {
  std::u32string stable;
  int wrong = 0;
  for (char32_t ch = 0; ch <= 0x10FFFF && wrong < 10; ++ch) {
    if (ch >= 0xD800 && ch < 0xE000) continue;
    const std::u32string one(1, ch);
    if (!unicode::NfcUnstable(ch)) {
      stable += ch;
      continue;
    }
    const QString expected = ToQString(one).normalized(QString::NormalizationForm_C);
    const std::u32string fromNfd =
        unicode::ToNfc(FromQString(ToQString(one).normalized(QString::NormalizationForm_D)));
    if (ToQString(unicode::ToNfc(one)) != expected || ToQString(fromNfd) != expected) {
      ++wrong;
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(ch);
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(stable.size(), 1000000u);
  EXPECT_TRUE(unicode::ToNfc(stable) == stable);
  EXPECT_TRUE(ToQString(stable).normalized(QString::NormalizationForm_C) == ToQString(stable));
}

TEST(Nfc, ComposesReordersAndStopsWhereItIsBlocked) {
  const struct {
    const char* name;
    std::u32string text;
    std::u32string nfc;
    std::vector<std::uint32_t> origin;  // where each character of the result began
  } rows[] = {
      {"a mark joins its letter", U"cafe\u0301", U"caf\u00E9", {0, 1, 2, 3}},
      {"marks in either order", U"a\u0302\u0323x", U"\u1EADx", {0, 3}},
      {"marks in either order, the other way", U"a\u0323\u0302x", U"\u1EADx", {0, 3}},
      {"a mark with nothing to join", U"\u0301a", U"\u0301a", {0, 1}},
      {"blocked by a mark of the same class", U"a\u0301\u0301", U"\u00E1\u0301", {0, 2}},
      {"a precomposed letter stays", U"\u00E9t\u00E9", U"\u00E9t\u00E9", {0, 1, 2}},
      {"a singleton is replaced", U"\u212B", U"\u00C5", {0}},
      {"an excluded composite stays apart", U"\u0958", U"\u0915\u093C", {0, 0}},
      {"Hangul jamo make a syllable", U"\u1100\u1161\u11A8!", U"\uAC01!", {0, 3}},
      {"a Hangul syllable takes its final", U"\uAC00\u11A8", U"\uAC01", {0}},
      {"beyond the first plane", U"\U0001D15E", U"\U0001D157\U0001D165", {0, 0}},
      {"nothing", U"", U"", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::u32string out;
    std::vector<std::uint32_t> origin;
    unicode::ToNfc(row.text, out, &origin);
    EXPECT_EQ(out, row.nfc);
    EXPECT_EQ(origin, row.origin);
    EXPECT_EQ(ToQString(out), ToQString(row.text).normalized(QString::NormalizationForm_C));
  }
}

// Find reads a cell without a cluster by its byte, and skips NFC for such rows.
TEST(Nfc, EveryByteCharacterIsStable) {
  for (int b = 0; b < 256; ++b) {
    EXPECT_FALSE(unicode::NfcUnstable(cp1252::ToUnicode(static_cast<std::uint8_t>(b)))) << b;
  }
}

}  // namespace
