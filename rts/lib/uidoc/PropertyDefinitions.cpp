/*
 * Holds the table of supported properties and parses style declarations against it. A
 * declaration's name is first tried as a shorthand, which expands into several properties, and
 * then as a single property. Both ways lead to StyleProperties::ParseValue, which looks up the
 * definition and lets ParseValueText choose a parser by the definition's kind. Parsers work on
 * local values, so a declaration that fails leaves the caller's dictionary unchanged. The table is
 * built on first use and its addresses stay fixed, which lets each Property point to its
 * definition.
 */
#include "lib/uidoc/PropertyDefinitions.h"

#include "lib/uidoc/ColourParser.h"
#include "lib/uidoc/StringUtilities.h"
#include "lib/uidoc/StyleValues.h"

#include <array>
#include <unordered_map>

namespace Rml {
namespace {
using P = ValueParser;
using Id = PropertyId;

// Definitions are indexed directly by id, with name lookup and the layout and inherited id sets
// filled alongside. The array must not move, as parsed properties keep pointers into it.
struct DefinitionTable {
	std::array<PropertyDefinition, NumPropertyIds> definitions;
	std::unordered_map<String, PropertyId> byName;
	PropertyIdSet layout, inherited;
	String emptyName;

	void Add(Id id, const char* name, bool inherited, bool layout, P parser, const char* def,
			 std::vector<String> keywords = {})
	{
		PropertyDefinition& d = definitions[static_cast<size_t>(id)];
		// The last member, the parsed default, stays empty until the constructor's final loop.
		d = PropertyDefinition{id, name, inherited, layout, parser, def, std::move(keywords), {}};
		byName[name] = id;
		// The parameters hide the members of the same name, hence the explicit this.
		if (inherited)
			this->inherited.Insert(id);
		if (layout)
			this->layout.Insert(id);
	}

