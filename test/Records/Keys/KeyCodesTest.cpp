/*
 * Checks the two global tables that map key names to codes and back, one for key codes and one for
 * scan codes, and the translation between SDL 2 and SDL 1 key symbols. The fixture resets both
 * tables around each of its tests, because names added by one test would otherwise change the
 * counts and display names seen by the next. Most tests walk a list of cases and name the current
 * one in a trace.
 */
#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/SDL1_keysym.h"
#include "Records/Keys/ScanCodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {
std::string Written(const IKeys& keys)
{
	// Opened for writing and reading in binary, so the position after saving is the number of
	// bytes written.
	FILE* file = std::tmpfile();
	keys.SaveUserKeySymbols(file);
	std::string text(static_cast<size_t>(std::ftell(file)), '\0');
	// Moves back to the start; C also requires a repositioning between writing to a stream and
	// reading from it.
	std::rewind(file);
	text.resize(std::fread(text.data(), 1, text.size(), file));
	std::fclose(file);
	return text;
}

class KeyCodesTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		keyCodes.Reset();
		scanCodes.Reset();
	}
	void TearDown() override
	{
		keyCodes.Reset();
		scanCodes.Reset();
	}
};
} // namespace

TEST_F(KeyCodesTest, BuiltInTablesHoldEveryNameOnceAndOneDisplayNamePerCode)
{
	struct Case {
		const IKeys* keys;
		size_t names;
		size_t codes;
	};
	// There are more names than codes because some codes have several names: 155 names share 147
	// key codes.
	for (const Case& c : {Case{&keyCodes, 155, 147}, Case{&scanCodes, 133, 121}}) {
		EXPECT_EQ(c.keys->GetNameToCode().size(), c.names);
		EXPECT_EQ(c.keys->GetCodeToName().size(), c.codes);
		// The set drops repeated codes, so its size must match the number of display names.
		std::set<int> codes;
		for (const auto& entry : c.keys->GetNameToCode())
			codes.insert(entry.second);
		EXPECT_EQ(codes.size(), c.codes);
	}
}

TEST_F(KeyCodesTest, NamesAndCodesLookUpBothWays)
{
	struct Case {
		const IKeys* keys;
		int code;
		const char* name;
	};
	// Codes with several names show the name of the table; the others their only one.
	const Case names[] = {
	    {&keyCodes, 0x0D, "enter"},
	    {&keyCodes, 0x1B, "esc"},
	    {&keyCodes, 0x20, " "},
	    {&keyCodes, 0x5E, "^"},
	    {&keyCodes, 0x60, "backquote"},
	    {&keyCodes, CKeyCodes::K(70), "print"},
	    {&keyCodes, CKeyCodes::K(58), "f1"},
	    {&keyCodes, CKeyCodes::K(104), "f13"},
	    {&keyCodes, 0x41, "0x041"},
	    {&keyCodes, 0xE001, "0xE001"},
	    {&keyCodes, 0xE00A, "mouse10"},
	    {&keyCodes, CKeyCodes::K(88), "numpad_enter"},
	    {&keyCodes, 0xFE51, "\xC2\xB4"},
	    {&keyCodes, -1, "0xFFFFFFFF"},
	    {&scanCodes, 41, "sc_escape"},
	    {&scanCodes, 45, "sc_minus"},
	    {&scanCodes, 46, "sc_="},
	    {&scanCodes, 47, "sc_leftbracket"},
	    {&scanCodes, 48, "sc_rightbracket"},
	    {&scanCodes, 49, "sc_backslash"},
	    {&scanCodes, 51, "sc_;"},
	    {&scanCodes, 52, "sc_apostrophe"},
	    {&scanCodes, 53, "sc_backquote"},
	    {&scanCodes, 55, "sc_period"},
	    {&scanCodes, 56, "sc_/"},
	    {&scanCodes, 70, "sc_printscreen"},
	    {&scanCodes, 300, "sc_0x12C"},
	    {&scanCodes, 4, "sc_a"},
	};
	// A code without a name comes back as hexadecimal, with at least three digits: 0x41 gives
	// "0x041", and scan code 300 gives "sc_0x12C".
	for (const Case& c : names) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.keys->GetName(c.code), c.name);
	}

	// Here -1 means the name is unknown. Lookup is by exact lower-case name, so "A" fails, and
	// each table refuses the other's names. A second name such as "~" still finds 0x60, whose
	// display name is "backquote".
	const Case codes[] = {
	    {&keyCodes, 0x61, "a"},
	    {&keyCodes, -1, "A"},
	    {&keyCodes, -1, "mouse1"},
	    {&keyCodes, 0x60, "~"},
	    {&keyCodes, CKeyCodes::K(225), "shift"},
	    {&keyCodes, -1, "sc_a"},
	    {&scanCodes, 4, "sc_a"},
	    {&scanCodes, -1, "a"},
	    {&scanCodes, 0x100002, "sc_mouse2"},
	};
	for (const Case& c : codes) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.keys->GetCode(c.name), c.code);
	}
	EXPECT_TRUE(keyCodes.IsPrintable(0x20));
	EXPECT_TRUE(keyCodes.IsPrintable(CKeyCodes::K(87)));
	// K(88) is the keypad's enter key, which has a name but prints nothing.
	EXPECT_FALSE(keyCodes.IsPrintable(CKeyCodes::K(88)));
	EXPECT_FALSE(keyCodes.IsPrintable(0x41));
}

