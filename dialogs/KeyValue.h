#pragma once
// How a value read from the system registry becomes the text that GetKeyValue hands
// back. This system has no registry to read on Linux; the decoding is kept, on its own,
// so that it stays what the About box expects wherever a registry exists.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace keyvalue {
inline constexpr std::uint32_t TextType = 1;        // REG_SZ
inline constexpr std::uint32_t DoubleWordType = 4;  // REG_DWORD
// The buffer a value is read into; a longer value is not read at all.
inline constexpr std::size_t BufferSize = 1024;
}  // namespace keyvalue

// `data` holds the bytes stored in the value of registry type `type`. Returns false,
// with `KeyVal` emptied, when the value is too long for the buffer. A text value
// replaces `KeyVal`; a double word becomes "&h", then the text `KeyVal` held on entry,
// then two upper-case hex digits per byte from the last byte to the first; any other
// type leaves `KeyVal` as it was.
bool DecodeKeyValue(std::uint32_t type, std::span<const std::uint8_t> data, std::string& KeyVal);
