#pragma once
// What counts as a number the user types (a port, and the command line's counts),
// for the Remote host dialog and the command line alike.
#include <cstdint>
#include <optional>

class QString;

// `low` to `high` in plain decimal digits, at most `maxDigits` of them (leading zeros
// allowed); nothing otherwise, so blanks, signs and other digits are no number.
// maxDigits is at most 9, so no value overflows.
std::optional<std::int32_t> ReadPlainNumber(const QString& text, int maxDigits, std::int32_t low,
                                            std::int32_t high);

// A port as the user types it: 1 to 65535 in plain decimal digits (leading zeros
// allowed); nothing otherwise, so blanks, signs and other digits are no port.
std::optional<std::int32_t> ReadPort(const QString& text);
