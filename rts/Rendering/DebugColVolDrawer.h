// The collision-volume overlay: for every unit and feature the viewer can see,
// its selection volume, its collision volume or its pieces' volumes (red while
// recently hit), a sphere of its radius when its volume is not the default
// sphere, mid and aim markers, and for units the weapons' points, the shield
// and a factory's clearance zone. The walk over visible cells collects shapes
// on the CPU; drawing hands them to the shape drawer. Objects stand where the
// unit and feature drawers show them when the caller hands their records over.
// Main thread only, inside the world pass. Unsynced.
#pragma once

#include "Map/ReadMap.h"
#include "Rendering/DebugOverlayView.h"
#include "Rendering/Map/ViewGround.h"
#include "System/HashSet.h"
#include "System/Matrix44f.h"
#include "System/float4.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class CollisionVolume;
class CFeature;
class CSolidObject;
class CUnit;

namespace DebugColVolDrawer {
/// An affine placement: the three axes and the position of a matrix whose last row is
/// (0, 0, 0, 1), as every placement of a shape is. A third of a whole matrix, which is
/// aligned to a cache line: a frame's volumes were three times the memory they hold.
struct SPlacement {
	float m[12] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};

	SPlacement() = default;
	SPlacement(const CMatrix44f& matrix)
	{
		for (int c = 0; c < 4; ++c)
			for (int r = 0; r < 3; ++r)
				m[3 * c + r] = matrix.m[4 * c + r];
	}
	CMatrix44f Matrix() const
	{
		CMatrix44f matrix;
		for (int c = 0; c < 4; ++c)
			for (int r = 0; r < 3; ++r)
				matrix.m[4 * c + r] = m[3 * c + r];
		return matrix;
	}
	float3 operator*(const float3& v) const
	{
		return {m[0] * v.x + m[3] * v.y + m[6] * v.z + m[9], m[1] * v.x + m[4] * v.y + m[7] * v.z + m[10],
		        m[2] * v.x + m[5] * v.y + m[8] * v.z + m[11]};
	}
};

/// One volume of the frame: a unit mesh placed by `world`, in `colour`, depth-tested.
struct SShape {
	enum class Kind { WireSphere, WireBox, WireCylinder, SolidSphere };
	Kind kind = Kind::WireSphere;
	SPlacement world;
	float4 colour;
};

/// A point marker: a solid sphere drawn without the depth test; its matrix is made when
/// it is drawn.
struct SMarker {
	float3 pos;
	float radius = 1.0f;
	float4 colour;
};

/// The frame's markers and volumes; markers are drawn first, as each object draws its own.
struct SFrameShapes {
	std::vector<SMarker> markers;
	std::vector<SShape> volumes;

	void clear()
	{
		markers.clear();
		volumes.clear();
	}
	std::size_t size() const { return markers.size() + volumes.size(); }
	bool empty() const { return markers.empty() && volumes.empty(); }
};

/// Where the drawers show an object in the frame being drawn.
struct SDrawnAt {
	float3 pos;
	float3 midPos;
};

/// What the overlay reads besides the objects: the viewer, the frame and the unit and
/// feature drawers' records of where they show each object (the simulation's positions
/// where a reader is unset or has no record).
struct SContext {
	SOverlayView view;
	int frameNum = 0;
	std::function<std::optional<SDrawnAt>(const CUnit*)> unitDrawnAt;
	std::function<std::optional<SDrawnAt>(const CFeature*)> featureDrawnAt;
};

/// (1 - age / 150, 0, 0, 1) for a hit age frames ago.
float4 HitColour(int age);
/// The mesh placement of a volume under `matrix`; none for an unknown type.
std::optional<SShape> VolumeShape(const CollisionVolume& volume, const CMatrix44f& matrix, const float4& colour);
/// The same into `out`; false, `out` partly written, for an unknown type.
bool PlaceVolume(const CollisionVolume& volume, const CMatrix44f& matrix, const float4& colour, SShape& out);
/// Every shape of a unit or a feature that passes the visibility tests.
void CollectUnit(const CUnit* unit, const SContext& context, SFrameShapes& out);
/// CollectUnit for each unit in turn, asking early for the memory of the units ahead:
/// units and their weapons lie apart in memory, and each unit's shapes would otherwise
/// wait for a dozen reads from it.
void CollectUnits(std::span<const CUnit* const> units, const SContext& context, SFrameShapes& out);
void CollectFeature(const CFeature* feature, const SContext& context, SFrameShapes& out);

/// A marker's placement: a translation and a uniform scale, written out; the general
/// scale of a matrix, out of line, cost a marker more than the rest of its hand-over.
inline CMatrix44f MarkerMatrix(const SMarker& m)
{
	CMatrix44f world;
	world.m[0] = world.m[5] = world.m[10] = m.radius;
	world.SetPos(m.pos);
	return world;
}

/// Hands every shape of the frame to `draw(kind, world, colour, depthTest)` in drawing order:
/// the markers, then the volumes.
template <typename Draw> void ForEachDraw(const SFrameShapes& frame, Draw&& draw)
{
	for (const SMarker& m : frame.markers)
		draw(SShape::Kind::SolidSphere, MarkerMatrix(m), m.colour, false);
	for (const SShape& s : frame.volumes)
		draw(s.kind, s.world.Matrix(), s.colour, true);
}

/// Draws the frame's shapes; nothing, and no GL state change, while `enable` is off.
void Draw(const SContext& context);
/// Hands the shapes to the shape drawer in drawing order.
void Submit(const SFrameShapes& shapes);

extern bool enable;
} // namespace DebugColVolDrawer

/// The visible-cell walk's receiver: each walk cell (16 squares) maps to the quad-field
/// cells it covers, and each object is handled once a frame.
class CDebugColVolQuadDrawer : public ViewGround::IQuadDrawer {
public:
	void ResetState() override;
	void DrawQuad(int x, int y) override;

	/// Quad-field cells [first, last] along one axis that a walk cell covers, clamped.
	static std::pair<int, int> CoveredCells(int walkCell, int quadSize, int numQuads);

	const DebugColVolDrawer::SContext* context = nullptr;
	DebugColVolDrawer::SFrameShapes shapes;
	/// A cell's units not handled before this frame; kept for its room.
	std::vector<const CUnit*> cellUnits;
	/// Unit ids, and feature ids + 32000.
	emilib::HashSet<std::uint32_t> drawnIds;
};
