// Writes one workload to standard output, so the end-to-end host sends exactly the
// bytes the micro benchmark measures.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Workloads.h"

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: workload_gen plain|color|scroll BYTES\n");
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
  const std::string data = workloads::Make(kind, static_cast<std::size_t>(size));
  return std::fwrite(data.data(), 1, data.size(), stdout) == data.size() ? 0 : 1;
}
