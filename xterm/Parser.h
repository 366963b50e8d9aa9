#pragma once
// The xterm emulation's parser: the DEC/ECMA-48 state machine that xterm, vte,
// libvterm and the Windows Terminal follow. It splits a host's bytes into printed
// text, C0 controls and escape sequences, and hands each to an Actions class by direct
// calls (the terminal itself; no virtual calls on the data path).
//
// Actions has these members:
//   void PrintAscii(const std::uint8_t* run, std::size_t n);  // 0x20..0x7E, a run at once
//   void PrintChar(char32_t ch);          // any other printed character
//   void Execute(std::uint8_t c0);        // a C0 control but ESC, CAN and SUB
//   void EscDispatch(const Intermediates& im, std::uint8_t final);
//   void CsiDispatch(const Params& p, const Intermediates& im, std::uint8_t final);
//   void OscDispatch(std::string_view payload);
// and may have
//   std::size_t PrintUtf8(const std::uint8_t* text, std::size_t n);
// which, in UTF-8, is handed the text from a byte above 0x7F on, with no character
// open, and prints as much of it as it likes as PrintAscii and PrintChar would: the
// bytes taken (0 for none, which the decoder then takes a byte at a time); and
//   void PlainSgr(const std::uint16_t* values, int count);
// which is handed the parameters of a CSI of digits and semicolons alone with the
// final 'm' (Params::Value and Count as CsiDispatch would have them) and carries it
// out as CsiDispatch would; and
//   std::size_t TakeLines(const std::uint8_t* text, std::size_t n);
// which is handed the text from a CR on, in the ground state, and takes that CR, the
// LF after it and as many lines of printable ASCII after those, each ended by CR LF,
// as it likes, as Execute and PrintAscii would: the bytes taken (0 for none, and the
// CR is executed).
//
// What a host sends can make nothing grow: parameters saturate and stop at Params::Max,
// intermediates stop at two, an OSC string at MaxOsc bytes; DCS, SOS, PM and APC
// strings are skipped, never kept. No byte of a sequence or a string is ever printed.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "Charset.h"
#include "Cp1252.h"

namespace xterm {

// A CSI's parameters, numbers separated by ';' or by ':' for sub-parameters.
struct Params {
  // xterm keeps 30 and SGR with several colours needs more than 16; further ones are
  // dropped and the sequence is still dispatched.
  static constexpr int Max = 32;
  std::array<std::uint16_t, Max> Value{};  // saturating at 65535; an empty parameter is 0
  std::uint32_t SubMask = 0;    // bit i: parameter i followed a ':' (belongs to the one before)
  std::uint32_t GivenMask = 0;  // bit i: parameter i had digits (tells "0" from empty)
  int Count = 0;                // parameters present: "CSI m" has 0, "CSI ;m" has 2

  // Value[i], or dflt when absent or 0: the default rule of nearly every sequence.
  std::uint16_t At(int i, std::uint16_t dflt) const {
    if (i < 0 || i >= Count || Value[static_cast<std::size_t>(i)] == 0) return dflt;
    return Value[static_cast<std::size_t>(i)];
  }
};

// An escape sequence's or a CSI's intermediate bytes (0x20..0x2F), and a CSI's private
// marker (< = > ?) when it opens with one.
struct Intermediates {
  std::uint8_t Prefix = 0;
  std::array<std::uint8_t, 2> Bytes{};
  int Count = 0;
};

namespace detail {

// What a byte is to the sequence states, so that each state is one switch.
enum ByteClass : std::uint8_t {
  kExecute,    // C0 controls but the three below
  kCancel,     // CAN, SUB
  kEscape,     // ESC
  kIntermediate,  // 0x20..0x2F
  kDigit,      // 0x30..0x39
  kColon,      // 0x3A
  kSemicolon,  // 0x3B
  kMarker,     // 0x3C..0x3F
  kFinal,      // 0x40..0x7E
  kDelete,     // 0x7F
  kHigh,       // 0x80..0xFF
};

inline constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    std::uint8_t c = kHigh;
    if (b == 0x18 || b == 0x1A) c = kCancel;
    else if (b == 0x1B) c = kEscape;
    else if (b < 0x20) c = kExecute;
    else if (b < 0x30) c = kIntermediate;
    else if (b < 0x3A) c = kDigit;
    else if (b == 0x3A) c = kColon;
    else if (b == 0x3B) c = kSemicolon;
    else if (b < 0x40) c = kMarker;
    else if (b < 0x7F) c = kFinal;
    else if (b == 0x7F) c = kDelete;
    t[static_cast<std::size_t>(b)] = c;
  }
  return t;
}();

