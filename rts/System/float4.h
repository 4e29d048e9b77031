// float4: a float3 with a fourth component w, for planes (normal, d), colours,
// homogeneous points and matrix columns. Usable wherever a float3 is expected
// (w ignored). A plain value type: no owner, any thread, safe in synced code.
#pragma once

#include "System/float3.h"

#include <string>

struct float4 : public float3 {
	CR_DECLARE_STRUCT(float4)

	float w = 0.0f;

	constexpr float4() = default;
	constexpr float4(float x, float y, float z, float w) : float3(x, y, z), w(w) {}
	constexpr float4(const float3& v, float w) : float3(v), w(w) {}

	constexpr float4 operator+(const float4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
	constexpr float4 operator-(const float4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
	constexpr float4 operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
	constexpr float4 operator/(float f) const { return {x / f, y / f, z / f, w / f}; }
	constexpr float4& operator+=(const float4& o) { return *this = *this + o; }
	constexpr float4& operator-=(const float4& o) { return *this = *this - o; }
	constexpr float4& operator*=(float f) { return *this = *this * f; }

	float& operator[](int i) { return (&x)[i]; }
	float operator[](int i) const { return (&x)[i]; }

	/// All four components within 1e-4 by the tolerance rule of ApproxEqual.
	bool operator==(const float4& o) const;
	bool operator!=(const float4& o) const { return !(*this == o); }

	/// The first three components as a float3.
	constexpr float3 xyz() const { return {x, y, z}; }
	/// "float4(x, y, z, w)" with three decimals each.
	std::string str() const;
};

inline constexpr float4 ZeroVector4{0.0f, 0.0f, 0.0f, 0.0f};
