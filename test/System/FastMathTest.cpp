#include "System/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
TEST(FastMath, SineHitsTheKeyAnglesAndStaysNearTheTrueOne)
{
	struct Case {
		float x;
		float expected;
	};
	const Case cases[] = {{0.0f, 0.0f},         {0.5235988f, 0.5f}, {1.5707964f, 1.0f},
	                      {-1.5707964f, -1.0f}, {3.1415927f, 0.0f}, {-7.3303829f, -0.8660254f}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.x);
		EXPECT_NEAR(fastmath::sin(c.x), c.expected, 1e-3f);
	}
	EXPECT_NEAR(fastmath::sin(0.5235988f), 0.5f, 2e-5f);
	EXPECT_NEAR(fastmath::sin(1.5707964f), 1.0f, 1e-6f);

	float worst = 0.0f;
	for (float x = -20.0f; x <= 20.0f; x += 0.0007f)
		worst = std::max(worst, std::fabs(fastmath::sin(x) - std::sin(x)));
	EXPECT_LE(worst, 0.0011f);
	// Whole turns are removed toward zero, so the two signs mirror each other.
	for (const float x : {0.3f, 2.0f, 7.5f, 19.9f})
		EXPECT_EQ(fastmath::sin(-x), -fastmath::sin(x)) << x;
}
} // namespace
