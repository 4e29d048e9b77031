// Shared GoogleTest main: failed project asserts become test failures instead
// of aborting the whole test program.
#include "System/TarnelAssert.h"

#include <gtest/gtest.h>

namespace {
void AssertToFailure(const char* expr, const char* file, int line, const char* message)
{
	ADD_FAILURE_AT(file, line) << "assertion failed: " << expr << " " << message;
}
} // namespace

int main(int argc, char** argv)
{
	Assert::SetHandler(&AssertToFailure);
	testing::InitGoogleTest(&argc, argv);
	return RUN_ALL_TESTS();
}
