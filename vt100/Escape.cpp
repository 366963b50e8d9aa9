#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "Cp1252.h"
#include "Trace.h"
#include "vt100.h"

namespace vt100 {

namespace {
// A host may send any number: cursor arithmetic is done wide and saturated into the
// 16-bit cursor before ClampCol/ClampRow bring it onto the screen.
std::int16_t Saturate16(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int16_t>::min(),
                                                            std::numeric_limits<std::int16_t>::max()));
}

// The value of a parameter, rounded.
std::int32_t ParamValue(std::string_view param) {
  std::int32_t value;
  return ReadPlainDigits(param, value) ? value : RoundHalfEven(ReadGeneralNumber(param));
}

// Counts of cursor moves: 0 (and a missing parameter) mean 1.
std::int32_t CountOf(std::string_view param) {
  const std::int32_t n = ParamValue(param);
  return n == 0 ? 1 : n;
}

// Control characters by number, so that a trace line stays one line.
std::string WithControlsByNumber(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "<" + std::to_string(c) + ">";
    }
  }
  return out;
}
}  // namespace

double ReadGeneralNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t start = i;
  bool nonZero = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') nonZero |= text[i++] != '0';
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  }
  double value = 0;
  const auto [end, ec] =
      std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::fixed);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Too large for a double, or so small that it underflows to 0.
    value = nonZero ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc{}) {
    value = 0;  // no digits: not a number
  }
  return negative ? -value : value;
}

std::size_t Terminal::TakeCollectedEscape(const std::uint8_t* p, std::size_t k, std::size_t limit) {
  for (; k < limit; ++k) {
    if (cp1252::IsLetter(p[k])) {
      InEscape = true;
      EscBuffer.assign(reinterpret_cast<const char*>(p + 1), k - 1);
      EndEscape(EscapeStep::Final, p[k]);
      return k + 1;
    }
  }
  return 0;
}

void Terminal::EndEscape(EscapeStep step, std::uint8_t b) {
  switch (step) {
    case EscapeStep::Single:
      ExecuteSingle(b);
      break;
    case EscapeStep::Final:
      EscBuffer.push_back(static_cast<char>(b));
      ExecuteFinal(b);
      EscBuffer.clear();
      break;
    case EscapeStep::Abandon:
      // What follows is ordinary data again. EscBuffer keeps its text until the
      // next ESC empties it.
      EscBuffer.push_back(static_cast<char>(b));
      TraceEscape("abandoned sequence, last byte", b);
      break;
    case EscapeStep::Collect:
      EscBuffer.push_back(static_cast<char>(b));
      return;  // the sequence goes on
  }
  InEscape = false;
}

void Terminal::ExecuteSingle(std::uint8_t ch) {
  switch (ch) {
    case 8: MoveCursorColumns(-1); break;
    case '7': SaveCursor(); break;
    case '8': RestoreCursor(); break;
    case 'c': case 'I': case 'Z': break;  // identification is never answered
    case 'D': MoveCursorRows(1); break;   // index: stops on the bottom row, never scrolls
    case 'E': CursorCol = 0; MoveCursorRows(1); break;
    case 'H': SetTabStop(); break;
    case 'M': MoveCursorRows(-1); break;  // reverse index: stops on the top row
    default: TraceEscape("unrecognised byte after ESC", ch); break;
  }
}

