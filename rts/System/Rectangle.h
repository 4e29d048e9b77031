// SRectangle: the integer rectangle of selection boxes, start boxes and map
// areas in height-map squares; TRectangle: the same corners of any type (float
// for screen areas). (x1, y1) is the lower corner, (x2, y2) the upper one.
// Plain value types: no owner, any thread; integer arithmetic only, synced-safe.
#pragma once

#include <cstdint>

#include "System/creg/Creg.h"

template <typename T> struct TRectangle {
	T x1 = {};
	T y1 = {};
	T x2 = {};
	T y2 = {};

	constexpr TRectangle() = default;
	constexpr TRectangle(T x1, T y1, T x2, T y2) : x1(x1), y1(y1), x2(x2), y2(y2) {}

	/// `other` moved by this rectangle's lower corner.
	constexpr TRectangle operator+(const TRectangle& other) const
	{
		return {x1 + other.x1, y1 + other.y1, x1 + other.x2, y1 + other.y2};
	}
	constexpr bool operator==(const TRectangle& o) const = default;
};

struct SRectangle {
	CR_DECLARE_STRUCT(SRectangle)

	int x1 = 0;
	int y1 = 0;
	int x2 = 0;
	int y2 = 0;

	constexpr SRectangle() = default;
	constexpr SRectangle(int x1, int y1, int x2, int y2) : x1(x1), y1(y1), x2(x2), y2(y2) {}

	constexpr int GetWidth() const { return x2 - x1; }
	constexpr int GetHeight() const { return y2 - y1; }
	/// Non-positive for an empty rectangle. In 64 bits: corners from maps and scripts
	/// may span more than 32 bits can multiply.
	constexpr std::int64_t GetArea() const
	{
		return (static_cast<std::int64_t>(x2) - x1) * (static_cast<std::int64_t>(y2) - y1);
	}

	/// The shared area; 0 for rectangles that only touch or lie apart.
	std::int64_t OverlapArea(const SRectangle& other) const;

	constexpr bool operator==(const SRectangle& o) const = default;
	/// Orders by x1, then y1; x2 and y2 are not compared.
	constexpr bool operator<(const SRectangle& o) const { return x1 < o.x1 || (x1 == o.x1 && y1 < o.y1); }
};
