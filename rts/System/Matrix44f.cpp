/*
 * Implements the matrix: in-place transforms, products, inverses, checks, decomposition and the
 * projection and view builders. The RotateX/Y/Z and Euler calls, Scale and Translate multiply on
 * the right, so in a chain of calls the last one acts on a point first; Rotate instead turns the
 * existing axes from the left. Products, determinants and the general inverse share the helpers
 * Product, Minor and Cofactor. The only state outside the matrices is a constant identity and one
 * atomic hook that tells the clip-depth convention.
 */
#include "System/Matrix44f.h"

#include "System/Quaternion.h"
#include "streflop/streflop_math.h"

#include <fmt/format.h>

#include <atomic>
#include <cstring>

CR_BIND(CMatrix44f)
CR_REG_METADATA(CMatrix44f, (CR_MEMBER(m)))

namespace {

float4 Col(const float* m, int c)
{
	return {m[c * 4], m[c * 4 + 1], m[c * 4 + 2], m[c * 4 + 3]};
}

float4 Mul4(const float4& v, float f)
{
	return {v.x * f, v.y * f, v.z * f, v.w * f};
}

// The cosine and sine of the angle wrapped into [0, 2pi): wrapping first keeps
// large angles on the same reduction path on every machine.
std::pair<float, float> WrappedCosSin(float angle)
{
	// Adding 0.0f turns -0 into +0. For -pi/2 the quotient is -0.25, its floor -1, and w becomes
	// 3pi/2.
	const float a = angle + 0.0f;
	const float w = a - streflop_libm::__floorf(a / math::TWOPI) * math::TWOPI;
	return {streflop_libm::__cosf(w), streflop_libm::__sinf(w)};
}

// Determinant of the 3x3 minor of the rows and columns not named by skipRow / skipCol.
float Minor(const float* m, int skipRow, int skipCol)
{
	// Collects the indices that remain: skipping row 1 leaves rows 0, 2 and 3.
	int rows[3];
	int cols[3];
	for (int i = 0, r = 0, c = 0; i < 4; i++) {
		if (i != skipRow)
			rows[r++] = i;
		if (i != skipCol)
			cols[c++] = i;
	}
	const auto e = [&](int r, int c) { return m[cols[c] * 4 + rows[r]]; };
	return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
	       e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

float Cofactor(const float* m, int row, int col)
{
	const float minor = Minor(m, row, col);
	// Signs alternate like a chessboard: (0, 0) keeps the minor, (0, 1) negates it.
	return ((row + col) & 1) ? -minor : minor;
}

// The product with the affine shortcut: for result columns 0 and 1 the fourth
// term is left out, which is exact whenever B[3] and B[7] are 0.
CMatrix44f Product(const CMatrix44f& a, const CMatrix44f& b, bool full)
{
	// Built apart from both operands, so the result can be assigned back to either, as >>= and <<=
	// do.
	CMatrix44f r;
	const float4 c0 = Col(a.m, 0), c1 = Col(a.m, 1), c2 = Col(a.m, 2), c3 = Col(a.m, 3);
	for (int j = 0; j < 4; j++) {
		float4 v = Mul4(c0, b.m[4 * j]) + Mul4(c1, b.m[4 * j + 1]) + Mul4(c2, b.m[4 * j + 2]);
		// Columns 2 and 3 keep the fourth term: affine matrices have b.m[15] = 1, and the
		// perspective ones below have b.m[11] = -1.
		if (full || j >= 2)
			v = v + Mul4(c3, b.m[4 * j + 3]);
		r.SetCol(j, v);
	}
	return r;
}
} // namespace

CMatrix44f::CMatrix44f(float rx, float ry, float rz)
{
	// The member initialiser has already set the identity, so the result is Rx * Ry * Rz.
	if (rx != 0.0f)
		RotateX(rx);
	if (ry != 0.0f)
		RotateY(ry);
	if (rz != 0.0f)
		RotateZ(rz);
}

const CMatrix44f& CMatrix44f::Identity()
{
	// Built on first use, which the language makes thread-safe. Its fixed address also serves
	// IsIdentity as a shortcut.
	static const CMatrix44f identity;
	return identity;
}

CMatrix44f& CMatrix44f::RotateX(float angle)
{
	const auto [c, s] = WrappedCosSin(angle);
	// Both columns are copied first, because the first SetCol overwrites one that the second still
	// needs. From the identity, a quarter turn takes y to (0, 0, -1) and z to (0, 1, 0).
	const float4 c1 = Col(m, 1), c2 = Col(m, 2);
	SetCol(1, Mul4(c1, c) - Mul4(c2, s));
	SetCol(2, Mul4(c1, s) + Mul4(c2, c));
	return *this;
}

CMatrix44f& CMatrix44f::RotateY(float angle)
{
	const auto [c, s] = WrappedCosSin(angle);
	// From the identity, a quarter turn takes x to (0, 0, 1) and z to (-1, 0, 0).
	const float4 c0 = Col(m, 0), c2 = Col(m, 2);
	SetCol(0, Mul4(c0, c) + Mul4(c2, s));
	SetCol(2, Mul4(c0, -s) + Mul4(c2, c));
	return *this;
}

CMatrix44f& CMatrix44f::RotateZ(float angle)
{
	const auto [c, s] = WrappedCosSin(angle);
	// From the identity, a quarter turn takes x to (0, -1, 0) and y to (1, 0, 0).
	const float4 c0 = Col(m, 0), c1 = Col(m, 1);
	SetCol(0, Mul4(c0, c) - Mul4(c1, s));
	SetCol(1, Mul4(c0, s) + Mul4(c1, c));
	return *this;
}

CMatrix44f& CMatrix44f::Rotate(float angle, const float3& axis)
{
	const float c = math::cos(angle);
	const float s = math::sin(angle);
	// Each column is split into axis * w, which stays, and the perpendicular part p, which turns.
	// The split holds only for a unit axis. With the z axis and a quarter turn, x goes to (0, 1,
	// 0), the opposite way to RotateZ.
	for (int col = 0; col < 3; col++) {
		const float3 v(m[col * 4], m[col * 4 + 1], m[col * 4 + 2]);
		const float w = v.dot(axis);
		const float3 p = v - axis * w;
		const float3 r = axis.cross(p) * s + p * c + axis * w;
		m[col * 4] = r.x;
		m[col * 4 + 1] = r.y;
		m[col * 4 + 2] = r.z;
	}
	return *this;
}

// Gives M * Rx * Ry * Rz, so a point meets the z rotation first. Skipping a zero angle leaves the
// columns bit for bit as they were.
CMatrix44f& CMatrix44f::RotateEulerXYZ(const float3& angles)
{
	if (angles.x != 0.0f)
		RotateX(angles.x);
	if (angles.y != 0.0f)
		RotateY(angles.y);
	if (angles.z != 0.0f)
		RotateZ(angles.z);
	return *this;
}

CMatrix44f& CMatrix44f::RotateEulerYXZ(const float3& angles)
{
	if (angles.y != 0.0f)
		RotateY(angles.y);
	if (angles.x != 0.0f)
		RotateX(angles.x);
	if (angles.z != 0.0f)
		RotateZ(angles.z);
	return *this;
}

CMatrix44f& CMatrix44f::RotateEulerZXY(const float3& angles)
{
	if (angles.z != 0.0f)
		RotateZ(angles.z);
	if (angles.x != 0.0f)
		RotateX(angles.x);
	if (angles.y != 0.0f)
		RotateY(angles.y);
	return *this;
}

// Gives M * Rz * Ry * Rx. Called with negated angles, it undoes RotateEulerXYZ up to rounding.
CMatrix44f& CMatrix44f::RotateEulerZYX(const float3& angles)
{
	if (angles.z != 0.0f)
		RotateZ(angles.z);
	if (angles.y != 0.0f)
		RotateY(angles.y);
	if (angles.x != 0.0f)
		RotateX(angles.x);
	return *this;
}

CMatrix44f& CMatrix44f::Scale(const float3& s)
{
	SetCol(0, Mul4(Col(m, 0), s.x));
	SetCol(1, Mul4(Col(m, 1), s.y));
	SetCol(2, Mul4(Col(m, 2), s.z));
	return *this;
}

CMatrix44f& CMatrix44f::Translate(float x, float y, float z)
{
	// The offset is measured along the current axes: an identity scaled by 2 and then translated
	// by (1, 0, 0) has its position at x = 2.
	const float4 offset = Mul4(Col(m, 0), x) + Mul4(Col(m, 1), y) + Mul4(Col(m, 2), z);
	SetCol(3, Col(m, 3) + offset);
	return *this;
}

CMatrix44f& CMatrix44f::SetUpVector(const float3& up)
{
	// The new z is the old one with its part along `up` removed, so the heading survives as far as
	// `up` allows. If `up` is parallel to the old z, the cross product is zero and no heading is
	// left to keep.
	const float3 x = GetZ().cross(up).SafeNormalize();
	const float3 z = up.cross(x);
	// The fourth components stay as they were.
	SetCol(0, float4(x, m[3]));
	SetCol(1, float4(up, m[7]));
	SetCol(2, float4(z, m[11]));
	return *this;
}

CMatrix44f& CMatrix44f::Transpose()
{
	// Visits only the elements on one side of the diagonal; visiting both would swap each pair
	// back.
	for (int r = 0; r < 4; r++)
		for (int c = r + 1; c < 4; c++)
			std::swap(m[c * 4 + r], m[r * 4 + c]);
	return *this;
}

CMatrix44f& CMatrix44f::InvertAffineInPlace()
{
	// Position and axes are read before the swaps change them. The swaps transpose the rotation,
	// which inverts it, and the new position is the old one turned by that inverse and negated: an
	// unrotated (5, 0, 0) becomes (-5, 0, 0).
	const float3 t = GetPos();
	const float3 c0 = GetX(), c1 = GetY(), c2 = GetZ();
	std::swap(m[1], m[4]);
	std::swap(m[2], m[8]);
	std::swap(m[6], m[9]);
	SetPos(float3(-t.dot(c0), -t.dot(c1), -t.dot(c2)));
	return *this;
}

bool CMatrix44f::InvertInPlace()
{
	// The cofactors are all taken before m is written, since each one reads nine elements of the
	// old matrix.
	float cof[16];
	for (int c = 0; c < 4; c++)
		for (int r = 0; r < 4; r++)
			cof[c * 4 + r] = Cofactor(m, r, c);

	const float det = m[0] * cof[0] + m[1] * cof[1] + m[2] * cof[2] + m[3] * cof[3];
	if (det == 0.0f) {
		*this = CMatrix44f();
		return false;
	}
	const float inv = 1.0f / det;
	// The inverse is the transposed cofactor matrix over the determinant.
	for (int c = 0; c < 4; c++)
		for (int r = 0; r < 4; r++)
			m[c * 4 + r] = cof[r * 4 + c] * inv;
	return true;
}

CMatrix44f& CMatrix44f::operator>>=(const CMatrix44f& b)
{
	// This matrix is the right operand here, so it is its own m[3] and m[7] that the product takes
	// as 0.
	return *this = b * *this;
}

CMatrix44f& CMatrix44f::operator<<=(const CMatrix44f& b)
{
	return *this = *this * b;
}

CMatrix44f CMatrix44f::operator*(const CMatrix44f& b) const
{
	return Product(*this, b, false);
}

CMatrix44f CMatrix44f::MulFull(const CMatrix44f& b) const
{
	return Product(*this, b, true);
}

float4 CMatrix44f::operator*(const float4& v) const
{
	return Mul4(Col(m, 0), v.x) + Mul4(Col(m, 1), v.y) + Mul4(Col(m, 2), v.z) + Mul4(Col(m, 3), v.w);
}

float3 CMatrix44f::operator*(const float3& p) const
{
	// The fourth row is not read and nothing is divided by w; projecting a point needs the float4
	// form.
	return GetX() * p.x + GetY() * p.y + GetZ() * p.z + GetPos();
}

CMatrix44f CMatrix44f::operator+(const CMatrix44f& b) const
{
	CMatrix44f r;
	for (int i = 0; i < 16; i++)
		r.m[i] = m[i] + b.m[i];
	return r;
}

CMatrix44f CMatrix44f::InvertAffine() const
{
	return CMatrix44f(*this).InvertAffineInPlace();
}

CMatrix44f CMatrix44f::Invert(bool* ok) const
{
	CMatrix44f r(*this);
	const bool inverted = r.InvertInPlace();
	if (ok != nullptr)
		*ok = inverted;
	return r;
}

float CMatrix44f::Det3() const
{
	return Minor(m, 3, 3);
}

float CMatrix44f::Det4() const
{
	// Expands along the first column, the same sum that InvertInPlace compares with 0.
	return m[0] * Cofactor(m, 0, 0) + m[1] * Cofactor(m, 1, 0) + m[2] * Cofactor(m, 2, 0) + m[3] * Cofactor(m, 3, 0);
}

bool CMatrix44f::IsOrthoNormal() const
{
	const float3 c0 = GetX(), c1 = GetY(), c2 = GetZ();
	const float3 dots(c0.dot(c1), c2.dot(c1), c2.dot(c0));
	// Lengths are compared squared, which saves the roots. Squaring doubles a small error (1.0064
	// squared is about 1.0128), hence the wider tolerance for them.
	const float3 lengths(c0.SqLength(), c1.SqLength(), c2.SqLength());
	const bool orthogonal = dots.equals(ZeroVector, float3(0.0064f, 0.0064f, 0.0064f));
	const bool normal = lengths.equals(OnesVector, float3(0.0128f, 0.0128f, 0.0128f));
	return orthogonal && normal;
}

bool CMatrix44f::IsRotMatrix() const
{
	return IsOrthoNormal() && math::fabs(1.0f - Det4()) <= 0.0064f;
}

bool CMatrix44f::IsRotOrRotTranMatrix() const
{
	// A mirrored basis is orthonormal too, but its determinant is -1 and fails here. Det3 leaves
	// out the position and the fourth row.
	return IsOrthoNormal() && math::fabs(1.0f - Det3()) <= 0.0064f;
}

bool CMatrix44f::IsIdentity() const
{
	return this == &Identity() || *this == Identity();
}

bool CMatrix44f::operator==(const CMatrix44f& b) const
{
	if (this == &b)
		return true;
	for (int i = 0; i < 16; i++)
		if (!(m[i] == b.m[i]))
			return false;
	return true;
}

bool CMatrix44f::equals(const CMatrix44f& b) const
{
	const float3 eps(1e-4f, 1e-4f, 1e-4f);
	return GetX().equals(b.GetX(), eps) && GetY().equals(b.GetY(), eps) && GetZ().equals(b.GetZ(), eps) &&
	       GetPos().equals(b.GetPos(), eps);
}

std::tuple<float3, CQuaternion, float3> CMatrix44f::DecomposeIntoTRS() const
{
	CMatrix44f r(*this);
	const float d = r.Det3();
	// A mirrored basis is folded into the x scale so that the rest is a proper rotation.
	const float sx = ((d > 0.0f) ? 1.0f : -1.0f) * r.GetX().Length();
	const float sy = r.GetY().Length();
	const float sz = r.GetZ().Length();
	// Every axis needs a length above zero, as each is divided by its own. With x = (-2, 0, 0) and
	// unit y and z, the determinant is -2, sx is -2 and the x axis becomes (1, 0, 0).
	const float inv[3] = {1.0f / sx, 1.0f / sy, 1.0f / sz};
	for (int c = 0; c < 3; c++)
		for (int i = 0; i < 3; i++)
			r.m[c * 4 + i] *= inv[c];
	return {GetPos(), CQuaternion::MakeFrom(r), float3(sx, sy, sz)};
}

float3 CMatrix44f::GetEulerAnglesRgtHand(float eps) const
{
	// m[2] is -sin(y). Near -1 or 1, x and z turn about the same line and only their combination
	// can be found, so z is set to 0 and x takes the whole turn. The tolerance is eps squared:
	// 0.01 means within 0.0001.
	if (eps * eps > math::fabs(m[2] + 1.0f))
		return {math::atan2(m[4], m[8]) + 0.0f, math::HALFPI, 0.0f};
	if (eps * eps > math::fabs(m[2] - 1.0f))
		return {math::atan2(-m[4], -m[8]) - 0.0f, -math::HALFPI, 0.0f};

	// Both -t and t + pi have the sine -m[2], so two sets of angles describe the rotation.
	// Dividing by the cosine gives atan2 the right signs for either.
	const float t = math::asin(m[2]);
	const auto candidate = [&](float y) {
		const float c = math::cos(y);
		return float3(math::atan2(m[6] / c, m[10] / c), y, math::atan2(m[1] / c, m[0] / c));
	};
	const float3 a = candidate(-t);
	const float3 b = candidate(t + math::PI);
	const auto sum = [](const float3& v) { return math::fabs(v.x) + math::fabs(v.y) + math::fabs(v.z); };
	// The set with the smaller total turn wins, and a tie keeps the first. For the identity the
	// sums are 0 and 3pi, so it yields zero angles.
	return (sum(a) > sum(b)) ? b : a;
}

float3 CMatrix44f::GetEulerAnglesLftHand(float eps) const
{
	// The transpose is the inverse rotation, so for a pure rotation built by RotateEulerXYZ this
	// finds equivalent angles. The position moves into the fourth row, which the right-handed
	// version does not read.
	return CMatrix44f(*this).Transpose().GetEulerAnglesRgtHand(eps);
}

std::string CMatrix44f::str() const
{
	// Arguments step by 4 so that each printed line is a row, with the position in the last
	// column.
	return fmt::format("m44(\n{:.3f} {:.3f} {:.3f} {:.3f}\n{:.3f} {:.3f} {:.3f} {:.3f}\n{:.3f} {:.3f} {:.3f} "
	                   "{:.3f}\n{:.3f} {:.3f} {:.3f} {:.3f})",
	                   m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14], m[3], m[7], m[11],
	                   m[15]);
}

