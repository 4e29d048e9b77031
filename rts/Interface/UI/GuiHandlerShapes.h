// The geometry of the command menu's map overlays and its centroid cursor: the
// stencil cylinder and boxes of area and rectangle drags, the ground fan of an
// area, the minimap's disc, the band of a dragged front, the spinning marker of
// the minimap pointer, and when the centroid cursor shows. Emitted into a
// vertex sink, which the drawing backs with GL; pure functions otherwise.
// Main thread only. Unsynced.
#pragma once

#include "System/float3.h"

#include <array>
#include <functional>

class IShapeSink {
public:
	enum class Primitive { Lines, TriangleFan, Quads, QuadStrip };
	using Color = std::array<float, 4>;

	virtual ~IShapeSink() = default;
	virtual void Begin(Primitive primitive) = 0;
	virtual void SetColor(const Color& color) = 0;
	virtual void Vertex(const float3& pos) = 0;
	virtual void End() = 0;
};

/// The ground height at (x, z) that shapes follow.
using ShapeHeightFn = std::function<float(float x, float z)>;

namespace GuiShapes {
struct SCylinder {
	int divisions;
	float xc, zc;
	float yp, yn;
	float radius;
};
struct SBox {
	float x0, y0, z0;
	float x1, y1, z1;
};

/// Side strip of divisions + 1 pairs, then the top and the bottom caps.
void DrawCylinderShape(IShapeSink& sink, const SCylinder& cyl);
void DrawBoxShape(IShapeSink& sink, const SBox& box);
/// The top and the sides, no bottom.
void DrawMinMaxBox(IShapeSink& sink, const float3& mins, const float3& maxs);
/// The filled area circle on the ground: the centre and 41 rim vertices.
void DrawAreaFan(IShapeSink& sink, const float3& pos, float radius, const ShapeHeightFn& height);
/// The area circle on the minimap: 257 vertices at height 0.
void DrawMiniMapDisc(IShapeSink& sink, const float3& centre, float radius);
/// Segments of a front band of that horizontal length: one per 16 units, 1 to 256.
int FrontBandSegments(float length);
/// The band from q to p2, 100 units below and above the ground.
void DrawFrontBand(IShapeSink& sink, const float3& q, const float3& p2, const ShapeHeightFn& height);
/// The double pyramid around the origin, lower then upper half.
void DrawMarkerPyramids(IShapeSink& sink);
/// The marker's spin after a frame of that many milliseconds, kept in 0..60 seconds.
float AdvanceMarkerAngle(float angle, float frameMs);
/// Immediate-mode GL behind the shapes; current GL context only.
IShapeSink& GLSink();
/// Whether the armed or default command shows the centroid of the selection under the
/// held modifiers (the key state's modifier mask).
bool WantsCentroidCursor(int cmdID, int modState, size_t selectedCount);
} // namespace GuiShapes
