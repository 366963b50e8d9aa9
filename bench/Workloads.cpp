#include "Workloads.h"

namespace workloads {
namespace {

// A small LCG keeps every run's bytes identical.
struct Rng {
  std::uint32_t state = 12345;
  std::uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
};

char RandomAsciiCharacter(Rng& rng) { return static_cast<char>(' ' + rng.Next() % 95); }

void PlainLine(std::string& out, Rng& rng) {
  for (int i = 0; i < 79; ++i) out.push_back(RandomAsciiCharacter(rng));
  out += "\r\n";
}

// SGR changes every few characters, with now and then a home, an erase to the end
// of the line or a clear screen, as a program redrawing its screen sends.
void ColorLine(std::string& out, Rng& rng, std::size_t line) {
  static const char* const kSgr[] = {"\x1b[1;31m", "\x1b[32m", "\x1b[0m", "\x1b[44m",
                                     "\x1b[7m",    "\x1b[33;40m", "\x1b[4m", "\x1b[0m"};
  if (line % 200 == 199) out += "\x1b[2J";
  if (line % 50 == 49) out += "\x1b[H";
  int col = 0;
  while (col < 79) {
    out += kSgr[rng.Next() % 8];
    const int run = 3 + static_cast<int>(rng.Next() % 8);
    for (int i = 0; i < run && col < 79; ++i, ++col) out.push_back(RandomAsciiCharacter(rng));
  }
  if (line % 10 == 3) out += "\x1b[K";
  out += "\x1b[0m\r\n";
}

void ScrollLine(std::string& out, Rng& rng) {
  out.push_back(RandomAsciiCharacter(rng));
  out.push_back(RandomAsciiCharacter(rng));
  out += "\r\n";
}

// Words of a UTF-8 host's output, with the cells each takes, and colour changes
// between them, up to 79 cells a line.
void Utf8Line(std::string& out, Rng& rng) {
  static const struct {
    const char* text;
    int cells;
  } kWords[] = {
      {"caf\u00e9", 4},          {"na\u00efve", 5},         {"\u00fcber", 4},
      {"se\u00f1or", 5},         {"\u041f\u0440\u0438\u0432\u0435\u0442", 6},
      {"\u043c\u0438\u0440", 3}, {"\u03b1\u03b2\u03b3\u03b4", 4},
      {"\u03ba\u03cc\u03c3\u03bc\u03bf\u03c2", 6},
      {"\u250c\u2500\u2500\u2510", 4}, {"\u2502", 1},  {"\u2514\u2500\u2500\u2518", 4},
      {"\u4e2d\u6587", 4},       {"\u65e5\u672c\u8a9e", 6}, {"\U0001F600", 2},
      {"ok", 2},                 {"status:", 7},
  };
  static const char* const kSgr[] = {"\x1b[0m", "\x1b[32m", "\x1b[1;34m", "\x1b[0m"};
  int col = 0;
  for (;;) {
    const auto& word = kWords[rng.Next() % (sizeof kWords / sizeof kWords[0])];
    if (col + word.cells + 1 > 79) break;
    if (rng.Next() % 3 == 0) out += kSgr[rng.Next() % 4];
    out += word.text;
    out.push_back(' ');
    col += word.cells + 1;
  }
  out += "\x1b[0m\r\n";
}

}  // namespace

std::string Make(Kind kind, std::size_t size) {
  std::string out;
  out.reserve(size + 1024);
  Rng rng;
  for (std::size_t line = 0; out.size() < size; ++line) {
    switch (kind) {
      case Kind::Plain: PlainLine(out, rng); break;
      case Kind::Color: ColorLine(out, rng, line); break;
      case Kind::Scroll: ScrollLine(out, rng); break;
      case Kind::Utf8: Utf8Line(out, rng); break;
    }
  }
  return out;
}

}  // namespace workloads
