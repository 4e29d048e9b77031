/*
 * Checks a table of command colours and settings that can be read by member, by number and by
 * config name, together with the text parser that fills it. The tests build a CCommandColors, load
 * lines from a string or from files, and compare members with exact values. State carries over
 * between loads on one object, so some tests load twice on purpose to see what survives. File
 * loads depend on a temporary directory that has to be installed as the data directory first.
 */
#include "Interface/UI/CommandColors.h"

#include "System/FileSystem/DataDirLocater.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
using Color = CCommandColors::Color;

// The directory is made on the first call and kept in a static, so later calls return the same
// one. It is set as the isolation directory before LocateDataDirs runs, so that the lookup of
// plain names such as "first.txt" can find files written into it.
const CTempDir& ColorFilesDir()
{
	static const std::unique_ptr<CTempDir> dir = [] {
		auto made = std::make_unique<CTempDir>();
		DataDirLocater::GetInstance()->SetIsolationModeDir(made->Dir());
		DataDirLocater::GetInstance()->LocateDataDirs();
		return made;
	}();
	return *dir;
}

TEST(CommandColors, DefaultsFollowTheNumberedTable)
{
	const CCommandColors colors;
	struct Case {
		const char* name;
		// A reference into the table above, not a copy, because the address checks in the loop
		// would fail on a copied colour.
		const Color& member;
		int number;
		Color expected;
	};
	const Case cases[] = {
	    {"start", colors.start, 0, {1.0f, 1.0f, 1.0f, 0.7f}},
	    {"move", colors.move, 5, {0.5f, 1.0f, 0.5f, 0.7f}},
	    {"deathwait", colors.deathWait, 17, {0.5f, 0.5f, 0.5f, 0.7f}},
	    {"customarea", colors.customArea, 18, {0.5f, 0.5f, 0.5f, 0.5f}},
	    {"rangeseismic", colors.rangeSeismic, 23, {0.8f, 0.1f, 0.8f, 0.7f}},
	    {"rangeinterceptoroff", colors.rangeInterceptorOff, 32, {0.0f, 0.0f, 0.0f, 0.7f}},
	    {"unitbox", colors.unitBox, 33, {0.0f, 1.0f, 0.0f, 0.9f}},
	    {"allybuildbox", colors.allyBuildBox, 35, {0.8f, 0.8f, 0.2f, 0.9f}},
	    {"mousebox", colors.mouseBox, 36, {1.0f, 1.0f, 1.0f, 0.9f}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.member, c.expected);
		// Addresses are compared, not values, so number 5 and the name "move" must both lead to
		// the very storage of colors.move. An equal colour in another slot would not pass.
		EXPECT_EQ(&c.member, &colors.GetColor(c.number));
		EXPECT_EQ(colors.GetColorByName(c.name), &c.member);
	}
	EXPECT_EQ(colors.GetColorByName("nosuchcolour"), nullptr);
	EXPECT_EQ(colors.stipplePattern, -1);
	// The signed -1 has all 32 bits set, which the unsigned accessor shows as 0xffffffff.
	EXPECT_EQ(colors.StipplePattern(), 0xffffffffu);
	EXPECT_EQ(colors.queuedBlendSrc, 0x302u);
	EXPECT_EQ(colors.mouseBoxBlendDst, 0x303u);
	EXPECT_FLOAT_EQ(colors.queuedLineWidth, 1.49f);
	EXPECT_TRUE(colors.useQueueIcons);
	EXPECT_FALSE(colors.alwaysDrawQueue);
}