namespace {
CMatrix44f Zeroed()
{
	// The default diagonal has to go: a perspective matrix needs m[15] = 0, so that w comes from
	// -z alone.
	CMatrix44f r;
	std::memset(r.m, 0, sizeof(r.m));
	return r;
}
} // namespace

CMatrix44f CMatrix44f::PerspProj(float aspect, float tanHalfFov, float zn, float zf)
{
	// Half the height of the near plane. The window is symmetric, so m[8] and m[9] come out as 0.
	const float t = zn * tanHalfFov;
	const float l = -t * aspect;
	const float r = t * aspect;
	CMatrix44f p = Zeroed();
	p.m[0] = (2.0f * zn) / (r - l);
	p.m[5] = (2.0f * zn) / (t + t);
	p.m[8] = (l + r) / (r - l);
	p.m[9] = (t - t) / (t + t);
	p.m[10] = -(zn + zf) / (zf - zn);
	p.m[11] = -1.0f;
	p.m[14] = -((2.0f * zf) * zn) / (zf - zn);
	return p;
}

CMatrix44f CMatrix44f::PerspProj(float l, float r, float b, float t, float zn, float zf)
{
	CMatrix44f p = Zeroed();
	p.m[0] = (2.0f * zn) / (r - l);
	p.m[5] = (2.0f * zn) / (t - b);
	p.m[8] = (r + l) / (r - l);
	p.m[9] = (t + b) / (t - b);
	// Maps z = -zn to depth -1 and z = -zf to 1. With zn = 1 and zf = 3, m[10] is -2 and m[14] is
	// -3: z = -3 gives 3, divided by w = 3.
	p.m[10] = -(zf + zn) / (zf - zn);
	p.m[11] = -1.0f;
	p.m[14] = -((2.0f * zf) * zn) / (zf - zn);
	return p;
}

