#include "Rendering/DebugColVolDrawer.h"

#include "Rendering/GL/Shapes.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Models/LocalModel.h"
#include "Sim/Features/Feature.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/CollisionVolume.h"
#include "Sim/World/QuadField.h"
#include "System/TarnelMath.h"

#include <algorithm>
#include <cmath>

namespace DebugColVolDrawer {
bool enable = false;
} // namespace DebugColVolDrawer

namespace {
using DebugColVolDrawer::SShape;
using Kind = SShape::Kind;

const float4 SelVolColour(0.0f, 0.45f, 0.0f, 0.2f);
const float4 ColVolColour(0.45f, 0.0f, 0.45f, 0.35f);
const float4 CustomColVolColour(0.5f, 0.5f, 0.5f, 0.35f);
const float4 ShieldColour(0.0f, 0.0f, 0.6f, 0.35f);
const float4 BugOffColour(0.0f, 1.0f, 1.0f, 0.35f);
const float4 MidPosColour(1.0f, 0.0f, 1.0f, 0.35f);
const float4 AimPosColour(1.0f, 0.0f, 0.0f, 0.35f);
const float4 AimFromColour(1.0f, 1.0f, 0.0f, 0.4f);
const float4 MuzzleColour(1.0f, 0.0f, 0.0f, 0.4f);
const float4 TargetColour(1.0f, 0.8f, 0.0f, 0.4f);
constexpr int HitFadeFrames = 150;
constexpr float HalfPi = 1.5707963f;
/// Feature keys are offset so that they never meet a unit's id in the drawn set.
constexpr std::uint32_t FeatureKeyOffset = 32000;

CMatrix44f Translation(const float3& p)
{
	CMatrix44f m;
	m.SetPos(p);
	return m;
}

CMatrix44f Translated(CMatrix44f m, const float3& v)
{
	m.Translate(v);
	return m;
}

void AddMarker(std::vector<SShape>& out, const CMatrix44f& world, const float4& colour)
{
	out.push_back({Kind::SolidSphere, world, colour, false});
}

void AddVolume(std::vector<SShape>& out, const CollisionVolume& v, const CMatrix44f& m, const float4& colour)
{
	if (const std::optional<SShape> s = DebugColVolDrawer::VolumeShape(v, m, colour))
		out.push_back(*s);
}

void MidAndAimMarkers(const CSolidObject* o, const CMatrix44f& m0, std::vector<SShape>& out)
{
	const float3 d = o->aimPos - o->midPos;
	const float3 tol(std::fabs(o->aimPos.x * 0.0001f), std::fabs(o->aimPos.y * 0.0001f),
	                 std::fabs(o->aimPos.z * 0.0001f));
	if (std::fabs(d.x) > tol.x || std::fabs(d.y) > tol.y || std::fabs(d.z) > tol.z) {
		CMatrix44f aim = Translated(m0, o->relAimPos);
		aim.Scale(float3(2.0f, 2.0f, 2.0f));
		AddMarker(out, aim, AimPosColour);
	}
	AddMarker(out, Translated(m0, o->relMidPos), MidPosColour);
}

void RadiusSphere(const CSolidObject* o, const CMatrix44f& m, std::vector<SShape>& out)
{
	const CollisionVolume& cv = o->collisionVolume;
	const bool defaultSphere = cv.GetVolumeType() > CollisionVolume::COLVOL_TYPE_BOX &&
	                           cv.GetOffsets().SqLength() < 1.0f &&
	                           std::fabs(cv.GetBoundingRadius() - o->radius) < 1.0f;
	if (defaultSphere)
		return;
	CMatrix44f s = m;
	s.Scale(float3(o->radius, o->radius, o->radius));
	out.push_back({Kind::WireSphere, s, CustomColVolColour, true});
}

void DebugPieces(const CSolidObject* o, const CMatrix44f& m0, int frameNum, std::vector<SShape>& out)
{
	const int hitFrame = o->pieceHitFrames[1];
	for (const LocalModelPiece& piece : o->localModel.pieces) {
		if (!piece.scriptSetVisible || piece.colvol == nullptr || piece.colvol->IgnoreHits())
			continue;
		const bool hit = hitFrame > 0 && frameNum - hitFrame < HitFadeFrames && o->hitModelPieces[1] == &piece;
		AddVolume(out, *piece.colvol, m0 * piece.GetModelSpaceMatrix(),
		          hit ? DebugColVolDrawer::HitColour(frameNum - hitFrame) : ColVolColour);
	}
}

void FactoryZone(const CFactory* factory, std::vector<SShape>& out)
{
	if (!factory->boPerform)
		return;
	const float3 dir = (factory->boRelHeading == 0)
	                       ? float3(factory->frontdir)
	                       : GetVectorFromHeading(int16_t((factory->heading + factory->boRelHeading) % 32768));
	CMatrix44f m = Translation(float3(factory->pos) + dir * factory->boOffset);
	const float r = factory->boRadius;
	if (factory->boSherical) {
		m.Scale(float3(r, r, r));
		out.push_back({Kind::WireSphere, m, BugOffColour, true});
		return;
	}
	// The mesh's +z turns to -y: a cylinder from the centre 20 units down.
	m.RotateX(-HalfPi);
	m.Scale(float3(r, r, 20.0f));
	out.push_back({Kind::WireCylinder, m, BugOffColour, true});
}
} // namespace

