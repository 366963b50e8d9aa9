#pragma once
// What counts as a port, for the Remote host dialog and the command line alike.
#include <cstdint>
#include <optional>

class QString;

// A port as the user types it: 1 to 65535 in plain decimal digits (leading zeros
// allowed); nothing otherwise, so blanks, signs and other digits are no port.
std::optional<std::int32_t> ReadPort(const QString& text);
