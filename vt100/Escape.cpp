#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "Cp1252.h"
#include "Trace.h"
#include "vt100.h"

namespace vt100 {

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A host may send any number: cursor arithmetic is done wide and saturated into the
// 16-bit cursor before ClampCol/ClampRow bring it onto the screen.
std::int16_t Saturate16(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int16_t>::min(),
                                                            std::numeric_limits<std::int16_t>::max()));
}

// The value of a parameter, rounded. Plain digits, what hosts send, are read here
// directly; anything else goes by the full number rule.
std::int32_t ParamValue(std::string_view param) {
  std::size_t i = 0;
  std::int32_t value = 0;
  while (i < param.size() && i < 9 && IsDigit(param[i])) value = value * 10 + (param[i++] - '0');
  if (i > 0 && (i == param.size() || (param[i] != '.' && !IsDigit(param[i])))) return value;
  return RoundHalfEven(ReadNumber(param));
}

// Counts of cursor moves: 0 (and a missing parameter) mean 1.
std::int32_t CountOf(std::string_view param) {
  const std::int32_t n = ParamValue(param);
  return n == 0 ? 1 : n;
}

// NextParam on a view of the collected text: the parameters are read where they
// were collected instead of being copied out one by one.
std::string_view TakeParam(std::string_view& params) {
  std::size_t i = 0;
  while (i < params.size() && params[i] != ';') ++i;
  const std::string_view first(params.data(), i);
  params.remove_prefix(i < params.size() ? i + 1 : i);
  return first;
}

// Trace lines show control characters by number, so the line stays one line.
std::string Printable(const std::string& text) {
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

double ReadNumber(std::string_view text) {
  {
    // Plain digits ended by anything but a digit or a point, what hosts send.
    std::size_t i = 0;
    std::int32_t value = 0;
    while (i < text.size() && i < 9 && IsDigit(text[i])) value = value * 10 + (text[i++] - '0');
    if (i > 0 && (i == text.size() || (text[i] != '.' && !IsDigit(text[i])))) return value;
  }
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::size_t start = i;
  bool wholeNonZero = false;
  // Whole numbers of up to 15 digits, what hosts send, are exact in a double:
  // counted here without the general conversion.
  std::int64_t whole = 0;
  while (i < text.size() && IsDigit(text[i])) {
    wholeNonZero |= text[i] != '0';
    whole = i - start < 15 ? whole * 10 + (text[i] - '0') : whole;
    ++i;
  }
  if (i - start <= 15 && (i == text.size() || text[i] != '.')) {
    if (i == start) return negative ? -0.0 : 0.0;  // no digits: not a number
    const auto value = static_cast<double>(whole);
    return negative ? -value : value;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  double value = 0;
  const auto [end, ec] =
      std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::fixed);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    value = wholeNonZero ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc{}) {
    value = 0;  // no digits: not a number
  }
  return negative ? -value : value;
}

void Terminal::ProcessEscapeEdge(std::uint8_t b) {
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
    case 8:
      CursorCol = Saturate16(CursorCol - 1);
      ClampCol();
      break;
    case '7':
      SavedCol = CursorCol;
      SavedRow = CursorRow;
      break;
    case '8':
      CursorCol = SavedCol;
      CursorRow = SavedRow;
      break;
    case 'c':
    case 'I':
    case 'Z':  // identification is never answered
      break;
    case 'D':  // index: stops on the bottom row, never scrolls
      CursorRow = Saturate16(CursorRow + 1);
      ClampRow();
      break;
    case 'E':
      CursorCol = 0;
      CursorRow = Saturate16(CursorRow + 1);
      ClampRow();
      ClampCol();
      break;
    case 'H':
      // Stops go into the next free slot; once all 21 are used, further ones are
      // dropped rather than written past the table.
      if (TabCount < 0 || TabCount >= TabSlots) {
        TraceEscape("tab stop table full, ignored", ch);
        break;
      }
      TabStops[static_cast<std::size_t>(TabCount)] = CursorCol;
      ++TabCount;
      break;
    case 'M':  // reverse index: stops on the top row, never scrolls
      CursorRow = Saturate16(CursorRow - 1);
      ClampRow();
      break;
    default:
      TraceEscape("unrecognised byte after ESC", ch);
      break;
  }
}

