// The run finder's portable way, forced where SSE2 would be taken, held to the same
// tests.
#define BRINDLE_PORTABLE_SPANS
#define SPAN_SUITE ByteSpanPortable
#define SPANS bytespan::portable
#include "ByteSpanTest.cpp"
