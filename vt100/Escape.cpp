#include <string>

#include "Cp1252.h"
#include "Trace.h"
#include "vt100.h"

namespace vt100 {

namespace {
bool IsIntroducer(std::uint8_t b) { return b == '[' || b == '(' || b == ')' || b == '#'; }
}  // namespace

void Terminal::ProcessEscapeByte(std::uint8_t b) {
  if (EscBuffer.empty() && !IsIntroducer(b)) {
    ExecuteSingle(b);
    InEscape = false;
    return;
  }
  EscBuffer.push_back(static_cast<char>(b));
  if (cp1252::IsLetter(b)) {
    ExecuteFinal(b);
    InEscape = false;
    EscBuffer.clear();
    return;
  }
  if (EscBuffer.size() > MaxEscLength) {
    // Abandoned: what follows is ordinary data again. EscBuffer keeps its text
    // until the next ESC empties it.
    TraceEscape("abandoned sequence, last byte", b);
    InEscape = false;
  }
}

std::string Terminal::NextParam(std::string& params) {
  const std::size_t semi = params.find(';');
  if (semi == std::string::npos) {
    std::string all = std::move(params);
    params.clear();
    return all;
  }
  std::string first = params.substr(0, semi);
  params.erase(0, semi + 1);
  return first;
}

void Terminal::ExecuteSingle(std::uint8_t ch) {
  switch (ch) {
    default:
      TraceEscape("unrecognised byte after ESC", ch);
      break;
  }
}

void Terminal::ExecuteFinal(std::uint8_t final) {
  switch (final) {
    default:
      TraceEscape("unrecognised final", final);
      break;
  }
}

void Terminal::TraceEscape(const char* what, std::uint8_t b) const {
  if constexpr (trace::Enabled) {
    if (host_.IsTracingVt100()) {
      trace::WriteLine(std::string("vt100: ") + what + " " + std::to_string(b) + " after ESC " +
                       EscBuffer);
    }
  }
}

}  // namespace vt100
