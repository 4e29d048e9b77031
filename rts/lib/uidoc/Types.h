// The value types of the UI document library: strings, vectors, colours,
// rectangles, vertices, the opaque handles of the render interface and the
// small enumerations that documents and events share. Plain values owned by
// whoever holds them; main thread only like the rest of the library; unsynced.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace Rml {
using String = std::string;
using StringList = std::vector<String>;
using byte = unsigned char;
using Character = char32_t;
template <typename T> using Span = std::span<T>;
template <typename T> using UniquePtr = std::unique_ptr<T>;
template <typename T> using SharedPtr = std::shared_ptr<T>;

using FileHandle = uintptr_t;
using TextureHandle = uintptr_t;
using CompiledGeometryHandle = uintptr_t;
using CompiledFilterHandle = uintptr_t;
using CompiledShaderHandle = uintptr_t;
using LayerHandle = uintptr_t;
using FontFaceHandle = uintptr_t;

namespace Detail {
/// A float or double taken to a 64-bit integer without undefined behaviour: NaN gives
/// 0 and values beyond the range saturate.
inline int64_t SaturatingInt64(double v)
{
	if (!(v == v))
		return 0;
	if (v >= 9.2e18)
		return std::numeric_limits<int64_t>::max();
	if (v <= -9.2e18)
		return std::numeric_limits<int64_t>::min();
	return static_cast<int64_t>(v);
}

/// Integer division that neither traps on a zero divisor (0 results) nor on the most
/// negative value divided by -1 (which gives the most negative value back).
template <typename T> T SafeDivide(T a, T b)
{
	if constexpr (std::is_integral_v<T>) {
		if (b == 0)
			return 0;
		if constexpr (std::is_signed_v<T>) {
			if (b == -1)
				return a == std::numeric_limits<T>::min() ? a : static_cast<T>(-a);
		}
	}
	return static_cast<T>(a / b);
}
} // namespace Detail

template <typename T> struct Vector2 {
	T x{};
	T y{};
	constexpr Vector2() = default;
	constexpr Vector2(T ix, T iy) : x(ix), y(iy) {}
	constexpr explicit Vector2(T v) : x(v), y(v) {}
	template <typename U> constexpr explicit operator Vector2<U>() const
	{
		return {static_cast<U>(x), static_cast<U>(y)};
	}
	constexpr Vector2 operator+(const Vector2& o) const { return {static_cast<T>(x + o.x), static_cast<T>(y + o.y)}; }
	constexpr Vector2 operator-(const Vector2& o) const { return {static_cast<T>(x - o.x), static_cast<T>(y - o.y)}; }
	constexpr Vector2 operator-() const { return {static_cast<T>(-x), static_cast<T>(-y)}; }
	constexpr Vector2 operator*(T s) const { return {static_cast<T>(x * s), static_cast<T>(y * s)}; }
	constexpr Vector2 operator*(const Vector2& o) const { return {static_cast<T>(x * o.x), static_cast<T>(y * o.y)}; }
	Vector2 operator/(T s) const { return {Detail::SafeDivide(x, s), Detail::SafeDivide(y, s)}; }
	Vector2 operator/(const Vector2& o) const { return {Detail::SafeDivide(x, o.x), Detail::SafeDivide(y, o.y)}; }
	Vector2& operator+=(const Vector2& o) { return *this = *this + o; }
	Vector2& operator-=(const Vector2& o) { return *this = *this - o; }
	Vector2& operator*=(T s) { return *this = *this * s; }
	constexpr bool operator==(const Vector2& o) const = default;
	/// The length; for integer vectors the sum of squares is converted to float first.
	float Magnitude() const
	{
		if constexpr (std::is_integral_v<T>) {
			const int64_t sq = int64_t(x) * x + int64_t(y) * y;
			return std::sqrt(static_cast<float>(sq));
		} else {
			return std::sqrt(static_cast<float>(x * x + y * y));
		}
	}
	T DotProduct(const Vector2& o) const { return x * o.x + y * o.y; }
};
using Vector2i = Vector2<int>;
using Vector2f = Vector2<float>;

template <typename T> struct Vector3 {
	T x{}, y{}, z{};
	constexpr bool operator==(const Vector3& o) const = default;
};
template <typename T> struct Vector4 {
	T x{}, y{}, z{}, w{};
	constexpr bool operator==(const Vector4& o) const = default;
};
using Vector3f = Vector3<float>;
using Vector4f = Vector4<float>;

