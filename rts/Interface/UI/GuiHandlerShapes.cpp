/*
 * Turns each overlay shape into Begin, Vertex and End calls on the sink it is given, so the
 * geometry itself needs no GL. Round shapes fill a table of sines from a function of the vertex
 * index and then walk it. Shapes that follow the terrain take heights from a function the caller
 * passes in. No state is kept between calls: the marker's angle is handed in and returned.
 */
#include "Interface/UI/GuiHandlerShapes.h"

#include "Records/Keys/KeyInput.h"
#include "Records/Command.h"
#include "System/FastMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {
constexpr float TwoPi = 6.2831855f;
constexpr float HalfPi = 1.5707964f;
using Primitive = IShapeSink::Primitive;

/// The sines of a circle's angles and of each angle plus a quarter turn, four at a time.
struct SCircleSines {
	static constexpr int MaxCount = 260;
	std::array<float, MaxCount> sin{};
	std::array<float, MaxCount> cos{};

	/// count at most MaxCount; angle(j) gives the j-th angle.
	template <typename AngleFn> SCircleSines(int count, AngleFn angle)
	{
		// The last batch may run past count: surplus slots repeat the final angle and are not
		// stored. With 41 entries the batch at 40 computes angle(40) four times and keeps one. A
		// count of 0 leaves the tables zero.
		for (int j = 0; j < count; j += 4) {
			float a[4];
			float b[4];
			for (int k = 0; k < 4; ++k) {
				a[k] = angle(std::min(j + k, count - 1));
				b[k] = a[k] + HalfPi;
			}
			float sa[4];
			float sb[4];
			fastmath::sin4(a, sa);
			fastmath::sin4(b, sb);
			for (int k = 0; k < 4 && j + k < count; ++k) {
				sin[static_cast<size_t>(j + k)] = sa[k];
				cos[static_cast<size_t>(j + k)] = sb[k];
			}
		}
	}
};
} // namespace

void GuiShapes::DrawCylinderShape(IShapeSink& sink, const SCylinder& cyl)
{
	if (cyl.divisions <= 0)
		return;
	const float step = TwoPi / static_cast<float>(cyl.divisions);
	// A finer cylinder than the table holds takes its sines one by one.
	const bool batched = cyl.divisions <= SCircleSines::MaxCount;
	const SCircleSines sines(batched ? cyl.divisions : 0, [&](int j) { return static_cast<float>(j) * step; });
	const auto at = [&](int j, float y) {
		// Wraps the strip's closing pair onto the first: with 128 divisions, j = 128 gives exactly
		// the position of j = 0, so rounding leaves no gap at the seam.
		const int k = j % cyl.divisions;
		const float a = static_cast<float>(k) * step;
		const float s = batched ? sines.sin[static_cast<size_t>(k)] : fastmath::sin(a);
		const float c = batched ? sines.cos[static_cast<size_t>(k)] : fastmath::sin(a + HalfPi);
		return float3(cyl.xc + s * cyl.radius, y, cyl.zc + c * cyl.radius);
	};
	sink.Begin(Primitive::QuadStrip);
	for (int j = 0; j <= cyl.divisions; ++j) {
		sink.Vertex(at(j, cyl.yp));
		sink.Vertex(at(j, cyl.yn));
	}
	sink.End();
	sink.Begin(Primitive::TriangleFan);
	for (int j = 0; j < cyl.divisions; ++j)
		sink.Vertex(at(j, cyl.yp));
	sink.End();
	sink.Begin(Primitive::TriangleFan);
	// Walked backwards, so that the bottom cap winds opposite to the top one and both face
	// outwards like the side strip.
	for (int j = cyl.divisions - 1; j >= 0; --j)
		sink.Vertex(at(j, cyl.yn));
	sink.End();
}

// The faces wind outwards as long as x0 < x1, y0 < y1 and z0 < z1; swapping one pair turns the box
// inside out. The strip's fifth pair repeats the first to close the fourth side.
void GuiShapes::DrawBoxShape(IShapeSink& sink, const SBox& b)
{
	sink.Begin(Primitive::Quads);
	for (const float3& v :
	     {float3(b.x0, b.y1, b.z0), float3(b.x0, b.y1, b.z1), float3(b.x1, b.y1, b.z1), float3(b.x1, b.y1, b.z0),
	      float3(b.x0, b.y0, b.z0), float3(b.x1, b.y0, b.z0), float3(b.x1, b.y0, b.z1), float3(b.x0, b.y0, b.z1)})
		sink.Vertex(v);
	sink.End();
	sink.Begin(Primitive::QuadStrip);
	for (const float3& v :
	     {float3(b.x0, b.y1, b.z0), float3(b.x0, b.y0, b.z0), float3(b.x0, b.y1, b.z1), float3(b.x0, b.y0, b.z1),
	      float3(b.x1, b.y1, b.z1), float3(b.x1, b.y0, b.z1), float3(b.x1, b.y1, b.z0), float3(b.x1, b.y0, b.z0),
	      float3(b.x0, b.y1, b.z0), float3(b.x0, b.y0, b.z0)})
		sink.Vertex(v);
	sink.End();
}

