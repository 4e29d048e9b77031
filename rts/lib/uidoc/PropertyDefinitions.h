// The table of supported style properties (name, inheritance, default, how a
// value is parsed, whether a change moves the layout) and the parsing of
// declaration values, shorthands included. The table is built once and never
// changes; main thread only; unsynced.
#pragma once

#include "lib/uidoc/Property.h"

namespace Rml {
enum class ValueParser : uint8_t {
	Keyword,			 ///< one of `keywords`
	Length,				 ///< a length without percentages
	LengthPercent,		 ///< a length or a percentage
	LengthPercentAuto,	 ///< ... or "auto"
	LengthPercentNone,	 ///< ... or "none"
	Number,				 ///< a plain number
	NumberAuto,			 ///< an integer or "auto" (z-index)
	Colour,
	String,				 ///< text; the first of a comma list, unquoted
	FontSize,			 ///< a length, percentage or em of the parent's size
	FontWeight,			 ///< "normal", "bold", "auto" or 1 to 1000
	LineHeight,			 ///< a number (times the font size) or a length
	Decorator,			 ///< decorators or "none"
	Filter,				 ///< filters or "none"
	BoxShadow,			 ///< shadows or "none"
	Transform,			 ///< transform functions or "none"
};

struct PropertyDefinition {
	PropertyId id;
	const char* name;
	bool inherited;
	/// A change of the value changes sizes or positions, not only pixels.
	bool affectsLayout;
	ValueParser parser;
	const char* defaultValue;
	std::vector<String> keywords;
	Property defaultProperty;
};

namespace StyleProperties {
const PropertyDefinition* Get(PropertyId id);
PropertyId GetId(const String& name);
const String& GetName(PropertyId id);
/// Ids whose change invalidates layout.
const PropertyIdSet& LayoutIds();
const PropertyIdSet& InheritedIds();

/// Parses one declaration ("margin", "4px 2px") into `out`, expanding shorthands.
/// `base_path` is where relative image paths are resolved from. False (and nothing
/// added) when the name is unknown or the value does not parse.
bool ParseDeclaration(PropertyDictionary& out, const String& name, const String& value, int specificity,
					  const String& base_path = String());
/// Parses the value of one non-shorthand property.
bool ParseValue(Property& out, PropertyId id, const String& value, const String& base_path = String());
/// Parses "name: value; name: value" (a style attribute) into `out`.
void ParseDeclarationBlock(PropertyDictionary& out, const String& text, int specificity,
						   const String& base_path = String());
} // namespace StyleProperties
} // namespace Rml
