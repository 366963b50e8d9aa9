#pragma once
// Collects trace lines instead of writing them to standard error, while it lives.
#include <string>
#include <string_view>
#include <vector>

#include "Trace.h"

struct TraceCapture {
  TraceCapture() {
    trace::SetSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  ~TraceCapture() { trace::SetSink({}); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::vector<std::string> lines;
};
