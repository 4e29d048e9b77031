// Natural order of names: digit runs as numbers of any length, letters without
// case, other bytes as signed characters.
#include "Interface/Menu/Alphanum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
// Reduces a result to -1, 0 or 1, since only the sign of a comparison counts here and not its
// size.
int Sign(int v)
{
	return (v > 0) - (v < 0);
}
} // namespace

TEST(Alphanum, ComparesNamesNaturally)
{
	struct Case {
		const char* left;
		const char* right;
		int sign;
		const char* why;
	} cases[] = {
	    {"a01", "a1", 0, "leading zeros do not count"},
	    {"10", "010", 0, "numbers alone"},
	    {"a1b", "a01c", -1, "what follows equal numbers decides"},
	    {"map", "map1", -1, "a prefix sorts first"},
	    {"map2", "map10", -1, "numbers by value"},
	    {"Alpha", "alpha", 0, "letters without case"},
	    {"1.9", "1.10", -1, "version parts as numbers"},
	    {"\x80z", "a", -1, "bytes from 0x80 before every ASCII character"},
	    {"a", "a", 0, "equal"},
	    {"", "", 0, "both empty"},
	    {"1", "a", -1, "digits before other characters"},
	    {"x18446744073709551616", "x18446744073709551615", 1, "beyond 64 bits by value"},
	    {"x99999999999999999999999", "x100000000000000000000000", -1, "a longer run is larger"},
	    {"x0000000000000000000000000000001", "x1", 0, "long runs of leading zeros"},
	};
	// The long numbers are chosen to defeat a conversion to integers: 18446744073709551616 is 2 to
	// the 64th, which would wrap to 0 and sort before its predecessor.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Sign(alphanum_impl(c.left, c.right)), c.sign) << c.left << " vs " << c.right;
		// The swapped call has to give the opposite sign, without which sorting by this order
		// would be undefined.
		EXPECT_EQ(Sign(alphanum_impl(c.right, c.left)), -c.sign) << "antisymmetric";
	}
}

TEST(Alphanum, SortsArchiveNames)
{
	std::vector<std::string> names = {"map10", "Map2", "map1", "game v1.10", "game v1.9", "map"};
	std::ranges::stable_sort(names, alphanum_less{});
	// Map2 lands between map1 and map10, which needs both rules at once: case ignored and numbers
	// taken by value.
	EXPECT_EQ(names, (std::vector<std::string>{"game v1.9", "game v1.10", "map", "map1", "Map2", "map10"}));
}
