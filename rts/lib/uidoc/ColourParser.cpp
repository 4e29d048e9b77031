/*
 * Turns colour text into four channel bytes and back again. ParseColour trims and lowers the text,
 * then picks one reader by its form: a leading hash, a bracket, or else a lookup in the name
 * table. The result is written only once the whole text has been accepted, which leaves the
 * caller's colour alone on failure.
 */
#include "lib/uidoc/ColourParser.h"

#include "lib/uidoc/StringUtilities.h"

#include <cstdio>
#include <cstdlib>

namespace Rml {
namespace {
struct NamedColour {
	const char* name;
	Colourb colour;
};
// Names must be lower case, since ParseColour lowers its input and then compares exactly.
constexpr NamedColour namedColours[] = {
	{"transparent", {0, 0, 0, 0}},		 {"black", {0, 0, 0}},			{"white", {255, 255, 255}},
	{"red", {255, 0, 0}},				 {"green", {0, 128, 0}},		{"lime", {0, 255, 0}},
	{"blue", {0, 0, 255}},				 {"yellow", {255, 255, 0}},		{"cyan", {0, 255, 255}},
	{"aqua", {0, 255, 255}},			 {"magenta", {255, 0, 255}},	{"fuchsia", {255, 0, 255}},
	{"gray", {128, 128, 128}},			 {"grey", {128, 128, 128}},		{"silver", {192, 192, 192}},
	{"maroon", {128, 0, 0}},			 {"olive", {128, 128, 0}},		{"navy", {0, 0, 128}},
	{"purple", {128, 0, 128}},			 {"teal", {0, 128, 128}},		{"orange", {255, 165, 0}},
};

int HexDigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

bool ParseHex(const String& t, Colourb& out)
{
	// The text must hold at least its hash, or this subtraction wraps. The length test below also
	// keeps the digits within their array of eight.
	const size_t n = t.size() - 1;
	if (n != 3 && n != 4 && n != 6 && n != 8)
		return false;
	int digits[8];
	for (size_t i = 0; i < n; ++i)
		if ((digits[i] = HexDigit(t[i + 1])) < 0)
			return false;
	byte ch[4] = {0, 0, 0, 255};
	if (n <= 4) {
		// Times 17 doubles the digit: f is 15 and gives 255, 8 gives 136, the same as 88.
		for (size_t i = 0; i < n; ++i)
			ch[i] = static_cast<byte>(digits[i] * 17);
	} else {
		for (size_t i = 0; i < n / 2; ++i)
			ch[i] = static_cast<byte>(digits[2 * i] * 16 + digits[2 * i + 1]);
	}
	out = Colourb(ch[0], ch[1], ch[2], ch[3]);
	return true;
}

bool ParseChannel(const String& text, bool isAlpha, byte& out)
{
	const String t = StringUtilities::StripWhitespace(text);
	if (t.empty())
		return false;
	char* end = nullptr;
	double v = std::strtod(t.c_str(), &end);
	// Only NaN differs from itself; strtod can return it, and it would pass the clamp below
	// unchanged.
	if (!(v == v))
		return false;
	const String rest = StringUtilities::StripWhitespace(String(end));
	const bool percent = rest == "%";
	if (!rest.empty() && !percent)
		return false;
	// Fractions scale to 255: 50% in any channel, or an alpha of 0.5, gives 127.5 and rounds to
	// 128 below.
	if (percent)
		v = v / 100.0 * 255.0;
	else if (isAlpha && t.find('.') != String::npos)
		v *= 255.0;
	v = v < 0.0 ? 0.0 : v > 255.0 ? 255.0 : v;
	out = static_cast<byte>(v + 0.5);
	return true;
}

bool ParseFunction(const String& t, Colourb& out)
{
	const size_t open = t.find('(');
	if (open == String::npos || t.back() != ')')
		return false;
	const String name = StringUtilities::StripWhitespace(t.substr(0, open));
	if (name != "rgb" && name != "rgba")
		return false;
	StringList parts;
	// For rgb(1,2,3) the size is 10 and open is 3, so 5 characters are taken: 1,2,3.
	StringUtilities::ExpandString(parts, t.substr(open + 1, t.size() - open - 2), ',');
	if (parts.size() != 3 && parts.size() != 4)
		return false;
	byte ch[4] = {0, 0, 0, 255};
	for (size_t i = 0; i < parts.size(); ++i)
		if (!ParseChannel(parts[i], i == 3, ch[i]))
			return false;
	out = Colourb(ch[0], ch[1], ch[2], ch[3]);
	return true;
}
} // namespace

bool ParseColour(const String& text, Colourb& out)
{
	const String t = StringUtilities::ToLower(StringUtilities::StripWhitespace(text));
	if (t.empty())
		return false;
	if (t[0] == '#')
		return ParseHex(t, out);
	if (t.find('(') != String::npos)
		return ParseFunction(t, out);
	for (const NamedColour& c : namedColours)
		if (t == c.name) {
			out = c.colour;
			return true;
		}
	return false;
}

String ColourToString(Colourb c)
{
	// Nine characters and the terminator fit.
	char buffer[16];
	std::snprintf(buffer, sizeof(buffer), "#%02x%02x%02x%02x", c.red, c.green, c.blue, c.alpha);
	return buffer;
}
} // namespace Rml
