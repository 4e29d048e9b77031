// Assert handler of the fuzz programs, which link only the interpreter's
// libraries: a broken invariant is a crash for the fuzzer to report.
#include "System/TarnelAssert.h"

#include <cstdio>
#include <cstdlib>

void Assert::Fail(const char* expr, const char* file, int line, const char* message)
{
	fprintf(stderr, "%s:%d: assertion failed: %s %s\n", file, line, expr, message);
	abort();
}