	DefinitionTable()
	{
		const std::vector<String> overflow = {"visible", "hidden", "auto", "scroll"};
		Add(Id::Display, "display", false, true, P::Keyword, "inline", {"none", "block", "inline", "inline-block", "flex"});
		Add(Id::Position, "position", false, true, P::Keyword, "static", {"static", "relative", "absolute", "fixed"});
		for (auto [id, name] : {std::pair{Id::Top, "top"}, {Id::Right, "right"}, {Id::Bottom, "bottom"}, {Id::Left, "left"}})
			Add(id, name, false, true, P::LengthPercentAuto, "auto");
		Add(Id::Width, "width", false, true, P::LengthPercentAuto, "auto");
		Add(Id::Height, "height", false, true, P::LengthPercentAuto, "auto");
		Add(Id::MinWidth, "min-width", false, true, P::LengthPercent, "0px");
		Add(Id::MinHeight, "min-height", false, true, P::LengthPercent, "0px");
		Add(Id::MaxWidth, "max-width", false, true, P::LengthPercentNone, "none");
		Add(Id::MaxHeight, "max-height", false, true, P::LengthPercentNone, "none");
		// This order must match the order of the ids in PropertyId, because each id is computed as
		// the top one plus i. Index 2 with MarginTop gives MarginBottom, named "margin-bottom".
		const char* edges[] = {"top", "right", "bottom", "left"};
		for (int i = 0; i < 4; ++i) {
			const String e = edges[i];
			const auto named = [&](const char* prefix, const char* suffix) { return String(prefix).append(e).append(suffix); };
			AddOwned(static_cast<Id>(int(Id::MarginTop) + i), named("margin-", ""), false, true, P::LengthPercentAuto, "0px");
			AddOwned(static_cast<Id>(int(Id::PaddingTop) + i), named("padding-", ""), false, true, P::LengthPercent, "0px");
			AddOwned(static_cast<Id>(int(Id::BorderTopWidth) + i), named("border-", "-width"), false, true, P::Length, "0px");
			AddOwned(static_cast<Id>(int(Id::BorderTopColor) + i), named("border-", "-color"), false, false, P::Colour,
					 "black");
		}
		// Clockwise from the top left, again in step with the enum; the border-radius shorthand
		// depends on the same sequence.
		const char* corners[] = {"top-left", "top-right", "bottom-right", "bottom-left"};
		for (int i = 0; i < 4; ++i)
			AddOwned(static_cast<Id>(int(Id::BorderTopLeftRadius) + i), String("border-").append(corners[i]).append("-radius"), false,
					 false, P::Length, "0px");
		Add(Id::BoxSizing, "box-sizing", false, true, P::Keyword, "content-box", {"content-box", "border-box"});
		Add(Id::OverflowX, "overflow-x", false, true, P::Keyword, "visible", overflow);
		Add(Id::OverflowY, "overflow-y", false, true, P::Keyword, "visible", overflow);
		Add(Id::ZIndex, "z-index", false, false, P::NumberAuto, "auto");
		Add(Id::Visibility, "visibility", true, false, P::Keyword, "visible", {"visible", "hidden"});
		Add(Id::Opacity, "opacity", false, false, P::Number, "1");
		Add(Id::Color, "color", true, false, P::Colour, "black");
		Add(Id::BackgroundColor, "background-color", false, false, P::Colour, "transparent");
		Add(Id::ImageColor, "image-color", false, false, P::Colour, "white");
		Add(Id::FontFamily, "font-family", true, true, P::String, "");
		Add(Id::FontSize, "font-size", true, true, P::FontSize, "12px");
		Add(Id::FontWeight, "font-weight", true, true, P::FontWeight, "normal");
		Add(Id::FontStyle, "font-style", true, true, P::Keyword, "normal", {"normal", "italic"});
		Add(Id::LineHeight, "line-height", true, true, P::LineHeight, "1.2");
		Add(Id::TextAlign, "text-align", true, true, P::Keyword, "left", {"left", "right", "center", "justify"});
		Add(Id::WhiteSpace, "white-space", true, true, P::Keyword, "normal", {"normal", "pre", "nowrap", "pre-wrap", "pre-line"});
		Add(Id::FlexDirection, "flex-direction", false, true, P::Keyword, "row", {"row", "row-reverse", "column", "column-reverse"});
		Add(Id::FlexWrap, "flex-wrap", false, true, P::Keyword, "nowrap", {"nowrap", "wrap", "wrap-reverse"});
		Add(Id::JustifyContent, "justify-content", false, true, P::Keyword, "flex-start",
			{"flex-start", "flex-end", "center", "space-between", "space-around", "space-evenly"});
		Add(Id::AlignItems, "align-items", false, true, P::Keyword, "stretch", {"flex-start", "flex-end", "center", "baseline", "stretch"});
		Add(Id::AlignSelf, "align-self", false, true, P::Keyword, "auto",
			{"auto", "flex-start", "flex-end", "center", "baseline", "stretch"});
		Add(Id::FlexGrow, "flex-grow", false, true, P::Number, "0");
		Add(Id::FlexShrink, "flex-shrink", false, true, P::Number, "1");
		Add(Id::FlexBasis, "flex-basis", false, true, P::LengthPercentAuto, "auto");
		Add(Id::RowGap, "row-gap", false, true, P::LengthPercent, "0px");
		Add(Id::ColumnGap, "column-gap", false, true, P::LengthPercent, "0px");
		Add(Id::Decorator, "decorator", false, false, P::Decorator, "none");
		Add(Id::Filter, "filter", false, false, P::Filter, "none");
		Add(Id::BackdropFilter, "backdrop-filter", false, false, P::Filter, "none");
		Add(Id::MaskImage, "mask-image", false, false, P::Decorator, "none");
		Add(Id::BoxShadow, "box-shadow", false, false, P::BoxShadow, "none");
		Add(Id::Transform, "transform", false, false, P::Transform, "none");
		Add(Id::Cursor, "cursor", true, false, P::String, "");
		// Defaults go through the same parser as style text, so they have the same units and forms
		// as authored values. Slot 0 belongs to no property and is skipped.
		for (PropertyDefinition& d : definitions) {
			if (d.id == Id::Invalid)
				continue;
			Property p;
			ParseInto(d, d.defaultValue, p);
			d.defaultProperty = p;
		}
	}

	// Names built at run time need storage that outlives the table's pointers.
	std::vector<std::unique_ptr<String>> ownedNames;
	void AddOwned(Id id, const String& name, bool inh, bool layout, P parser, const char* def)
	{
		// Each string has its own allocation, so growth of the vector does not move the characters
		// that c_str points to.
		ownedNames.push_back(std::make_unique<String>(name));
		Add(id, ownedNames.back()->c_str(), inh, layout, parser, def);
	}

