/*
 * Gathers flat squares from three sources, the quads of the selected units, the quads along the
 * mouse ray and the markers around the camera, and turns each square into a closed outline in the
 * line drawer. Both draw events run the same DrawAll, which works the squares out afresh from the
 * stored view, so the view must be set before either event arrives. The object joins the event bus
 * in its constructor and leaves it in its destructor, so making and deleting it through SetEnabled
 * is the whole switch.
 */
#include "Rendering/DebugDrawerQuadField.h"

#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "Rendering/LineDrawer.h"
#include "Rendering/Map/ViewGround.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/QuadField.h"
#include "System/Config/GlobalConfig.h"
#include "System/TarnelMath.h"

#include <algorithm>
#include <cfloat>

DebugDrawerQuadField* DebugDrawerQuadField::instance = nullptr;

namespace {
const float4 SelectionColour(0.4f, 1.0f, 0.4f, 1.0f);
const float4 RayColour(1.0f, 1.0f, 1.0f, 1.0f);
const float4 CameraColour(1.0f, 1.0f, 1.0f, 0.8f);
const float4 NearPlaneColour(1.0f, 0.5f, 0.5f, 1.0f);

/// A plane query that never comes down answers the largest float: no crossing either.
bool IsCrossing(float t)
{
	return t >= 0.0f && t < FLT_MAX;
}
} // namespace

void DebugDrawerQuadField::SetEnabled(bool enable)
{
	if (enable) {
		if (instance == nullptr)
			instance = new DebugDrawerQuadField();
		return;
	}
	// The pointer is cleared before the delete, so it never refers to an overlay that is being
	// destroyed. Switching off twice deletes null, which does nothing.
	DebugDrawerQuadField* old = instance;
	instance = nullptr;
	delete old;
}

DebugDrawerQuadField::DebugDrawerQuadField() : CEventClient("[DebugDrawerQuadField]", 199991, false)
{
	autoLinkEvents = true;
	RegisterLinkedEvents(this);
	eventHandler.AddClient(this);
}

DebugDrawerQuadField::~DebugDrawerQuadField()
{
	// Here, not in the base: the bus must not reach a half-destroyed overlay.
	eventHandler.RemoveClient(this);
}

void DebugDrawerQuadField::DrawWorldPreUnit()
{
	DrawAll();
}

void DebugDrawerQuadField::DrawInMiniMapBackground()
{
	DrawAll();
}

void DebugDrawerQuadField::DrawAll() const
{
	Emit(SelectionRects(), lineDrawer);
	Emit(MouseRayRects(), lineDrawer);
	Emit(CameraRects(), lineDrawer);
}

void DebugDrawerQuadField::Emit(const std::vector<SRect>& rects, CLineDrawer& lines)
{
	for (const SRect& r : rects) {
		// Only x and z of the centre count here: a camera marker stored at camera height is still
		// drawn on the ground below it.
		const float y = ViewGround::GetHeightReal(r.centre.x, r.centre.z);
		const float hw = r.width * 0.5f, hd = r.depth * 0.5f;
		const float3 a(r.centre.x - hw, y, r.centre.z - hd);
		const float3 b(r.centre.x + hw, y, r.centre.z - hd);
		const float3 c(r.centre.x + hw, y, r.centre.z + hd);
		const float3 d(r.centre.x - hw, y, r.centre.z + hd);
		// Corner a is set as the current position before the restart, so no segment joins this
		// outline to the previous one. The loop ends on a again, which closes the square.
		lines.lastPos = a;
		lines.lastColour = {r.colour.x, r.colour.y, r.colour.z, r.colour.w};
		lines.Restart();
		for (const float3& p : {b, c, d, a})
			lines.DrawLine(p, &r.colour.x);
	}
}

