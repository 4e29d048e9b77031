// CMatrix44f: the 4x4 single-precision matrix of model-piece transforms, object
// orientation and camera view and projection matrices. Column-major: element
// (row r, column c) is m[c * 4 + r]; columns are the x, y, z axes and the position.
// A plain value type: no owner, any thread. Rotations use the deterministic sine
// and cosine, so matrices built in synced code agree on every machine.
#pragma once

#include "System/creg/Creg.h"
#include "System/float3.h"
#include "System/float4.h"

#include <string>
#include <tuple>

class CQuaternion;

/// What the matrices ask of the rendering layer, which sits above them: the renderer
/// installs it while the program starts (GlobalRendering.cpp, linked whole); until
/// then, and in programs without it, there is no context and no clip control.
struct SMatrixHooks {
	/// Whether the GL context takes clip-space depth from 0 to 1.
	bool (*clipSpaceControl)() = [] { return false; };
};
/// Null members take the defaults. Each hook is swapped atomically.
void InstallMatrixHooks(const SMatrixHooks& hooks);
inline void ResetMatrixHooks()
{
	InstallMatrixHooks({});
}

struct alignas(64) CMatrix44f {
	CR_DECLARE_STRUCT(CMatrix44f)

	float m[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

	/// The identity.
	constexpr CMatrix44f() = default;
	/// Note the order: the position comes first, then the x, y and z axes.
	CMatrix44f(const float3& pos, const float3& x, const float3& y, const float3& z)
	{
		SetCol(0, float4(x, 0.0f));
		SetCol(1, float4(y, 0.0f));
		SetCol(2, float4(z, 0.0f));
		SetCol(3, float4(pos, 1.0f));
	}
	explicit CMatrix44f(const float3& pos) { SetPos(pos); }
	/// The identity rotated about x, then y, then z; zero angles are skipped.
	CMatrix44f(float rx, float ry, float rz);

	float& operator[](int i) { return m[i]; }
	float operator[](int i) const { return m[i]; }

	float3 GetX() const { return {m[0], m[1], m[2]}; }
	float3 GetY() const { return {m[4], m[5], m[6]}; }
	float3 GetZ() const { return {m[8], m[9], m[10]}; }
	float3 GetPos() const { return {m[12], m[13], m[14]}; }
	float4 GetCol(int c) const { return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]}; }
	// Inline with the constructors above: every object's transform is built from
	// its direction vectors this way, in rays and weapon aiming many times a frame.
	void SetCol(int c, const float4& v)
	{
		m[c * 4] = v.x;
		m[c * 4 + 1] = v.y;
		m[c * 4 + 2] = v.z;
		m[c * 4 + 3] = v.w;
	}
	void SetPos(const float3& pos)
	{
		m[12] = pos.x;
		m[13] = pos.y;
		m[14] = pos.z;
	}

	/// Post-multiply by the right-handed rotation of -angle about the axis; the
	/// angle is wrapped into [0, 2pi) first.
	CMatrix44f& RotateX(float angle);
	CMatrix44f& RotateY(float angle);
	CMatrix44f& RotateZ(float angle);
	/// Turns the three axes by +angle about the unit axis (right-handed); the
	/// fourth row and the position stay.
	CMatrix44f& Rotate(float angle, const float3& axis);
	CMatrix44f& RotateEulerXYZ(const float3& angles);
	CMatrix44f& RotateEulerYXZ(const float3& angles);
	CMatrix44f& RotateEulerZXY(const float3& angles);
	CMatrix44f& RotateEulerZYX(const float3& angles);
	CMatrix44f& Scale(const float3& s);
	CMatrix44f& Translate(float x, float y, float z);
	CMatrix44f& Translate(const float3& v) { return Translate(v.x, v.y, v.z); }
	/// The new y axis is `up` as given; x and z are rebuilt around it.
	CMatrix44f& SetUpVector(const float3& up);
	CMatrix44f& Transpose();
	/// Only for an orthonormal rotation plus translation.
	CMatrix44f& InvertAffineInPlace();
	/// false, leaving the identity, when the determinant is exactly 0.
	bool InvertInPlace();

	/// M <- B * M.
	CMatrix44f& operator>>=(const CMatrix44f& b);
	/// M <- M * B, with the affine shortcut of operator*.
	CMatrix44f& operator<<=(const CMatrix44f& b);

	/// M * B for a right operand whose fourth row begins with two zeros (every
	/// affine matrix and the projections below): B[3] and B[7] are taken as 0.
	CMatrix44f operator*(const CMatrix44f& b) const;
	/// M * B with every element of B used, for arbitrary (projective) right operands.
	CMatrix44f MulFull(const CMatrix44f& b) const;
	float4 operator*(const float4& v) const;
	/// Transforms a point (w = 1).
	float3 operator*(const float3& p) const;
	CMatrix44f operator+(const CMatrix44f& b) const;

	CMatrix44f InvertAffine() const;
	/// The identity on a zero determinant; *ok, when given, reports which.
	CMatrix44f Invert(bool* ok = nullptr) const;
	float Det3() const;
	float Det4() const;

	bool IsOrthoNormal() const;
	bool IsRotMatrix() const;
	bool IsRotOrRotTranMatrix() const;
	bool IsIdentity() const;

	/// Exact element-wise equality (NaN never equals, -0 equals 0).
	bool operator==(const CMatrix44f& b) const;
	bool operator!=(const CMatrix44f& b) const { return !(*this == b); }
	/// The x, y, z parts of every column within 1e-4; the fourth row is ignored.
	bool equals(const CMatrix44f& b) const;

	/// (translation, rotation, scale); the x scale carries the sign of Det3.
	/// The caller includes System/Quaternion.h to use the result.
	std::tuple<float3, CQuaternion, float3> DecomposeIntoTRS() const;
	/// Angles (x, y, z) of R = Rz(z) * Ry(y) * Rx(x), right-handed.
	float3 GetEulerAnglesRgtHand(float eps) const;
	float3 GetEulerAnglesLftHand(float eps) const;

	std::string str() const;

	static CMatrix44f PerspProj(float aspect, float tanHalfFov, float zn, float zf);
	static CMatrix44f PerspProj(float l, float r, float b, float t, float zn, float zf);
	static CMatrix44f OrthoProj(float l, float r, float b, float t, float zn, float zf);
	/// The unit square to clip space, depth fitted to the context's clip convention.
	static CMatrix44f ClipOrthoProj01();
	static CMatrix44f LookAtView(const float3& eye, const float3& target, const float3& up);

	static const CMatrix44f& Identity();
};
