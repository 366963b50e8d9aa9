// Writes one workload to standard output, so the end-to-end host sends exactly the
// bytes the micro benchmark measures. With --screen it writes instead the 25 rows the
// screen shows once the workload has gone through the receive path, for the host to
// compare with what the real window shows after a run, in UTF-8 as the window's screen
// dump gives it: with --screen-xterm, the screen of the xterm emulation (80 by 24).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "ReceiveRig.h"
#include "Workloads.h"

namespace {

// The screen as the window's screen dump gives it: each row's characters in UTF-8.
std::string FinalScreen(const std::string& data, charset::Kind kind, bool xterm) {
  ReceiveRig rig(kind, /*historyLines=*/0, xterm);  // the screen is all it reads
  rig.engine.DispatchAll(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  std::string rows;
  for (int r = 0; r < rig.surface.Rows(); ++r) {
    for (int c = 0; c < rig.surface.Columns(); ++c) {
      for (char32_t ch : rig.surface.CellCharacters(c, r)) charset::AppendUtf8(ch, rows);
    }
    rows.push_back('\n');
  }
  return rows;
}

}  // namespace

int main(int argc, char* argv[]) {
  const bool xterm = argc == 4 && std::strcmp(argv[3], "--screen-xterm") == 0;
  const bool screen = xterm || (argc == 4 && std::strcmp(argv[3], "--screen") == 0);
  if (argc != 3 && !screen) {
    std::fprintf(stderr, "usage: workload_gen plain|color|scroll|utf8 BYTES [--screen|--screen-xterm]\n");
    return 2;
  }
  const std::string_view name = argv[1];
  workloads::Kind kind;
  if (name == "plain") {
    kind = workloads::Kind::Plain;
  } else if (name == "color") {
    kind = workloads::Kind::Color;
  } else if (name == "scroll") {
    kind = workloads::Kind::Scroll;
  } else if (name == "utf8") {
    kind = workloads::Kind::Utf8;
  } else {
    std::fprintf(stderr, "workload_gen: unknown workload %s\n", argv[1]);
    return 2;
  }
  char* end = nullptr;
  const unsigned long long size = std::strtoull(argv[2], &end, 10);
  if (end == argv[2] || *end != '\0' || size == 0 || size > (1ull << 32)) {
    std::fprintf(stderr, "workload_gen: BYTES must be a number from 1 to 4294967296\n");
    return 2;
  }
  std::string out = workloads::Make(kind, static_cast<std::size_t>(size));
  if (screen) {
    // Each emulation reads the workloads in its own default character set, but for the
    // utf8 workload, which both read in UTF-8.
    const bool utf8 = xterm || kind == workloads::Kind::Utf8;
    out = FinalScreen(out, utf8 ? charset::Kind::Utf8 : charset::Kind::Windows1252, xterm);
  }
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
