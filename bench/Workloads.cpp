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
    }
  }
  return out;
}

}  // namespace workloads
