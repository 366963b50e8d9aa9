#pragma once
// Developer trace: lines on standard error in development builds. Release builds
// compile every line out (`trace::Enabled` is false there), so call sites write
// `if constexpr (trace::Enabled)` around the work of building a line.
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#ifndef BRINDLE_TRACE
#define BRINDLE_TRACE 0
#endif

namespace trace {
inline constexpr bool Enabled = BRINDLE_TRACE != 0;

void WriteLine(std::string_view line);
// Tests capture lines here instead of standard error; an empty handler restores it.
void SetSink(std::function<void(std::string_view)> sink);

// One line from texts and whole numbers, the numbers in decimal.
template <class... Parts>
std::string Join(const Parts&... parts) {
  std::string line;
  auto append = [&line](const auto& part) {
    using T = std::decay_t<decltype(part)>;
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, char>) {
      line += std::to_string(part);
    } else {
      line += part;
    }
  };
  (append(parts), ...);
  return line;
}

// The switch of one kind of trace line: lines pass to WriteLine only while the flag
// it watches is set, and are not even built otherwise. Every trace line of the
// program leaves through a gate.
class Gate {
 public:
  // Watches the flag for as long as the gate is used; a temporary has no such life.
  Gate(const bool& on) : on_(&on) {}  // NOLINT(google-explicit-constructor)
  Gate(const bool&&) = delete;

  bool IsOn() const { return Enabled && *on_; }
  template <class... Parts>
  void Line(const Parts&... parts) const {
    if constexpr (Enabled) {
      if (*on_) WriteLine(Join(parts...));
    }
  }

 private:
  const bool* on_;
};
}  // namespace trace
