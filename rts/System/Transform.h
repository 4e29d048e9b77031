// Transform: rotation, translation and uniform scale, the compact form of
// model-piece transforms; maps p to r.Rotate(s * p) + t. Interpolated between
// simulation frames for drawing. A plain value type: no owner, any thread;
// deterministic, so it is safe in synced code.
#pragma once

#include "System/Matrix44f.h"
#include "System/Quaternion.h"
#include "System/creg/Creg.h"
#include "System/float3.h"
#include "System/float4.h"

struct alignas(16) Transform {
	CR_DECLARE_STRUCT(Transform)

	CQuaternion r;
	float3 t;
	float s = 1.0f;

	/// The identity.
	constexpr Transform() = default;
	constexpr Transform(const CQuaternion& r, const float3& t, float s) : r(r), t(t), s(s) {}

	/// Through DecomposeIntoTRS; the scale is the x scale, signed by the determinant.
	static Transform FromMatrix(const CMatrix44f& m);
	CMatrix44f ToMatrix() const;

	/// s takes the sign of f, keeping its magnitude.
	void SetScaleSign(float f);

	/// Slerped rotation, linearly blended translation and scale.
	static Transform Lerp(const Transform& a, const Transform& b, float f);
	/// Unchanged when s <= 1e-4 (every negative scale included).
	Transform InvertAffine() const;
	/// As InvertAffine, for a unit rotation quaternion.
	Transform InvertAffineNormalized() const;

	bool equals(const Transform& b) const;
	bool IsIdentity() const;

	Transform operator+(const Transform& b) const;
	/// This transform applied after b.
	Transform operator*(const Transform& b) const;
	float3 operator*(const float3& p) const;
	/// A direction (w = 0) is rotated and scaled but not translated.
	float4 operator*(const float4& v) const;

	/// All eight floats 0: not a valid rotation.
	static const Transform& Zero();

	/// Checks only in debug builds.
	void AssertNaNs() const;
};
