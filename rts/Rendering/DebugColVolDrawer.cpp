#include "Rendering/DebugColVolDrawer.h"

#include "Rendering/GL/Shapes.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/ViewGround.h"
#include "Sim/Models/LocalModel.h"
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

/// m x translation(t) x scale(s), as Translate then Scale make it, built in place: the
/// general products, out of line, cost more than every other step of a unit.
CMatrix44f TranslatedScaled(const CMatrix44f& m, const float3& t, const float3& s)
{
	CMatrix44f r;
	for (int row = 0; row < 4; ++row) {
		const float c0 = m.m[row], c1 = m.m[4 + row], c2 = m.m[8 + row];
		r.m[row] = c0 * s.x;
		r.m[4 + row] = c1 * s.y;
		r.m[8 + row] = c2 * s.z;
		r.m[12 + row] = m.m[12 + row] + (c0 * t.x + c1 * t.y + c2 * t.z);
	}
	return r;
}

CMatrix44f Translated(const CMatrix44f& m, const float3& t)
{
	return TranslatedScaled(m, t, float3(1.0f, 1.0f, 1.0f));
}

/// The matrix whose columns x, y and z are the given columns of m, negated where asked:
/// a quarter turn that brings the cylinder mesh's z axis onto another axis.
CMatrix44f Turned(const CMatrix44f& m, int cx, float sx, int cy, float sy, int cz, float sz)
{
	CMatrix44f r = m;
	const int from[3] = {cx, cy, cz};
	const float sign[3] = {sx, sy, sz};
	for (int c = 0; c < 3; ++c)
		for (int row = 0; row < 4; ++row)
			r.m[4 * c + row] = m.m[4 * from[c] + row] * sign[c];
	return r;
}

using DebugColVolDrawer::SFrameShapes;

// Shapes are written field by field where they are stored: a whole record made on the stack
// and copied in was read back in wide loads from narrow stores just made, each load waiting
// for the stores to drain instead of taking their values.
void AddMarker(SFrameShapes& out, const float3& pos, float radius, const float4& colour)
{
	DebugColVolDrawer::SMarker& m = out.markers.emplace_back();
	m.pos = pos;
	m.radius = radius;
	m.colour = colour;
}

/// The mesh placement of a volume under `matrix`, handed to `place(kind, world)`; false,
/// and nothing handed over, for an unknown type.
template <typename Place> bool PlaceWith(const CollisionVolume& v, const CMatrix44f& matrix, Place&& place)
{
	const float3& off = v.GetOffsets();
	const float3& h = v.GetHScales();
	const float3& f = v.GetScales();
	switch (v.GetVolumeType()) {
	case CollisionVolume::COLVOL_TYPE_ELLIPSOID:
	case CollisionVolume::COLVOL_TYPE_SPHERE:
		place(Kind::WireSphere, TranslatedScaled(matrix, off, h));
		return true;
	case CollisionVolume::COLVOL_TYPE_BOX:
		place(Kind::WireBox, TranslatedScaled(matrix, off, f));
		return true;
	case CollisionVolume::COLVOL_TYPE_CYLINDER:
		// The mesh runs along z from 0 to 1: start at the near end of the primary axis, then
		// turn the mesh's z onto that axis (a quarter turn about y for x, about x for y).
		switch (v.GetPrimaryAxis()) {
		case 0:
			place(Kind::WireCylinder,
			      Turned(TranslatedScaled(matrix, off - float3(h.x, 0.0f, 0.0f), float3(f.x, h.y, h.z)), 2, -1.0f, 1,
			             1.0f, 0, 1.0f));
			break;
		case 1:
			place(Kind::WireCylinder,
			      Turned(TranslatedScaled(matrix, off - float3(0.0f, h.y, 0.0f), float3(h.x, f.y, h.z)), 0, 1.0f, 2,
			             -1.0f, 1, 1.0f));
			break;
		default:
			place(Kind::WireCylinder, TranslatedScaled(matrix, off - float3(0.0f, 0.0f, h.z), float3(h.x, h.y, f.z)));
			break;
		}
		return true;
	default:
		return false;
	}
}

void AddVolume(SFrameShapes& out, const CollisionVolume& v, const CMatrix44f& m, const float4& colour)
{
	PlaceWith(v, m, [&](Kind kind, const CMatrix44f& world) {
		DebugColVolDrawer::SShape& shape = out.volumes.emplace_back();
		shape.kind = kind;
		for (int c = 0; c < 4; ++c)
			for (int r = 0; r < 3; ++r)
				shape.world.m[3 * c + r] = world.m[4 * c + r];
		shape.colour = colour;
	});
}

