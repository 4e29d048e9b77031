// The collision-volume overlay: for every unit and feature the viewer can see,
// its selection volume, its collision volume or its pieces' volumes (red while
// recently hit), a sphere of its radius when its volume is not the default
// sphere, mid and aim markers, and for units the weapons' points, the shield
// and a factory's clearance zone. The walk over visible cells collects shapes
// on the CPU; drawing hands them to the shape drawer. Positions come from the
// drawers' records when given. Main thread only, inside the world pass. Unsynced.
#pragma once

#include "Map/ReadMap.h"
#include "Rendering/DebugOverlayView.h"
#include "System/HashSet.h"
#include "System/Matrix44f.h"
#include "System/float4.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CollisionVolume;
class CFeature;
class CSolidObject;
class CUnit;

namespace DebugColVolDrawer {
/// One shape of the frame: a unit mesh placed by `world`, in `colour`.
struct SShape {
	enum class Kind { WireSphere, WireBox, WireCylinder, SolidSphere };
	Kind kind = Kind::WireSphere;
	CMatrix44f world;
	float4 colour;
	/// Markers and weapon points are drawn without the depth test.
	bool depthTest = true;
};

/// What the overlay reads besides the objects: the viewer, the frame and the drawers'
/// interpolated mid positions (the object's own without them).
struct SContext {
	SOverlayView view;
	int frameNum = 0;
	std::function<float3(const CSolidObject*)> drawMidPos;
};

/// (1 - age / 150, 0, 0, 1) for a hit age frames ago.
float4 HitColour(int age);
/// The mesh placement of a volume under `matrix`; none for an unknown type.
std::optional<SShape> VolumeShape(const CollisionVolume& volume, const CMatrix44f& matrix, const float4& colour);
/// Every shape of a unit or a feature that passes the visibility tests.
void CollectUnit(const CUnit* unit, const SContext& context, std::vector<SShape>& out);
void CollectFeature(const CFeature* feature, const SContext& context, std::vector<SShape>& out);

/// Draws the frame's shapes; nothing, and no GL state change, while `enable` is off.
void Draw(const SContext& context);
/// Hands the shapes to the shape drawer in order.
void Submit(const std::vector<SShape>& shapes);

extern bool enable;
} // namespace DebugColVolDrawer

/// The visible-cell walk's receiver: each walk cell (16 squares) maps to the quad-field
/// cells it covers, and each object is handled once a frame.
class CDebugColVolQuadDrawer : public CReadMap::IQuadDrawer {
public:
	void ResetState() override;
	void DrawQuad(int x, int y) override;

	/// Quad-field cells [first, last] along one axis that a walk cell covers, clamped.
	static std::pair<int, int> CoveredCells(int walkCell, int quadSize, int numQuads);

	const DebugColVolDrawer::SContext* context = nullptr;
	std::vector<DebugColVolDrawer::SShape> shapes;
	/// Unit ids, and feature ids + 32000.
	emilib::HashSet<std::uint32_t> drawnIds;
};