namespace DebugColVolDrawer {
float4 HitColour(int age)
{
	return {1.0f - float(age) / float(HitFadeFrames), 0.0f, 0.0f, 1.0f};
}

std::optional<SShape> VolumeShape(const CollisionVolume& v, const CMatrix44f& matrix, const float4& colour)
{
	const float3& off = v.GetOffsets();
	const float3& h = v.GetHScales();
	const float3& f = v.GetScales();
	CMatrix44f m = matrix;
	switch (v.GetVolumeType()) {
	case CollisionVolume::COLVOL_TYPE_ELLIPSOID:
	case CollisionVolume::COLVOL_TYPE_SPHERE:
		m.Translate(off);
		m.Scale(h);
		return SShape{Kind::WireSphere, m, colour, true};
	case CollisionVolume::COLVOL_TYPE_BOX:
		m.Translate(off);
		m.Scale(f);
		return SShape{Kind::WireBox, m, colour, true};
	case CollisionVolume::COLVOL_TYPE_CYLINDER:
		// The mesh runs along z from 0 to 1: start at the near end of the primary axis.
		switch (v.GetPrimaryAxis()) {
		case 0:
			m.Translate(-h.x, 0.0f, 0.0f);
			m.Translate(off);
			m.Scale(float3(f.x, h.y, h.z));
			m.RotateY(-HalfPi);
			break;
		case 1:
			m.Translate(0.0f, -h.y, 0.0f);
			m.Translate(off);
			m.Scale(float3(h.x, f.y, h.z));
			m.RotateX(HalfPi);
			break;
		default:
			m.Translate(0.0f, 0.0f, -h.z);
			m.Translate(off);
			m.Scale(float3(h.x, h.y, f.z));
			break;
		}
		return SShape{Kind::WireCylinder, m, colour, true};
	default:
		return std::nullopt;
	}
}

void CollectUnit(const CUnit* unit, const SContext& c, std::vector<SShape>& out)
{
	if ((unit->physicalState & CSolidObject::PHYS_IN_VOID) != 0)
		return;
	const bool inLos = c.view.allyTeam >= 0 && std::size_t(c.view.allyTeam) < unit->losStatus.size() &&
	                   (unit->losStatus[std::size_t(c.view.allyTeam)] & CUnit::LOS_INLOS) != 0;
	if (!inLos && !c.view.spectatingFullView)
		return;
	const float3 drawMid = c.drawMidPos ? c.drawMidPos(unit) : float3(unit->midPos);
	if (!c.view.InView(drawMid, unit->GetDrawRadius()))
		return;

	for (const CWeapon* w : unit->weapons) {
		AddMarker(out, Translation(w->aimFromPos), AimFromColour);
		AddMarker(out, Translation(w->weaponMuzzlePos), w->HaveTarget() ? TargetColour : MuzzleColour);
		if (w->HaveTarget())
			AddMarker(out, Translation(w->currentTargetPos), TargetColour);
	}
	const CMatrix44f m0 = unit->GetTransformMatrix();
	MidAndAimMarkers(unit, m0, out);
	const CMatrix44f m = Translated(m0, unit->relMidPos);
	AddVolume(out, unit->selectionVolume, m, SelVolColour);
	const CollisionVolume& cv = unit->collisionVolume;
	if (cv.DefaultToPieceTree()) {
		DebugPieces(unit, m0, c.frameNum, out);
	} else if (!cv.IgnoreHits()) {
		const int age = c.frameNum - unit->lastAttackFrame;
		const bool hit = unit->lastAttackFrame > 0 && age < HitFadeFrames;
		AddVolume(out, cv, m, hit ? HitColour(age) : ColVolColour);
	}
	if (unit->shieldWeapon != nullptr) {
		if (const auto* shield = dynamic_cast<const CPlasmaRepulser*>(unit->shieldWeapon))
			AddVolume(out, shield->collisionVolume, Translation(shield->weaponMuzzlePos), ShieldColour);
	}
	RadiusSphere(unit, m, out);
	// The cast only for factory definitions: run-time type tests of every unit cost more
	// than the rest of its shapes.
	if (unit->unitDef != nullptr && unit->unitDef->IsFactoryUnit()) {
		if (const auto* factory = dynamic_cast<const CFactory*>(unit))
			FactoryZone(factory, out);
	}
}

void CollectFeature(const CFeature* feature, const SContext& c, std::vector<SShape>& out)
{
	if ((feature->physicalState & CSolidObject::PHYS_IN_VOID) != 0)
		return;
	if (!feature->IsInLosForAllyTeam(c.view.allyTeam) && !c.view.spectatingFullView)
		return;
	if (!c.view.InView(feature->pos, feature->GetDrawRadius()))
		return;
	const CMatrix44f m0 = feature->GetTransformMatrix();
	const CMatrix44f m = Translated(m0, feature->relMidPos);
	MidAndAimMarkers(feature, m0, out);
	AddVolume(out, feature->selectionVolume, m, SelVolColour);
	const CollisionVolume& cv = feature->collisionVolume;
	if (cv.DefaultToPieceTree())
		DebugPieces(feature, m0, c.frameNum, out);
	else if (!cv.IgnoreHits())
		AddVolume(out, cv, m, ColVolColour);
	RadiusSphere(feature, m, out);
}
} // namespace DebugColVolDrawer

