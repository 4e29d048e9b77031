/*
 * Compares the approximate sine with known angles and with std::sin, then checks that the version
 * taking four values at once returns exactly the bits of the single one.
 */
#include "System/FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
TEST(FastMath, SineHitsTheKeyAnglesAndStaysNearTheTrueOne)
{
	struct Case {
		float x;
		float expected;
	};
	// -7.3303829 is one whole turn below -pi/3, so it also needs the reduction to one turn and
	// gives -0.8660254.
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

namespace {
TEST(FastMath, FourSinesAtOnceKeepTheBitsOfOne)
{
	std::vector<float> xs = {0.0f, -0.0f, 1.5707964f, -1.5707964f, 3.1415927f, 1e8f, -1e8f, 3e9f, -3e9f, 1e30f};
	for (float x = -20.0f; x <= 20.0f; x += 0.0013f)
		xs.push_back(x);
	// sin4 reads four inputs per call, so an unpadded list would make the last call read past the
	// end of the vector.
	while (xs.size() % 4 != 0)
		xs.push_back(0.25f);
	for (size_t i = 0; i < xs.size(); i += 4) {
		float four[4];
		fastmath::sin4(&xs[i], four);
		for (size_t k = 0; k < 4; ++k) {
			uint32_t a = 0;
			uint32_t b = 0;
			const float one = fastmath::sin(xs[i + k]);
			// Bit patterns tell 0.0f from -0.0f and let equal NaNs match; a float comparison does
			// neither.
			std::memcpy(&a, &one, sizeof a);
			std::memcpy(&b, &four[k], sizeof b);
			ASSERT_EQ(a, b) << xs[i + k];
		}
	}
}
} // namespace
