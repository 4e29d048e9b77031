// Optional values that convert to and from the text form in which settings are
// stored, exchanged and listed. Plain value objects owned by whoever holds
// them; the conversions are pure and callable from any thread. The number
// forms are always the C ones ('.' as decimal point), whatever the locale.
#pragma once

#include <sstream>
#include <string>

class StringConvertibleOptionalValue {
public:
	virtual ~StringConvertibleOptionalValue() = default;
	/// Formats the stored value whether or not it is set; test isSet first.
	virtual std::string ToString() const = 0;

	bool isSet = false;
};

namespace ConfigValueText {
/// Leading white space skipped, the longest decimal prefix, saturated to the
/// 32-bit range; no number gives 0.
int ParseInt(const std::string& text);
/// As ParseInt for the unsigned range; a leading "-" negates modulo 2^32.
unsigned ParseUnsigned(const std::string& text);
/// Leading white space skipped, the longest decimal or scientific prefix; no
/// number gives 0, a number beyond the float range the nearest finite limit.
float ParseFloat(const std::string& text);
/// A decimal integer: 0 is false, any other number true, no number false.
bool ParseBool(const std::string& text);
/// The C "%g" form of the value widened to double.
std::string FormatFloat(float value);
} // namespace ConfigValueText

/// Other value types fall back to stream conversion in the classic locale.
template <typename T> class TypedStringConvertibleOptionalValue : public StringConvertibleOptionalValue {
public:
	std::string ToString() const override { return ToString(value); }

	static std::string ToString(const T& v)
	{
		std::ostringstream out;
		out.imbue(std::locale::classic());
		out << v;
		return out.str();
	}
	static T FromString(const std::string& text)
	{
		std::istringstream in(text);
		in.imbue(std::locale::classic());
		T v{};
		in >> v;
		return v;
	}

	const T& Get() const { return value; }
	void Set(const T& v)
	{
		value = v;
		isSet = true;
	}

private:
	T value{};
};

template <> inline std::string TypedStringConvertibleOptionalValue<bool>::ToString(const bool& v)
{
	return v ? "1" : "0";
}
template <> inline bool TypedStringConvertibleOptionalValue<bool>::FromString(const std::string& text)
{
	return ConfigValueText::ParseBool(text);
}

template <> inline std::string TypedStringConvertibleOptionalValue<int>::ToString(const int& v)
{
	return std::to_string(v);
}
template <> inline int TypedStringConvertibleOptionalValue<int>::FromString(const std::string& text)
{
	return ConfigValueText::ParseInt(text);
}

template <> inline std::string TypedStringConvertibleOptionalValue<unsigned>::ToString(const unsigned& v)
{
	return std::to_string(v);
}
template <> inline unsigned TypedStringConvertibleOptionalValue<unsigned>::FromString(const std::string& text)
{
	return ConfigValueText::ParseUnsigned(text);
}

template <> inline std::string TypedStringConvertibleOptionalValue<float>::ToString(const float& v)
{
	return ConfigValueText::FormatFloat(v);
}
template <> inline float TypedStringConvertibleOptionalValue<float>::FromString(const std::string& text)
{
	return ConfigValueText::ParseFloat(text);
}

template <> inline std::string TypedStringConvertibleOptionalValue<std::string>::ToString(const std::string& v)
{
	return v;
}
template <> inline std::string TypedStringConvertibleOptionalValue<std::string>::FromString(const std::string& text)
{
	return text;
}