void MidAndAimMarkers(const CSolidObject* o, const CMatrix44f& m0, SFrameShapes& out)
{
	const float3 d = o->aimPos - o->midPos;
	const float3 tol(std::fabs(o->aimPos.x * 0.0001f), std::fabs(o->aimPos.y * 0.0001f),
	                 std::fabs(o->aimPos.z * 0.0001f));
	if (std::fabs(d.x) > tol.x || std::fabs(d.y) > tol.y || std::fabs(d.z) > tol.z)
		AddMarker(out, m0 * float3(o->relAimPos), 2.0f, AimPosColour);
	AddMarker(out, m0 * float3(o->relMidPos), 1.0f, MidPosColour);
}

/// The object's drawing transform: the simulation's orientation where the drawers show it.
CMatrix44f DrawTransform(const CSolidObject* o, const std::optional<DebugColVolDrawer::SDrawnAt>& at)
{
	CMatrix44f m = o->GetTransformMatrix();
	if (at.has_value())
		m.SetPos(at->pos);
	return m;
}

void RadiusSphere(const CSolidObject* o, const CMatrix44f& m, SFrameShapes& out)
{
	const CollisionVolume& cv = o->collisionVolume;
	const bool defaultSphere = cv.GetVolumeType() > CollisionVolume::COLVOL_TYPE_BOX &&
	                           cv.GetOffsets().SqLength() < 1.0f &&
	                           std::fabs(cv.GetBoundingRadius() - o->radius) < 1.0f;
	if (defaultSphere)
		return;
	out.volumes.push_back(
	    {Kind::WireSphere, TranslatedScaled(m, float3(), float3(o->radius, o->radius, o->radius)), CustomColVolColour});
}

void DebugPieces(const CSolidObject* o, const CMatrix44f& m0, int frameNum, SFrameShapes& out)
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

template <typename T> void PrefetchWhole(const T& object)
{
	constexpr std::size_t Line = 64;
	const char* first = reinterpret_cast<const char*>(&object);
	for (std::size_t at = 0; at < sizeof(T); at += Line)
		__builtin_prefetch(first + at);
	__builtin_prefetch(first + sizeof(T) - 1);
}

// The cache lines of a unit that its shapes read, in the order CollectUnit reads them.
void PrefetchUnit(const CUnit* u, int allyTeam)
{
	// the object's table of virtual functions: the draw radius is asked through it
	__builtin_prefetch(u);
	__builtin_prefetch(&u->physicalState);
	if (allyTeam >= 0 && std::size_t(allyTeam) < u->losStatus.size())
		__builtin_prefetch(u->losStatus.data() + allyTeam);
	__builtin_prefetch(&u->localModel.boundingVolume);
	__builtin_prefetch(&u->weapons);
	__builtin_prefetch(&u->midPos);
	__builtin_prefetch(&u->aimPos);
	__builtin_prefetch(&u->relMidPos);
	__builtin_prefetch(&u->frontdir);
	__builtin_prefetch(&u->rightdir);
	PrefetchWhole(u->selectionVolume);
	PrefetchWhole(u->collisionVolume);
	__builtin_prefetch(&u->radius);
	__builtin_prefetch(&u->lastAttackFrame);
	__builtin_prefetch(&u->shieldWeapon);
}

void PrefetchWeapons(const CUnit* u)
{
	for (const CWeapon* w : u->weapons) {
		__builtin_prefetch(&w->aimFromPos);
		__builtin_prefetch(&w->weaponMuzzlePos);
		__builtin_prefetch(&w->currentTarget);
		__builtin_prefetch(&w->currentTargetPos);
	}
}

void FactoryZone(const CFactory* factory, SFrameShapes& out)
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
		out.volumes.push_back({Kind::WireSphere, m, BugOffColour});
		return;
	}
	// The mesh's +z turns to -y: a cylinder from the centre 20 units down.
	m.RotateX(-HalfPi);
	m.Scale(float3(r, r, 20.0f));
	out.volumes.push_back({Kind::WireCylinder, m, BugOffColour});
}
} // namespace

