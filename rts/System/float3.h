// float3: the three-component single-precision vector used everywhere for
// positions, directions and extents (x and z span the map plane, y is up).
// A plain value type: no owner, any thread. Arithmetic is deterministic (no
// contraction, deterministic library functions), so it is safe in synced code;
// the map limits maxxpos/maxzpos are written only while a map is initialised.
#pragma once

#include "System/creg/Creg.h"
#include "streflop/streflop_libm.h"
#include "streflop/streflop_math.h"

#include <bit>
#include <cstdint>
#include <string>

/// Fast approximate 1/sqrt(s) for s > 0: a bit-pattern estimate and two Newton
/// steps, each evaluated in exactly this grouping so that every machine agrees.
inline float FastInvSqrt(float s)
{
	float g = std::bit_cast<float>(0x5F375A86 - (std::bit_cast<int32_t>(s) >> 1));
	g = (1.5f - (g * g) * (s * 0.5f)) * g;
	g = (1.5f - (g * g) * (s * 0.5f)) * g;
	return g;
}

/// The tolerance rule of every approximate vector, matrix and quaternion comparison:
/// equal, or |a - b| <= eps * max(|a|, |b|) when that maximum is at least 1, else <= eps.
inline bool ApproxEqual(float a, float b, float eps)
{
	if (a == b)
		return true;
	const float m =
	    (streflop_libm::__fabsf(a) > streflop_libm::__fabsf(b)) ? streflop_libm::__fabsf(a) : streflop_libm::__fabsf(b);
	const float diff = streflop_libm::__fabsf(a - b);
	return (m >= 1.0f) ? diff <= eps * m : diff <= eps;
}

struct float3 {
	CR_DECLARE_STRUCT(float3)

	float x = 0.0f;
	float y = 0.0f;
	float z = 0.0f;

	constexpr float3() = default;
	constexpr float3(float x, float y, float z) : x(x), y(y), z(z) {}

	constexpr float3 operator+(const float3& o) const { return {x + o.x, y + o.y, z + o.z}; }
	constexpr float3 operator-(const float3& o) const { return {x - o.x, y - o.y, z - o.z}; }
	constexpr float3 operator-() const { return {-x, -y, -z}; }
	constexpr float3 operator*(const float3& o) const { return {x * o.x, y * o.y, z * o.z}; }
	constexpr float3 operator/(const float3& o) const { return {x / o.x, y / o.y, z / o.z}; }
	constexpr float3 operator+(float f) const { return {x + f, y + f, z + f}; }
	constexpr float3 operator-(float f) const { return {x - f, y - f, z - f}; }
	constexpr float3 operator*(float f) const { return {x * f, y * f, z * f}; }
	constexpr float3 operator/(float f) const { return {x / f, y / f, z / f}; }
	constexpr float3& operator+=(const float3& o) { return *this = *this + o; }
	constexpr float3& operator-=(const float3& o) { return *this = *this - o; }
	constexpr float3& operator*=(const float3& o) { return *this = *this * o; }
	constexpr float3& operator/=(const float3& o) { return *this = *this / o; }
	constexpr float3& operator+=(float f) { return *this = *this + f; }
	constexpr float3& operator-=(float f) { return *this = *this - f; }
	constexpr float3& operator*=(float f) { return *this = *this * f; }
	constexpr float3& operator/=(float f) { return *this = *this / f; }

	float& operator[](int i) { return (&x)[i]; }
	float operator[](int i) const { return (&x)[i]; }

	/// Tolerance 1e-4 per component (see ApproxEqual).
	bool operator==(const float3& o) const { return equals(o, float3(1e-4f, 1e-4f, 1e-4f)); }
	bool operator!=(const float3& o) const { return !(*this == o); }

	constexpr float dot(const float3& o) const { return x * o.x + y * o.y + z * o.z; }
	constexpr float3 cross(const float3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
	constexpr float SqLength() const { return x * x + y * y + z * z; }
	constexpr float SqLength2D() const { return x * x + z * z; }
	/// Correctly rounded (hardware) square root of the squared length.
	float Length() const { return math::sqrt(SqLength()); }
	float Length2D() const { return math::sqrt(SqLength2D()); }
	float distance(const float3& o) const { return (*this - o).Length(); }
	float SqDistance(const float3& o) const { return (*this - o).SqLength(); }

	/// Scales to unit length by the fast inverse square root when the squared length
	/// is above 1e-12; shorter vectors stay as they are.
	float3& SafeNormalize()
	{
		const float sq = SqLength();
		if (sq > 1e-12f)
			*this *= FastInvSqrt(sq);
		return *this;
	}
	/// Divides by the exact length without a guard: a zero vector becomes NaN.
	float3& Normalize() { return *this *= (1.0f / Length()); }
	float3 SafeNormalized() const { return float3(*this).SafeNormalize(); }
	float3 Normalized() const { return float3(*this).Normalize(); }

	bool IsInBounds() const;
	void ClampInBounds();
	bool IsInMap() const;
	void ClampInMap();

	static float3 min(const float3& a, const float3& b);
	static float3 max(const float3& a, const float3& b);
	static float3 fabs(const float3& v);
	static float3 sign(const float3& v);

	/// Every component within its own epsilon, by the rule of ApproxEqual.
	bool equals(const float3& o, const float3& eps) const;
	/// The 12 bytes are identical (-0 differs from 0; a NaN may equal itself).
	/// Inline: resting-unit memos compare several vectors per unit and frame.
	bool binarySame(const float3& o) const
	{
		return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(o.x) &&
		       std::bit_cast<uint32_t>(y) == std::bit_cast<uint32_t>(o.y) &&
		       std::bit_cast<uint32_t>(z) == std::bit_cast<uint32_t>(o.z);
	}
	float3 snapToAxis() const;
	float3 PickNonParallel() const;
	/// "float3(x, y, z)" with three decimals each.
	std::string str() const;

	/// Largest x and z inside the map, in world units; -1 until a map is initialised.
	static float maxxpos;
	static float maxzpos;
};

inline constexpr float3 ZeroVector{0.0f, 0.0f, 0.0f};
inline constexpr float3 OnesVector{1.0f, 1.0f, 1.0f};
inline constexpr float3 UpVector{0.0f, 1.0f, 0.0f};
inline constexpr float3 FwdVector{0.0f, 0.0f, 1.0f};
inline constexpr float3 RgtVector{1.0f, 0.0f, 0.0f};
inline constexpr float3 XYVector{1.0f, 1.0f, 0.0f};
