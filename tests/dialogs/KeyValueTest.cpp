// How a registry value becomes the text GetKeyValue hands back.
#include <gtest/gtest.h>

#include <vector>

#include "KeyValue.h"

namespace {

// Runs DecodeKeyValue over a table of types and raw bytes, each row with the text passed in and
// the text expected back. A double word is stored lowest byte first and written highest first, two
// hex digits a byte, with a zero top byte left out: 05 01 00 00 gives &h000105. Text already
// present goes between the &h and the digits.
TEST(DecodeKeyValue, TextDoubleWordOtherAndOversizedValues) {
  struct Row {
    const char* name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
    std::string keyValOnEntry;
    bool read;
    std::string keyVal;
  };
  const std::vector<std::uint8_t> path = {'C', ':', '\\', 'i', 'n', 'f', 'o', 0};
  // The largest value that is still read; one byte more makes the call return false and empties
  // the text.
  const std::vector<std::uint8_t> exactlyFull(keyvalue::BufferSize, 'x');
  std::vector<std::uint8_t> overFull(keyvalue::BufferSize + 1, 'x');
  constexpr std::uint32_t Text = keyvalue::TextType, DWord = keyvalue::DoubleWordType;
  // clang-format off
  const Row rows[] = {
      {"text loses its terminating zero",   Text,  path,                     "old",  true,  "C:\\info"},
      {"text without a terminating zero",   Text,  {'a', 'b'},               "",     true,  "ab"},
      {"double word with a zero top byte",  DWord, {0x05, 0x01, 0x00, 0x00}, "",     true,  "&h000105"},
      {"double word, all four bytes",       DWord, {0xEF, 0xBE, 0xAD, 0xDE}, "",     true,  "&hDEADBEEF"},
      {"double word after the entry text",  DWord, {0x2A, 0, 0, 1},          "7",    true,  "&h70100002A"},
      {"another type leaves the text",      3,     {1, 2, 3},                "kept", true,  "kept"},
      {"a value that just fits is read",    Text,  exactlyFull,              "",     true,  std::string(1024, 'x')},
      {"a longer value is not read",        Text,  overFull,                 "old",  false, ""},
      {"nor is a long double word",         DWord, overFull,                 "old",  false, ""},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A copy, because DecodeKeyValue changes the text in place and the rows are const.
    std::string keyVal = row.keyValOnEntry;
    EXPECT_EQ(DecodeKeyValue(row.type, row.data, keyVal), row.read);
    EXPECT_EQ(keyVal, row.keyVal);
  }
}

}  // namespace