	// Takes the definition directly. Looking it up through Table() would re-enter the static while
	// its constructor is still running.
	static bool ParseInto(const PropertyDefinition& d, const String& text, Property& out);
};

DefinitionTable& Table()
{
	static DefinitionTable table;
	return table;
}

// Expects lower-case text. The words "auto" and "none" are stored as text under the KEYWORD unit,
// since length properties have no keyword list to index.
bool ParseLengthLike(const String& t, P parser, Property& out)
{
	if ((parser == P::LengthPercentAuto && t == "auto") || (parser == P::LengthPercentNone && t == "none")) {
		out.value = Variant(String(t));
		out.unit = Unit::KEYWORD;
		return true;
	}
	NumericValue n;
	if (!StyleValues::ParseNumeric(t, n))
		return false;
	if (n.unit == Unit::NUMBER) {
		// A bare number is only a length when it is zero.
		if (n.number != 0.0f)
			return false;
		// Zero needs no unit: "0" becomes 0px, while "5" was refused above.
		n.unit = Unit::PX;
	}
	// Border widths and corner radii use the plain Length kind and so take no percentages.
	if (n.unit == Unit::PERCENT && parser == P::Length)
		return false;
	out.value = n.number;
	out.unit = n.unit;
	return true;
}

// Words map to numbers: "normal" to 400, "bold" to 700 and "auto" to 0, which lies outside the
// range 1 to 1000 accepted for numbers. Fractions are cut off, so 450.9 is stored as 450.
bool ParseFontWeight(const String& t, Property& out)
{
	int w;
	if (t == "normal")
		w = 400;
	else if (t == "bold")
		w = 700;
	else if (t == "auto")
		w = 0;
	else {
		NumericValue n;
		if (!StyleValues::ParseNumeric(t, n) || n.unit != Unit::NUMBER || n.number < 1.0f || n.number > 1000.0f)
			return false;
		w = static_cast<int>(n.number);
	}
	out.value = w;
	out.unit = Unit::NUMBER;
	return true;
}

// The base path is passed on for decorators alone. A null result from the parser means the text
// was invalid, and out is then left as it was.
bool ParseObject(P parser, const String& text, const String& base, Property& out)
{
	SharedPtr<const PropertyObject> object;
	switch (parser) {
	case P::Decorator: object = StyleValues::ParseDecorators(text, base); break;
	case P::Filter: object = StyleValues::ParseFilters(text); break;
	case P::BoxShadow: object = StyleValues::ParseBoxShadows(text); break;
	default: object = StyleValues::ParseTransforms(text); break;
	}
	if (!object)
		return false;
	out.unit = Unit::OBJECT;
	out.object = std::move(object);
	// The value is cleared so that comparing two object properties rests on the object.
	out.value = Variant();
	return true;
}

bool ParseValueText(const PropertyDefinition& d, const String& raw, const String& base, Property& out)
{
	// Keywords and numbers are matched in lower case. Colours, strings and objects get the
	// stripped text with its case kept, as font names or paths may depend on it.
	const String t = StringUtilities::StripWhitespace(raw);
	const String lower = StringUtilities::ToLower(t);
	switch (d.parser) {
	case P::Keyword:
		for (size_t i = 0; i < d.keywords.size(); ++i)
			if (d.keywords[i] == lower) {
				// The position in the list is the stored value, so reordering a keyword list in
				// the table changes the numbers that parsed properties hold. For display, "block"
				// is 1.
				out.value = static_cast<int>(i);
				out.unit = Unit::KEYWORD;
				return true;
			}
		return false;
	case P::Length:
	case P::LengthPercent:
	case P::LengthPercentAuto:
	case P::LengthPercentNone: return ParseLengthLike(lower, d.parser, out);
	case P::Number:
	case P::NumberAuto: {
		if (d.parser == P::NumberAuto && lower == "auto") {
			out.value = Variant(String("auto"));
			out.unit = Unit::KEYWORD;
			return true;
		}
		NumericValue n;
		if (!StyleValues::ParseNumeric(lower, n) || (n.unit != Unit::NUMBER && n.unit != Unit::PERCENT))
			return false;
		// A percentage becomes a fraction and loses its unit: "50%" is stored as 0.5.
		out.value = n.unit == Unit::PERCENT ? n.number / 100.0f : n.number;
		out.unit = Unit::NUMBER;
		return true;
	}
	case P::Colour: {
		Colourb c;
		if (!ParseColour(t, c))
			return false;
		out.value = c;
		out.unit = Unit::COLOUR;
		return true;
	}
	case P::String: {
		// The first item of a comma-separated list is kept, without its quotes. The size check
		// stops a lone quote character from counting as both the opening and the closing one.
		StringList parts;
		StringUtilities::ExpandString(parts, t, ',', true);
		String s = parts.empty() ? String() : parts[0];
		if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
			s = s.substr(1, s.size() - 2);
		out.value = s;
		out.unit = Unit::STRING;
		return true;
	}
	case P::FontSize:
	case P::LineHeight: {
		NumericValue n;
		// A line height may be a bare factor such as 1.5, and "normal" stands for 1.2. A font size
		// without a unit is refused, as is a negative value of either.
		if (d.parser == P::LineHeight && lower == "normal")
			n = {1.2f, Unit::NUMBER};
		else if (!StyleValues::ParseNumeric(lower, n) || (n.unit == Unit::NUMBER && d.parser == P::FontSize))
			return false;
		if (n.number < 0.0f)
			return false;
		out.value = n.number;
		out.unit = n.unit;
		return true;
	}
	case P::FontWeight: return ParseFontWeight(lower, out);
	default: return ParseObject(d.parser, t, base, out);
	}
}

bool DefinitionTable::ParseInto(const PropertyDefinition& d, const String& text, Property& out)
{
	// Set before parsing, so the default points at its definition as other parsed values do.
	out.definition = &d;
	return ParseValueText(d, text, String(), out);
}

/// Values of one to four lengths spread over the four edges as in CSS.
bool ParseEdges(PropertyDictionary& out, Id first, const String& value, int specificity, const String& base)
{
	const StringList parts = StyleValues::SplitTopLevel(value, ' ');
	if (parts.empty() || parts.size() > 4)
		return false;
	// Row is the number of parts less one, column the edge. For "1px 2px 3px" the row is {0, 1, 2,
	// 1}: top 1px, right 2px, bottom 3px, left 2px.
	static constexpr int spread[4][4] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
	Property props[4];
	// All four are parsed before the first is stored, so a bad fourth value does not leave three
	// edges behind.
	for (int i = 0; i < 4; ++i) {
		const PropertyId id = static_cast<Id>(int(first) + i);
		if (!StyleProperties::ParseValue(props[i], id, parts[static_cast<size_t>(spread[parts.size() - 1][i])], base))
			return false;
	}
	for (int i = 0; i < 4; ++i) {
		props[i].specificity = specificity;
		out.Set(static_cast<Id>(int(first) + i), props[i]);
	}
	return true;
}

// Accepts a width and a colour in either order, each at most once, for edgeCount edges from
// firstEdge (0 is top, 3 is left). "1px solid red" sets both. A part not given is not written to
// out.
bool ParseBorder(PropertyDictionary& out, int firstEdge, int edgeCount, const String& value, int specificity)
{
	Property width, colour;
	bool haveWidth = false, haveColour = false;
	for (const String& part : StyleValues::SplitTopLevel(value, ' ')) {
		const String lower = StringUtilities::ToLower(part);
		// Line styles are accepted and dropped; there is no property to hold them.
		if (lower == "solid" || lower == "none" || lower == "hidden")
			continue;
		// A failed ParseValue leaves its output alone, so trying a colour as a width first does no
		// harm.
		if (!haveWidth && StyleProperties::ParseValue(width, Id::BorderTopWidth, part)) {
			haveWidth = true;
		} else if (!haveColour && StyleProperties::ParseValue(colour, Id::BorderTopColor, part)) {
			haveColour = true;
		} else {
			return false;
		}
	}
	if (!haveWidth && !haveColour)
		return false;
	for (int i = firstEdge; i < firstEdge + edgeCount; ++i) {
		if (haveWidth) {
			width.specificity = specificity;
			// The value was parsed against the top edge, so the definition is switched to that of
			// the edge it is stored under.
			width.definition = StyleProperties::Get(static_cast<Id>(int(Id::BorderTopWidth) + i));
			out.Set(static_cast<Id>(int(Id::BorderTopWidth) + i), width);
		}
		if (haveColour) {
			colour.specificity = specificity;
			colour.definition = StyleProperties::Get(static_cast<Id>(int(Id::BorderTopColor) + i));
			out.Set(static_cast<Id>(int(Id::BorderTopColor) + i), colour);
		}
	}
	return true;
}

bool ParseFlex(PropertyDictionary& out, const String& value, int specificity)
{
	const StringList parts = StyleValues::SplitTopLevel(StringUtilities::ToLower(value), ' ');
	// These values stand unless the text says otherwise: "none" gives 0 0 auto and "auto" gives 1
	// 1 auto.
	String grow = "0", shrink = "1", basis = "auto";
	if (parts.size() == 1 && parts[0] == "none") {
		shrink = "0";
	} else if (parts.size() == 1 && parts[0] == "auto") {
		grow = "1";
	} else if (!parts.empty() && parts.size() <= 3) {
		grow = parts[0];
		// Once a grow factor is written, an omitted basis means 0% instead of auto, so "2" gives 2
		// 1 0%.
		basis = "0%";
		size_t next = 1;
		NumericValue n;
		// The second part counts as shrink when it is a bare number, otherwise as basis. "1 100px"
		// gives 1 1 100px, and "1 0" gives 1 0 0%.
		if (parts.size() > next && StyleValues::ParseNumeric(parts[next], n) && n.unit == Unit::NUMBER)
			shrink = parts[next++];
		if (parts.size() > next)
			basis = parts[next++];
		// Parts left over, as in "1 10px 20px", make the whole value invalid.
		if (next != parts.size())
			return false;
	} else {
		return false;
	}
	Property g, s, b;
	if (!StyleProperties::ParseValue(g, Id::FlexGrow, grow) || !StyleProperties::ParseValue(s, Id::FlexShrink, shrink) ||
		!StyleProperties::ParseValue(b, Id::FlexBasis, basis))
		return false;
	g.specificity = s.specificity = b.specificity = specificity;
	out.Set(Id::FlexGrow, g);
	out.Set(Id::FlexShrink, s);
	out.Set(Id::FlexBasis, b);
	return true;
}

/// "a" or "a b" for two properties (gap, overflow, flex-flow).
bool ParsePair(PropertyDictionary& out, Id first, Id second, const String& value, int specificity, bool anyOrder)
{
	const StringList parts = StyleValues::SplitTopLevel(value, ' ');
	if (parts.empty() || parts.size() > 2)
		return false;
	Property a, b;
	// Each part goes to the first property still free that accepts it, so "wrap column" works like
	// "column wrap". A property without a part is not set.
	if (anyOrder) {
		bool haveA = false, haveB = false;
		for (const String& p : parts) {
			if (!haveA && StyleProperties::ParseValue(a, first, p))
				haveA = true;
			else if (!haveB && StyleProperties::ParseValue(b, second, p))
				haveB = true;
			else
				return false;
		}
		a.specificity = b.specificity = specificity;
		if (haveA)
			out.Set(first, a);
		if (haveB)
			out.Set(second, b);
		return true;
	}
	// A single value serves both: "4px" gives two gaps of 4px, "4px 8px" a row gap of 4px and a
	// column gap of 8px.
	if (!StyleProperties::ParseValue(a, first, parts[0]) ||
		!StyleProperties::ParseValue(b, second, parts.size() > 1 ? parts[1] : parts[0]))
		return false;
	a.specificity = b.specificity = specificity;
	out.Set(first, a);
	out.Set(second, b);
	return true;
}

// Reports through known whether the name is a shorthand at all. This separates a shorthand with a
// bad value, which ends the declaration, from a name the caller must look up as a single property.
bool ParseShorthand(PropertyDictionary& out, const String& name, const String& value, int specificity,
					const String& base, bool& known)
{
	known = true;
	if (name == "margin")
		return ParseEdges(out, Id::MarginTop, value, specificity, base);
	if (name == "padding")
		return ParseEdges(out, Id::PaddingTop, value, specificity, base);
	if (name == "border-width")
		return ParseEdges(out, Id::BorderTopWidth, value, specificity, base);
	if (name == "border-color")
		return ParseEdges(out, Id::BorderTopColor, value, specificity, base);
	if (name == "border-radius")
		return ParseEdges(out, Id::BorderTopLeftRadius, value, specificity, base);
	if (name == "border")
		return ParseBorder(out, 0, 4, value, specificity);
	static const char* edgeNames[] = {"border-top", "border-right", "border-bottom", "border-left"};
	for (int i = 0; i < 4; ++i)
		if (name == edgeNames[i])
			return ParseBorder(out, i, 1, value, specificity);
	if (name == "flex")
		return ParseFlex(out, value, specificity);
	if (name == "gap")
		return ParsePair(out, Id::RowGap, Id::ColumnGap, value, specificity, false);
	if (name == "overflow")
		return ParsePair(out, Id::OverflowX, Id::OverflowY, value, specificity, false);
	if (name == "flex-flow")
		return ParsePair(out, Id::FlexDirection, Id::FlexWrap, value, specificity, true);
	if (name == "background") {
		// The background shorthand covers the colour alone.
		Property p;
		if (!StyleProperties::ParseValue(p, Id::BackgroundColor, value))
			return false;
		p.specificity = specificity;
		out.Set(Id::BackgroundColor, p);
		return true;
	}
	known = false;
	return false;
}
} // namespace

namespace StyleProperties {
const PropertyDefinition* Get(PropertyId id)
{
	const size_t i = static_cast<size_t>(id);
	// Invalid and out-of-range ids give null. Other results point into the static table and remain
	// valid while it lives.
	if (i == 0 || i >= NumPropertyIds)
		return nullptr;
	return &Table().definitions[i];
}

PropertyId GetId(const String& name)
{
	// The match is exact; callers with authored text lower the case first, as ParseDeclaration
	// does.
	const auto& map = Table().byName;
	const auto it = map.find(name);
	return it == map.end() ? PropertyId::Invalid : it->second;
}

const String& GetName(PropertyId id)
{
	// Built once as strings, so that a reference can be returned. Invalid maps to the empty entry
	// 0, and ids past the end to the table's empty name.
	static const std::vector<String> names = [] {
		std::vector<String> n(NumPropertyIds);
		for (size_t i = 1; i < NumPropertyIds; ++i)
			n[i] = Table().definitions[i].name;
		return n;
	}();
	const size_t i = static_cast<size_t>(id);
	return i < NumPropertyIds ? names[i] : Table().emptyName;
}

const PropertyIdSet& LayoutIds()
{
	return Table().layout;
}

const PropertyIdSet& InheritedIds()
{
	return Table().inherited;
}

bool ParseValue(Property& out, PropertyId id, const String& value, const String& base_path)
{
	const PropertyDefinition* d = Get(id);
	if (!d)
		return false;
	// Parsing into a local keeps out intact on failure, which the shorthand parsers rely on when
	// they try one part against several properties.
	Property p;
	p.definition = d;
	if (!ParseValueText(*d, value, base_path, p))
		return false;
	// Parsing does not rank a value, so the specificity already in out survives; callers set their
	// own afterwards.
	p.specificity = out.specificity;
	out = std::move(p);
	return true;
}

bool ParseDeclaration(PropertyDictionary& out, const String& rawName, const String& value, int specificity,
					  const String& base_path)
{
	const String name = StringUtilities::ToLower(StringUtilities::StripWhitespace(rawName));
	bool known = false;
	PropertyDictionary parsed;
	if (ParseShorthand(parsed, name, value, specificity, base_path, known)) {
		// Merging, rather than setting, lets an entry of higher specificity already in out stand
		// against the shorthand.
		out.Merge(parsed);
		return true;
	}
	if (known)
		return false;
	const PropertyId id = GetId(name);
	if (id == PropertyId::Invalid)
		return false;
	Property p;
	if (!ParseValue(p, id, value, base_path))
		return false;
	p.specificity = specificity;
	out.Set(id, std::move(p));
	return true;
}

void ParseDeclarationBlock(PropertyDictionary& out, const String& text, int specificity, const String& base_path)
{
	for (const String& declaration : StyleValues::SplitTopLevel(text, ';')) {
		// Splitting at the first colon leaves later ones in the value, as in a path with a colon.
		// Pieces without a colon, such as blank text after the last semicolon, are skipped.
		const size_t colon = declaration.find(':');
		if (colon == String::npos)
			continue;
		// The result is ignored on purpose of recovery: an invalid declaration is dropped and the
		// rest of the block still applies.
		ParseDeclaration(out, declaration.substr(0, colon), declaration.substr(colon + 1), specificity, base_path);
	}
}
} // namespace StyleProperties
} // namespace Rml