inline bool IsPrintableAscii(std::uint8_t b) { return static_cast<std::uint8_t>(b - 0x20) < 0x5F; }

// The end of the run of printable ASCII that starts at p: eight bytes a step while
// every one is printable, which text from a host nearly always is.
inline const std::uint8_t* SkipPrintable(const std::uint8_t* p, const std::uint8_t* end) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  while (end - p >= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    // Some high bit is set in one of these exactly when some byte is below 0x20 or
    // above 0x7E. Borrows and carries run upwards from a byte that sets one, so the
    // lowest bit set is that of the first such byte: the run ends there.
    const std::uint64_t below = (x - kOnes * 0x20) & ~x;
    const std::uint64_t above = (x + kOnes * 0x01) | x;
    const std::uint64_t stops = (below | above) & kHighBits;
    if (stops != 0) return p + std::countr_zero(stops) / 8;
    p += 8;
  }
  while (p < end && IsPrintableAscii(*p)) ++p;
  return p;
}

}  // namespace detail

template <class Actions>
class Parser {
 public:
  // An OSC string longer than this is consumed to its end and not dispatched: a title
  // or a colour cut short would be a wrong one.
  static constexpr std::size_t MaxOsc = 4096;

  explicit Parser(Actions& actions) : actions_(actions) { osc_.reserve(MaxOsc); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // From the next byte. Choosing the set already in force changes nothing; choosing
  // another ends an open UTF-8 character as U+FFFD.
  void SetCharset(charset::Kind kind) {
    if (kind == charset_) return;
    InterruptUtf8();
    charset_ = kind;
  }
  charset::Kind Charset() const { return charset_; }

  // Any split of a stream into calls gives the same actions as the whole (runs of
  // printed ASCII may be cut where a call ends).
  void Feed(const std::uint8_t* bytes, std::size_t n) {
    const std::uint8_t* p = bytes;
    const std::uint8_t* const end = bytes + n;
    while (p < end) {
      switch (state_) {
        case State::Ground: p = FeedGround(p, end); break;
        case State::OscString: p = FeedOsc(p, end); break;
        case State::SkipString: p = FeedSkipString(p, end); break;
        default: FeedSequenceByte(*p++); break;
      }
    }
  }

  // Ground state, an open UTF-8 character dropped (a reset, a new connection). Safe to
  // call from an action: what that action was handed stays as it was.
  void Reset() {
    state_ = State::Ground;
    utf8_.Reset();
  }
  bool InGround() const { return state_ == State::Ground; }

 private:
  // DCS, SOS, PM and APC share SkipString: none is acted on, and the DCS states of the
  // full machine (entry, parameters, intermediates, passthrough, ignore) differ only in
  // what they would hand a DCS handler.
  enum class State : std::uint8_t {
    Ground,
    Escape,
    EscapeIntermediate,
    EscapeIgnore,  // a third intermediate: consumed to the final, not dispatched
    CsiEntry,
    CsiParam,
    CsiIntermediate,
    CsiIgnore,
    OscString,
    OscEscape,  // ESC inside an OSC string: ST if '\' follows
    SkipString,
    SkipEscape,  // ESC inside a skipped string
  };

  const std::uint8_t* FeedGround(const std::uint8_t* p, const std::uint8_t* end) {
    while (p < end) {
      const std::uint8_t* const run = p;
      p = detail::SkipPrintable(p, end);
      if (p != run) {
        InterruptUtf8();
        actions_.PrintAscii(run, static_cast<std::size_t>(p - run));
        if (p == end) break;
      }
      const std::uint8_t b = *p++;
      if (b >= 0x80) {
        if constexpr (requires { actions_.PrintUtf8(p, std::size_t{0}); }) {
          // Whole characters go to the actions where they stand; what they leave,
          // and every byte of a character already open, goes to the decoder.
          if (charset_ == charset::Kind::Utf8 && !utf8_.InSequence()) {
            const std::uint8_t* const text = p - 1;
            const std::size_t taken =
                actions_.PrintUtf8(text, static_cast<std::size_t>(end - text));
            if (taken != 0) {
              p = text + taken;
              continue;
            }
          }
        }
        PrintHigh(b);
        continue;
      }
      // A control, ESC, CAN, SUB or DEL ends an open UTF-8 character first.
      InterruptUtf8();
      if (b == 0x1B) {
        if (const std::uint8_t* after = PlainCsi(p, end)) {
          p = after;
          if (state_ == State::Ground) [[likely]] continue;
          return p;
        }
        EnterEscape();
        return p;
      }
      if (b == 0x18 || b == 0x1A || b == 0x7F) continue;
      if constexpr (requires { actions_.TakeLines(p, std::size_t{0}); }) {
        // The end of a line, and the lines after it.
        if (b == 0x0D) {
          const std::uint8_t* const cr = p - 1;
          if (const std::size_t taken = actions_.TakeLines(cr, static_cast<std::size_t>(end - cr))) {
            p = cr + taken;
            continue;
          }
        }
      }
      actions_.Execute(b);
    }
    return p;
  }

  // A CSI of digits and semicolons alone whose final byte is in hand (`p` just past
  // the ESC), parsed where it stands: SGR and cursor moves, most of what hosts send,
  // skip the byte-at-a-time states. Anything else, or a CSI cut by the end of the
  // buffer, is left to them (nullptr), which parse it alike.
  const std::uint8_t* PlainCsi(const std::uint8_t* p, const std::uint8_t* end) {
    if (p == end || *p != '[') return nullptr;
    // The parameters are read on the way to the final, as CsiParamByte reads them
    // (saturated, those past Params::Max dropped), but into a place of their own:
    // params_ stays as the byte-at-a-time states need it until the CSI is dispatched.
    std::array<std::uint16_t, Params::Max> values;
    std::uint32_t given = 0;
    int count = 0;
    std::uint32_t value = 0;
    bool digits = false;
    const std::uint8_t* final = p + 1;
    for (; final < end; ++final) {
      const unsigned digit = static_cast<unsigned>(*final - '0');
      if (digit < 10) {
        value = std::min<std::uint32_t>(value * 10 + digit, 65535);
        digits = true;
        continue;
      }
      if (*final != ';') break;
      if (count < Params::Max) {
        values[static_cast<std::size_t>(count)] = static_cast<std::uint16_t>(value);
        given |= std::uint32_t{digits} << count;
        ++count;
      }
      value = 0;
      digits = false;
    }
    if (final == end || detail::kByteClass[*final] != detail::kFinal) return nullptr;
    // No parameter byte at all is no parameter; otherwise the last one ends here.
    if (final != p + 1 && count < Params::Max) {
      values[static_cast<std::size_t>(count)] = static_cast<std::uint16_t>(value);
      given |= std::uint32_t{digits} << count;
      ++count;
    }
    if constexpr (requires { actions_.PlainSgr(values.data(), count); }) {
      // The intermediates and parameters are set anew before any other dispatch.
      if (*final == 'm') {
        actions_.PlainSgr(values.data(), count);
        return final + 1;
      }
    }
    im_ = Intermediates{};
    // Values past Count stay 0, as digits accumulate into them.
    for (int i = count; i < params_.Count; ++i) params_.Value[static_cast<std::size_t>(i)] = 0;
    std::copy_n(values.begin(), count, params_.Value.begin());
    params_.Count = count;
    params_.SubMask = 0;
    params_.GivenMask = given;
    param_ = count - 1;
    DispatchCsi(*final);
    return final + 1;
  }

  void PrintHigh(std::uint8_t b) {
    switch (charset_) {
      case charset::Kind::Utf8:
        utf8_.Feed(b, [this](char32_t ch) {
          // C1 controls written in UTF-8 are neither printed nor acted on.
          if (ch - 0x80 >= 0x20) actions_.PrintChar(ch);
        });
        return;
      case charset::Kind::Cp437:
        actions_.PrintChar(charset::Cp437ToUnicode(b));
        return;
      case charset::Kind::Windows1252:
        break;
    }
    actions_.PrintChar(cp1252::ToUnicode(b));
  }

  void InterruptUtf8() {
    utf8_.Interrupt([this](char32_t ch) { actions_.PrintChar(ch); });
  }

  // One byte in an escape or CSI state, or the byte after ESC in a string.
  void FeedSequenceByte(std::uint8_t b) {
    const std::uint8_t cls = detail::kByteClass[b];
    // What acts alike in every one of these states: C0 controls are carried out, CAN
    // and SUB abort, ESC starts afresh, DEL and bytes above 0x7F are ignored.
    switch (cls) {
      case detail::kExecute:
        if (state_ == State::OscEscape || state_ == State::SkipEscape) state_ = State::Escape;
        actions_.Execute(b);
        return;
      case detail::kCancel: state_ = State::Ground; return;
      case detail::kEscape: EnterEscape(); return;
      case detail::kDelete:
      case detail::kHigh: return;
      default: break;
    }
    switch (state_) {
      case State::Escape: EscapeByte(b, cls); return;
      case State::EscapeIntermediate:
        if (cls == detail::kIntermediate) {
          if (!Collect(b)) state_ = State::EscapeIgnore;
        } else {
          DispatchEsc(b);
        }
        return;
      case State::EscapeIgnore:
        if (cls != detail::kIntermediate) state_ = State::Ground;
        return;
      case State::CsiEntry:
        if (cls == detail::kMarker) {
          im_.Prefix = b;
          state_ = State::CsiParam;
          return;
        }
        [[fallthrough]];
      case State::CsiParam: CsiParamByte(b, cls); return;
      case State::CsiIntermediate:
        if (cls == detail::kIntermediate) {
          if (!Collect(b)) state_ = State::CsiIgnore;
        } else if (cls == detail::kFinal) {
          DispatchCsi(b);
        } else {
          state_ = State::CsiIgnore;  // a parameter byte after an intermediate
        }
        return;
      case State::CsiIgnore:
        if (cls == detail::kFinal) state_ = State::Ground;
        return;
      case State::OscEscape:
        if (b == '\\') {
          EndOsc();
          return;
        }
        EnterEscape();
        EscapeByte(b, cls);
        return;
      case State::SkipEscape:
        if (b == '\\') {
          state_ = State::Ground;
          return;
        }
        EnterEscape();
        EscapeByte(b, cls);
        return;
      case State::Ground:
      case State::OscString:
      case State::SkipString:
        break;
    }
  }

  void EnterEscape() {
    // After ESC inside a string the string's own state is kept until the next byte
    // shows whether it is ST.
    if (state_ == State::OscString) {
      state_ = State::OscEscape;
    } else if (state_ == State::SkipString) {
      state_ = State::SkipEscape;
    } else {
      state_ = State::Escape;
    }
    im_ = Intermediates{};
  }

  void EscapeByte(std::uint8_t b, std::uint8_t cls) {
    if (cls == detail::kIntermediate) {
      Collect(b);
      state_ = State::EscapeIntermediate;
      return;
    }
    switch (b) {
      case '[':
        std::fill_n(params_.Value.begin(), params_.Count, std::uint16_t{0});
        params_.Count = 0;
        params_.SubMask = 0;
        params_.GivenMask = 0;
        param_ = -1;
        state_ = State::CsiEntry;
        return;
      case ']':
        osc_.clear();
        oscTooLong_ = false;
        state_ = State::OscString;
        return;
      case 'P':  // DCS
      case 'X':  // SOS
      case '^':  // PM
      case '_':  // APC
        state_ = State::SkipString;
        return;
      default: DispatchEsc(b); return;
    }
  }

  // False, with nothing kept, when two intermediates are already there.
  bool Collect(std::uint8_t b) {
    if (im_.Count == static_cast<int>(im_.Bytes.size())) return false;
    im_.Bytes[static_cast<std::size_t>(im_.Count++)] = b;
    return true;
  }

  void CsiParamByte(std::uint8_t b, std::uint8_t cls) {
    switch (cls) {
      case detail::kDigit: {
        if (param_ < 0) OpenParam(0, false);
        if (param_ >= Params::Max) return;
        const auto i = static_cast<std::size_t>(param_);
        const std::uint32_t v = params_.Value[i] * 10u + (b - '0');
        params_.Value[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 65535));
        params_.GivenMask |= 1u << param_;
        state_ = State::CsiParam;
        return;
      }
      case detail::kColon:
      case detail::kSemicolon:
        if (param_ < 0) OpenParam(0, false);
        OpenParam(param_ + 1, cls == detail::kColon);
        state_ = State::CsiParam;
        return;
      case detail::kMarker: state_ = State::CsiIgnore; return;  // a marker after the first byte
      case detail::kIntermediate:
        Collect(b);
        state_ = State::CsiIntermediate;
        return;
      default: DispatchCsi(b); return;  // kFinal: the only class left
    }
  }

