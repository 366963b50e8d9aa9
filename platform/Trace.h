#pragma once
// Developer trace: lines on standard error in development builds. Release builds
// compile every line out (`trace::Enabled` is false there), so call sites write
// `if constexpr (trace::Enabled)` around the work of building a line.
#include <functional>
#include <string_view>

#ifndef BRINDLE_TRACE
#define BRINDLE_TRACE 0
#endif

namespace trace {
inline constexpr bool Enabled = BRINDLE_TRACE != 0;

void WriteLine(std::string_view line);
// Tests capture lines here instead of standard error; an empty handler restores it.
void SetSink(std::function<void(std::string_view)> sink);
}  // namespace trace
