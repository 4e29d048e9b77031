/*
 * Parses the structured style values from text. The four public list parsers hand ParseList a
 * delimiter and an item parser; it splits the text, runs the item parser on each piece and returns
 * a shared list, or null as soon as one piece fails. Item parsers take a call apart with
 * SplitFunction, cut its arguments with SplitTopLevel and read the tokens with ParseNumeric,
 * ParseAngle and ParseColour. Failure travels up as false, and a half-filled item is then thrown
 * away, so parsers may write to their output before they know that the input is good.
 */
#include "lib/uidoc/StyleValues.h"

#include "lib/uidoc/ColourParser.h"
#include "lib/uidoc/Math.h"
#include "lib/uidoc/StringUtilities.h"

#include <cstdlib>

namespace Rml {
namespace StyleValues {
namespace {
constexpr float Pi = 3.14159265358979f;
/// A structured value longer than this is refused.
constexpr size_t MaxValueBytes = 16384;

// Keywords become percentages of the axis that `horizontal` picks, so `left` fails on the vertical
// axis: it is no keyword there and no number either.
bool ParsePositionToken(const String& token, bool horizontal, NumericValue& out)
{
	if (token == "center")
		out = {50.0f, Unit::PERCENT};
	else if (token == (horizontal ? "left" : "top"))
		out = {0.0f, Unit::PERCENT};
	else if (token == (horizontal ? "right" : "bottom"))
		out = {100.0f, Unit::PERCENT};
	else {
		if (!ParseNumeric(token, out))
			return false;
		// A bare 0 needs no unit and becomes 0px; any other bare number is refused.
		if (out.unit == Unit::NUMBER) {
			if (out.number != 0.0f)
				return false;
			out.unit = Unit::PX;
		}
	}
	return true;
}

/// "at x y" with keywords or lengths; a single value centres the other axis.
bool ParseAtPosition(const StringList& tokens, size_t at, NumericValue position[2])
{
	// One or two tokens must follow `at`, and nothing after them.
	if (at + 1 >= tokens.size() || tokens.size() > at + 3)
		return false;
	position[0] = position[1] = {50.0f, Unit::PERCENT};
	const String& a = tokens[at + 1];
	// A leading `top` or `bottom` names the vertical axis and has to stand alone; `at top` gives
	// 50% 0%. Any other first token is horizontal, so `at 20px` gives 20px 50%.
	if (a == "top" || a == "bottom")
		return tokens.size() == at + 2 && ParsePositionToken(a, false, position[1]);
	if (!ParsePositionToken(a, true, position[0]))
		return false;
	return tokens.size() == at + 2 || ParsePositionToken(tokens[at + 2], false, position[1]);
}

bool ParseStops(const StringList& args, size_t first, std::vector<GradientStop>& out)
{
	// Stops past the limit are not even read, so an error among them goes unnoticed.
	for (size_t i = first; i < args.size() && out.size() < MaxListItems; ++i) {
		const StringList tokens = SplitTopLevel(args[i], ' ');
		if (tokens.empty() || tokens.size() > 2)
			return false;
		GradientStop stop;
		if (!ParseColour(tokens[0], stop.colour))
			return false;
		if (tokens.size() == 2 && !ParseNumeric(tokens[1], stop.position))
			return false;
		out.push_back(stop);
	}
	// A gradient needs two colours to run between.
	return out.size() >= 2;
}

bool ParseLinearDirection(const String& arg, DecoratorDecl& d)
{
	const StringList tokens = SplitTopLevel(arg, ' ');
	// A lone token can only be an angle; sides need the `to` in front.
	if (tokens.size() == 1)
		return ParseAngle(tokens[0], d.angle);
	if (tokens.empty() || tokens[0] != "to" || tokens.size() > 3)
		return false;
	// Both axes start at 0, meaning not named. y grows downwards, so `to top right` gives (1, -1).
	Vector2i dir;
	for (size_t i = 1; i < tokens.size(); ++i) {
		const String& t = tokens[i];
		if (t == "left")
			dir.x = -1;
		else if (t == "right")
			dir.x = 1;
		else if (t == "top")
			dir.y = -1;
		else if (t == "bottom")
			dir.y = 1;
		else
			return false;
	}
	// A corner has no fixed angle, as it depends on the box's shape, so only the signs are stored.
	if (dir.x != 0 && dir.y != 0) {
		d.toCorner = true;
		d.corner = dir;
	} else {
		// One side maps to a clockwise angle from up: right is a quarter turn, bottom a half, left
		// three quarters.
		d.angle = dir.x > 0 ? Pi * 0.5f : dir.x < 0 ? Pi * 1.5f : dir.y < 0 ? 0.0f : Pi;
	}
	return true;
}

bool ParseRadialShape(const String& arg, DecoratorDecl& d)
{
	const StringList tokens = SplitTopLevel(arg, ' ');
	int lengths = 0;
	for (size_t i = 0; i < tokens.size(); ++i) {
		const String& t = tokens[i];
		// `at` ends the shape: the tokens after it belong to the position, so size and shape words
		// have to come before it.
		if (t == "at")
			return ParseAtPosition(tokens, i, d.position);
		if (t == "circle")
			d.circle = true;
		else if (t == "ellipse")
			d.circle = false;
		else if (t == "closest-side")
			d.radialSize = DecoratorDecl::RadialSize::ClosestSide;
		else if (t == "farthest-side")
			d.radialSize = DecoratorDecl::RadialSize::FarthestSide;
		else if (t == "closest-corner")
			d.radialSize = DecoratorDecl::RadialSize::ClosestCorner;
		else if (t == "farthest-corner")
			d.radialSize = DecoratorDecl::RadialSize::FarthestCorner;
		else if (lengths < 2 && ParseNumeric(t, d.radius[lengths]) && d.radius[lengths].unit != Unit::NUMBER) {
			++lengths;
			d.radialSize = DecoratorDecl::RadialSize::Explicit;
		} else
			return false;
	}
	if (lengths == 1)
		d.radius[1] = d.radius[0];
	return true;
}

bool ParseConicStart(const String& arg, DecoratorDecl& d)
{
	const StringList tokens = SplitTopLevel(arg, ' ');
	// Without a `from`, the cone starts at the top.
	d.angle = 0.0f;
	for (size_t i = 0; i < tokens.size(); ++i) {
		if (tokens[i] == "from" && i + 1 < tokens.size() && ParseAngle(tokens[i + 1], d.angle))
			++i;
		else if (tokens[i] == "at")
			return ParseAtPosition(tokens, i, d.position);
		else
			return false;
	}
	return true;
}

bool ParseGradient(const String& name, const String& argText, DecoratorDecl& d)
{
	String base = name;
	if (StringUtilities::StartsWith(base, "repeating-")) {
		d.repeating = true;
		base = base.substr(10);
	}
	const StringList args = SplitTopLevel(argText, ',');
	if (args.empty())
		return false;
	Colourb probe;
	// The first argument is either a colour stop or the direction or shape. `red, blue` reads
	// stops from index 0, `to right, red, blue` from index 1. SplitTopLevel drops empty items, so
	// `args[0]` has a first token.
	const bool firstIsStop = ParseColour(SplitTopLevel(args[0], ' ').front(), probe);
	size_t first = firstIsStop ? 0 : 1;
	if (base == "linear-gradient") {
		d.type = DecoratorDecl::Type::LinearGradient;
		if (!firstIsStop && !ParseLinearDirection(args[0], d))
			return false;
	} else if (base == "radial-gradient") {
		d.type = DecoratorDecl::Type::RadialGradient;
		if (!firstIsStop && !ParseRadialShape(args[0], d))
			return false;
	} else if (base == "conic-gradient") {
		d.type = DecoratorDecl::Type::ConicGradient;
		// Replaces the linear default of half a turn; needed here because ParseConicStart is not
		// run when the first argument is a stop.
		d.angle = 0.0f;
		if (!firstIsStop && !ParseConicStart(args[0], d))
			return false;
	} else {
		return false;
	}
	return ParseStops(args, first, d.stops);
}

String Unquote(const String& s)
{
	const String t = StringUtilities::StripWhitespace(s);
	// The size check keeps a lone quote character from serving as both ends.
	if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front())
		return t.substr(1, t.size() - 2);
	return t;
}

bool ParseDecorator(const String& item, const String& basePath, DecoratorDecl& d)
{
	String name, args;
	if (!SplitFunction(item, name, args))
		return false;
	if (name == "image") {
		const StringList parts = SplitTopLevel(args, ' ');
		if (parts.empty())
			return false;
		d.type = DecoratorDecl::Type::Image;
		d.image = Unquote(parts[0]);
		// The source stays as written; the path is stored next to it and not joined here.
		d.basePath = basePath;
		return !d.image.empty();
	}
	if (name == "shader") {
		d.type = DecoratorDecl::Type::Shader;
		d.shaderValue = Unquote(args);
		return !d.shaderValue.empty();
	}
	// Any other name ends up here, where an unknown one is refused.
	return ParseGradient(name, args, d);
}

// Amounts end up as plain fractions: `50%` and `0.5` both give 0.5, empty arguments give the
// fallback, and a length such as `5px` fails.
bool ParseAmount(const String& args, NumericValue& out, float fallback)
{
	if (StringUtilities::StripWhitespace(args).empty()) {
		out = {fallback, Unit::NUMBER};
		return true;
	}
	if (!ParseNumeric(StringUtilities::StripWhitespace(args), out))
		return false;
	if (out.unit == Unit::PERCENT)
		out = {out.number / 100.0f, Unit::NUMBER};
	return out.unit == Unit::NUMBER;
}

bool ParseDropShadow(const String& args, FilterDecl& f)
{
	int lengths = 0;
	NumericValue values[3];
	for (const String& t : SplitTopLevel(args, ' ')) {
		// The colour may stand before, between or after the lengths, so each token is tried as a
		// colour first.
		if (ParseColour(t, f.colour))
			continue;
		// The count is tested before the parse, which keeps the index inside the array when a
		// fourth length turns up.
		if (lengths >= 3 || !ParseNumeric(t, values[lengths]))
			return false;
		++lengths;
	}
	if (lengths < 2)
		return false;
	f.offset[0] = values[0];
	f.offset[1] = values[1];
	// The third length is optional; without it sigma keeps its default of 0px.
	if (lengths == 3)
		f.sigma = values[2];
	return true;
}

bool ParseFilter(const String& item, FilterDecl& f)
{
	String args;
	if (!SplitFunction(item, f.name, args))
		return false;
	const String& n = f.name;
	if (n == "blur") {
		const String a = StringUtilities::StripWhitespace(args);
		return a.empty() ? (f.sigma = {0.0f, Unit::PX}, true) : ParseNumeric(a, f.sigma);
	}
	if (n == "drop-shadow")
		return ParseDropShadow(args, f);
	if (n == "hue-rotate") {
		// Empty arguments mean no rotation. The angle is stored in radians whatever unit it was
		// written in.
		const String a = StringUtilities::StripWhitespace(args);
		float radians = 0.0f;
		if (!a.empty() && !ParseAngle(a, radians))
			return false;
		f.value = {radians, Unit::RAD};
		return true;
	}
	if (n == "opacity" || n == "brightness" || n == "contrast" || n == "invert" || n == "grayscale" || n == "sepia" ||
		n == "saturate")
		return ParseAmount(args, f.value, 1.0f);
	return false;
}

bool ParseBoxShadow(const String& item, BoxShadowDecl& s)
{
	NumericValue lengths[4];
	int count = 0;
	for (const String& t : SplitTopLevel(item, ' ')) {
		if (t == "inset") {
			s.inset = true;
			continue;
		}
		if (ParseColour(t, s.colour))
			continue;
		// Lengths count by position: two offsets, then blur, then spread. A fifth one fails before
		// it could be written past the array.
		if (count >= 4 || !ParseNumeric(t, lengths[count]))
			return false;
		++count;
	}
	if (count < 2)
		return false;
	s.offsetX = lengths[0];
	s.offsetY = lengths[1];
	if (count > 2)
		s.blur = lengths[2];
	if (count > 3)
		s.spread = lengths[3];
	return true;
}

bool ParseTransform(const String& item, TransformPrimitive& p)
{
	String name, args;
	if (!SplitFunction(item, name, args))
		return false;
	const StringList a = SplitTopLevel(args, ',');
	NumericValue v[6];
	// Has to precede the loop, which writes one slot of `v` per argument.
	if (a.size() > 6 || a.empty())
		return false;
	for (size_t i = 0; i < a.size(); ++i) {
		// Angles need their own parser, since ParseNumeric refuses suffixes such as `deg`.
		if (name == "rotate") {
			float r;
			if (a.size() != 1 || !ParseAngle(a[i], r))
				return false;
			v[0] = {r, Unit::RAD};
		} else if (!ParseNumeric(a[i], v[i])) {
			return false;
		}
	}
	const NumericValue zero{0.0f, Unit::PX}, one{1.0f, Unit::NUMBER};
	using T = TransformPrimitive::Type;
	// A missing second argument is 0 for a translation but repeats the first for a scale:
	// `translate(10px)` is (10px, 0px), `scale(2)` is (2, 2).
	if (name == "translate" && a.size() <= 2)
		p = {T::Translate, {v[0], a.size() > 1 ? v[1] : zero}};
	else if (name == "translateX" && a.size() == 1)
		p = {T::Translate, {v[0], zero}};
	else if (name == "translateY" && a.size() == 1)
		p = {T::Translate, {zero, v[0]}};
	else if (name == "scale" && a.size() <= 2)
		p = {T::Scale, {v[0], a.size() > 1 ? v[1] : v[0]}};
	else if (name == "scaleX" && a.size() == 1)
		p = {T::Scale, {v[0], one}};
	else if (name == "scaleY" && a.size() == 1)
		p = {T::Scale, {one, v[0]}};
	else if (name == "rotate")
		p = {T::Rotate, {v[0]}};
	else if (name == "matrix" && a.size() == 6)
		p = {T::Matrix, {v[0], v[1], v[2], v[3], v[4], v[5]}};
	else
		return false;
	return true;
}

// Null means the text was refused; `none` and blank text give a list without items. `List` is one
// of the builders below, whose `items()` lets one body fill differently named vectors.
template <typename List, typename Item, typename Parse>
SharedPtr<const List> ParseList(const String& text, char delimiter, Parse&& parse)
{
	const String t = StringUtilities::StripWhitespace(text);
	if (t.size() > MaxValueBytes)
		return nullptr;
	auto list = std::make_shared<List>();
	list->source = t;
	if (t == "none")
		return list;
	for (const String& item : SplitTopLevel(t, delimiter)) {
		Item parsed;
		// One bad item voids the whole value. Items past the limit are still parsed, though not
		// stored, so a bad one among them voids it too.
		if (!parse(item, parsed))
			return nullptr;
		if (list->items().size() < MaxListItems)
			list->items().push_back(std::move(parsed));
	}
	return list;
}

// Adaptors naming each list's vector for ParseList.
struct DecoratorListBuilder : DecoratorList {
	std::vector<DecoratorDecl>& items() { return decorators; }
};
struct FilterListBuilder : FilterList {
	std::vector<FilterDecl>& items() { return filters; }
};
struct BoxShadowListBuilder : BoxShadowList {
	std::vector<BoxShadowDecl>& items() { return shadows; }
};
struct TransformListBuilder : TransformList {
	std::vector<TransformPrimitive>& items() { return primitives; }
};
} // namespace

bool ParseNumeric(const String& token, NumericValue& out)
{
	const String t = StringUtilities::ToLower(StringUtilities::StripWhitespace(token));
	if (t.empty() || t.size() > 64)
		return false;
	const char c0 = t[0];
	// strtod also takes words such as `inf` and `nan`; this turns away those without a sign.
	if (!((c0 >= '0' && c0 <= '9') || c0 == '-' || c0 == '+' || c0 == '.'))
		return false;
	char* end = nullptr;
	const double v = std::strtod(t.c_str(), &end);
	// NaN is the one value that differs from itself.
	if (end == t.c_str() || !(v == v))
		return false;
	// strtod stops where the number ends, so `1.5em` leaves `em`: an `e` without digits after it
	// is no exponent.
	const String suffix(end);
	Unit unit;
	if (suffix.empty())
		unit = Unit::NUMBER;
	else if (suffix == "px")
		unit = Unit::PX;
	else if (suffix == "dp")
		unit = Unit::DP;
	else if (suffix == "%")
		unit = Unit::PERCENT;
	else if (suffix == "em")
		unit = Unit::EM;
	else
		return false;
	// The first clamp brings the double, infinities included, into float's range before the cast;
	// ClampLength then applies the layout's limit.
	out = {Math::ClampLength(static_cast<float>(Math::Clamp(v, -1e30, 1e30))), unit};
	return true;
}

bool ParseAngle(const String& token, float& radians)
{
	const String t = StringUtilities::ToLower(StringUtilities::StripWhitespace(token));
	char* end = nullptr;
	const double v = std::strtod(t.c_str(), &end);
	// The bounds also refuse infinities, which strtod accepts as words.
	if (t.empty() || end == t.c_str() || !(v == v) || v > 1e9 || v < -1e9)
		return false;
	const String suffix(end);
	double r;
	if (suffix == "deg")
		r = v * Pi / 180.0;
	else if (suffix == "rad")
		r = v;
	else if (suffix == "grad")
		r = v * Pi / 200.0;
	else if (suffix == "turn")
		r = v * 2.0 * Pi;
	else if (suffix.empty() && v == 0.0)
		r = 0.0;
	else
		return false;
	radians = static_cast<float>(r);
	return true;
}

// With a comma, `rgb(1, 2, 3), blue` gives two items, as the inner commas sit at depth 1. Quotes
// and parentheses stay in the items. If one is left open, the rest of the text becomes a single
// item.
StringList SplitTopLevel(const String& text, char delimiter)
{
	StringList out;
	const bool space = StringUtilities::IsWhitespace(delimiter);
	int depth = 0;
	char quote = 0;
	String current;
	const auto flush = [&] {
		String t = StringUtilities::StripWhitespace(current);
		if (!t.empty())
			out.push_back(std::move(t));
		current.clear();
	};
	for (char c : text) {
		if (quote) {
			if (c == quote)
				quote = 0;
		} else if (c == '"' || c == '\'') {
			quote = c;
		} else if (c == '(') {
			++depth;
		} else if (c == ')') {
			// A stray closing parenthesis must not take the depth below 0, or no later delimiter
			// would split.
			depth = depth > 0 ? depth - 1 : 0;
		} else if (depth == 0 && (space ? StringUtilities::IsWhitespace(c) : c == delimiter)) {
			flush();
			continue;
		}
		current += c;
	}
	// The last item has no delimiter after it.
	flush();
	return out;
}

bool SplitFunction(const String& text, String& name, String& args)
{
	const String t = StringUtilities::StripWhitespace(text);
	const size_t open = t.find('(');
	// Blank text has no parenthesis and fails the first test, so `back()` is not called on an
	// empty string.
	if (open == String::npos || open == 0 || t.back() != ')')
		return false;
	name = StringUtilities::ToLower(StringUtilities::StripWhitespace(t.substr(0, open)));
	// For `blur(2px)` open is 4 and the size 9, which leaves 3 characters. Unlike the name, the
	// arguments keep their case, as they can hold a path.
	args = t.substr(open + 1, t.size() - open - 2);
	return !name.empty();
}

SharedPtr<const DecoratorList> ParseDecorators(const String& text, const String& base_path)
{
	return ParseList<DecoratorListBuilder, DecoratorDecl>(
		text, ',', [&](const String& item, DecoratorDecl& d) { return ParseDecorator(item, base_path, d); });
}

SharedPtr<const FilterList> ParseFilters(const String& text)
{
	// Filters are separated by whitespace, not commas; spaces within a call's parentheses don't
	// split it.
	return ParseList<FilterListBuilder, FilterDecl>(text, ' ', ParseFilter);
}

SharedPtr<const BoxShadowList> ParseBoxShadows(const String& text)
{
	return ParseList<BoxShadowListBuilder, BoxShadowDecl>(text, ',', ParseBoxShadow);
}

SharedPtr<const TransformList> ParseTransforms(const String& text)
{
	return ParseList<TransformListBuilder, TransformPrimitive>(text, ' ', ParseTransform);
}
} // namespace StyleValues
} // namespace Rml
