/*
 * Rebuilds the table of non-printable code point ranges from ICU's character data and compares it
 * with CFontTexture::nonPrintableRanges. The table is flat: the first and last code point of each
 * range follow each other, both inclusive. A second test asks IsNonPrintable about single code
 * points, many of them next to a range border.
 */
#include "Rendering/Fonts/FontTexture.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <vector>

namespace {
/// Assigned in Unicode 13.0 (the library may know a later version).
bool AssignedIn13(UChar32 c)
{
	UVersionInfo age;
	u_charAge(c, age);
	const bool unassigned = age[0] == 0 && age[1] == 0 && age[2] == 0 && age[3] == 0;
	// Ages 12.1 and 13.0 pass, 13.1 and 14.0 do not, so a newer ICU still yields the same table.
	return !unassigned && (age[0] < 13 || (age[0] == 13 && age[1] == 0));
}

bool SkippedCategory(UChar32 c)
{
	if (!AssignedIn13(c))
		return true;
	switch (u_charType(c)) {
	case U_CONTROL_CHAR:
	case U_FORMAT_CHAR:
	case U_LINE_SEPARATOR:
	case U_PARAGRAPH_SEPARATOR:
	case U_UNASSIGNED:
		return true;
	case U_SPACE_SEPARATOR:
		return c != 0x20;
	default:
		return false;
	}
}
} // namespace

TEST(NonPrintableRanges, TableMatchesTheUnicodeCategories)
{
	std::vector<char32_t> ranges;
	// A negative start means that no range is open.
	UChar32 start = -1;
	for (UChar32 c = 0; c < 0xD7FC; ++c) {
		const bool skipped = SkippedCategory(c);
		if (skipped && start < 0)
			start = c;
		if (!skipped && start >= 0) {
			ranges.push_back(static_cast<char32_t>(start));
			ranges.push_back(static_cast<char32_t>(c - 1));
			start = -1;
		}
	}
	// The loop closes a range on meeting a printable code point, so one that runs up to U+D7FB is
	// still open here.
	if (start >= 0) {
		ranges.push_back(static_cast<char32_t>(start));
		ranges.push_back(0xD7FB);
	}
	ranges.push_back(0xD7FC);
	ranges.push_back(0xFFFFFFFF);

	// Sizes must match first: std::equal reads as many entries from the table as ranges holds.
	ASSERT_EQ(ranges.size(), CFontTexture::nonPrintableRanges.size());
	EXPECT_TRUE(std::equal(ranges.begin(), ranges.end(), CFontTexture::nonPrintableRanges.begin()));
}

TEST(NonPrintableRanges, WholeRangesBelowTheLastAndOnlyInvalidOnesAbove)
{
	const struct {
		char32_t c;
		bool skipped;
	} cases[] = {
	    {0x00, true},   {0x1F, true},     {0x20, false},     {'A', false},     {0x7F, true},       {0x90, true},
	    {0xA0, true},   {0xA1, false},    {0xAD, true},      {0x378, true},    {0x416, false},     {0xD7A3, false},
	    {0xD7A4, true}, {0xD7FC, true},   {0xDFFF, true},    {0xE000, false},  {0xFFFD, false},    {0xFFFE, true},
	    {0xFFFF, true}, {0x1F600, false}, {0x10FFFF, false}, {0x110000, true}, {0xFFFFFFFF, true},
	};
	for (const auto& c : cases)
		EXPECT_EQ(CFontTexture::IsNonPrintable(c.c), c.skipped) << std::hex << static_cast<unsigned>(c.c);
}