namespace DebugColVolDrawer {
float4 HitColour(int age)
{
	return {1.0f - float(age) / float(HitFadeFrames), 0.0f, 0.0f, 1.0f};
}

std::optional<SShape> VolumeShape(const CollisionVolume& v, const CMatrix44f& matrix, const float4& colour)
{
	SShape s;
	if (!PlaceVolume(v, matrix, colour, s))
		return std::nullopt;
	return s;
}

bool PlaceVolume(const CollisionVolume& v, const CMatrix44f& matrix, const float4& colour, SShape& out)
{
	return PlaceWith(v, matrix, [&](Kind kind, const CMatrix44f& world) {
		out.kind = kind;
		out.world = world;
		out.colour = colour;
	});
}

void CollectUnit(const CUnit* unit, const SContext& c, SFrameShapes& out)
{
	if ((unit->physicalState & CSolidObject::PHYS_IN_VOID) != 0)
		return;
	const bool inLos = c.view.allyTeam >= 0 && std::size_t(c.view.allyTeam) < unit->losStatus.size() &&
	                   (unit->losStatus[std::size_t(c.view.allyTeam)] & CUnit::LOS_INLOS) != 0;
	if (!inLos && !c.view.spectatingFullView)
		return;
	const std::optional<SDrawnAt> at = c.unitDrawnAt ? c.unitDrawnAt(unit) : std::nullopt;
	if (!c.view.InView(at.has_value() ? at->midPos : float3(unit->midPos), unit->GetDrawRadius()))
		return;

	for (const CWeapon* w : unit->weapons) {
		const bool target = w->HaveTarget();
		AddMarker(out, w->aimFromPos, 1.0f, AimFromColour);
		AddMarker(out, w->weaponMuzzlePos, 1.0f, target ? TargetColour : MuzzleColour);
		if (target)
			AddMarker(out, w->currentTargetPos, 1.0f, TargetColour);
	}
	const CMatrix44f m0 = DrawTransform(unit, at);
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

void CollectUnits(std::span<const CUnit* const> units, const SContext& c, SFrameShapes& out)
{
	// Three stages, each reading only what the one before has brought: the unit's own
	// fields far ahead, then its list of weapons, then the weapons themselves.
	constexpr std::size_t UnitsAhead = 16;
	constexpr std::size_t WeaponListAhead = 10;
	constexpr std::size_t WeaponsAhead = 4;
	const std::size_t n = units.size();
	for (std::size_t i = 0; i < n; ++i) {
		if (i + UnitsAhead < n)
			PrefetchUnit(units[i + UnitsAhead], c.view.allyTeam);
		if (i + WeaponListAhead < n && !units[i + WeaponListAhead]->weapons.empty())
			__builtin_prefetch(units[i + WeaponListAhead]->weapons.data());
		if (i + WeaponsAhead < n)
			PrefetchWeapons(units[i + WeaponsAhead]);
		CollectUnit(units[i], c, out);
	}
}

void CollectFeature(const CFeature* feature, const SContext& c, SFrameShapes& out)
{
	if ((feature->physicalState & CSolidObject::PHYS_IN_VOID) != 0)
		return;
	if (!feature->IsInLosForAllyTeam(c.view.allyTeam) && !c.view.spectatingFullView)
		return;
	const std::optional<SDrawnAt> at = c.featureDrawnAt ? c.featureDrawnAt(feature) : std::nullopt;
	if (!c.view.InView(at.has_value() ? at->pos : float3(feature->pos), feature->GetDrawRadius()))
		return;
	const CMatrix44f m0 = DrawTransform(feature, at);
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
			cellUnits.clear();
			for (const CUnit* u : q.units) {
				if (drawnIds.insert(std::uint32_t(u->id)).second)
					cellUnits.push_back(u);
			}
			DebugColVolDrawer::CollectUnits(cellUnits, *context, shapes);
		}
	}
}

namespace DebugColVolDrawer {
void Submit(const SFrameShapes& shapes)
{
	bool depth = true;
	glEnable(GL_DEPTH_TEST);
	ForEachDraw(shapes, [&depth](Kind kind, const CMatrix44f& world, const float4& c, bool depthTest) {
		if (depthTest != depth) {
			depth = depthTest;
			depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
		}
		const float* colour = &c.x;
		switch (kind) {
		case Kind::WireSphere:
			GL::shapes.DrawWireSphere(20, 20, world, colour);
			break;
		case Kind::WireBox:
			GL::shapes.DrawWireBox(world, colour);
			break;
		case Kind::WireCylinder:
			GL::shapes.DrawWireCylinder(20, world, colour);
			break;
		case Kind::SolidSphere:
			GL::shapes.DrawSolidSphere(5, 5, world, colour);
			break;
		}
	});
}

void Draw(const SContext& context)
{
	if (!enable || readMap == nullptr)
		return;
	static CDebugColVolQuadDrawer walker;
	walker.context = &context;
	walker.ResetState();
	if (const std::optional<STerrainView> view = ViewGround::CullingView())
		ViewGround::GridVisibility(*view, &walker, 1e9f, 16, 0);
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
