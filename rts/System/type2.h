// type2<T>: a two-component value (x, y) over int, float, short or unsigned
// short, for grid coordinates, texture sizes and 2D points. A plain value
// type: no owner, any thread, safe in synced code.
#pragma once

#include "System/creg/Creg.h"

#include <cstdint>

template <typename T> struct type2 {
	CR_DECLARE_STRUCT(type2)

	T x = T(0);
	T y = T(0);

	constexpr type2() = default;
	constexpr type2(T x, T y) : x(x), y(y) {}

	constexpr bool operator==(const type2& o) const { return x == o.x && y == o.y; }
	constexpr bool operator!=(const type2& o) const { return !(*this == o); }

	constexpr type2 operator+(const type2& o) const { return type2(x + o.x, y + o.y); }
	constexpr type2 operator-(const type2& o) const { return type2(x - o.x, y - o.y); }
	constexpr type2 operator*(T f) const { return type2(x * f, y * f); }
	constexpr type2 operator/(T f) const { return type2(x / f, y / f); }
	constexpr type2& operator+=(const type2& o) { return *this = *this + o; }
	constexpr type2& operator-=(const type2& o) { return *this = *this - o; }
	constexpr type2& operator*=(T f) { return *this = *this * f; }
	constexpr type2& operator/=(T f) { return *this = *this / f; }
};

using int2 = type2<int32_t>;
using float2 = type2<float>;
using short2 = type2<int16_t>;
using ushort2 = type2<uint16_t>;

// The registered instances; defined in type2.cpp.
template <> creg::Class int2::creg_class;
template <> creg::Class float2::creg_class;
template <> creg::Class short2::creg_class;
template <> creg::Class ushort2::creg_class;
