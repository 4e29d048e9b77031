// Variant: the tagged value that attributes, event parameters, data-model
// variables and render parameters travel in; Dictionary maps names to them.
// Plain values owned by their holder; main thread only; unsynced.
#pragma once

#include "lib/uidoc/Types.h"

#include <map>
#include <unordered_map>
#include <variant>

namespace Rml {
/// The units a style value or a colour-stop position carries.
enum class Unit : uint32_t {
	UNKNOWN = 0,
	KEYWORD = 1u << 0,
	STRING = 1u << 1,
	COLOUR = 1u << 2,
	NUMBER = 1u << 3,
	PX = 1u << 4,
	DP = 1u << 5,
	PERCENT = 1u << 6,
	EM = 1u << 7,
	RAD = 1u << 8,
	OBJECT = 1u << 9,
};

struct NumericValue {
	float number = 0.0f;
	Unit unit = Unit::UNKNOWN;
	bool operator==(const NumericValue& o) const = default;
};

/// One stop of a gradient: its colour and its position (a fraction of the gradient line).
struct ColorStop {
	ColourbPremultiplied color;
	NumericValue position;
	bool operator==(const ColorStop& o) const = default;
};
using ColorStopList = std::vector<ColorStop>;

class Variant {
public:
	/// The kinds of value. The ones after VOIDPTR exist for callers that switch over every
	/// kind; this library never stores them, and they convert to nothing.
	enum Type {
		NONE,
		BOOL,
		BYTE,
		CHAR,
		FLOAT,
		DOUBLE,
		INT,
		INT64,
		UINT,
		UINT64,
		STRING,
		VECTOR2,
		VECTOR3,
		VECTOR4,
		COLOURF,
		COLOURB,
		COLORSTOPLIST,
		VOIDPTR,
		SCRIPTINTERFACE,
		TRANSFORMPTR,
		TRANSITIONLIST,
		ANIMATIONLIST,
		DECORATORSPTR,
		FILTERSPTR,
		FONTEFFECTSPTR,
		BOXSHADOWLIST,
	};

	Variant() = default;
	Variant(bool v) : data(v) {}
	Variant(byte v) : data(v) {}
	Variant(char v) : data(v) {}
	Variant(float v) : data(v) {}
	Variant(double v) : data(v) {}
	Variant(int v) : data(v) {}
	Variant(int64_t v) : data(v) {}
	Variant(unsigned v) : data(v) {}
	Variant(uint64_t v) : data(v) {}
	Variant(const char* v) : data(String(v)) {}
	Variant(String v) : data(std::move(v)) {}
	Variant(Vector2f v) : data(v) {}
	Variant(Vector3f v) : data(v) {}
	Variant(Vector4f v) : data(v) {}
	Variant(Colourf v) : data(v) {}
	Variant(Colourb v) : data(v) {}
	Variant(ColorStopList v) : data(std::move(v)) {}
	Variant(void* v) : data(v) {}

	Type GetType() const { return static_cast<Type>(data.index()); }
	void Clear() { data = std::monostate{}; }
	bool operator==(const Variant& o) const = default;

	/// The value converted to T (numbers among each other and to and from text, text
	/// to colours); `default_value` when it does not convert.
	template <typename T> T Get(T default_value = T()) const
	{
		T out = default_value;
		return GetInto(out) ? out : default_value;
	}
	/// Converts into `out`; false (and `out` untouched) when it does not convert.
	template <typename T> bool GetInto(T& out) const;

	/// The stored text, or an empty string for other kinds.
	const String& GetString() const;

private:
	std::variant<std::monostate, bool, byte, char, float, double, int, int64_t, unsigned, uint64_t, String, Vector2f,
				 Vector3f, Vector4f, Colourf, Colourb, ColorStopList, void*>
		data;

	bool ToDouble(double& out) const;
	bool ToInt64(int64_t& out) const;
	bool ToString(String& out) const;
	bool ToColourb(Colourb& out) const;
	bool ToVector2(Vector2f& out) const;
};

using VariantList = std::vector<Variant>;
using Dictionary = std::unordered_map<String, Variant>;
/// The attributes of an element or a markup tag; ordered, so that printed markup is stable.
using ElementAttributes = std::map<String, Variant>;
using XMLAttributes = ElementAttributes;

template <typename T> bool Variant::GetInto(T& out) const
{
	if constexpr (std::is_same_v<T, bool>) {
		if (const bool* b = std::get_if<bool>(&data)) {
			out = *b;
			return true;
		}
		if (const String* s = std::get_if<String>(&data)) {
			if (*s == "true" || *s == "1") {
				out = true;
				return true;
			}
			if (*s == "false" || *s == "0") {
				out = false;
				return true;
			}
			return false;
		}
		double d;
		if (!ToDouble(d))
			return false;
		out = d != 0.0;
		return true;
	} else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
		double d;
		if (!ToDouble(d))
			return false;
		out = static_cast<T>(d);
		return true;
	} else if constexpr (std::is_integral_v<T>) {
		int64_t i;
		if (!ToInt64(i))
			return false;
		out = static_cast<T>(i);
		return true;
	} else if constexpr (std::is_same_v<T, String>) {
		return ToString(out);
	} else if constexpr (std::is_same_v<T, Colourb>) {
		return ToColourb(out);
	} else if constexpr (std::is_same_v<T, Vector2f>) {
		return ToVector2(out);
	} else {
		if (const T* v = std::get_if<T>(&data)) {
			out = *v;
			return true;
		}
		return false;
	}
}
} // namespace Rml
