/*
 * Checks the text forms of a typed info item. The valueType member selects which value is read, a
 * flag chooses between words and numbers for booleans, and info_convertToStringValue turns an item
 * into a string item in place.
 */
#include "System/Info.h"

#include <gtest/gtest.h>

namespace {
// Sets only the type. The caller must then fill the member that belongs to it before the value is
// read.
InfoItem Item(InfoValueType type)
{
	InfoItem item;
	item.valueType = type;
	return item;
}
} // namespace

TEST(InfoItem, GetValueAsStringFormatsEachType)
{
	InfoItem text = Item(InfoValueType::String);
	text.stringValue = "a b";
	InfoItem integer = Item(InfoValueType::Integer);
	integer.value.intValue = -5;
	InfoItem real = Item(InfoValueType::Float);
	real.value.floatValue = 0.25f;
	InfoItem zero = Item(InfoValueType::Float);
	zero.value.floatValue = 0.0f;
	InfoItem yes = Item(InfoValueType::Bool);
	yes.value.boolValue = true;
	InfoItem no = Item(InfoValueType::Bool);
	no.value.boolValue = false;
	// 4 lies outside the enumeration and takes the path for unknown types.
	InfoItem unknown = Item(static_cast<InfoValueType>(4));

	const struct {
		// A reference, so the items above have to outlive the table.
		const InfoItem& item;
		// Matters for booleans only: the string item gives "a b" although the flag is set.
		bool convBooleanToInt;
		std::string expected;
		const char* why;
	} cases[] = {
	    {text, true, "a b", "strings come back as they are"},
	    {integer, false, "-5", "integers print as signed decimals"},
	    {real, false, "0.250000", "floats print with six decimals"},
	    {zero, false, "0.000000", "zero keeps its decimals"},
	    {yes, false, "true", "booleans as words"},
	    {no, false, "false", "booleans as words"},
	    {yes, true, "1", "booleans as numbers when asked"},
	    {no, true, "0", "booleans as numbers when asked"},
	    {unknown, true, "unknown_error", "a type outside the enumeration"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(c.item.GetValueAsString(c.convBooleanToInt), c.expected);
	}
}

TEST(InfoItem, ConvertToStringValueKeepsTheTextForm)
{
	InfoItem flag = Item(InfoValueType::Bool);
	flag.value.boolValue = true;
	info_convertToStringValue(flag);
	EXPECT_EQ(flag.valueType, InfoValueType::String);
	// The conversion uses the number form of a boolean, so the stored text is "1" and not "true".
	EXPECT_EQ(flag.stringValue, "1");

	InfoItem real = Item(InfoValueType::Float);
	real.value.floatValue = 1.5f;
	info_convertToStringValue(real);
	// The item is a string by now, so this returns the text stored by the conversion, with its six
	// decimals.
	EXPECT_EQ(real.GetValueAsString(false), "1.500000");
}

TEST(InfoItem, TypeNames)
{
	EXPECT_STREQ(info_convertTypeToString(InfoValueType::String), "string");
	EXPECT_STREQ(info_convertTypeToString(InfoValueType::Integer), "integer");
	EXPECT_STREQ(info_convertTypeToString(InfoValueType::Float), "float");
	EXPECT_STREQ(info_convertTypeToString(InfoValueType::Bool), "bool");
	// Unlike GetValueAsString, which gives "unknown_error", this returns null for an unknown type,
	// so a caller has to check before using the result as text.
	EXPECT_EQ(info_convertTypeToString(static_cast<InfoValueType>(4)), nullptr);
}
