// The receive path without a window: bytes through the telnet engine, the data path
// and the escape interpreter into the model and the cell grid.
#include <benchmark/benchmark.h>

#include "CellSurface.h"
#include "TelnetEngine.h"
#include "Workloads.h"
#include "vt100.h"

namespace {

struct NullSender : DataSender {
  void SendData(const ByteString&) override {}
};

struct Host : vt100::TerminalHost {
  bool receiving = false;
  bool IsReceiving() const override { return receiving; }
};

// Out of line so that a profiler can count the receive path alone:
//   valgrind --tool=callgrind --toggle-collect='*FeedBatch*' ...
[[gnu::noinline]] void FeedBatch(telnet::TelnetEngine& engine, const std::uint8_t* bytes,
                                 std::size_t size) {
  engine.DispatchAll(bytes, size);
}

void ReceivePath(benchmark::State& state, workloads::Kind kind,
                 charset::Kind charset = charset::Kind::Windows1252) {
  const std::string data = workloads::Make(kind, 4 << 20);
  Host host;
  CellSurface surface(8, 16);
  NullSender sender;
  bool trace = false;
  vt100::Terminal term(surface, host);
  telnet::TelnetEngine engine(term, sender, trace);
  term.InitTerminal();
  term.SetCharset(charset);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  for (auto _ : state) {
    host.receiving = true;
    term.CursorHold(true);
    FeedBatch(engine, bytes, data.size());
    term.CursorHold(false);
    host.receiving = false;
    surface.TakeDirtyRows();
    benchmark::DoNotOptimize(term.ScreenText[24][0]);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

BENCHMARK_CAPTURE(ReceivePath, plain, workloads::Kind::Plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReceivePath, color, workloads::Kind::Color)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReceivePath, scroll, workloads::Kind::Scroll)->Unit(benchmark::kMillisecond);
// In UTF-8: the plain ASCII workload, and one of characters beyond ASCII.
BENCHMARK_CAPTURE(ReceivePath, plain_in_utf8, workloads::Kind::Plain, charset::Kind::Utf8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReceivePath, utf8, workloads::Kind::Utf8, charset::Kind::Utf8)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
