// libFuzzer entry: every input goes through the receive path; a broken check is a
// finding, reported like a crash so that libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>

#include "ReceivePathCheck.h"

// The comparison with libvterm only when asked for (BRINDLE_FUZZ_REFERENCE=1).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* reference = std::getenv("BRINDLE_FUZZ_REFERENCE");
  receive_check::SetCompareWithReference(reference && reference[0] == '1');
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const auto broken = receive_check::RunInput(data, size)) {
    std::fprintf(stderr, "receive path check failed: %s\n", broken->c_str());
    std::abort();
  }
  return 0;
}
