// The receive path without a window: bytes through the telnet engine, the data path
// and the escape interpreter into the model and the cell grid, in the classic
// emulation, and through the xterm emulation onto the grid (the xterm_ variants).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <fcntl.h>

#include "ReceiveRig.h"
#include "SessionLog.h"
#include "Workloads.h"

namespace {

// Out of line so that a profiler can count the receive path alone:
//   valgrind --tool=callgrind --toggle-collect='*FeedBatch*' ...
[[gnu::noinline]] void FeedBatch(telnet::TelnetEngine& engine, const std::uint8_t* bytes,
                                 std::size_t size) {
  engine.DispatchAll(bytes, size);
}
[[gnu::noinline]] void FeedBatchLogged(telnet::TelnetEngine& engine, const std::uint8_t* bytes,
                                       std::size_t size, SessionLog& log) {
  engine.DispatchAll(bytes, size, log);
}

// Lines the cell grid keeps after they scroll off, as the program's --history sets
// them: the program's default unless --history=LINES comes first among the arguments.
int historyLines = History::DefaultLimit;

// `logging`: no log, or a session log of that kind on the engine, written to
// /dev/null, so that what is counted is the receive path's share of logging.
enum class Logging { Off, Text, Raw };

void ReceivePath(benchmark::State& state, workloads::Kind kind, Logging logging = Logging::Off,
                 charset::Kind charset = charset::Kind::Windows1252, bool xterm = false) {
  const std::string data = workloads::Make(kind, 4 << 20);
  ReceiveRig rig(charset, historyLines, xterm);
  std::unique_ptr<SessionLog> log;
  if (logging != Logging::Off) {
    // A device is no log file the program would open; it is taken as a descriptor.
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      state.SkipWithError("cannot open /dev/null");
      return;
    }
    log = SessionLog::Adopt(
        fd, "/dev/null", logging == Logging::Raw ? SessionLog::Kind::Raw : SessionLog::Kind::Text);
    rig.term.SetPrintObserver(log.get());
    rig.xterm.SetPrintObserver(log.get());
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  for (auto _ : state) {
    rig.host.receiving = true;
    if (!xterm) rig.term.CursorHold(true);
    if (log) {
      FeedBatchLogged(rig.engine, bytes, data.size(), *log);
    } else {
      FeedBatch(rig.engine, bytes, data.size());
    }
    if (!xterm) rig.term.CursorHold(false);
    rig.host.receiving = false;
    rig.surface.TakeDirtyRows();
    if (log) log->Flush();  // what the window's timer does once a second
    benchmark::DoNotOptimize(rig.term.State().ScreenText[24][0]);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  // A pass's size, for bench/instructions.py to divide a pass's instructions by.
  state.counters["pass_bytes"] = static_cast<double>(data.size());
}

BENCHMARK_CAPTURE(ReceivePath, plain, workloads::Kind::Plain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReceivePath, color, workloads::Kind::Color)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReceivePath, scroll, workloads::Kind::Scroll)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReceivePath, plain_log_text, workloads::Kind::Plain, Logging::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReceivePath, color_log_text, workloads::Kind::Color, Logging::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReceivePath, scroll_log_text, workloads::Kind::Scroll, Logging::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReceivePath, plain_log_raw, workloads::Kind::Plain, Logging::Raw)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReceivePath, color_log_raw, workloads::Kind::Color, Logging::Raw)->Unit(benchmark::kMillisecond);
// In UTF-8: the plain ASCII workload, and one of characters beyond ASCII.
BENCHMARK_CAPTURE(ReceivePath, plain_in_utf8, workloads::Kind::Plain, Logging::Off,
                  charset::Kind::Utf8)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReceivePath, utf8, workloads::Kind::Utf8, Logging::Off,
                  charset::Kind::Utf8)
    ->Unit(benchmark::kMillisecond);
// The xterm emulation, in its own character set, UTF-8.
BENCHMARK_CAPTURE(ReceivePath, xterm_plain, workloads::Kind::Plain, Logging::Off, charset::Kind::Utf8, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReceivePath, xterm_color, workloads::Kind::Color, Logging::Off, charset::Kind::Utf8, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReceivePath, xterm_scroll, workloads::Kind::Scroll, Logging::Off, charset::Kind::Utf8, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReceivePath, xterm_utf8, workloads::Kind::Utf8, Logging::Off, charset::Kind::Utf8, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReceivePath, xterm_plain_log_text, workloads::Kind::Plain, Logging::Text,
                  charset::Kind::Utf8, true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kHistory = "--history=";
  if (argc > 1 && std::string_view(argv[1]).starts_with(kHistory)) {
    historyLines = std::atoi(argv[1] + kHistory.size());
    std::rotate(argv + 1, argv + 2, argv + argc);
    --argc;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::fprintf(stderr, "history: %d lines\n", historyLines);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
