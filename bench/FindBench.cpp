// Finding text in a full history: 10,000 lines and the screen, searched whole as the
// find bar does for each character typed, and brought up to date after a line of
// output. The lines are the plain workload's (79 random printable characters), or,
// for the rows whose cells hold clusters, random Cyrillic letters in UTF-8.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "CellSurface.h"
#include "Finder.h"
#include "Workloads.h"
#include "vt100.h"

namespace {

struct Host : vt100::TerminalHost {};

enum class Text { Windows1252, Utf8Cyrillic, ShortLines };

// Random Cyrillic letters, two bytes each in UTF-8, 79 to a line.
std::string CyrillicLines(std::size_t lines) {
  std::string out;
  std::uint32_t state = 12345;
  for (std::size_t l = 0; l < lines; ++l) {
    for (int i = 0; i < 79; ++i) {
      state = state * 1664525u + 1013904223u;
      const char32_t ch = 0x410 + (state >> 8) % 64;  // А to я
      out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
      out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
    out += "\r\n";
  }
  return out;
}

// A terminal whose grid holds a full history of 10,000 lines.
struct FullHistory {
  explicit FullHistory(Text text) {
    term.InitTerminal();
    std::string bytes;
    if (text == Text::ShortLines) {
      for (int l = 0; l < History::DefaultLimit + vt100::Rows; ++l) bytes += std::to_string(l) + "\r\n";
    } else if (text == Text::Utf8Cyrillic) {
      term.SetCharset(charset::Kind::Utf8);
      bytes = CyrillicLines(History::DefaultLimit + vt100::Rows);
    } else {
      bytes = workloads::Make(workloads::Kind::Plain, (History::DefaultLimit + vt100::Rows) * 81);
    }
    Feed(bytes);
  }
  void Feed(const std::string& bytes) {
    for (const char b : bytes) term.ProcessDataByte(static_cast<std::uint8_t>(b));
  }
  Host host;
  CellSurface surface{8, 16};
  vt100::Terminal term{surface, host};
};

void Search(benchmark::State& state, Text text, std::u32string pattern, bool matchCase) {
  FullHistory full(text);
  if (full.surface.Scrollback().Size() != History::DefaultLimit) {
    state.SkipWithError("the history is not full");
    return;
  }
  Finder finder(full.surface);
  for (auto _ : state) {
    finder.Search(pattern, matchCase);
    benchmark::DoNotOptimize(finder.Matches().size());
  }
  state.counters["matches"] = static_cast<double>(finder.Matches().size());
  state.counters["lines"] = static_cast<double>(full.surface.Scrollback().Size() + vt100::Rows);
}

// The first search after a history of short lines came in, as `seq 10000` leaves it:
// each row's cells past its text still wait for their blank (GridRow::Filled), and
// this search writes it into them.
void FirstSearch(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto full = std::make_unique<FullHistory>(Text::ShortLines);
    Finder finder(full->surface);
    state.ResumeTiming();
    finder.Search(U"4711", false);
    benchmark::DoNotOptimize(finder.Matches().size());
    state.PauseTiming();
    full.reset();
    state.ResumeTiming();
  }
}

// After a search, one more line of output: the new history line and the screen are
// searched again, the rest kept.
void Refresh(benchmark::State& state) {
  FullHistory full(Text::Windows1252);
  Finder finder(full.surface);
  finder.Search(U"e", false);
  const std::string line = workloads::Make(workloads::Kind::Plain, 1);
  for (auto _ : state) {
    full.Feed(line);
    finder.Refresh();
    benchmark::DoNotOptimize(finder.Matches().size());
  }
}

BENCHMARK_CAPTURE(Search, rare, Text::Windows1252, U"4711", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, rare_match_case, Text::Windows1252, U"Q4k", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, every_line, Text::Windows1252, U"e", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, clusters_rare, Text::Utf8Cyrillic, U"\u0436\u0416\u0436", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FirstSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(Refresh)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