TEST_F(KeyCodesTest, UserNamesShadowTheBuiltInNameUntilReset)
{
	// The name is stored in lower case, which is why "JUMP" further down counts as taken and 0x62
	// keeps its name "b".
	EXPECT_TRUE(keyCodes.AddKeySymbol("Jump", 0x61));
	EXPECT_EQ(keyCodes.GetName(0x61), "jump");
	EXPECT_EQ(keyCodes.GetDefaultName(0x61), "a");
	EXPECT_EQ(keyCodes.GetCode("jump"), 0x61);
	// The user name hides the built-in one for display only; both still lead to the code.
	EXPECT_EQ(keyCodes.GetCode("a"), 0x61);
	EXPECT_FALSE(keyCodes.AddKeySymbol("JUMP", 0x62));
	EXPECT_EQ(keyCodes.GetName(0x62), "b");

	// A second user name for the code becomes its display name.
	EXPECT_TRUE(keyCodes.AddKeySymbol("leap", 0x61));
	EXPECT_EQ(keyCodes.GetName(0x61), "leap");

	keyCodes.Reset();
	EXPECT_EQ(keyCodes.GetName(0x61), "a");
	EXPECT_EQ(keyCodes.GetCode("jump"), -1);
}

TEST_F(KeyCodesTest, RefusesNamesThatAreNoLabels)
{
	struct Case {
		const char* name;
		int code;
	};
	// The first five names break the label rule: empty, a leading digit, a hyphen, a leading
	// underscore, a letter outside ASCII. The last two are valid labels, refused for the code -1
	// and for a name the built-in table already holds.
	for (const Case& c : {Case{"", 0x61}, Case{"1st", 0x61}, Case{"my-key", 0x61}, Case{"_x", 0x61},
	                      Case{"\xC3\xA4x", 0x61}, Case{"fine", -1}, Case{"space", 0x20}}) {
		SCOPED_TRACE(c.name);
		EXPECT_FALSE(keyCodes.AddKeySymbol(c.name, c.code));
	}
	EXPECT_TRUE(IKeys::IsValidLabel("a_1"));
	// The unchanged count shows that no refused name was left in the table.
	EXPECT_EQ(keyCodes.GetNameToCode().size(), 155u);
}

