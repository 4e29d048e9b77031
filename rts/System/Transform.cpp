/*
 * Builds, blends, inverts and composes transforms. A uniform scale commutes with rotation, so
 * products and inverses fit the same three members again. Both inversions share InvertWith and
 * differ only in how they invert the rotation.
 */
#include "System/Transform.h"

#include "System/TarnelAssert.h"

CR_BIND(Transform)
CR_REG_METADATA(Transform, (CR_MEMBER(r), CR_MEMBER(t), CR_MEMBER(s)))

namespace {
const Transform& IdentityTransform()
{
	static const Transform identity;
	return identity;
}

Transform InvertWith(const Transform& tr, const CQuaternion& inverseRotation)
{
	// Keeps a zero or tiny scale out of the division below; the caller gets the input back with no
	// sign that it was not inverted.
	if (tr.s <= 1e-4f)
		return tr;
	const float invScale = 1.0f / tr.s;
	// Solves q = r.Rotate(s * p) + t for p. Without rotation, s = 2 and t = (4, 0, 0) give scale
	// 0.5 and translation (-2, 0, 0), so 6 maps back to 1 on x.
	return {inverseRotation, inverseRotation.Rotate(-tr.t * invScale), invScale};
}
} // namespace

const Transform& Transform::Zero()
{
	static const Transform zero(CQuaternion(0.0f, 0.0f, 0.0f, 0.0f), ZeroVector, 0.0f);
	return zero;
}

Transform Transform::FromMatrix(const CMatrix44f& m)
{
	const auto [translation, rotation, scale] = m.DecomposeIntoTRS();
	return {rotation, translation, scale.x};
}

CMatrix44f Transform::ToMatrix() const
{
	CMatrix44f m = r.ToRotMatrix();
	m.Scale(float3(s, s, s));
	m.SetPos(t);
	m[15] = 1.0f;
	return m;
}

void Transform::SetScaleSign(float f)
{
	s = math::copysign(s, f);
}

Transform Transform::Lerp(const Transform& a, const Transform& b, float f)
{
	// Packing the scale into w blends it in the same step as the translation; f is not clamped
	// here.
	const float4 ta(a.t, a.s);
	const float4 tb(b.t, b.s);
	const float4 ts = ta + (tb - ta) * f;
	return {CQuaternion::SLerp(a.r, b.r, f), ts.xyz(), ts.w};
}

Transform Transform::InvertAffine() const
{
	return InvertWith(*this, r.Inverse());
}

Transform Transform::InvertAffineNormalized() const
{
	return InvertWith(*this, r.InverseNormalized());
}

bool Transform::equals(const Transform& b) const
{
	return r.equals(b.r) && t.equals(b.t, float3(1e-4f, 1e-4f, 1e-4f)) && ApproxEqual(s, b.s, 1e-4f);
}

bool Transform::IsIdentity() const
{
	return equals(IdentityTransform());
}

Transform Transform::operator+(const Transform& b) const
{
	// Combines member by member: unlike in operator*, b.t is neither rotated nor scaled by this
	// transform.
	return {r * b.r, t + b.t, s * b.s};
}

Transform Transform::operator*(const Transform& b) const
{
	return {r * b.r, t + r.Rotate(b.t * s), s * b.s};
}

float3 Transform::operator*(const float3& p) const
{
	return r.Rotate(p * s) + t;
}

float4 Transform::operator*(const float4& v) const
{
	// w weights the translation, so w = 1 gives the same point as the float3 overload.
	return {r.Rotate(v.xyz() * s) + t * v.w, v.w};
}

void Transform::AssertNaNs() const
{
#ifndef NDEBUG
	r.AssertNaNs();
	TARNEL_ASSERT(!math::isnan(t.x) && !math::isnan(t.y) && !math::isnan(t.z) && !math::isnan(s));
#endif
}
