#pragma once
// The xterm emulation held against libvterm (VtermReference): the same bytes in, every
// cell and the cursor compared, minus the places where libvterm 0.1.4 is known to part
// from xterm 379, which decides. Each of those is listed in ReferenceCompare.cpp with
// its reason, and a stream that meets one is compared without the part it spoils, or
// not at all; never silently.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CellSurface.h"
#include "VtermReference.h"

namespace xterm_test {

// What a stream keeps out of the comparison, found by reading it with the emulation's
// own parser.
struct ReferenceGaps {
  std::string skip;       // why nothing can be compared, or empty
  std::string splitSkip;  // why nothing can be compared when the reference is fed in pieces
  bool faint = false;     // SGR 2: colours may show dimmed here and not in libvterm
  bool colours = false;   // an SGR libvterm reads otherwise: colours not compared
  bool flags = false;     // the same for bold, italic, underline and strikethrough
  // Bytes the reference is handed where it needs them to show what xterm shows: right
  // after byte `at` of the stream, or with `before`, right before it (ascending).
  struct Insert {
    std::size_t at;
    bool before;
    std::string bytes;
  };
  std::vector<Insert> inserts;
};
// `columns` by `rows` is the screen both will show it on.
ReferenceGaps FindGaps(std::string_view utf8Bytes, int columns, int rows);

// Feeds `piece`, the bytes of the stream from `offset` on, to the reference, with the
// inserts that fall inside it.
void FeedReference(VtermReference& ref, std::string_view piece, std::size_t offset,
                   const ReferenceGaps& gaps);

// Where the grid and the cursor show something else than the reference, or nothing.
std::optional<std::string> CompareWithReference(const CellSurface& grid, int cursorCol,
                                                int cursorRow, const VtermReference& reference,
                                                const ReferenceGaps& gaps);

// A stream of real sequences, drawn from a grammar of the families the emulation
// knows, for a screen of `columns` by `rows`: text in UTF-8 (wide characters and
// marks among it), controls, cursor moves, erasing, margins, modes, attributes and
// colours, character sets, strings. It avoids what FindGaps would skip.
std::string GrammarStream(std::mt19937& rng, int tokens, int columns, int rows);

// Bytes as C string escapes, for failure messages.
std::string Escaped(std::string_view bytes);

}  // namespace xterm_test
