/*
 * Builds, converts, combines and interpolates rotations held as half-angle quaternions: the vector
 * part is the axis times sin(angle / 2), the real part cos(angle / 2). The conversions and Rotate
 * assume unit length without checking it. Products drift from it by rounding, which Normalize and
 * ANormalize correct; both leave a near-zero quaternion as it is, so calling them does not
 * guarantee unit length. The matrix factory and ToRotMatrix share one element layout and must
 * change together.
 */
#include "System/Quaternion.h"

#include "System/TarnelAssert.h"

CR_BIND(CQuaternion)
CR_REG_METADATA(CQuaternion, (CR_MEMBER(x), CR_MEMBER(y), CR_MEMBER(z), CR_MEMBER(r)))

namespace {
float Clamp(float v, float lo, float hi)
{
	// A NaN fails both comparisons and is returned as it is.
	return (v < lo) ? lo : ((v > hi) ? hi : v);
}

// HalfAngles fills this by position and the FromEuler functions unpack it by position, so a
// changed member order would swap sines and cosines without a compile error.
struct SHalfAngles {
	float sx, cx, sy, cy, sz, cz;
};

SHalfAngles HalfAngles(const float3& angles)
{
	const float hx = angles.x * 0.5f, hy = angles.y * 0.5f, hz = angles.z * 0.5f;
	return {math::sin(hx), math::cos(hx), math::sin(hy), math::cos(hy), math::sin(hz), math::cos(hz)};
}
} // namespace

CQuaternion CQuaternion::MakeFrom(float angle, const float3& axis)
{
	const float half = angle * 0.5f;
	return {axis * math::sin(half), math::cos(half)};
}

CQuaternion CQuaternion::MakeFrom(const float3& v)
{
	const float b = v.z + 1.0f;
	// At v = -z every rotation axis in the xy plane is a shortest one and the
	// formula below collapses to the zero quaternion; take the half turn about +y,
	// the same one MakeFrom(+z, -z) picks.
	if (b <= 0.0f)
		return {0.0f, 1.0f, 0.0f, 0.0f};
	// The factor is 1 / sqrt(2 * (1 + v.z)), which gives unit length directly. For v = +x, b is 1
	// and the result about (0, 0.7071, 0, 0.7071), a quarter turn about +y.
	const float c = FastInvSqrt(b) * 0.70710677f;
	return {-v.y * c, v.x * c, 0.0f * c, b * c};
}

CQuaternion CQuaternion::MakeFrom(const float3& from, const float3& to)
{
	const float c = from.dot(to);
	// The cross product with 1 + cos already points along the half-angle quaternion and only needs
	// scaling: +x to +y gives (0, 0, 1, 1), a quarter turn about +z. Near -1 both parts vanish and
	// leave no axis.
	if (c != -1.0f && !ApproxEqual(c, -1.0f, 1e-4f))
		return CQuaternion(from.cross(to), 1.0f + c).ANormalize();

	// Opposite vectors: a half turn about any axis perpendicular to `from`.
	const float3 axis = from.cross(from.PickNonParallel()).SafeNormalize();
	return {axis, 0.0f};
}

