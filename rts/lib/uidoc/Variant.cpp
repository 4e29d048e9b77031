#include "lib/uidoc/Variant.h"

#include "lib/uidoc/ColourParser.h"
#include "lib/uidoc/StringUtilities.h"

#include <charconv>
#include <cstdlib>

namespace Rml {
namespace {
// GetString returns a reference, so the fallback must outlive the call.
const String emptyVariantString;

bool ParseDouble(const String& s, double& out)
{
	const String t = StringUtilities::StripWhitespace(s);
	if (t.empty())
		return false;
	char* end = nullptr;
	const double d = std::strtod(t.c_str(), &end);
	// strtod stops at the first character it cannot use, so "12px" is refused while "1e3" passes.
	if (end != t.c_str() + t.size())
		return false;
	out = d;
	return true;
}
} // namespace

const String& Variant::GetString() const
{
	const String* s = std::get_if<String>(&data);
	return s ? *s : emptyVariantString;
}

bool Variant::ToDouble(double& out) const
{
	switch (GetType()) {
	case BOOL: out = std::get<bool>(data) ? 1.0 : 0.0; return true;
	case BYTE: out = std::get<byte>(data); return true;
	case CHAR: out = std::get<char>(data); return true;
	case FLOAT: out = std::get<float>(data); return true;
	case DOUBLE: out = std::get<double>(data); return true;
	case INT: out = std::get<int>(data); return true;
	case INT64: out = static_cast<double>(std::get<int64_t>(data)); return true;
	case UINT: out = std::get<unsigned>(data); return true;
	case UINT64: out = static_cast<double>(std::get<uint64_t>(data)); return true;
	case STRING: return ParseDouble(std::get<String>(data), out);
	default: return false;
	}
}

bool Variant::ToInt64(int64_t& out) const
{
	switch (GetType()) {
	case INT64: out = std::get<int64_t>(data); return true;
	// Values above the int64_t maximum wrap to negative instead of saturating, so GetInto with
	// uint64_t casts back to the original number.
	case UINT64: out = static_cast<int64_t>(std::get<uint64_t>(data)); return true;
	case STRING: {
		const String t = StringUtilities::StripWhitespace(std::get<String>(data));
		int64_t v = 0;
		// Tried first to keep large integers exact: 9007199254740993 would change in a double.
		// "1.5" leaves characters over and falls through to ParseDouble, giving 1.
		const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
		if (r.ec == std::errc() && r.ptr == t.data() + t.size() && !t.empty()) {
			out = v;
			return true;
		}
		double d;
		if (!ParseDouble(t, d))
			return false;
		out = Detail::SaturatingInt64(d);
		return true;
	}
	// The number kinds left here fit a double exactly, so only the fraction is lost.
	default: {
		double d;
		if (!ToDouble(d))
			return false;
		out = Detail::SaturatingInt64(d);
		return true;
	}
	}
}

bool Variant::ToString(String& out) const
{
	char buffer[64];
	// Without a precision to_chars writes the shortest text that reads back to the same value, at
	// most 24 characters for a double, so the buffer cannot run out.
	const auto put = [&](auto v) {
		const auto r = std::to_chars(buffer, buffer + sizeof(buffer), v);
		out.assign(buffer, r.ptr);
		return true;
	};
	switch (GetType()) {
	case STRING: out = std::get<String>(data); return true;
	case BOOL: out = std::get<bool>(data) ? "true" : "false"; return true;
	case BYTE: return put(int(std::get<byte>(data)));
	case CHAR: out.assign(1, std::get<char>(data)); return true;
	case FLOAT: return put(std::get<float>(data));
	case DOUBLE: return put(std::get<double>(data));
	case INT: return put(std::get<int>(data));
	case INT64: return put(std::get<int64_t>(data));
	case UINT: return put(std::get<unsigned>(data));
	case UINT64: return put(std::get<uint64_t>(data));
	// Uses the comma form that ToVector2 splits: {1.5, 2} gives "1.5, 2".
	case VECTOR2: {
		const Vector2f v = std::get<Vector2f>(data);
		String x, y;
		Variant(v.x).ToString(x);
		Variant(v.y).ToString(y);
		out = x;
		out.append(", ").append(y);
		return true;
	}
	case COLOURB: out = ColourToString(std::get<Colourb>(data)); return true;
	default: return false;
	}
}

bool Variant::ToColourb(Colourb& out) const
{
	if (const Colourb* c = std::get_if<Colourb>(&data)) {
		out = *c;
		return true;
	}
	if (const Colourf* c = std::get_if<Colourf>(&data)) {
		// Clamps before the cast, since a float outside the byte range has no defined conversion,
		// then rounds: 0.5 gives 128.
		const auto b = [](float v) { return static_cast<byte>(v <= 0.0f ? 0 : v >= 1.0f ? 255 : v * 255.0f + 0.5f); };
		out = Colourb(b(c->red), b(c->green), b(c->blue), b(c->alpha));
		return true;
	}
	if (const String* s = std::get_if<String>(&data))
		return ParseColour(*s, out);
	return false;
}

bool Variant::ToVector2(Vector2f& out) const
{
	if (const Vector2f* v = std::get_if<Vector2f>(&data)) {
		out = *v;
		return true;
	}
	if (const String* s = std::get_if<String>(&data)) {
		StringList parts;
		StringUtilities::ExpandString(parts, *s, ',');
		double x, y;
		// Both parts go to temporaries, so a bad second number leaves `out` untouched.
		if (parts.size() != 2 || !ParseDouble(parts[0], x) || !ParseDouble(parts[1], y))
			return false;
		out = {static_cast<float>(x), static_cast<float>(y)};
		return true;
	}
	return false;
}
} // namespace Rml