DebugDrawerQuadField::SRect DebugDrawerQuadField::QuadRect(int quadIdx, const float4& colour) const
{
	// Quads are numbered row by row along x. With 32 quads across and a quad size of 128, index 70
	// is column 6, row 2, and its centre is (832, 320). The lower bound of 1 keeps the division
	// defined when there are no columns.
	const int nx = std::max(quadField.GetNumQuadsX(), 1);
	const float sx = float(quadField.GetQuadSizeX()), sz = float(quadField.GetQuadSizeZ());
	const int column = quadIdx % nx, row = quadIdx / nx;
	return {float3((float(column) + 0.5f) * sx, 0.0f, (float(row) + 0.5f) * sz), sx, sz, colour};
}

std::vector<DebugDrawerQuadField::SRect> DebugDrawerQuadField::SelectionRects() const
{
	std::vector<SRect> rects;
	for (const int id : view.selectedUnits) {
		const CUnit* unit = unitHandler->GetUnit(id);
		if (unit == nullptr)
			continue;
		// A quad shared by several selected units is added once for each of them, so its outlines
		// coincide.
		for (const int q : unit->quads)
			rects.push_back(QuadRect(q, SelectionColour));
	}
	return rects;
}

float DebugDrawerQuadField::MouseRayLength() const
{
	const float reach = view.farPlaneDist * 1.4f;
	const float g = ViewGround::LineGroundCol(view.cameraPos, view.mouseDir, reach);
	const float w = CGround::LinePlaneCol(view.cameraPos, view.mouseDir, reach, 0.0f);
	// A negative ground distance means no hit. With a far plane at 1000 the reach is 1400: ground
	// at 900 and a through-ground distance of 200 give 1100, while ground at 1300 would give 1500
	// and is cut to 1400.
	const float dist = (g >= 0.0f) ? g : (IsCrossing(w) ? w : reach);
	return std::min(reach, dist + globalConfig.selectThroughGround);
}

std::vector<DebugDrawerQuadField::SRect> DebugDrawerQuadField::MouseRayRects() const
{
	std::vector<SRect> rects;
	const float width = (losHandler != nullptr && losHandler->IsValidAllyTeam(view.allyTeam))
	                        ? losHandler->radarErrorSizes[std::size_t(view.allyTeam)]
	                        : 0.0f;
	// The main thread's query buffers, given back when the record goes.
	QuadFieldQuery qfq(0);
	quadField.GetQuadsOnWideRay(qfq, view.cameraPos, view.mouseDir, MouseRayLength(), width);
	if (qfq.quads != nullptr) {
		for (const int q : *qfq.quads)
			rects.push_back(QuadRect(q, RayColour));
	}
	// Must come after the loop above, which still reads the borrowed quad list.
	quadField.ReleaseVectors(qfq);
	return rects;
}

float3 DebugDrawerQuadField::TraceToMaxHeight(const float3& start, const float3& end, float maxLength)
{
	float3 d = end - start;
	const float sq = d.SqLength();
	// When start and end coincide there is no direction to normalise, so the zero vector is kept
	// instead of being scaled by a huge factor.
	if (sq > 1e-12f)
		d *= FastInvSqrt(sq);
	const float maxHeight = (readMap != nullptr) ? readMap->GetCurrMaxHeight() : 0.0f;
	const float t = CGround::LinePlaneCol(start, d, maxLength, maxHeight);
	return IsCrossing(t) ? start + d * t : start;
}

std::vector<DebugDrawerQuadField::SRect> DebugDrawerQuadField::CameraRects() const
{
	std::vector<SRect> rects;
	const float reach = view.farPlaneDist * 1.4f;
	rects.push_back({view.cameraPos, 100.0f, 100.0f, CameraColour});
	for (const float3& corner : view.farCorners)
		rects.push_back({TraceToMaxHeight(view.cameraPos, corner, reach), 100.0f, 100.0f, CameraColour});
	float3 crossing;
	if (RayAndPlaneIntersection(view.cameraPos, view.cameraPos + view.mouseDir * reach, view.nearPlane, false,
	                            crossing))
		rects.push_back({crossing, 90.0f, 90.0f, NearPlaneColour});
	return rects;
}