CQuaternion CQuaternion::MakeFrom(const CMatrix44f& m)
{
	// For a rotation the trace is 4 * r * r - 1, so a positive one means |r| > 0.5 and dividing by
	// r is stable. The identity has trace 3, k = 0.25 and r = 1.
	const float trace = m[0] + m[5] + m[10];
	if (trace > 0.0f) {
		const float k = (1.0f / math::sqrt(trace + 1.0f)) * 0.5f;
		return {(m[6] - m[9]) * k, (m[8] - m[2]) * k, (m[1] - m[4]) * k, 0.25f / k};
	}
	// Otherwise the largest of x, y and z is found first, because the other components are divided
	// by it. A half turn about x has the diagonal (1, -1, -1): s = 2, x = 1.
	if (m[0] > m[5] && m[0] > m[10]) {
		const float s = math::sqrt(1.0f + m[0] - m[5] - m[10]);
		const float k = 1.0f / (2.0f * s);
		return {(2.0f * s) * 0.25f, (m[4] + m[1]) * k, (m[8] + m[2]) * k, (m[6] - m[9]) * k};
	}
	if (m[5] > m[10]) {
		const float s = math::sqrt(1.0f + m[5] - m[0] - m[10]);
		const float k = 1.0f / (2.0f * s);
		return {(m[4] + m[1]) * k, (2.0f * s) * 0.25f, (m[9] + m[6]) * k, (m[8] - m[2]) * k};
	}
	const float s = math::sqrt(1.0f + m[10] - m[0] - m[5]);
	const float k = 1.0f / (2.0f * s);
	return {(m[8] + m[2]) * k, (m[9] + m[6]) * k, (2.0f * s) * 0.25f, (m[1] - m[4]) * k};
}

CQuaternion CQuaternion::FromEulerPYR(const float3& angles)
{
	const auto [sx, cx, sy, cy, sz, cz] = HalfAngles(angles);
	return {sx * cy * cz + cx * sy * sz, cx * sy * cz - sx * cy * sz, cx * cy * sz + sx * sy * cz,
	        cx * cy * cz - sx * sy * sz};
}

// Differs from FromEulerPYR only in the signs of the sx * sy terms in z and r.
CQuaternion CQuaternion::FromEulerYPR(const float3& angles)
{
	const auto [sx, cx, sy, cy, sz, cz] = HalfAngles(angles);
	return {sx * cy * cz + cx * sy * sz, cx * sy * cz - sx * cy * sz, cx * cy * sz - sx * sy * cz,
	        cx * cy * cz + sx * sy * sz};
}

float3 CQuaternion::ToEulerYPR() const
{
	// These are elements of the matrix of qY * qX * qZ, so this pairs with FromEulerYPR. Rounding
	// can push the sine past 1, where asin would give NaN.
	return {math::asin(Clamp(-2.0f * (z * y - x * r), -1.0f, 1.0f)),
	        math::atan2(2.0f * (x * z + r * y), r * r - x * x - y * y + z * z),
	        math::atan2(2.0f * (x * y + z * r), r * r - x * x + y * y - z * z)};
}

float3 CQuaternion::ToEulerPYR() const
{
	return {math::atan2(-2.0f * (y * z - r * x), r * r - x * x - y * y + z * z),
	        math::asin(Clamp(2.0f * (z * x + y * r), -1.0f, 1.0f)),
	        math::atan2(-2.0f * (y * x - z * r), r * r + x * x - y * y - z * z)};
}

float4 CQuaternion::ToAxisAndAngle() const
{
	const float sq = 1.0f - r * r;
	const float inv = 1.0f / math::sqrt((sq > 0.0f) ? sq : 0.0f);
	return {float3(x, y, z) * inv, 2.0f * math::acos(Clamp(r, -1.0f, 1.0f))};
}

CMatrix44f CQuaternion::ToRotMatrix() const
{
	CMatrix44f m;
	m[0] = 1.0f - 2.0f * (y * y + z * z);
	m[1] = 2.0f * (x * y + z * r);
	m[2] = 2.0f * (x * z - y * r);
	m[4] = 2.0f * (x * y - z * r);
	m[5] = 1.0f - 2.0f * (x * x + z * z);
	m[6] = 2.0f * (y * z + x * r);
	m[8] = 2.0f * (x * z + y * r);
	m[9] = 2.0f * (y * z - x * r);
	m[10] = 1.0f - 2.0f * (x * x + y * y);
	return m;
}

float3 CQuaternion::Rotate(const float3& v) const
{
	const float3 q(x, y, z);
	// The expanded form of q * v * conjugate(q); a quaternion off unit length also scales v by
	// SqNorm().
	return q.cross(v) * (2.0f * r) + v * (r * r - q.SqLength()) + q * (2.0f * q.dot(v));
}