CMatrix44f CMatrix44f::OrthoProj(float l, float r, float b, float t, float zn, float zf)
{
	CMatrix44f p = Zeroed();
	// Each range is scaled to length 2 and then centred: for l = 0 and r = 1, m[0] is 2 and m[12]
	// is -1, so x runs from -1 to 1.
	p.m[0] = 2.0f / (r - l);
	p.m[5] = 2.0f / (t - b);
	p.m[10] = -2.0f / (zf - zn);
	p.m[12] = -(r + l) / (r - l);
	p.m[13] = -(t + b) / (t - b);
	p.m[14] = -(zf + zn) / (zf - zn);
	p.m[15] = 1.0f;
	return p;
}

namespace {
constexpr SMatrixHooks defaultMatrixHooks;
// Constant-initialised: the renderer installs its hook during static initialisation.
constinit std::atomic<decltype(defaultMatrixHooks.clipSpaceControl)> clipSpaceControlHook{
    defaultMatrixHooks.clipSpaceControl};
} // namespace

void InstallMatrixHooks(const SMatrixHooks& hooks)
{
	// Null is replaced here, so the stored pointer can be called without a check.
	clipSpaceControlHook.store(hooks.clipSpaceControl != nullptr ? hooks.clipSpaceControl
	                                                              : defaultMatrixHooks.clipSpaceControl);
}