TEST_F(KeyCodesTest, UserNamesAreWrittenAsKeysymLinesOfTheirBuiltInName)
{
	// With no user names nothing is written, not even the closing blank line.
	EXPECT_EQ(Written(keyCodes), "");
	ASSERT_TRUE(keyCodes.AddKeySymbol("zoom", 0x7A));
	ASSERT_TRUE(scanCodes.AddKeySymbol("fire", 4));
	EXPECT_EQ(Written(keyCodes), "keysym  zoom        z\n\n");
	EXPECT_EQ(Written(scanCodes), "keysym  fire        sc_a\n\n");

	// The blank's own name would read back as a missing argument.
	ASSERT_TRUE(keyCodes.AddKeySymbol("jump", 0x20));
	// "jump" was added last but is written first, so the lines do not follow the order of adding.
	EXPECT_EQ(Written(keyCodes), "keysym  jump        space\nkeysym  zoom        z\n\n");
}

TEST_F(KeyCodesTest, NormalisesCapitalsAndRightHandModifiers)
{
	EXPECT_EQ(CKeyCodes::GetNormalizedSymbol(0x41), 0x61);
	// Right-hand modifiers lie four above their left-hand twins: 229 becomes 225, and 231 becomes
	// 227.
	EXPECT_EQ(CKeyCodes::GetNormalizedSymbol(CKeyCodes::K(229)), CKeyCodes::K(225));
	EXPECT_EQ(CKeyCodes::GetNormalizedSymbol(CKeyCodes::K(58)), CKeyCodes::K(58));
	EXPECT_EQ(CScanCodes::GetNormalizedSymbol(231), 227);
	EXPECT_EQ(CScanCodes::GetNormalizedSymbol(4), 4);
	EXPECT_TRUE(keyCodes.IsModifier(CKeyCodes::K(231)));
	// A plain 231 is a scan code, not a key code, so this table does not take it for a modifier.
	EXPECT_FALSE(keyCodes.IsModifier(231));
	EXPECT_TRUE(scanCodes.IsModifier(224));
	// The button number is added to a base that differs by table: 0xE000 for key codes, 0x100000
	// for scan codes.
	EXPECT_EQ(CKeyCodes::GetMouseButtonSymbol(4), 0xE004);
	EXPECT_EQ(CScanCodes::GetMouseButtonSymbol(4), 0x100004);
}

TEST(SDL1Keysyms, TranslateBothWaysAndKeepThePlainComma)
{
	struct Case {
		int sdl2;
		int sdl1;
	};
	// These pairs must survive the trip both ways; the last two have the same value in both
	// versions.
	for (const Case& c : {Case{CKeyCodes::K(57), 0x12D}, Case{CKeyCodes::K(58), 0x11A}, Case{CKeyCodes::K(69), 0x125},
	                      Case{CKeyCodes::K(82), 0x111}, Case{CKeyCodes::K(98), 0x100}, Case{CKeyCodes::K(97), 0x109},
	                      Case{CKeyCodes::K(231), 0x135}, Case{0x61, 0x61}, Case{0x7F, 0x7F}}) {
		SCOPED_TRACE(c.sdl2);
		EXPECT_EQ(SDL21_keysyms(c.sdl2), c.sdl1);
		EXPECT_EQ(SDL12_keysyms(c.sdl1), c.sdl2);
	}
	// Two SDL 2 keys share 0x2C in SDL 1. The way back can give only one of them, the plain comma,
	// so this pair stays out of the loop.
	EXPECT_EQ(SDL21_keysyms(CKeyCodes::K(133)), 0x2C);
	EXPECT_EQ(SDL12_keysyms(0x2C), 0x2C);
	// Zero stands for a symbol without a counterpart, in both directions.
	EXPECT_EQ(SDL21_keysyms(0x41), 0);
	EXPECT_EQ(SDL21_keysyms(0x25), 0);
	EXPECT_EQ(SDL12_keysyms(0x999), 0);
}
