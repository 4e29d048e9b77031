/*
 * Turns a render box into triangles appended to a mesh. BuildShape derives two matching contours
 * from the box, the outer edge of the border and the edge of the fill area, with the same number
 * of points in each. The fill is drawn as a fan over the inner contour, and the border as a strip
 * of quads between the two. Indices are offset by the vertex count at entry, so shapes can share
 * one mesh.
 */
#include "lib/uidoc/MeshUtilities.h"

#include <algorithm>
#include <cmath>

namespace Rml {
namespace MeshUtilities {
namespace {
constexpr float HalfPi = 1.57079632679f;

struct Corners {
	/// Per corner (top-left, top-right, bottom-right, bottom-left), x and y radius.
	Vector2f radius[4];
};

/// Scales radii down so that neighbouring corners never overlap on a side.
void FitRadii(Corners& c, Vector2f size)
{
	// One factor serves all corners, so their proportions stay. On a 100 wide side, radii 80 and
	// 40 sum to 120, f becomes 100/120, and they shrink to about 66.7 and 33.3.
	float f = 1.0f;
	const auto fit = [&](float sum, float side) {
		if (sum > side && sum > 0.0f)
			f = std::min(f, side / sum);
	};
	fit(c.radius[0].x + c.radius[1].x, size.x);
	fit(c.radius[3].x + c.radius[2].x, size.x);
	fit(c.radius[0].y + c.radius[3].y, size.y);
	fit(c.radius[1].y + c.radius[2].y, size.y);
	for (Vector2f& r : c.radius)
		r = r * f;
}

int Segments(const Vector2f& outer)
{
	// Square corners need one point. Otherwise the count grows with the larger radius, from 3 up
	// to 16: radius 10 gives 5 + 1 = 6.
	const float r = std::max(outer.x, outer.y);
	return r <= 0.0f ? 1 : std::clamp(static_cast<int>(std::ceil(r * 0.5f)) + 1, 3, 16);
}

/// The contour of a rounded rectangle, clockwise from the top-left corner's left end,
/// with `segments[i]` points per corner.
std::vector<Vector2f> Contour(Vector2f origin, Vector2f size, const Corners& c, const int segments[4])
{
	std::vector<Vector2f> points;
	const Vector2f centres[4] = {
		{origin.x + c.radius[0].x, origin.y + c.radius[0].y},
		{origin.x + size.x - c.radius[1].x, origin.y + c.radius[1].y},
		{origin.x + size.x - c.radius[2].x, origin.y + size.y - c.radius[2].y},
		{origin.x + c.radius[3].x, origin.y + size.y - c.radius[3].y},
	};
	for (int corner = 0; corner < 4; ++corner) {
		// With y pointing down, corner 0 starts at pi (left) and turns to 3/2 pi (up); each later
		// corner starts a quarter turn further.
		const float start = HalfPi * (2 + corner);
		const int n = segments[corner];
		for (int i = 0; i < n; ++i) {
			// A single point has no span to divide, so it takes the middle angle and avoids
			// dividing by n - 1 = 0.
			const float a = n == 1 ? start + HalfPi * 0.5f : start + HalfPi * float(i) / float(n - 1);
			points.push_back({centres[corner].x + std::cos(a) * c.radius[corner].x,
							  centres[corner].y + std::sin(a) * c.radius[corner].y});
		}
	}
	return points;
}

struct Shape {
	std::vector<Vector2f> outer, inner;
	int segments[4];
	Vector2f innerOrigin, innerSize;
};

Shape BuildShape(const RenderBox& box)
{
	const float* w = box.GetBorderWidths();
	const float* r = box.GetBorderRadius();
	Shape s;
	const Vector2f outerOrigin = box.GetBorderOffset();
	const Vector2f outerSize = box.GetFillSize() + Vector2f(w[1] + w[3], w[0] + w[2]);
	Corners outer;
	for (int i = 0; i < 4; ++i)
		outer.radius[i] = {std::max(0.0f, r[i]), std::max(0.0f, r[i])};
	FitRadii(outer, outerSize);
	// Inner corners shrink by the widths of the borders that meet there.
	const float cw[4][2] = {{w[3], w[0]}, {w[1], w[0]}, {w[1], w[2]}, {w[3], w[2]}};
	Corners inner;
	for (int i = 0; i < 4; ++i) {
		// With radius 10, left border 4 and top border 2, the top-left inner corner becomes 6 by
		// 8. The point count comes from the outer radius even where the inner one is zero, since
		// the ring pairs both contours by index.
		inner.radius[i] = {std::max(0.0f, outer.radius[i].x - cw[i][0]), std::max(0.0f, outer.radius[i].y - cw[i][1])};
		s.segments[i] = Segments(outer.radius[i]);
	}
	s.innerOrigin = {0.0f, 0.0f};
	s.innerSize = box.GetFillSize();
	s.outer = Contour(outerOrigin, outerSize, outer, s.segments);
	s.inner = Contour(s.innerOrigin, s.innerSize, inner, s.segments);
	return s;
}

void AppendFan(Mesh& mesh, const std::vector<Vector2f>& points, ColourbPremultiplied colour)
{
	const int base = static_cast<int>(mesh.vertices.size());
	for (const Vector2f& p : points)
		mesh.vertices.push_back({p, colour, {0.0f, 0.0f}});
	// Fanning from the first point works because the contour is convex; n points give n - 2
	// triangles.
	for (int i = 1; i + 1 < static_cast<int>(points.size()); ++i) {
		mesh.indices.push_back(base);
		mesh.indices.push_back(base + i);
		mesh.indices.push_back(base + i + 1);
	}
}

/// The border side a contour point belongs to: each corner's first half goes to the
/// side before it, the second half to the side after it.
int SideOf(int corner, int i, int n)
{
	static constexpr int before[4] = {3, 0, 1, 2}, after[4] = {0, 1, 2, 3};
	// With n = 5, points 0 to 2 take the side before and 3 and 4 the side after.
	return (2 * i < n) ? before[corner] : after[corner];
}
} // namespace

void GenerateQuad(Mesh& mesh, Vector2f origin, Vector2f dimensions, ColourbPremultiplied colour, Vector2f tl, Vector2f br)
{
	const int base = static_cast<int>(mesh.vertices.size());
	mesh.vertices.push_back({origin, colour, tl});
	mesh.vertices.push_back({{origin.x + dimensions.x, origin.y}, colour, {br.x, tl.y}});
	mesh.vertices.push_back({origin + dimensions, colour, br});
	mesh.vertices.push_back({{origin.x, origin.y + dimensions.y}, colour, {tl.x, br.y}});
	for (int i : {0, 1, 2, 0, 2, 3})
		mesh.indices.push_back(base + i);
}

void GenerateBackgroundBorder(Mesh& mesh, const RenderBox& box, ColourbPremultiplied background,
							  const ColourbPremultiplied border_colours[4])
{
	const Shape s = BuildShape(box);
	if (background.alpha > 0)
		AppendFan(mesh, s.inner, background);
	const float* w = box.GetBorderWidths();
	bool ring = false;
	for (int i = 0; i < 4; ++i)
		ring = ring || (w[i] > 0.0f && border_colours[i].alpha > 0);
	if (!ring)
		return;
	// Read after the background fan, whose vertices carry another colour and are not shared. Outer
	// points land on even offsets from here, inner ones on odd.
	const int base = static_cast<int>(mesh.vertices.size());
	int k = 0;
	for (int corner = 0; corner < 4; ++corner)
		for (int i = 0; i < s.segments[corner]; ++i, ++k) {
			const ColourbPremultiplied c = border_colours[SideOf(corner, i, s.segments[corner])];
			mesh.vertices.push_back({s.outer[static_cast<size_t>(k)], c, {0.0f, 0.0f}});
			mesh.vertices.push_back({s.inner[static_cast<size_t>(k)], c, {0.0f, 0.0f}});
		}
	const int n = static_cast<int>(s.outer.size());
	for (int i = 0; i < n; ++i) {
		// The modulo joins the last pair to the first and closes the ring.
		const int a = base + 2 * i, b = base + 2 * ((i + 1) % n);
		for (int idx : {a, b, b + 1, a, b + 1, a + 1})
			mesh.indices.push_back(idx);
	}
}

void GenerateFillShape(Mesh& mesh, const RenderBox& box, ColourbPremultiplied colour)
{
	AppendFan(mesh, BuildShape(box).inner, colour);
}
} // namespace MeshUtilities
} // namespace Rml
