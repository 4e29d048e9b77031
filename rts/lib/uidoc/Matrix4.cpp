/*
 * Builds, combines, applies and inverts matrices that act on column vectors, with the translation
 * in the last column. In a product the right-hand matrix therefore acts first. The factories start
 * from the identity made by the default constructor and set only the entries that matter to them.
 */
#include "lib/uidoc/Matrix4.h"

#include <cmath>

namespace Rml {
Matrix4f::Matrix4f() : values{}
{
	for (int i = 0; i < 4; ++i)
		(*this)(i, i) = 1.0f;
}

Matrix4f Matrix4f::FromRows(const std::array<float, 16>& rows)
{
	Matrix4f m;
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			m(r, c) = rows[r * 4 + c];
	return m;
}

Matrix4f Matrix4f::Translate(float x, float y, float z)
{
	Matrix4f m;
	m(0, 3) = x;
	m(1, 3) = y;
	m(2, 3) = z;
	return m;
}

Matrix4f Matrix4f::Scale(float x, float y, float z)
{
	Matrix4f m;
	m(0, 0) = x;
	m(1, 1) = y;
	m(2, 2) = z;
	return m;
}

Matrix4f Matrix4f::RotateZ(float angle)
{
	Matrix4f m;
	const float c = std::cos(angle), s = std::sin(angle);
	m(0, 0) = c;
	m(0, 1) = -s;
	m(1, 0) = s;
	m(1, 1) = c;
	return m;
}

// The values go in column by column: x becomes a*x + c*y + e, and y becomes b*x + d*y + f.
Matrix4f Matrix4f::FromAffine(float a, float b, float c, float d, float e, float f)
{
	Matrix4f m;
	m(0, 0) = a;
	m(1, 0) = b;
	m(0, 1) = c;
	m(1, 1) = d;
	m(0, 3) = e;
	m(1, 3) = f;
	return m;
}

Matrix4f Matrix4f::operator*(const Matrix4f& o) const
{
	Matrix4f r;
	for (int row = 0; row < 4; ++row)
		for (int col = 0; col < 4; ++col) {
			float sum = 0.0f;
			for (int k = 0; k < 4; ++k)
				sum += (*this)(row, k) * o(k, col);
			r(row, col) = sum;
		}
	return r;
}

Vector2f Matrix4f::TransformPoint(Vector2f p) const
{
	const float x = (*this)(0, 0) * p.x + (*this)(0, 1) * p.y + (*this)(0, 3);
	const float y = (*this)(1, 0) * p.x + (*this)(1, 1) * p.y + (*this)(1, 3);
	const float w = (*this)(3, 0) * p.x + (*this)(3, 1) * p.y + (*this)(3, 3);
	// With no usable w the point is returned undivided, which avoids dividing by zero.
	if (w == 0.0f || !std::isfinite(w))
		return {x, y};
	return {x / w, y / w};
}

bool Matrix4f::Invert(Matrix4f& out) const
{
	// Gauss-Jordan elimination with partial pivoting on a copy.
	float a[4][8];
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c) {
			a[r][c] = (*this)(r, c);
			a[r][c + 4] = r == c ? 1.0f : 0.0f;
		}
	for (int col = 0; col < 4; ++col) {
		int pivot = col;
		for (int r = col + 1; r < 4; ++r)
			if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
				pivot = r;
		// The negated comparison also rejects a NaN pivot.
		if (!(std::fabs(a[pivot][col]) > 1e-12f))
			return false;
		if (pivot != col)
			for (int c = 0; c < 8; ++c)
				std::swap(a[col][c], a[pivot][c]);
		// Taken before the loop, which overwrites the pivot itself.
		const float inv = 1.0f / a[col][col];
		for (int c = 0; c < 8; ++c)
			a[col][c] *= inv;
		for (int r = 0; r < 4; ++r) {
			if (r == col)
				continue;
			const float f = a[r][col];
			for (int c = 0; c < 8; ++c)
				a[r][c] -= f * a[col][c];
		}
	}
	// Written only after every column succeeded, and from the copy, so `out` may be this same
	// matrix.
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			out(r, c) = a[r][c + 4];
	return true;
}
} // namespace Rml
