/*
 * Turns an element's computed style into geometry, textures, shaders and filters, and keeps them
 * until something they were built from changes. ElementPaint::Update is the way in: it compares
 * the current size, opacity and font version with those of the last build, and either returns at
 * once or drops everything and calls the builders again. Text nodes get only their text meshes,
 * other elements everything else. Opacity is worked into the premultiplied vertex and stop
 * colours, which is why a change of it forces a rebuild.
 */
#include "lib/uidoc/ElementPaint.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/Core.h"
#include "lib/uidoc/Element.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/ElementText.h"
#include "lib/uidoc/FontEngineInterface.h"
#include "lib/uidoc/MeshUtilities.h"
#include "lib/uidoc/StyleValues.h"
#include "lib/uidoc/SystemInterface.h"

#include <algorithm>
#include <cmath>

namespace Rml {
namespace {
// Callers that pass no base, such as those for shadows and filters, get 0 for a percentage.
float ResolvePaintLength(const NumericValue& v, const Element& e, float percentBase = 0.0f)
{
	switch (v.unit) {
	case Unit::DP: return v.number * (e.GetContext() ? e.GetContext()->GetDensityIndependentPixelRatio() : 1.0f);
	case Unit::EM: return v.number * e.GetComputedValues().fontSize;
	case Unit::PERCENT: return v.number * 0.01f * percentBase;
	default: return v.number;
	}
}

/// Positions of the stops as fractions of the gradient line: given ones kept (and
/// made non-decreasing), missing ones spread evenly between their neighbours.
std::vector<float> StopPositions(const std::vector<GradientStop>& stops, float length, const Element& e)
{
	const size_t n = stops.size();
	std::vector<float> pos(n, -1.0f);
	std::vector<bool> given(n, false);
	for (size_t i = 0; i < n; ++i) {
		const NumericValue& p = stops[i].position;
		if (p.unit == Unit::UNKNOWN)
			continue;
		// Percentages are fractions already, while lengths are divided by the gradient line: 50
		// pixels on a line of 200 give 0.25. A line without length gives 0 instead of dividing by
		// zero.
		pos[i] = p.unit == Unit::PERCENT ? p.number * 0.01f : length > 0.0f ? ResolvePaintLength(p, e) / length : 0.0f;
		given[i] = true;
	}
	// Missing ends are pinned to 0 and 1, so that each gap in between has a placed stop on both
	// sides. The list must hold at least one stop, since the first and last are used.
	if (!given[0])
		pos[0] = 0.0f, given[0] = true;
	if (!given[n - 1])
		pos[n - 1] = 1.0f, given[n - 1] = true;
	for (size_t i = 1; i < n; ++i)
		if (given[i])
			pos[i] = std::max(pos[i], pos[i - 1] < 0.0f ? 0.0f : pos[i - 1]);
	for (size_t i = 0; i < n;) {
		size_t j = i + 1;
		while (j < n && !given[j])
			++j;
		if (j >= n)
			break;
		// Spreads the stops of a gap evenly between its ends: with 0 and 0.9 around two missing
		// stops they land on 0.3 and 0.6.
		for (size_t k = i + 1; k < j; ++k)
			pos[k] = pos[i] + (pos[j] - pos[i]) * float(k - i) / float(j - i);
		i = j;
	}
	return pos;
}

ColorStopList MakeStops(const DecoratorDecl& d, float length, const Element& e, float opacity)
{
	const std::vector<float> pos = StopPositions(d.stops, length, e);
	ColorStopList list;
	// The positions are fractions by now, so they go to the shader as plain numbers with no unit
	// left to resolve.
	for (size_t i = 0; i < d.stops.size(); ++i)
		list.push_back({d.stops[i].colour.ToPremultiplied(opacity), {pos[i], Unit::NUMBER}});
	return list;
}

Vector2f ResolvePosition(const NumericValue position[2], Vector2f size, const Element& e)
{
	return {ResolvePaintLength(position[0], e, size.x), ResolvePaintLength(position[1], e, size.y)};
}

Vector2f RadialRadius(const DecoratorDecl& d, Vector2f c, Vector2f size, const Element& e)
{
	using R = DecoratorDecl::RadialSize;
	// The lower bound of 0.001, here and on the other way out, keeps a radius from reaching zero.
	if (d.radialSize == R::Explicit)
		return {std::max(0.001f, ResolvePaintLength(d.radius[0], e, size.x)), std::max(0.001f, ResolvePaintLength(d.radius[1], e, size.y))};
	// Distances from the centre to the nearer and the farther side on each axis: a centre at (30,
	// 40) in a box of 100 x 100 gives (30, 40) and (70, 60).
	const Vector2f near(std::min(c.x, size.x - c.x), std::min(c.y, size.y - c.y));
	const Vector2f far(std::max(c.x, size.x - c.x), std::max(c.y, size.y - c.y));
	const bool corner = d.radialSize == R::ClosestCorner || d.radialSize == R::FarthestCorner;
	const Vector2f side = (d.radialSize == R::ClosestSide || d.radialSize == R::ClosestCorner) ? near : far;
	Vector2f r = side;
	if (d.circle) {
		// For a circle the corner sizes take the distance to the corner, so (30, 40) gives 50, and
		// the closest side takes the smaller distance, 30.
		const float v = corner ? side.Magnitude() : std::min(side.x, side.y);
		r = {v, v};
		// The farthest side needs the larger of the two far distances, for example 70 out of (70,
		// 60), and so replaces the minimum taken above.
		if (!corner && d.radialSize == R::FarthestSide)
			r = Vector2f(std::max(side.x, side.y));
	} else if (corner) {
		// Scaling both radii by the square root of 2 keeps their ratio and puts the corner exactly
		// on the ellipse, where each axis contributes one half.
		r = side * 1.41421356f;
	}
	// A centre outside the box makes a distance negative, for example -10 for a centre at x = -10,
	// so the sign is dropped before the lower bound applies.
	return {std::max(0.001f, std::fabs(r.x)), std::max(0.001f, std::fabs(r.y))};
}

CompiledShader CompileGradient(const DecoratorDecl& d, Vector2f size, const Element& e, RenderManager& rm, float opacity)
{
	Dictionary p;
	p["repeating"] = d.repeating;
	if (d.type == DecoratorDecl::Type::LinearGradient) {
		// Right angles give exact axes, not cos(pi / 2) crumbs.
		const auto snap = [](float v) { return std::fabs(v) < 1e-6f ? 0.0f : v; };
		// The angle is in radians, 0 points up and a quarter turn points right; the minus is there
		// because y grows downwards.
		Vector2f dir(snap(std::sin(d.angle)), snap(-std::cos(d.angle)));
		if (d.toCorner) {
			// The sides are swapped on purpose, so that the middle of the gradient runs through
			// the two other corners: towards the lower right of a 200 x 100 box the direction is
			// (100, 200), at right angles to the diagonal (-200, 100).
			dir = Vector2f(float(d.corner.x) * size.y, float(d.corner.y) * size.x);
			const float m = dir.Magnitude();
			// An empty box or a zero corner has no direction to scale, so the gradient then points
			// down.
			dir = m > 0.0f ? dir * (1.0f / m) : Vector2f(0.0f, 1.0f);
		}
		// The length of the box as projected onto the direction, so that the outermost corners
		// meet the ends of the line: 200 x 100 gives 200 at a quarter turn and about 212 at an
		// eighth.
		const float length = std::fabs(size.x * dir.x) + std::fabs(size.y * dir.y);
		const Vector2f centre = size * 0.5f;
		p["p0"] = centre - dir * (length * 0.5f);
		p["p1"] = centre + dir * (length * 0.5f);
		p["color_stop_list"] = MakeStops(d, length, e, opacity);
		return rm.CompileShader("linear-gradient", p);
	}
	const Vector2f centre = ResolvePosition(d.position, size, e);
	p["center"] = centre;
	if (d.type == DecoratorDecl::Type::RadialGradient) {
		const Vector2f radius = RadialRadius(d, centre, size, e);
		p["radius"] = radius;
		// Stops given as lengths are measured along the horizontal radius, for ellipses too.
		p["color_stop_list"] = MakeStops(d, radius.x, e, opacity);
		return rm.CompileShader("radial-gradient", p);
	}
	p["angle"] = d.angle;
	p["color_stop_list"] = MakeStops(d, 0.0f, e, opacity);
	return rm.CompileShader("conic-gradient", p);
}

String ImagePath(const DecoratorDecl& d, const Element& e)
{
	String base = d.basePath;
	// The decorator's own base path takes precedence; the document's URL stands in only when that
	// is empty.
	if (base.empty())
		if (const ElementDocument* doc = e.GetOwnerDocument())
			base = doc->GetSourceURL();
	String joined;
	GetSystemInterface()->JoinPath(joined, base, d.image);
	return joined;
}

/// The fill shape of an area with texture coordinates: pixels from the area's corner, or
/// 0 to 1 across it.
Mesh ShapeMesh(const RenderBox& area, ColourbPremultiplied colour, bool normalised)
{
	Mesh mesh;
	MeshUtilities::GenerateFillShape(mesh, area, colour);
	const Vector2f size = area.GetFillSize();
	// Gradients are compiled with points and radii in pixels and need pixel coordinates; images
	// and the named shader are stretched across the area and need 0 to 1. An axis without size
	// gets 0 rather than a division by zero.
	for (Vertex& v : mesh.vertices)
		v.tex_coord = normalised ? Vector2f(size.x > 0 ? v.position.x / size.x : 0.0f, size.y > 0 ? v.position.y / size.y : 0.0f)
								 : v.position;
	return mesh;
}

void BuildDecorations(const DecoratorList* list, std::vector<ElementPaint::Decoration>& out, Element& e,
					  RenderManager& rm, float opacity, BoxArea area)
{
	if (!list)
		return;
	const RenderBox box = e.GetRenderBox(area);
	const Vector2f size = box.GetFillSize();
	for (const DecoratorDecl& d : list->decorators) {
		ElementPaint::Decoration deco;
		if (d.type == DecoratorDecl::Type::Image) {
			deco.texture = rm.LoadTexture(ImagePath(d, e));
			deco.geometry = rm.MakeGeometry(ShapeMesh(box, e.GetComputedValues().imageColor.ToPremultiplied(opacity), true));
		} else if (d.type == DecoratorDecl::Type::Shader) {
			// A shader of another name is skipped before anything is added, so it leaves no empty
			// decoration behind.
			if (d.shaderValue != "creation")
				continue;
			Dictionary p;
			p["value"] = d.shaderValue;
			p["dimensions"] = size;
			deco.shader = rm.CompileShader("shader", p);
			deco.geometry = rm.MakeGeometry(ShapeMesh(box, Colourb(255, 255, 255).ToPremultiplied(opacity), true));
		} else {
			deco.shader = CompileGradient(d, size, e, rm, opacity);
			deco.geometry = rm.MakeGeometry(ShapeMesh(box, Colourb(255, 255, 255).ToPremultiplied(opacity), false));
		}
		out.push_back(std::move(deco));
	}
}

void BuildFilters(const FilterList* list, std::vector<CompiledFilter>& out, Element& e, RenderManager& rm)
{
	if (!list)
		return;
	for (const FilterDecl& f : list->filters) {
		Dictionary p;
		if (f.name == "blur") {
			p["sigma"] = std::max(0.0f, ResolvePaintLength(f.sigma, e));
		} else if (f.name == "drop-shadow") {
			p["color"] = f.colour;
			p["offset"] = Vector2f(ResolvePaintLength(f.offset[0], e), ResolvePaintLength(f.offset[1], e));
			p["sigma"] = std::max(0.0f, ResolvePaintLength(f.sigma, e));
		} else {
			p["value"] = f.value.number;
		}
		CompiledFilter compiled = rm.CompileFilter(f.name, p);
		// A filter that could not be compiled is left out, and the remaining ones keep their
		// order.
		if (compiled)
			out.push_back(std::move(compiled));
	}
}

/// An outer shadow: the border area moved by the offset and grown by the spread.
Mesh OuterShadowMesh(const ComputedValues& cv, Vector2f border, float spread, ColourbPremultiplied colour)
{
	// The spread counts on both sides: a 100 x 40 border area with a spread of 5 gives 110 x 50. A
	// large negative spread ends at an empty shape.
	const Vector2f size(std::max(0.0f, border.x + 2.0f * spread), std::max(0.0f, border.y + 2.0f * spread));
	float radius[4];
	for (int i = 0; i < 4; ++i)
		radius[i] = cv.borderRadius[i] > 0.0f ? std::max(0.0f, cv.borderRadius[i] + spread) : 0.0f;
	const float none[4] = {0, 0, 0, 0};
	Mesh mesh;
	MeshUtilities::GenerateFillShape(mesh, RenderBox(size, {0.0f, 0.0f}, none, radius), colour);
	return mesh;
}

/// An inset shadow: a wide ring around the padding area moved by the offset and shrunk
/// by the spread; drawn clipped to the padding area, its outside never shows.
Mesh InsetShadowMesh(const ComputedValues& cv, Vector2f padding, float spread, float reach, ColourbPremultiplied colour)
{
	const Vector2f inner(std::max(0.0f, padding.x - 2.0f * spread), std::max(0.0f, padding.y - 2.0f * spread));
	// Names the two edges that meet at each corner, as indices into borderWidth with top as 0 and
	// left as 3, beginning at the top left and going clockwise.
	static constexpr int sides[4][2] = {{3, 0}, {1, 0}, {1, 2}, {3, 2}};
	float radius[4];
	for (int i = 0; i < 4; ++i) {
		// The padding area's corner is the border's corner less the thicker of the two borders
		// there: a radius of 12 with borders of 2 and 3 leaves 9.
		const float innerRadius = cv.borderRadius[i] - std::max(cv.borderWidth[sides[i][0]], cv.borderWidth[sides[i][1]]);
		// The radii belong to the outer edge of the ring, so its thickness is added to get the
		// wanted inner curve. With 9 left and a spread of 4 the inner radius is 5; at 0 or below
		// the corner is square.
		radius[i] = innerRadius - spread > 0.0f ? innerRadius - spread + reach : 0.0f;
	}
	const float widths[4] = {reach, reach, reach, reach};
	const ColourbPremultiplied ring[4] = {colour, colour, colour, colour};
	Mesh mesh;
	// The background is fully transparent, so only the ring shows and the hole stays open.
	MeshUtilities::GenerateBackgroundBorder(mesh, RenderBox(inner, {-reach, -reach}, widths, radius), {0, 0, 0, 0}, ring);
	return mesh;
}

void BuildShadows(ElementPaint& paint, Element& e, RenderManager& rm, float opacity)
{
	const BoxShadowList* list = e.GetComputedValues().boxShadow.get();
	if (!list)
		return;
	const ComputedValues& cv = e.GetComputedValues();
	const Vector2f border = e.GetBox().GetSize(BoxArea::Border);
	const Vector2f padding = e.GetBox().GetSize(BoxArea::Padding);
	for (const BoxShadowDecl& s : list->shadows) {
		if (s.colour.alpha == 0)
			continue;
		const float spread = ResolvePaintLength(s.spread, e);
		const float blur = std::max(0.0f, ResolvePaintLength(s.blur, e));
		const Vector2f offset(ResolvePaintLength(s.offsetX, e), ResolvePaintLength(s.offsetY, e));
		const ColourbPremultiplied colour = s.colour.ToPremultiplied(opacity);
		ElementPaint::Shadow shadow;
		shadow.inset = s.inset;
		if (s.inset) {
			// The ring must still cover the padding area after it has been moved, shrunk and
			// blurred. A blur of 10, an offset of (3, -4) and a spread of 2 need 20 + 3 + 4 + 2 +
			// 1 = 30.
			const float reach = blur * 2.0f + std::fabs(offset.x) + std::fabs(offset.y) + std::fabs(spread) + 1.0f;
			shadow.geometry = rm.MakeGeometry(InsetShadowMesh(cv, padding, spread, reach, colour));
			// The hole is smaller by the spread on each side, so it moves inwards by that much to
			// stay centred.
			shadow.offset = offset + Vector2f(spread, spread);
		} else {
			shadow.geometry = rm.MakeGeometry(OuterShadowMesh(cv, border, spread, colour));
			// The grown shape moves outwards by the spread to stay centred: an offset of (2, 3)
			// with a spread of 5 becomes (-3, -2).
			shadow.offset = offset - Vector2f(spread, spread);
		}
		if (blur > 0.0f) {
			Dictionary p;
			// The filter wants a standard deviation, which is half the blur radius of the style.
			p["sigma"] = blur * 0.5f;
			shadow.blur = rm.CompileFilter("blur", p);
		}
		paint.shadows.push_back(std::move(shadow));
	}
}

void BuildText(ElementPaint& paint, ElementText& t, RenderManager& rm, float opacity)
{
	FontEngineInterface* fonts = GetFontEngineInterface();
	const FontFaceHandle face = t.GetFontFaceHandle();
	// Without a font engine or a face no text is built, and builtFontVersion keeps its initial
	// value.
	if (!fonts || !face)
		return;
	TexturedMeshList meshes;
	const ColourbPremultiplied colour = t.GetComputedValues().color.ToPremultiplied(opacity);
	for (const ElementText::Line& line : t.GetLines())
		fonts->GenerateString(rm, face, line.text, line.position, colour, meshes);
	for (TexturedMesh& m : meshes)
		paint.text.push_back({rm.MakeGeometry(std::move(m.mesh)), m.texture});
	// Read after the strings have been generated, so that a version change made while generating
	// them does not cause another rebuild.
	paint.builtFontVersion = fonts->GetVersion(face);
}
} // namespace

int ElementPaint::CurrentFontVersion(ElementText& text)
{
	FontEngineInterface* fonts = GetFontEngineInterface();
	const FontFaceHandle face = text.GetFontFaceHandle();
	return fonts && face ? fonts->GetVersion(face) : 0;
}

// Meant to be called again and again: it does work only when the dirty flag is set or when size,
// opacity or, for text, the font version differs from the last build.
void ElementPaint::Update(Element& e, RenderManager& rm, float opacity)
{
	auto* text = e.IsTextNode() ? static_cast<ElementText*>(&e) : nullptr;
	const Vector2f size = e.GetBox().GetSize(BoxArea::Border);
	if (!dirty && size == builtSize && opacity == builtOpacity && (!text || CurrentFontVersion(*text) == builtFontVersion))
		return;
	*this = ElementPaint();
	// The three values follow the reset above because it would wipe them out; without them the
	// next call would not recognise this build.
	dirty = false;
	builtSize = size;
	builtOpacity = opacity;
	if (text) {
		BuildText(*this, *text, rm, opacity);
		return;
	}
	const ComputedValues& cv = e.GetComputedValues();
	const RenderBox padding = e.GetRenderBox(BoxArea::Padding);
	ColourbPremultiplied borders[4];
	for (int i = 0; i < 4; ++i)
		borders[i] = cv.borderColour[i].ToPremultiplied(opacity);
	Mesh mesh;
	MeshUtilities::GenerateBackgroundBorder(mesh, padding, cv.backgroundColor.ToPremultiplied(opacity), borders);
	// An element with neither background nor border yields an empty mesh and gets no geometry for
	// it.
	if (!mesh.empty())
		backgroundBorder = rm.MakeGeometry(std::move(mesh));
	BuildDecorations(cv.decorator.get(), decorations, e, rm, opacity, BoxArea::Padding);
	// Built at full opacity, because the element's opacity is already in the colours the mask is
	// laid over, and across the border area, so that borders are masked too.
	BuildDecorations(cv.maskImage.get(), maskDecorations, e, rm, 1.0f, BoxArea::Border);
	BuildShadows(*this, e, rm, opacity);
	BuildFilters(cv.filter.get(), filters, e, rm);
	BuildFilters(cv.backdropFilter.get(), backdropFilters, e, rm);
	const ColourbPremultiplied opaque(255, 255, 255, 255);
	// Looks at the shadows just built, so BuildShadows must have run; fully transparent ones were
	// skipped there and ask for no shape here.
	const bool outer = std::any_of(shadows.begin(), shadows.end(), [](const Shadow& s) { return !s.inset; });
	const bool inset = std::any_of(shadows.begin(), shadows.end(), [](const Shadow& s) { return s.inset; });
	if (outer) {
		Mesh shape;
		MeshUtilities::GenerateFillShape(shape, e.GetRenderBox(BoxArea::Border), opaque);
		borderShape = rm.MakeGeometry(std::move(shape));
	}
	// Needed for content that is clipped on either axis, and for inset shadows, whose ring reaches
	// beyond the padding area and must be cut off there.
	if (cv.ClipsX() || cv.ClipsY() || inset) {
		Mesh shape;
		MeshUtilities::GenerateFillShape(shape, padding, opaque);
		paddingShape = rm.MakeGeometry(std::move(shape));
	}
}
} // namespace Rml