TEST(CommandColors, ColourLinesNeedThreeNumbersAndDefaultAlphaToOne)
{
	struct Case {
		const char* text;
		Color move;
		const char* why;
	};
	// This is the default of move. Its alpha of 0.7 differs from the 1 that an accepted
	// three-number line gives, so a refused line can be told from an accepted one.
	const Color before = {0.5f, 1.0f, 0.5f, 0.7f};
	const Case cases[] = {
	    {"move 1 0 0", {1.0f, 0.0f, 0.0f, 1.0f}, "alpha is 1 when omitted"},
	    {"MOVE 0 0 1 0.5", {0.0f, 0.0f, 1.0f, 0.5f}, "keys in capitals"},
	    {"move 1 0", before, "two numbers are ignored"},
	    {"move", before, "a key without a value"},
	    {"move red", before, "not numbers"},
	    {"move 1 0 0 0.5 9 // trailing", {1.0f, 0.0f, 0.0f, 0.5f}, "extra numbers and a comment"},
	    {"move 1 0 inf", before, "a non-finite component"},
	    {"// move 1 0 0", before, "a commented line"},
	    {"move 1 0 0\nmove 0 1 0", {0.0f, 1.0f, 0.0f, 1.0f}, "a later line wins"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// A new object per case, so that a refused line is measured against the default and not
		// against the colour of the case before.
		CCommandColors colors;
		// Loading reports success even when the line is ignored, so the result does not tell a
		// caller that a colour was taken.
		EXPECT_TRUE(colors.LoadConfigFromString(c.text));
		EXPECT_EQ(colors.move, c.move);
	}
}

TEST(CommandColors, SettingsParseByTheirKind)
{
	CCommandColors colors;
	colors.LoadConfigFromString("stipplepattern 0xf0f0\n"
	                            "stipplefactor 010\n"
	                            "usequeueicons yes\n"
	                            "alwaysdrawqueue 3\n"
	                            "queuedlinewidth 2.5\n"
	                            "restartalpha half\n"
	                            "queuedblendsrc src_color\n"
	                            "queuedblenddst SRC_COLOR\n"
	                            "selectedblendsrc src_alpha_saturate\n"
	                            "selectedblenddst dst_color\n"
	                            "mouseboxblendsrc one\n"
	                            "mouseboxblenddst bogus\n"
	                            "unknownkey 7\n");
	// Hexadecimal is accepted: 0xf0f0 is 61440 + 240 = 61680.
	EXPECT_EQ(colors.stipplePattern, 61680);
	EXPECT_EQ(colors.stippleFactor, 8) << "a leading 0 reads octal";
	EXPECT_FALSE(colors.useQueueIcons) << "a word is not a number, so false";
	// A number other than 1 also counts as true.
	EXPECT_TRUE(colors.alwaysDrawQueue);
	EXPECT_FLOAT_EQ(colors.queuedLineWidth, 2.5f);
	EXPECT_FLOAT_EQ(colors.restartAlpha, 0.25f);
	// 0x302 here and 0x303 for mouseBoxBlendDst are the defaults checked in the first test, so a
	// refused name leaves the setting alone. The same src_color is accepted as a destination
	// factor below, so the names allowed depend on the side.
	EXPECT_EQ(colors.queuedBlendSrc, 0x302u) << "src_color is not a source factor";
	EXPECT_EQ(colors.queuedBlendDst, 0x300u);
	EXPECT_EQ(colors.selectedBlendSrc, 0x308u);
	EXPECT_EQ(colors.selectedBlendDst, 0x303u) << "dst_color is not a destination factor";
	EXPECT_EQ(colors.mouseBoxBlendSrc, 1u);
	EXPECT_EQ(colors.mouseBoxBlendDst, 0x303u);

	// Loaded into the same object on purpose: the 61680 of the first load has to survive the word
	// "none".
	colors.LoadConfigFromString("stipplepattern none\nstipplefactor -2");
	EXPECT_EQ(colors.stipplePattern, 61680) << "not a number leaves it";
	EXPECT_EQ(colors.stippleFactor, -2);
	colors.LoadConfigFromString("stipplepattern 0xffff0000");
	// 0xffff0000 is above 2147483647, the largest signed 32-bit value, so the bits are compared
	// through the unsigned accessor.
	EXPECT_EQ(colors.StipplePattern(), 0xffff0000u);
}

TEST(CommandColors, BlendNamesAreCaseInsensitiveAndExact)
{
	// Starts at a value that none of the calls expects, so the first check passes only if the
	// parser wrote its result.
	unsigned factor = 99;
	EXPECT_TRUE(CCommandColors::ParseBlendMode("One_Minus_Dst_Alpha", factor));
	EXPECT_EQ(factor, 0x305u);
	EXPECT_TRUE(CCommandColors::ParseBlendMode("zero", factor));
	EXPECT_EQ(factor, 0u);
	EXPECT_FALSE(CCommandColors::ParseBlendMode("gl_zero", factor));
	EXPECT_FALSE(CCommandColors::ParseBlendMode("src_alph", factor));
	// Still the 0 from "zero": a prefixed name and a shortened one are both refused without
	// bringing in another factor.
	EXPECT_EQ(factor, 0u);
}

TEST(CommandColors, FilesChangeOnlyWhatTheyNameAndMissingFilesNothing)
{
	// Has to come before the loads, since this call sets up the directory in which they look for
	// the files.
	const CTempDir& dir = ColorFilesDir();
	dir.Write("first.txt", "move 1 0 0\nqueuedlinewidth 3\n");
	dir.Write("second.txt", "attack 0 0 1 // only this\n");
	CCommandColors colors;
	EXPECT_TRUE(colors.LoadConfigFromFile("first.txt"));
	EXPECT_TRUE(colors.LoadConfigFromFile("second.txt"));
	// A file that does not exist also returns true and must not disturb what the first two files
	// set.
	EXPECT_TRUE(colors.LoadConfigFromFile("missing.txt"));
	EXPECT_EQ(colors.move, (Color{1.0f, 0.0f, 0.0f, 1.0f}));
	EXPECT_EQ(colors.attack, (Color{0.0f, 0.0f, 1.0f, 1.0f}));
	EXPECT_FLOAT_EQ(colors.queuedLineWidth, 3.0f);
	// Named in neither file, so it keeps its default.
	EXPECT_EQ(colors.fight, (Color{0.5f, 0.5f, 1.0f, 0.7f}));
}

TEST(CommandColors, CustomCommandLooksAreKeptPerCommand)
{
	CCommandColors colors;
	EXPECT_EQ(colors.GetCustomCommandDrawData(40000), nullptr);
	colors.SetCustomCommandDrawData(40000, {10, {1.0f, 0.0f, 0.0f, 1.0f}, true});
	// Differs from the first call in every field, so the checks below show that the second look
	// replaces the first.
	colors.SetCustomCommandDrawData(40000, {20, {0.0f, 1.0f, 0.0f, 1.0f}, false});
	const CCommandColors::DrawData* data = colors.GetCustomCommandDrawData(40000);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(data->drawType, 20);
	EXPECT_FALSE(data->showArea);
	colors.RemoveCustomCommandDrawData(40000);
	EXPECT_EQ(colors.GetCustomCommandDrawData(40000), nullptr);
}
} // namespace
