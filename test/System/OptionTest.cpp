/*
 * Checks the default value of an Option as text for each type, and the values a newly made Option
 * starts with.
 */
#include "System/Option.h"

#include <gtest/gtest.h>

namespace {
Option OptionOfType(OptionType type)
{
	Option option;
	option.type = type;
	return option;
}
} // namespace

TEST(Option, DefaultTextPerType)
{
	Option yes = OptionOfType(OptionType::Bool);
	yes.boolDef = true;
	Option list = OptionOfType(OptionType::List);
	list.listDef = "Fast";
	Option half = OptionOfType(OptionType::Number);
	half.numberDef = 1.5f;
	Option huge = OptionOfType(OptionType::Number);
	huge.numberDef = 1e30f;
	// The whole part has 36 digits; with the point and six decimals the text is 43 characters
	// long.
	Option bigger = OptionOfType(OptionType::Number);
	bigger.numberDef = 1e35f;
	Option negative = OptionOfType(OptionType::Number);
	negative.numberDef = -1e23f;
	Option text = OptionOfType(OptionType::String);
	text.stringDef = "a b";
	// The string default is set on purpose, to show that a section ignores it.
	Option section = OptionOfType(OptionType::Section);
	section.stringDef = "ignored";

	const struct {
		// Temporaries given in the braces live as long as the array, so holding them by reference
		// is valid throughout the loop.
		const Option& option;
		const char* expected;
		const char* why;
	} cases[] = {
	    {OptionOfType(OptionType::Bool), "false", "bool"},
	    {yes, "true", "bool"},
	    {list, "Fast", "the list default as it is"},
	    {half, "1.500000", "six decimals"},
	    {huge, "1000000015047466219876688855040.000000", "long numbers are printed whole"},
	    {bigger, "100000004091847875962975319375216640.000000", "beyond the 31 characters of a short buffer"},
	    {negative, "-99999997781963083612160.000000", "negative numbers"},
	    {text, "a b", "string"},
	    {section, "", "sections have no default"},
	    {OptionOfType(OptionType::None), "", "no type"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(option_getDefString(c.option), c.expected);
	}
}

TEST(Option, FreshOptionHoldsTheInitialValues)
{
	const Option option;
	EXPECT_EQ(option.type, OptionType::None);
	EXPECT_EQ(option.numberMin, 0.0f);
	// The upper limits start at the largest finite float and the largest 32-bit integer.
	EXPECT_EQ(option.numberMax, 3.4028235e38f);
	EXPECT_EQ(option.numberStep, 1.0f);
	EXPECT_EQ(option.stringMaxLen, 2147483647);
	EXPECT_FALSE(option.boolDef);
}
