// The test and debug builds' checks that walk every unit or every quad between the
// passes of a frame, comparing what a record holds with what its object holds. Such a
// check only reads, and the walk runs several times a frame: built with the sanitizers'
// and the fuzzer's instrumentation it cost the sanitized matches a fifth of their time,
// so in the sanitized clang build its body is built without them. The passes it follows
// keep theirs, and the objects it reads are the ones they wrote and read just before.
#pragma once

#if defined(__clang__) && defined(TARNEL_SANITIZE)
#define TARNEL_CHECK_READS [[clang::no_sanitize("address", "undefined", "coverage")]]
#else
#define TARNEL_CHECK_READS
#endif
