/*
 * Turns a typed info entry into text: the value type picks whether the string or one member of the
 * union is read, and the in-place conversion builds on the same function.
 */
#include "System/Info.h"

#include <cstdio>

std::string InfoItem::GetValueAsString(bool convBooleanToInt) const
{
	char buf[64];

	switch (valueType) {
	case InfoValueType::String:
		return stringValue;
	case InfoValueType::Integer:
		std::snprintf(buf, sizeof(buf), "%i", value.intValue);
		return buf;
	case InfoValueType::Float:
		std::snprintf(buf, sizeof(buf), "%f", static_cast<double>(value.floatValue));
		return buf;
	case InfoValueType::Bool:
		if (convBooleanToInt)
			return value.boolValue ? "1" : "0";
		return value.boolValue ? "true" : "false";
	}
	return "unknown_error";
}

void info_convertToStringValue(InfoItem& item)
{
	// The text is built before the type changes, because GetValueAsString chooses by valueType; in
	// the other order it would return the old stringValue.
	item.stringValue = item.GetValueAsString(true);
	item.valueType = InfoValueType::String;
}

const char* info_convertTypeToString(InfoValueType type)
{
	switch (type) {
	case InfoValueType::String:
		return "string";
	case InfoValueType::Integer:
		return "integer";
	case InfoValueType::Float:
		return "float";
	case InfoValueType::Bool:
		return "bool";
	}
	return nullptr;
}
