// A 4x4 float matrix stored column by column, as the render interface's
// `SetTransform` receives it. Used for 2D element transforms and hit tests
// through them. A plain value; unsynced.
#pragma once

#include "lib/uidoc/Types.h"

#include <array>

namespace Rml {
class Matrix4f {
public:
	/// The identity.
	Matrix4f();
	static Matrix4f Identity() { return {}; }
	/// Built from sixteen values given row by row.
	static Matrix4f FromRows(const std::array<float, 16>& rows);
	static Matrix4f Translate(float x, float y, float z = 0.0f);
	static Matrix4f Scale(float x, float y, float z = 1.0f);
	/// A rotation about the z axis (radians; positive turns x towards y, clockwise on screen).
	static Matrix4f RotateZ(float angle);
	/// The 2D affine matrix (a b c d e f) of the CSS-like `matrix()` function.
	static Matrix4f FromAffine(float a, float b, float c, float d, float e, float f);

	float& operator()(int row, int column) { return values[column * 4 + row]; }
	float operator()(int row, int column) const { return values[column * 4 + row]; }
	const float* data() const { return values.data(); }

	Matrix4f operator*(const Matrix4f& o) const;
	bool operator==(const Matrix4f& o) const = default;
	bool IsIdentity() const { return *this == Matrix4f(); }
	/// A point (z 0, w 1) through the matrix, divided by w.
	Vector2f TransformPoint(Vector2f p) const;
	/// The inverse; false (and `out` untouched) when the matrix is singular.
	bool Invert(Matrix4f& out) const;

private:
	std::array<float, 16> values;
};
} // namespace Rml