/// An RGBA colour; `PremultipliedAlpha` marks colours whose channels are already scaled
/// by their alpha (what the render interface receives).
template <typename ColourType, int AlphaDefault, bool PremultipliedAlpha = false> struct Colour {
	ColourType red{}, green{}, blue{}, alpha = static_cast<ColourType>(AlphaDefault);

	constexpr Colour() = default;
	constexpr Colour(ColourType r, ColourType g, ColourType b, ColourType a = static_cast<ColourType>(AlphaDefault))
		: red(r), green(g), blue(b), alpha(a)
	{
	}
	constexpr bool operator==(const Colour& o) const = default;

	/// Channel-wise sum; byte channels wrap modulo 256.
	constexpr Colour operator+(const Colour& o) const
	{
		return {static_cast<ColourType>(red + o.red), static_cast<ColourType>(green + o.green),
				static_cast<ColourType>(blue + o.blue), static_cast<ColourType>(alpha + o.alpha)};
	}
	constexpr Colour operator-(const Colour& o) const
	{
		return {static_cast<ColourType>(red - o.red), static_cast<ColourType>(green - o.green),
				static_cast<ColourType>(blue - o.blue), static_cast<ColourType>(alpha - o.alpha)};
	}
	/// Each channel scaled; byte channels drop the fraction and keep their low 8 bits
	/// (a negative or huge product goes through 64 bits, never through undefined casts).
	Colour operator*(float f) const { return {Scale(red, f), Scale(green, f), Scale(blue, f), Scale(alpha, f)}; }
	Colour operator/(float f) const { return *this * (1.0f / f); }

	/// The premultiplied form, optionally with an extra opacity factor on alpha.
	Colour<ColourType, AlphaDefault, true> ToPremultiplied(float opacity = 1.0f) const
	{
		if constexpr (std::is_floating_point_v<ColourType>) {
			const ColourType a = alpha * opacity;
			return {red * a, green * a, blue * a, a};
		} else {
			const float a = static_cast<float>(alpha) * opacity;
			const auto channel = [a](ColourType c) { return static_cast<ColourType>(c * a / AlphaDefault); };
			return {channel(red), channel(green), channel(blue), static_cast<ColourType>(a)};
		}
	}

private:
	static ColourType Scale(ColourType c, float f)
	{
		if constexpr (std::is_floating_point_v<ColourType>) {
			return static_cast<ColourType>(c * f);
		} else {
			return static_cast<ColourType>(static_cast<uint64_t>(Detail::SaturatingInt64(double(c) * double(f))));
		}
	}
};
using Colourb = Colour<byte, 255, false>;
using Colourf = Colour<float, 1, false>;
using ColourbPremultiplied = Colour<byte, 255, true>;

template <typename T> struct Rectangle {
	Vector2<T> p0;
	Vector2<T> p1;
	constexpr Rectangle() = default;
	constexpr Rectangle(Vector2<T> a, Vector2<T> b) : p0(a), p1(b) {}
	static constexpr Rectangle FromPositionSize(Vector2<T> pos, Vector2<T> size) { return {pos, pos + size}; }
	static constexpr Rectangle FromCorners(Vector2<T> a, Vector2<T> b) { return {a, b}; }
	static constexpr Rectangle MakeInvalid() { return {Vector2<T>(0, 0), Vector2<T>(-1, -1)}; }
	constexpr T Left() const { return p0.x; }
	constexpr T Top() const { return p0.y; }
	constexpr T Right() const { return p1.x; }
	constexpr T Bottom() const { return p1.y; }
	constexpr T Width() const { return p1.x - p0.x; }
	constexpr T Height() const { return p1.y - p0.y; }
	constexpr Vector2<T> Position() const { return p0; }
	constexpr Vector2<T> Size() const { return p1 - p0; }
	/// Valid when its corners are in order; a zero-size rectangle is valid.
	constexpr bool Valid() const { return p0.x <= p1.x && p0.y <= p1.y; }
	constexpr bool operator==(const Rectangle& o) const = default;
	/// The common part; invalid when the two do not overlap.
	constexpr Rectangle Intersect(const Rectangle& o) const
	{
		Rectangle r{{p0.x > o.p0.x ? p0.x : o.p0.x, p0.y > o.p0.y ? p0.y : o.p0.y},
					{p1.x < o.p1.x ? p1.x : o.p1.x, p1.y < o.p1.y ? p1.y : o.p1.y}};
		return r;
	}
	constexpr bool Contains(Vector2<T> p) const { return p.x >= p0.x && p.x <= p1.x && p.y >= p0.y && p.y <= p1.y; }
};
using Rectanglei = Rectangle<int>;
using Rectanglef = Rectangle<float>;

/// The vertex the render interface receives: 20 bytes, colour premultiplied.
struct Vertex {
	Vector2f position;
	ColourbPremultiplied colour;
	Vector2f tex_coord;
};
static_assert(sizeof(Vertex) == 20, "the render interface uploads vertices unchanged");

struct Mesh {
	std::vector<Vertex> vertices;
	std::vector<int> indices;
	bool empty() const { return indices.empty(); }
};

enum class ClipMaskOperation { Set = 0, SetInverse = 1, Intersect = 2 };
enum class BlendMode { Blend = 0, Replace = 1 };
enum class ModalFlag { None = 0, Modal = 1, Keep = 2 };
enum class FocusFlag { None = 0, Document = 1, Keep = 2, Auto = 3 };
enum class EventPhase { None = 0, Capture = 1, Target = 2, Bubble = 4 };
enum class DefaultActionPhase { None = 0, Target = 2, TargetAndBubble = 6 };
/// The areas of an element's box, outermost first.
enum class BoxArea { Margin = 0, Border = 1, Padding = 2, Content = 3, Auto = 4 };
enum class BoxEdge { Top = 0, Right = 1, Bottom = 2, Left = 3 };

namespace Style {
enum class FontWeight : uint16_t { Auto = 0, Normal = 400, Bold = 700 };
enum class FontStyle : uint8_t { Normal = 0, Italic = 1 };
} // namespace Style

class Element;
using ElementList = std::vector<Element*>;
} // namespace Rml