float4 CQuaternion::Rotate(const float4& v) const
{
	return {Rotate(v.xyz()), v.w};
}

bool CQuaternion::Normalized() const
{
	return math::fabs(1.0f - SqNorm()) <= 0.01f;
}

bool CQuaternion::equals(const CQuaternion& p) const
{
	const auto close = [this](const CQuaternion& o) {
		return ApproxEqual(x, o.x, 1e-4f) && ApproxEqual(y, o.y, 1e-4f) && ApproxEqual(z, o.z, 1e-4f) &&
		       ApproxEqual(r, o.r, 1e-4f);
	};
	return close(p) || close(-p);
}

CQuaternion CQuaternion::Inverse() const
{
	const float n = SqNorm();
	// A near-zero quaternion comes back unchanged, not even conjugated.
	if (n < 1e-12f)
		return *this;
	return CQuaternion(-x, -y, -z, r) * (1.0f / n);
}

CQuaternion& CQuaternion::Normalize()
{
	const float sq = SqNorm();
	if (sq < 1e-12f)
		return *this;
	const float norm = math::sqrt(sq);
	if (ApproxEqual(norm, 0.0f, 1e-4f))
		return *this;
	return *this *= (1.0f / norm);
}

CQuaternion& CQuaternion::ANormalize()
{
	const float sq = SqNorm();
	if (sq < 1e-12f)
		return *this;
	return *this *= FastInvSqrt(sq);
}

CQuaternion& CQuaternion::InverseInPlaceNormalized()
{
	x = -x;
	y = -y;
	z = -z;
	return *this;
}

CQuaternion CQuaternion::operator*(const CQuaternion& p) const
{
	return {(y * p.z - z * p.y) + (p.x * r + x * p.r), (z * p.x - x * p.z) + (p.y * r + y * p.r),
	        (x * p.y - y * p.x) + (p.z * r + z * p.r), r * p.r - (x * p.x + y * p.y + z * p.z)};
}

CQuaternion& CQuaternion::operator/=(float f)
{
	if (f == 0.0f || ApproxEqual(f, 0.0f, 1e-4f))
		return *this;
	return *this *= (1.0f / f);
}

CQuaternion CQuaternion::Lerp(const CQuaternion& q1, const CQuaternion& q2, float t)
{
	// Signs are not compared here: a caller that wants the shorter arc must flip one input first,
	// as SLerp does.
	return (q1 * (1.0f - t) + q2 * t).ANormalize();
}

CQuaternion CQuaternion::SLerp(const CQuaternion& q1, const CQuaternion& q2, float t)
{
	float cos = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q2.r * q1.r;
	CQuaternion to = q2;
	// Take the shorter arc; q and -q are the same rotation.
	if (!(cos > 0.0f)) {
		to = -to;
		cos = -cos;
	}
	// Rounding can lift the dot product of unit quaternions above 1, outside the domain of acos.
	if (math::fabs(cos) >= 1.0f)
		return q1;

	// This is half the rotation between the inputs. For a quarter turn theta is pi / 4, and t =
	// 0.5 weights both by sin(pi / 8), giving an eighth turn.
	const float theta = math::acos(cos);
	// Too close for a stable spherical step: the midpoint stands in for any t.
	if (math::sqrt(1.0f - cos * cos) < 0.001f)
		return Lerp(q1, to, 0.5f);
	// Normalising instead of dividing by sin(theta) keeps the result a unit quaternion.
	return (q1 * math::sin((1.0f - t) * theta) + to * math::sin(t * theta)).ANormalize();
}

void CQuaternion::AssertNaNs() const
{
#ifndef NDEBUG
	TARNEL_ASSERT(!math::isnan(x) && !math::isnan(y) && !math::isnan(z) && !math::isnan(r));
#endif
}

void CQuaternion::AssertNormalized([[maybe_unused]] const CQuaternion& q)
{
#ifndef NDEBUG
	TARNEL_ASSERT(q.Normalized());
#endif
}