CMatrix44f CMatrix44f::ClipOrthoProj01()
{
	// Asked on every call: the context may be recreated with another clip convention.
	const float k = clipSpaceControlHook.load()() ? 0.5f : 0.0f;
	CMatrix44f clip;
	// Translate comes before Scale because both multiply on the right: z becomes z * 0.5 + 0.5 and
	// -1..1 turns into 0..1. The other way round, the offset would be halved as well. With k = 0
	// both leave the identity.
	clip.Translate(0.0f, 0.0f, k);
	clip.Scale(float3(1.0f, 1.0f, 1.0f - k));
	return clip * OrthoProj(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
}

CMatrix44f CMatrix44f::LookAtView(const float3& eye, const float3& target, const float3& up)
{
	const float3 f = (target - eye).SafeNormalize();
	// s is used at the length the cross product gives, so the view is free of scaling only for a
	// unit `up` at right angles to f.
	const float3 s = f.cross(up);
	const float3 u = s.cross(f);
	CMatrix44f v;
	v.m[0] = s.x;
	v.m[4] = s.y;
	v.m[8] = s.z;
	v.m[1] = u.x;
	v.m[5] = u.y;
	v.m[9] = u.z;
	v.m[2] = -f.x;
	v.m[6] = -f.y;
	v.m[10] = -f.z;
	// Moves the eye to the origin, with the view along -z. For an eye at (0, 0, 5), a target at
	// the origin and y up, f is (0, 0, -1) and the target lands at z = -5.
	v.SetPos(float3(-eye.dot(s), -eye.dot(u), f.dot(eye)));
	return v;
}