std::pair<int, int> CDebugColVolQuadDrawer::CoveredCells(int walkCell, int quadSize, int numQuads)
{
	constexpr int WalkCellSize = 16 * SQUARE_SIZE;
	if (quadSize <= 0 || numQuads <= 0 || walkCell < 0)
		return {0, -1};
	const int first = walkCell * WalkCellSize / quadSize;
	const int last = ((walkCell + 1) * WalkCellSize - 1) / quadSize;
	return {std::min(first, numQuads), std::min(last, numQuads - 1)};
}

void CDebugColVolQuadDrawer::ResetState()
{
	drawnIds.clear();
	shapes.clear();
}

void CDebugColVolQuadDrawer::DrawQuad(int x, int y)
{
	if (context == nullptr)
		return;
	const auto [x0, x1] = CoveredCells(x, quadField.GetQuadSizeX(), quadField.GetNumQuadsX());
	const auto [z0, z1] = CoveredCells(y, quadField.GetQuadSizeZ(), quadField.GetNumQuadsZ());
	for (int qz = z0; qz <= z1; ++qz) {
		for (int qx = x0; qx <= x1; ++qx) {
			const CQuadField::Quad& q = quadField.GetQuad(qx + qz * quadField.GetNumQuadsX());
			for (const CFeature* f : q.features) {
				if (drawnIds.insert(std::uint32_t(f->id) + FeatureKeyOffset).second)
					DebugColVolDrawer::CollectFeature(f, *context, shapes);
			}
			for (const CUnit* u : q.units) {
				if (drawnIds.insert(std::uint32_t(u->id)).second)
					DebugColVolDrawer::CollectUnit(u, *context, shapes);
			}
		}
	}
}

namespace DebugColVolDrawer {
void Submit(const std::vector<SShape>& shapes)
{
	bool depth = true;
	glEnable(GL_DEPTH_TEST);
	for (const SShape& s : shapes) {
		if (s.depthTest != depth) {
			depth = s.depthTest;
			depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
		}
		const float* colour = &s.colour.x;
		switch (s.kind) {
		case Kind::WireSphere:
			GL::shapes.DrawWireSphere(20, 20, s.world, colour);
			break;
		case Kind::WireBox:
			GL::shapes.DrawWireBox(s.world, colour);
			break;
		case Kind::WireCylinder:
			GL::shapes.DrawWireCylinder(20, s.world, colour);
			break;
		case Kind::SolidSphere:
			GL::shapes.DrawSolidSphere(5, 5, s.world, colour);
			break;
		}
	}
}

void Draw(const SContext& context)
{
	if (!enable || readMap == nullptr)
		return;
	static CDebugColVolQuadDrawer walker;
	walker.context = &context;
	walker.ResetState();
	readMap->GridVisibility(nullptr, &walker, 1e9f, 16, 0);
	walker.context = nullptr;

	// Everything the overlay touches comes back when the scope ends, also by an exception.
	struct SState {
		SState()
		{
			glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_LINE_BIT);
			glDisable(GL_CULL_FACE);
			glDisable(GL_ALPHA_TEST);
			glDisable(GL_CLIP_DISTANCE0);
			glDisable(GL_CLIP_DISTANCE1);
			glEnable(GL_BLEND);
			glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
			glDepthMask(GL_TRUE);
			glLineWidth(2.0f);
		}
		~SState() { glPopAttrib(); }
		SState(const SState&) = delete;
		SState& operator=(const SState&) = delete;
	} state;
	Submit(walker.shapes);
}
} // namespace DebugColVolDrawer