void Terminal::ExecuteFinal(std::uint8_t final) {
  // The introducer, whichever it was, is dropped; the final stays on the last
  // parameter, where the number rule stops at it.
  std::string_view params(EscBuffer);
  params.remove_prefix(1);
  switch (final) {
    case 'A':
      CursorRow = Saturate16(std::int64_t{CursorRow} - CountOf(TakeParam(params)));
      ClampRow();
      break;
    case 'B':
      CursorRow = Saturate16(std::int64_t{CursorRow} + CountOf(TakeParam(params)));
      ClampRow();
      break;
    case 'C':
      CursorCol = Saturate16(std::int64_t{CursorCol} + CountOf(TakeParam(params)));
      ClampCol();
      break;
    case 'D':
      CursorCol = Saturate16(std::int64_t{CursorCol} - CountOf(TakeParam(params)));
      ClampCol();
      break;
    case 'H':
    case 'f': {
      // Parameters count from 1; a missing one reads 0 and clamps to the edge.
      const double row = ReadNumber(TakeParam(params));
      const double col = ReadNumber(params);
      CursorRow = Saturate16(RoundHalfEven(row - 1));
      ClampRow();
      CursorCol = Saturate16(RoundHalfEven(col - 1));
      ClampCol();
      break;
    }
    case 'J': {
      // Compared as read, so 0.5 or 1.5 select nothing.
      const double v = ReadNumber(params);
      if (v == 0) {
        if (CursorCol == 0 && CursorRow == 0) {
          ClearScreen();
        } else {
          EraseToScreenEnd();
        }
      } else if (v == 1) {
        EraseToScreenStart();
      } else if (v == 2) {
        ClearScreen();
      }
      break;
    }
    case 'K': {
      const double v = ReadNumber(params);
      if (v == 0) {
        EraseToLineEnd();
      } else if (v == 1) {
        EraseToLineStart();
      } else if (v == 2) {
        EraseLine();
      }
      break;
    }
    case 'g':
      // Clears slots 0 to 19 only; slot 20, the fallback of tab, keeps its value and
      // TabCount goes on counting, so new stops land after the cleared ones.
      std::fill(TabStops.begin(), TabStops.begin() + 20, std::int16_t{0});
      break;
    case 'h':
    case 'u':
      // Restored as saved: a saved position is always on the screen.
      CursorCol = SavedCol;
      CursorRow = SavedRow;
      break;
    case 'i':
      break;
    case 'l':
    case 's':
      SavedCol = CursorCol;
      SavedRow = CursorRow;
      break;
    case 'm':
      // Every parameter is applied in turn, an empty one as 0; no parameter at all
      // still applies 0. Values no character can carry are skipped.
      do {
        const std::int32_t code = ParamValue(TakeParam(params));
        if (code >= 0 && code <= 255) ApplyAttribute(static_cast<std::uint8_t>(code));
      } while (!params.empty());
      break;
    case 'r': {
      // Only the top of the scroll region is honoured; the clip area follows it.
      const double top = ReadNumber(TakeParam(params));
      ScrollRect.Top = RoundHalfEven((top - 1) * static_cast<double>(CharHeight));
      ClipRect = ScrollRect;
      break;
    }
    default:
      TraceEscape("unrecognised final", final);
      break;
  }
}

void Terminal::TraceEscape(const char* what, std::uint8_t b) const {
  if constexpr (trace::Enabled) {
    if (host_.IsTracingVt100()) {
      trace::WriteLine(std::string("vt100: ") + what + " " + std::to_string(b) +
                       " (collected: \"" + Printable(EscBuffer) + "\")");
    }
  }
}

}  // namespace vt100
