/*
 * Passes each line to a process-wide handler if one is set, otherwise to standard error.
 */
#include "Trace.h"

#include <cstdio>
#include <string>
#include <utility>

namespace trace {
namespace {
std::function<void(std::string_view)>& Sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}
}  // namespace

void WriteLine(std::string_view line) {
  if (Sink()) {
    Sink()(line);
    return;
  }
  // Text and newline go out in one write, not two.
  std::string out(line);
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
}

void SetSink(std::function<void(std::string_view)> sink) { Sink() = std::move(sink); }
}  // namespace trace
