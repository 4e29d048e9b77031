// The collision-volume overlay: for every unit and feature the viewer can see,
// its selection volume, its collision volume or its pieces' volumes (red while
// recently hit), a sphere of its radius when its volume is not the default
// sphere, mid and aim markers, and for units the weapons' points, the shield
// and a factory's clearance zone. The walk over visible cells collects each
// object's matrix once and its shapes under it; the shape drawer's instanced
// draws place them on the GPU. Objects stand where the
// unit and feature drawers show them when the caller hands their records over.
// Main thread only, inside the world pass. Unsynced.
#pragma once

#include "Map/ReadMap.h"
#include "Rendering/DebugOverlayView.h"
#include "Rendering/GL/Shapes.h"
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
/// One shape as the GPU places it, worked out on the CPU for checks: a unit mesh placed
/// by `world`, in `colour`.
struct SShape {
	enum class Kind { WireSphere, WireBox, WireCylinder, SolidSphere };
	Kind kind = Kind::WireSphere;
	CMatrix44f world;
	float4 colour;
};

/// The frame's shapes as the instanced draws take them: each object's matrix once, each
/// volume under the object it belongs to, the runs of one mesh in drawing order, and the
/// markers (drawn first, without the depth test).
struct SFrameShapes {
	std::vector<GL::SObjectRows> objects;
	std::vector<GL::SWireInstance> volumes;
	std::vector<GL::SInstanceRun> runs;
	std::vector<GL::SMarkerInstance> markers;

	void clear()
	{
		objects.clear();
		volumes.clear();
		runs.clear();
		markers.clear();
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
/// The colours the shapes' codes name: the fixed colours, then the hit colour of each age.
std::span<const float4> Palette();
/// The mesh placement of a volume under `matrix`; none for an unknown type.
std::optional<SShape> VolumeShape(const CollisionVolume& volume, const CMatrix44f& matrix, const float4& colour);
/// The palette entries of the fixed colours; hit colours follow from HitPaletteBase.
enum PaletteEntry : std::uint32_t {
	SelVolEntry,
	ColVolEntry,
	CustomColVolEntry,
	ShieldEntry,
	BugOffEntry,
	MidPosEntry,
	AimPosEntry,
	AimFromEntry,
	MuzzleEntry,
	TargetEntry,
	HitPaletteBase,
};
/// The frame's building blocks: an object's matrix (its index returned), a volume under
/// an object with its centre at `base` in the object's space (nothing for an unknown
/// type), and a marker.
std::uint32_t AddObject(SFrameShapes& out, const CMatrix44f& matrix);
void AddVolume(SFrameShapes& out, const CollisionVolume& volume, std::uint32_t object, const float3& base,
               std::uint32_t colour);
void AddMarker(SFrameShapes& out, const float3& pos, std::uint32_t radius, std::uint32_t colour);
/// Every shape of a unit or a feature that passes the visibility tests.
void CollectUnit(const CUnit* unit, const SContext& context, SFrameShapes& out);
/// CollectUnit for each unit in turn, asking early for the memory of the units ahead:
/// units and their weapons lie apart in memory, and each unit's shapes would otherwise
/// wait for a dozen reads from it.
void CollectUnits(std::span<const CUnit* const> units, const SContext& context, SFrameShapes& out);
void CollectFeature(const CFeature* feature, const SContext& context, SFrameShapes& out);

/// Hands every shape of the frame to `draw(shape, depthTest)` in drawing order, placed on
/// the CPU as the vertex shader places it: the markers, then the volumes.
void ForEachDraw(const SFrameShapes& frame, const std::function<void(const SShape&, bool)>& draw);

/// Draws the frame's shapes; nothing, and no GL state change, while `enable` is off.
void Draw(const SContext& context);
/// Hands the shapes to the shape drawer: the markers, then the volumes, each in one draw.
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