void Terminal::ExecuteFinal(std::uint8_t final) {
  // The introducer, whichever it was, is dropped; the final stays on the last
  // parameter, where the number rule stops at it.
  std::string_view params(EscBuffer);
  params.remove_prefix(1);
  switch (final) {
    case 'A': MoveCursorRows(-std::int64_t{CountOf(NextParam(params))}); break;
    case 'B': MoveCursorRows(CountOf(NextParam(params))); break;
    case 'C': MoveCursorColumns(CountOf(NextParam(params))); break;
    case 'D': MoveCursorColumns(-std::int64_t{CountOf(NextParam(params))}); break;
    case 'H': case 'f': MoveCursorTo(params); break;
    case 'J': EraseInScreen(ReadNumber(params)); break;
    case 'K': EraseInLine(ReadNumber(params)); break;
    case 'g': ClearTabStops(); break;
    case 'h': case 'u': RestoreCursor(); break;
    case 'i': break;
    case 'l': case 's': SaveCursor(); break;
    case 'm': ApplyAttributes(params); break;
    case 'r': SetScrollTop(ReadNumber(NextParam(params))); break;
    default: TraceEscape("unrecognised final", final); break;
  }
}

void Terminal::MoveCursorRows(std::int64_t delta) {
  CursorRow = Saturate16(CursorRow + delta);
  ClampRow();
}

void Terminal::MoveCursorColumns(std::int64_t delta) {
  CursorCol = Saturate16(CursorCol + delta);
  ClampCol();
}

void Terminal::MoveCursorTo(std::string_view params) {
  // Parameters count from 1; a missing one reads 0 and clamps to the edge.
  const double row = ReadNumber(NextParam(params));
  const double col = ReadNumber(params);
  CursorRow = Saturate16(RoundHalfEven(row - 1));
  ClampRow();
  CursorCol = Saturate16(RoundHalfEven(col - 1));
  ClampCol();
}

// Restored as saved, without clamping: a saved position is always on the screen.
void Terminal::RestoreCursor() {
  CursorCol = SavedCol;
  CursorRow = SavedRow;
}

void Terminal::SaveCursor() {
  SavedCol = CursorCol;
  SavedRow = CursorRow;
}

// The values are compared as read, so 0.5 or 1.5 select nothing.
void Terminal::EraseInScreen(double which) {
  if (which == 0) {
    if (CursorCol == 0 && CursorRow == 0) {
      ClearScreen();
    } else {
      EraseToScreenEnd();
    }
  } else if (which == 1) {
    EraseToScreenStart();
  } else if (which == 2) {
    ClearScreen();
  }
}

void Terminal::EraseInLine(double which) {
  if (which == 0) {
    EraseToLineEnd();
  } else if (which == 1) {
    EraseToLineStart();
  } else if (which == 2) {
    EraseLine();
  }
}

void Terminal::SetTabStop() {
  // Stops go into the next free slot; once all 21 are used, further ones are dropped
  // rather than written past the table.
  if (TabCount < 0 || TabCount >= TabSlots) {
    TraceEscape("tab stop table full, ignored", 'H');
    return;
  }
  TabStops[static_cast<std::size_t>(TabCount)] = CursorCol;
  ++TabCount;
}

void Terminal::ClearTabStops() {
  // Slots 0 to 19 only: slot 20, the fallback of tab, keeps its value, and TabCount
  // goes on counting, so new stops land after the cleared ones.
  std::fill(TabStops.begin(), TabStops.begin() + 20, std::int16_t{0});
}

void Terminal::ApplyAttributes(std::string_view params) {
  // Every parameter is applied in turn, an empty one as 0; no parameter at all still
  // applies 0. Values no character can carry are skipped.
  do {
    const std::int32_t code = ParamValue(NextParam(params));
    if (code >= 0 && code <= 255) ApplyAttribute(static_cast<std::uint8_t>(code));
  } while (!params.empty());
}

void Terminal::SetScrollTop(double row) {
  // Only the top of the scroll region is honoured; the clip area follows it.
  ScrollRect.Top = RoundHalfEven((row - 1) * static_cast<double>(CharHeight));
  ClipRect = ScrollRect;
}

void Terminal::TraceEscape(std::string_view what, std::uint8_t b) const {
  const trace::Gate trace = host_.Vt100Trace();
  if (trace.IsOn()) {
    trace.Line("vt100: ", what, " ", b, " (collected: \"", WithControlsByNumber(EscBuffer), "\")");
  }
}

}  // namespace vt100