// Winds the opposite way to DrawBoxShape, with front faces towards the inside, so the two can't be
// exchanged under face culling.
void GuiShapes::DrawMinMaxBox(IShapeSink& sink, const float3& mins, const float3& maxs)
{
	sink.Begin(Primitive::Quads);
	for (const float3& v : {float3(mins.x, maxs.y, mins.z), float3(maxs.x, maxs.y, mins.z),
	                        float3(maxs.x, maxs.y, maxs.z), float3(mins.x, maxs.y, maxs.z)})
		sink.Vertex(v);
	sink.End();
	sink.Begin(Primitive::QuadStrip);
	for (const float3& v :
	     {float3(mins.x, mins.y, mins.z), float3(mins.x, maxs.y, mins.z), float3(mins.x, mins.y, maxs.z),
	      float3(mins.x, maxs.y, maxs.z), float3(maxs.x, mins.y, maxs.z), float3(maxs.x, maxs.y, maxs.z),
	      float3(maxs.x, mins.y, mins.z), float3(maxs.x, maxs.y, mins.z), float3(mins.x, mins.y, mins.z),
	      float3(mins.x, maxs.y, mins.z)})
		sink.Vertex(v);
	sink.End();
}

void GuiShapes::DrawAreaFan(IShapeSink& sink, const float3& pos, float radius, const ShapeHeightFn& height)
{
	sink.Begin(Primitive::TriangleFan);
	sink.Vertex(pos);
	const SCircleSines sines(41, [](int j) { return static_cast<float>(j) * TwoPi / 40.0f; });
	// Steps of 9 degrees; the 41st rim vertex completes the turn and closes the fan. At radius
	// 100, j = 10 lies at pos.z + 100.
	for (int j = 0; j <= 40; ++j) {
		const float x = pos.x + sines.cos[static_cast<size_t>(j)] * radius;
		const float z = pos.z + sines.sin[static_cast<size_t>(j)] * radius;
		sink.Vertex(float3(x, height(x, z), z));
	}
	sink.End();
}

void GuiShapes::DrawMiniMapDisc(IShapeSink& sink, const float3& centre, float radius)
{
	// There is no centre vertex: the first rim point is the hub, which still fills the disc
	// because a circle is convex.
	sink.Begin(Primitive::TriangleFan);
	const SCircleSines sines(257, [](int j) { return static_cast<float>(j) * TwoPi / 256.0f; });
	for (size_t j = 0; j <= 256; ++j)
		sink.Vertex(float3(centre.x + sines.sin[j] * radius, 0.0f, centre.z + sines.cos[j] * radius));
	sink.End();
}

// A length of 100 gives 6.25, so 6 segments; 10 gives 1 and 5000 gives 256. The lower bound also
// keeps DrawFrontBand from dividing by zero.
int GuiShapes::FrontBandSegments(float length)
{
	// Compared as a float first: a drag across a huge map must not overflow the int.
	return static_cast<int>(std::clamp(std::trunc(0.0625f * length), 1.0f, 256.0f));
}

void GuiShapes::DrawFrontBand(IShapeSink& sink, const float3& q, const float3& p2, const ShapeHeightFn& height)
{
	const int n = FrontBandSegments(std::hypot(p2.x - q.x, p2.z - q.z));
	sink.Begin(Primitive::QuadStrip);
	for (int i = 0; i <= n; ++i) {
		const float t = static_cast<float>(i) / static_cast<float>(n);
		const float3 p = q + (p2 - q) * t;
		const float h = height(p.x, p.z);
		sink.Vertex(float3(p.x, h - 100.0f, p.z));
		sink.Vertex(float3(p.x, h + 100.0f, p.z));
	}
	sink.End();
}

void GuiShapes::DrawMarkerPyramids(IShapeSink& sink)
{
	const auto shade = [](float k) { return IShapeSink::Color{0.1f * k, 0.333f * k, k, 0.75f}; };
	sink.Begin(Primitive::TriangleFan);
	sink.Vertex(float3(0, 0, 0));
	// Under flat shading GL colours a fan triangle by its last vertex, so this first rim point
	// needs no colour. The list repeats it at the end, where it closes the fan with a shade of its
	// own.
	sink.Vertex(float3(10, 30, 0));
	const std::pair<float3, float> lower[] = {
	    {{0, 30, 10}, 0.3f}, {{-10, 30, 0}, 0.7f}, {{0, 30, -10}, 0.5f}, {{10, 30, 0}, 0.9f}};
	for (const auto& [v, k] : lower) {
		sink.SetColor(shade(k));
		sink.Vertex(v);
	}
	sink.End();
	sink.Begin(Primitive::TriangleFan);
	sink.Vertex(float3(0, 60, 0));
	sink.Vertex(float3(10, 30, 0));
	// Goes round the other way from the lower half: the apex is now above the rim, and the faces
	// must still wind outwards.
	const std::pair<float3, float> upper[] = {
	    {{0, 30, -10}, 1.0f}, {{-10, 30, 0}, 0.6f}, {{0, 30, 10}, 0.8f}, {{10, 30, 0}, 0.4f}};
	for (const auto& [v, k] : upper) {
		sink.SetColor(shade(k));
		sink.Vertex(v);
	}
	sink.End();
}

float GuiShapes::AdvanceMarkerAngle(float angle, float frameMs)
{
	return std::fmod(angle + frameMs * 0.001f, 60.0f);
}

bool GuiShapes::WantsCentroidCursor(int cmdID, int modState, size_t selectedCount)
{
	if (selectedCount < 2)
		return false;
	switch (cmdID) {
	case CMD_GATHERWAIT:
	case CMD_MOVE:
		// One of the three modifiers is enough here, while patrol and fight react to Ctrl alone;
		// Shift by itself counts for neither.
		return (modState & (KeyInput::CtrlMask | KeyInput::AltMask | KeyInput::GuiMask)) != 0;
	case CMD_PATROL:
	case CMD_FIGHT:
		return (modState & KeyInput::CtrlMask) != 0;
	default:
		return false;
	}
}
