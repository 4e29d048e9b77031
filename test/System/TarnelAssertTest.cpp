/*
 * Installs a counting handler, checks that a false condition reaches it once and a true one does
 * not, then restores the previous handler.
 */
#include "System/TarnelAssert.h"

#include <gtest/gtest.h>

namespace {
int failures = 0;
void CountFailure(const char*, const char*, int, const char*) { ++failures; }
} // namespace

TEST(TarnelAssert, FailureReachesTheInstalledHandlerOnlyWhenFalse)
{
	const Assert::Handler previous = Assert::SetHandler(&CountFailure);
	failures = 0;
	TARNEL_ASSERT(1 + 1 == 2);
	TARNEL_ASSERT_MSG(false, "expected");
	Assert::SetHandler(previous);
	EXPECT_EQ(failures, 1);
}
