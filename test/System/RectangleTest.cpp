// SRectangle and TRectangle: overlap areas, ordering and offsets; SColor
// packing; the registry entries of both.
#include "System/Rectangle.h"

#include "System/Color.h"
#include "System/creg/Class.h"
#include "System/creg/RuntimeTest.h"
#include "System/creg/Type.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include <string>
#include <vector>

namespace {
TEST(SRectangle, OverlapAreaCountsOnlySharedSquares)
{
	struct Case {
		const char* why;
		SRectangle a, b;
		std::int64_t expected;
	};
	// In the row apart on one axis, x shares 10 but y gives 10 - 20 = -10, so a plain product
	// would be -100; a negative extent has to count as zero. In the last row x shares -5 to 0 and
	// y -10 to -5, hence 25.
	const Case cases[] = {
	    {"an area past 32 bits", {-2000000000, 0, 2000000000, 4}, {0, -100, 2000000000, 100}, 8000000000},
	    {"touching edges share nothing", {0, 0, 10, 10}, {10, 0, 20, 10}, 0},
	    {"touching corners share nothing", {0, 0, 10, 10}, {10, 10, 20, 20}, 0},
	    {"a corner overlap", {0, 0, 10, 10}, {5, 5, 15, 15}, 25},
	    {"one inside the other", {0, 0, 10, 10}, {2, 3, 4, 8}, 10},
	    {"apart on one axis", {0, 0, 10, 10}, {0, 20, 10, 30}, 0},
	    {"negative coordinates", {-10, -10, 0, 0}, {-5, -20, 5, -5}, 25},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(c.expected, c.a.OverlapArea(c.b));
		EXPECT_EQ(c.expected, c.b.OverlapArea(c.a));
		EXPECT_EQ(c.expected, c.a.OverlapArea(SRectangle(c.b)));
	}
}

TEST(SRectangle, OrdersByLowerCornerOnly)
{
	struct Case {
		const char* why;
		SRectangle a, b;
		bool less;
	};
	// The last row differs in its upper corner and still neither side is less. Equivalence under
	// this ordering is therefore not equality, and a std::set would keep only one of the two.
	const Case cases[] = {
	    {"smaller x1", {0, 9, 1, 10}, {1, 0, 2, 1}, true},
	    {"equal x1, smaller y1", {0, 0, 5, 5}, {0, 1, 2, 2}, true},
	    {"same lower corner: neither is less", {0, 0, 5, 5}, {0, 0, 9, 9}, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(c.less, c.a < c.b);
		EXPECT_FALSE(c.b < c.a);
	}
	EXPECT_EQ(-20, SRectangle(0, 0, 10, -2).GetArea()) << "an inverted rectangle has a negative area";
	// The width alone is 4000000000, so the coordinates must be widened before they are
	// subtracted; widening only the product would be too late.
	EXPECT_EQ(16000000000, SRectangle(-2000000000, -2, 2000000000, 2).GetArea()) << "a width past 32 bits";
}

TEST(TRectangle, AdditionMovesTheOtherByTheLowerCorner)
{
	const TRectangle<float> frame(10.0f, 20.0f, 110.0f, 220.0f);
	const TRectangle<float> inner(1.0f, 2.0f, 3.0f, 4.0f);
	// Only the left operand's x1 and y1 take part, added to both corners of the right one: 10 + 1,
	// 20 + 2, 10 + 3, 20 + 4. The operands cannot be swapped, since inner + frame would be (11,
	// 22, 111, 222).
	EXPECT_EQ(TRectangle<float>(11.0f, 22.0f, 13.0f, 24.0f), frame + inner);
}

TEST(SColor, FloatChannelsAreTruncatedToBytes)
{
	// Channels are scaled by 255 and cut off: 0.5 gives 127.5 and so 127, 0.999 gives 254.7 and so
	// 254. Rounding would yield 128 and 255.
	const SColor c(1.0f, 0.5f, 0.0f, 0.999f);
	EXPECT_EQ(255, c.r);
	EXPECT_EQ(127, c.g);
	EXPECT_EQ(0, c.b);
	EXPECT_EQ(254, c.a);
	EXPECT_EQ(0xFE007FFFu, c.i) << "r is the lowest byte of i";
	EXPECT_EQ(0u, SColor().i);
}

TEST(SColor, ChannelsOutsideTheRangeSaturateAndNaNGivesZero)
{
	// Converting a NaN or an out-of-range float to an integer is undefined in C++, so such values
	// have to be dealt with before the cast.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const SColor c(nan, 2.0f, -0.5f, inf);
	EXPECT_EQ(0, c.r);
	EXPECT_EQ(255, c.g);
	EXPECT_EQ(0, c.b);
	EXPECT_EQ(255, c.a);
	EXPECT_EQ(0, SColor(-inf, 0.0f, 0.0f, 0.0f).r);
}

TEST(SRectangle, RectangleAndColorAreRegisteredWithTheirLayout)
{
	const creg::Class* rect = creg::System::GetClass("SRectangle");
	// Must be an ASSERT: the pointer is dereferenced right below. Comparing addresses also proves
	// that the lookup by name yields this very class object.
	ASSERT_EQ(&SRectangle::creg_class, rect);
	EXPECT_EQ(16, rect->size);
	EXPECT_EQ(4, rect->alignment);
	const char* names[] = {"x1", "y1", "x2", "y2"};
	ASSERT_EQ(4u, rect->members.size());
	for (unsigned i = 0; i < 4; i++) {
		SCOPED_TRACE(names[i]);
		EXPECT_STREQ(names[i], rect->members[i].name);
		EXPECT_EQ("int", rect->members[i].type->GetName());
		EXPECT_EQ(4u, rect->members[i].type->size);
		EXPECT_EQ(4 * i, rect->members[i].offset);
	}

	const creg::Class* color = creg::System::GetClass("SColor");
	ASSERT_EQ(&SColor::creg_class, color);
	EXPECT_EQ(4, color->size);
	EXPECT_EQ(4, color->alignment);
	// One member is enough for the colour because i shares its storage with the four channel
	// bytes.
	ASSERT_EQ(1u, color->members.size());
	EXPECT_STREQ("i", color->members[0].name);
	EXPECT_EQ("int", color->members[0].type->GetName());
	EXPECT_EQ(0u, color->members[0].offset);

	std::string findings;
	// The callback gathers the reported lines, which are streamed only after the call has
	// returned, so a failure shows them all.
	EXPECT_TRUE(creg::RuntimeTest({&SRectangle::creg_class, &SColor::creg_class}, [&](int, const std::string& line) {
		findings += line + "\n";
	})) << findings;
}
} // namespace
