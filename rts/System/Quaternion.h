// CQuaternion: the rotation type of model pieces, projectiles and solid objects,
// stored as (x, y, z, r) with r the real part. Products are Hamilton products:
// p * q rotates by q first, then by p. A plain value type: no owner, any thread;
// all trigonometry is deterministic, so it is safe in synced code.
#pragma once

#include "System/Matrix44f.h"
#include "System/creg/Creg.h"
#include "System/float3.h"
#include "System/float4.h"

class alignas(16) CQuaternion {
	CR_DECLARE_STRUCT(CQuaternion)

	float x = 0.0f;
	float y = 0.0f;
	float z = 0.0f;
	float r = 1.0f;

	/// The identity.
	constexpr CQuaternion() = default;
	constexpr CQuaternion(float x, float y, float z, float r) : x(x), y(y), z(z), r(r) {}
	constexpr CQuaternion(const float3& v, float r) : x(v.x), y(v.y), z(v.z), r(r) {}

	/// Rotation by angle (radians) about the unit axis.
	static CQuaternion MakeFrom(float angle, const float3& axis);
	/// Shortest rotation taking +z to the unit vector v; -z gives the half turn about +y.
	static CQuaternion MakeFrom(const float3& v);
	/// Shortest rotation taking the unit vector `from` to the unit vector `to`.
	static CQuaternion MakeFrom(const float3& from, const float3& to);
	/// The rotation of the upper-left 3x3 block, which must be a rotation.
	static CQuaternion MakeFrom(const CMatrix44f& m);
	/// qX(angles.x) * qY(angles.y) * qZ(angles.z).
	static CQuaternion FromEulerPYR(const float3& angles);
	/// qY(angles.y) * qX(angles.x) * qZ(angles.z).
	static CQuaternion FromEulerYPR(const float3& angles);

	float3 ToEulerYPR() const;
	float3 ToEulerPYR() const;
	/// (unit axis, angle); undefined axis for r = +-1.
	float4 ToAxisAndAngle() const;
	CMatrix44f ToRotMatrix() const;

	float3 Rotate(const float3& v) const;
	/// Rotates x, y, z; w is kept.
	float4 Rotate(const float4& v) const;

	float SqNorm() const { return x * x + y * y + z * z + r * r; }
	/// Within 0.01 of unit squared norm.
	bool Normalized() const;
	/// Component-wise within 1e-4 of p or of -p (the same rotation).
	bool equals(const CQuaternion& p) const;

	CQuaternion Inverse() const;
	CQuaternion InverseNormalized() const { return {-x, -y, -z, r}; }
	CQuaternion& Normalize();
	/// Normalises with the fast inverse square root.
	CQuaternion& ANormalize();
	CQuaternion& InverseInPlace() { return *this = Inverse(); }
	CQuaternion& InverseInPlaceNormalized();

	CQuaternion operator*(const CQuaternion& p) const;
	CQuaternion operator*(float f) const { return {x * f, y * f, z * f, r * f}; }
	CQuaternion operator+(const CQuaternion& p) const { return {x + p.x, y + p.y, z + p.z, r + p.r}; }
	CQuaternion operator-() const { return {-x, -y, -z, -r}; }
	CQuaternion& operator*=(float f) { return *this = *this * f; }
	/// No effect when |f| <= 1e-4.
	CQuaternion& operator/=(float f);

	static CQuaternion Lerp(const CQuaternion& q1, const CQuaternion& q2, float t);
	static CQuaternion SLerp(const CQuaternion& q1, const CQuaternion& q2, float t);
	static float InvSqrt(float f) { return 1.0f / math::sqrt(f); }

	/// Checks only in debug builds.
	void AssertNaNs() const;
	static void AssertNormalized(const CQuaternion& q);
};
