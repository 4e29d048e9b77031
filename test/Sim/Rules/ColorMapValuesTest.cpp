/*
 * Checks that ColorMapValues::Parse collects the numbers at the front of a text, ends quietly at
 * the first word that is no number, and stops at a fixed count.
 */
#include "Sim/Rules/ColorMapValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ColorMapValuesTest, ReadsTheLeadingNumbersOfADefinition)
{
	const struct {
		std::string def;
		std::vector<float> numbers;
		const char* why;
	} cases[] = {
	    {"", {}, "no colour map"},
	    {"bitmaps/fire.png", {}, "a bitmap's name"},
	    {"  1 .5\n-2.5e-1 +3 x 4", {1.0f, 0.5f, -0.25f, 3.0f}, "white space and signs; the first word stops it"},
	    {"1 0 0 1 0 0 1 1 ", {1, 0, 0, 1, 0, 0, 1, 1}, "trailing space"},
	    {"0.5 fire.png", {0.5f}, "a number, then a bitmap's name"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(ColorMapValues::Parse(c.def), c.numbers);
	}
}

TEST(ColorMapValuesTest, StopsAtTheLimit)
{
	std::string def;
	// Writes 4101 numbers, five beyond the limit of 4096. The last one kept has index 4095, and
	// 4095 = 585 * 7, so it is 0.
	for (int i = 0; i < 4101; ++i)
		def += std::to_string(i % 7) + " ";
	const std::vector<float> numbers = ColorMapValues::Parse(def);
	ASSERT_EQ(numbers.size(), ColorMapValues::MaxNumbers);
	EXPECT_EQ(numbers.back(), static_cast<float>(4095 % 7));
}
