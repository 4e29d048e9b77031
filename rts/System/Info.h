// One typed key/value entry of an info table (AI library descriptions, archive
// info) and its text form for display, Lua and the archive cache. Plain values
// owned by whoever holds them; any thread. Unsynced. The reader of info files,
// which runs Lua, is info_parseInfo in LuaHosting/InfoParser.h.
#pragma once

#include <cstdint>
#include <string>

enum class InfoValueType : int {
	String = 0,
	Integer = 1,
	Float = 2,
	Bool = 3,
};

struct InfoItem {
	/// As written by the content, case kept.
	std::string key;
	std::string desc;
	InfoValueType valueType = InfoValueType::String;
	/// Holds the value of the integer, float and bool types.
	union {
		int32_t intValue;
		float floatValue;
		bool boolValue;
	} value = {0};
	/// Holds the value of the string type.
	std::string stringValue;

	/// Booleans print as "1"/"0" with convBooleanToInt, else as "true"/"false";
	/// floats with six decimals; "unknown_error" for a type outside the enumeration.
	std::string GetValueAsString(bool convBooleanToInt = true) const;
};

/// Makes the item a string item holding GetValueAsString(true).
void info_convertToStringValue(InfoItem& item);
/// "string", "integer", "float" or "bool"; null for a value outside the enumeration.
const char* info_convertTypeToString(InfoValueType type);