  // Parameters past the last slot are dropped; param_ stops one past it.
  void OpenParam(int i, bool sub) {
    param_ = std::min(i, Params::Max);
    if (param_ == Params::Max) return;
    params_.Count = param_ + 1;
    if (sub) params_.SubMask |= 1u << param_;
  }

  // The state is ground before the action runs, so an action may reset the parser.
  void DispatchEsc(std::uint8_t final) {
    state_ = State::Ground;
    actions_.EscDispatch(im_, final);
  }
  void DispatchCsi(std::uint8_t final) {
    state_ = State::Ground;
    actions_.CsiDispatch(params_, im_, final);
  }

  const std::uint8_t* FeedOsc(const std::uint8_t* p, const std::uint8_t* end) {
    while (p < end) {
      const std::uint8_t* const run = p;
      while (p < end && *p >= 0x20 && *p != 0x7F) ++p;
      KeepOsc(run, static_cast<std::size_t>(p - run));
      if (p == end) break;
      const std::uint8_t b = *p++;
      switch (b) {
        case 0x07: EndOsc(); return p;  // BEL ends it as ST does, for xterm's older hosts
        case 0x1B: EnterEscape(); return p;
        case 0x18:
        case 0x1A: state_ = State::Ground; return p;
        default: break;  // other C0 controls and DEL are ignored
      }
    }
    return p;
  }

  void KeepOsc(const std::uint8_t* run, std::size_t n) {
    const std::size_t room = MaxOsc - osc_.size();
    if (n > room) {
      oscTooLong_ = true;
      n = room;
    }
    osc_.append(reinterpret_cast<const char*>(run), n);
  }

  void EndOsc() {
    state_ = State::Ground;
    if (!oscTooLong_) actions_.OscDispatch(std::string_view(osc_));
  }

  const std::uint8_t* FeedSkipString(const std::uint8_t* p, const std::uint8_t* end) {
    while (p < end) {
      const std::uint8_t b = *p++;
      if (b == 0x1B) {
        EnterEscape();
        return p;
      }
      if (b == 0x18 || b == 0x1A) {
        state_ = State::Ground;
        return p;
      }
    }
    return p;
  }

  Actions& actions_;
  State state_ = State::Ground;
  charset::Kind charset_ = charset::Kind::Windows1252;
  charset::Utf8Decoder utf8_;
  Intermediates im_;
  Params params_;
  int param_ = -1;  // the parameter digits go to; -1 before the first
  std::string osc_;
  bool oscTooLong_ = false;
};

}  // namespace xterm
