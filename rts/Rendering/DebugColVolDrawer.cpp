/*
 * Gathers wireframes of selection, collision, shield and factory zone volumes, plus markers for
 * aim, mid and weapon points, and draws them over the scene. Draw walks the visible terrain cells,
 * DrawQuad turns each cell into quads and passes on objects not yet seen this frame, and the
 * Collect functions append to one SFrameShapes. There a volume refers to its object's matrix by
 * index and to its colour by palette entry, and the runs count consecutive volumes of one mesh.
 * Submit hands these lists to the GPU, while ForEachDraw expands the same lists into single shapes
 * on the CPU.
 */
#include "Rendering/DebugColVolDrawer.h"

#include "Rendering/GL/Shapes.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Map/ViewGround.h"
#include "Sim/Features/Feature.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitTypes/Factory.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/World/CollisionVolume.h"
#include "Sim/World/QuadField.h"
#include "System/TarnelMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace DebugColVolDrawer {
// Only Draw looks at this switch; the collecting functions work whatever its value.
bool enable = false;
} // namespace DebugColVolDrawer

namespace {
using DebugColVolDrawer::SShape;
using Kind = SShape::Kind;

constexpr int HitFadeFrames = 150;
constexpr float HalfPi = 1.5707963f;
/// Feature keys are offset so that they never meet a unit's id in the drawn set.
constexpr std::uint32_t FeatureKeyOffset = 32000;
using namespace DebugColVolDrawer;
// Each hit age has a palette entry of its own, so a longer fade needs a larger palette.
static_assert(std::size_t(HitPaletteBase + HitFadeFrames) <= GL::InstancePaletteSize);

CMatrix44f Translation(const float3& p)
{
	CMatrix44f m;
	m.SetPos(p);
	return m;
}

/// m x translation(t) x scale(s), as Translate then Scale make it, built in place.
CMatrix44f TranslatedScaled(const CMatrix44f& m, const float3& t, const float3& s)
{
	CMatrix44f r;
	for (int row = 0; row < 4; ++row) {
		const float c0 = m.m[row], c1 = m.m[4 + row], c2 = m.m[8 + row];
		r.m[row] = c0 * s.x;
		r.m[4 + row] = c1 * s.y;
		r.m[8 + row] = c2 * s.z;
		// The translation goes through the unscaled columns, so t is in the space of m and is not
		// multiplied by s.
		r.m[12 + row] = m.m[12 + row] + (c0 * t.x + c1 * t.y + c2 * t.z);
	}
	return r;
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

/// The mesh, offset, scale and turn of a volume centred at `base` in its object's space.
struct SPlaced {
	GL::WireMesh mesh;
	float3 offset;
	float3 scale;
	// 0 leaves the mesh as it is, 1 brings its z onto the x axis, 2 brings it onto the y axis.
	// InstanceMatrix decodes the same values.
	std::uint32_t turn;
};

// The cylinder mesh runs along z from 0 to 1: it starts at the near end of the primary
// axis, and the turn brings its z onto that axis.
[[gnu::always_inline]] inline std::optional<SPlaced> PlaceVolume(const CollisionVolume& v, const float3& base)
{
	const float3& off = v.GetOffsets();
	const float3& h = v.GetHScales();
	const float3& f = v.GetScales();
	switch (v.GetVolumeType()) {
	case CollisionVolume::COLVOL_TYPE_ELLIPSOID:
	case CollisionVolume::COLVOL_TYPE_SPHERE:
		// The sphere mesh is scaled by half extents, just as RadiusSphere scales it by a radius;
		// the box below takes the full extents.
		return SPlaced{GL::WireMesh::Sphere, base + off, h, 0};
	case CollisionVolume::COLVOL_TYPE_BOX:
		return SPlaced{GL::WireMesh::Box, base + off, f, 0};
	case CollisionVolume::COLVOL_TYPE_CYLINDER:
		switch (v.GetPrimaryAxis()) {
		case 0:
			// Only the long axis takes the full scale, because the mesh starts at 0 there. With a
			// half scale of 20, a full scale of 40 and no offsets, the cylinder starts at -20 and
			// ends at 20. The scale is given in the object's axes, since the turn is applied after
			// it.
			return SPlaced{GL::WireMesh::Cylinder, base + (off - float3(h.x, 0.0f, 0.0f)), float3(f.x, h.y, h.z), 1};
		case 1:
			return SPlaced{GL::WireMesh::Cylinder, base + (off - float3(0.0f, h.y, 0.0f)), float3(h.x, f.y, h.z), 2};
		default:
			return SPlaced{GL::WireMesh::Cylinder, base + (off - float3(0.0f, 0.0f, h.z)), float3(h.x, h.y, f.z), 0};
		}
	default:
		// A volume type without a mesh is left out by PutVolume and gives no shape in VolumeShape.
		return std::nullopt;
	}
}

[[gnu::always_inline]] inline void AddWire(SFrameShapes& out, GL::WireMesh mesh, std::uint32_t object,
                                           const float3& offset, const float3& scale, std::uint32_t code);

[[gnu::always_inline]] inline void PutVolume(SFrameShapes& out, const CollisionVolume& v, std::uint32_t object,
                                             const float3& base, std::uint32_t colour)
{
	// The low 8 bits hold the palette entry and the next 8 the turn, so colour has to stay below
	// 256. Entry 3 with turn 2 becomes 3 | 512 = 515.
	if (const std::optional<SPlaced> p = PlaceVolume(v, base); p.has_value())
		AddWire(out, p->mesh, object, p->offset, p->scale, colour | (p->turn << 8));
}

/// What the vertex shader makes of an instance: object x translation x scale x turn.
CMatrix44f InstanceMatrix(const CMatrix44f& object, const float3& offset, const float3& scale, std::uint32_t turn)
{
	const CMatrix44f m = TranslatedScaled(object, offset, scale);
	// The mesh's x, y and z become -z, y and x of the object. The one negated column keeps this a
	// rotation; without it the mesh would be mirrored. Turn 2 does the same with x, -z and y.
	if (turn == 1)
		return Turned(m, 2, -1.0f, 1, 1.0f, 0, 1.0f);
	if (turn == 2)
		return Turned(m, 0, 1.0f, 2, -1.0f, 1, 1.0f);
	return m;
}

SShape::Kind KindOf(GL::WireMesh mesh)
{
	switch (mesh) {
	case GL::WireMesh::Box:
		return SShape::Kind::WireBox;
	case GL::WireMesh::Cylinder:
		return SShape::Kind::WireCylinder;
	default:
		return SShape::Kind::WireSphere;
	}
}

// Inlined, so that each record is written from registers: handed over by reference, its
// fields were read back in wide loads from the narrow stores just made, each load waiting
// for the stores to drain.
[[gnu::always_inline]] inline void AddWire(SFrameShapes& out, GL::WireMesh mesh, std::uint32_t object,
                                           const float3& offset, const float3& scale, std::uint32_t code)
{
	out.volumes.push_back(GL::SWireInstance{offset, object, scale, code});
	// Runs follow the order of the volumes, and their counts add up to the number of volumes.
	// Three spheres, a box and two spheres make the runs 3, 1 and 2. Appending to volumes without
	// updating runs would shift the mesh of all that follow.
	if (!out.runs.empty() && out.runs.back().mesh == mesh)
		++out.runs.back().count;
	else
		out.runs.push_back({mesh, 1});
}

[[gnu::always_inline]] inline std::uint32_t PutObject(SFrameShapes& out, const CMatrix44f& m)
{
	// The matrix is stored by columns, so row r is gathered from elements r, 4 + r, 8 + r and 12 +
	// r. The bottom row is dropped, which suits only matrices whose bottom row is 0, 0, 0, 1.
	out.objects.push_back(
	    GL::SObjectRows{{float4(m.m[0], m.m[4], m.m[8], m.m[12]), float4(m.m[1], m.m[5], m.m[9], m.m[13]),
	                     float4(m.m[2], m.m[6], m.m[10], m.m[14])}});
	return std::uint32_t(out.objects.size() - 1);
}

[[gnu::always_inline]] inline void PushMarker(SFrameShapes& out, const float3& pos, std::uint32_t radius,
                                              std::uint32_t colour)
{
	// The radius is a whole number packed above the 8-bit palette entry; ForEachDraw reads back 8
	// bits of it, so it has to be at most 255.
	out.markers.push_back(GL::SMarkerInstance{pos, colour | (radius << 8)});
}

/// m x (p, 1), written out: the general product, out of line, cost a unit more than its
/// markers.
[[gnu::always_inline]] inline float3 Transformed(const CMatrix44f& m, const float3& p)
{
	return {m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12], m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13],
	        m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14]};
}

std::uint32_t HitEntry(int age)
{
	// Valid for ages from 0 to HitFadeFrames - 1. Callers check the upper end before asking.
	return HitPaletteBase + std::uint32_t(age);
}

void MidAndAimMarkers(const CSolidObject* o, const CMatrix44f& m0, SFrameShapes& out)
{
	const float3 d = o->aimPos - o->midPos;
	// The tolerance grows with the world coordinate: at x = 4000 it is 0.4. The aim marker appears
	// only where it differs from the mid position on some axis, and is drawn at radius 2 against
	// the mid marker's 1.
	const float3 tol(std::fabs(o->aimPos.x * 0.0001f), std::fabs(o->aimPos.y * 0.0001f),
	                 std::fabs(o->aimPos.z * 0.0001f));
	if (std::fabs(d.x) > tol.x || std::fabs(d.y) > tol.y || std::fabs(d.z) > tol.z)
		PushMarker(out, Transformed(m0, o->relAimPos), 2, AimPosEntry);
	PushMarker(out, Transformed(m0, o->relMidPos), 1, MidPosEntry);
}

/// The object's drawing transform: the simulation's orientation where the drawers show it.
CMatrix44f DrawTransform(const CSolidObject* o, const std::optional<SDrawnAt>& at)
{
	// Only the position is replaced, so the rotation is that of the current simulation frame.
	// Without a drawn position the matrix stays entirely the simulation's.
	CMatrix44f m = o->GetTransformMatrix();
	if (at.has_value())
		m.SetPos(at->pos);
	return m;
}

void RadiusSphere(const CSolidObject* o, std::uint32_t object, SFrameShapes& out)
{
	const CollisionVolume& cv = o->collisionVolume;
	// A centred round volume of nearly the object's own radius would coincide with this sphere, so
	// the sphere is left out. Both the offset's length and the difference in radius must be below
	// 1; comparing the squared length with 1 tests the same limit without a root.
	const bool defaultSphere = cv.GetVolumeType() > CollisionVolume::COLVOL_TYPE_BOX &&
	                           cv.GetOffsets().SqLength() < 1.0f &&
	                           std::fabs(cv.GetBoundingRadius() - o->radius) < 1.0f;
	if (defaultSphere)
		return;
	AddWire(out, GL::WireMesh::Sphere, object, o->relMidPos, float3(o->radius, o->radius, o->radius),
	        CustomColVolEntry);
}

void DebugPieces(const CSolidObject* o, const CMatrix44f& m0, int frameNum, SFrameShapes& out)
{
	const int hitFrame = o->pieceHitFrames[1];
	for (const LocalModelPiece& piece : o->localModel.pieces) {
		if (!piece.scriptSetVisible || piece.colvol == nullptr || piece.colvol->IgnoreHits())
			continue;
		// A hit frame of 0 counts as no hit. For a hit at frame 1000 drawn at frame 1030 the age
		// is 30; at age 150 the piece goes back to its plain colour, which also keeps HitEntry
		// inside the palette.
		const bool hit = hitFrame > 0 && frameNum - hitFrame < HitFadeFrames && o->hitModelPieces[1] == &piece;
		// Each shown piece gets an object matrix of its own, because its volume is placed in the
		// piece's space and not in the unit's. That is also why the base is zero here and not the
		// relative mid position.
		AddVolume(out, *piece.colvol, AddObject(out, m0 * piece.GetModelSpaceMatrix()), float3(),
		          hit ? HitEntry(frameNum - hitFrame) : ColVolEntry);
	}
}

template <typename T> void PrefetchWhole(const T& object)
{
	constexpr std::size_t Line = 64;
	const char* first = reinterpret_cast<const char*>(&object);
	for (std::size_t at = 0; at < sizeof(T); at += Line)
		__builtin_prefetch(first + at);
	// An object that starts in the middle of a line can reach into one line more than the loop
	// touches. With 100 bytes starting at byte 40 of a line, the loop asks for bytes 40 and 104,
	// and this asks for byte 139 in the third line.
	__builtin_prefetch(first + sizeof(T) - 1);
}

// The cache lines of a unit that its shapes read, in the order CollectUnit reads them.
void PrefetchUnit(const CUnit* u, int allyTeam, bool fullView)
{
	__builtin_prefetch(&u->physicalState);
	// The bounds are tested as in CollectUnit, so no address outside the sight table is formed.
	// Prefetches are hints and never change what is collected.
	if (!fullView && allyTeam >= 0 && std::size_t(allyTeam) < u->losStatus.size())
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
	// The loop really reads the list of pointers, so that list should be in the cache by now; the
	// addresses taken below do not read the weapons themselves.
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
	// A relative heading of 0 takes the factory's front direction as it is. The zone's centre lies
	// boOffset along the chosen direction from the factory's position.
	const float3 dir = (factory->boRelHeading == 0)
	                       ? float3(factory->frontdir)
	                       : GetVectorFromHeading(int16_t((factory->heading + factory->boRelHeading) % 32768));
	CMatrix44f m = Translation(float3(factory->pos) + dir * factory->boOffset);
	const float r = factory->boRadius;
	if (factory->boSherical) {
		AddWire(out, GL::WireMesh::Sphere, AddObject(out, m), float3(), float3(r, r, r), BugOffEntry);
		return;
	}
	// The mesh's +z turns to -y: a cylinder from the centre 20 units down.
	m.RotateX(-HalfPi);
	AddWire(out, GL::WireMesh::Cylinder, AddObject(out, m), float3(), float3(r, r, 20.0f), BugOffEntry);
}
} // namespace

namespace DebugColVolDrawer {
float4 HitColour(int age)
{
	// Full red at age 0, half at 75 and 1/150 at the last age, 149.
	return {1.0f - float(age) / float(HitFadeFrames), 0.0f, 0.0f, 1.0f};
}

std::span<const float4> Palette()
{
	// Built once, on the first call. The returned span views this static array and so stays valid
	// for the rest of the process.
	static const std::array<float4, HitPaletteBase + HitFadeFrames> palette = [] {
		std::array<float4, HitPaletteBase + HitFadeFrames> p{};
		p[SelVolEntry] = float4(0.0f, 0.45f, 0.0f, 0.2f);
		p[ColVolEntry] = float4(0.45f, 0.0f, 0.45f, 0.35f);
		p[CustomColVolEntry] = float4(0.5f, 0.5f, 0.5f, 0.35f);
		p[ShieldEntry] = float4(0.0f, 0.0f, 0.6f, 0.35f);
		p[BugOffEntry] = float4(0.0f, 1.0f, 1.0f, 0.35f);
		p[MidPosEntry] = float4(1.0f, 0.0f, 1.0f, 0.35f);
		p[AimPosEntry] = float4(1.0f, 0.0f, 0.0f, 0.35f);
		p[AimFromEntry] = float4(1.0f, 1.0f, 0.0f, 0.4f);
		p[MuzzleEntry] = float4(1.0f, 0.0f, 0.0f, 0.4f);
		p[TargetEntry] = float4(1.0f, 0.8f, 0.0f, 0.4f);
		for (int age = 0; age < HitFadeFrames; ++age)
			p[HitEntry(age)] = HitColour(age);
		return p;
	}();
	return palette;
}

std::optional<SShape> VolumeShape(const CollisionVolume& v, const CMatrix44f& matrix, const float4& colour)
{
	// The base is zero, so the caller's matrix has to carry the volume's centre already, apart
	// from the volume's own offsets. The turn is resolved here on the CPU and not packed into a
	// code.
	const std::optional<SPlaced> p = PlaceVolume(v, float3());
	if (!p.has_value())
		return std::nullopt;
	return SShape{KindOf(p->mesh), InstanceMatrix(matrix, p->offset, p->scale, p->turn), colour};
}

std::uint32_t AddObject(SFrameShapes& out, const CMatrix44f& m)
{
	// The returned index has meaning only for this SFrameShapes and until its objects are cleared.
	// Later additions leave it valid, as objects are appended.
	return PutObject(out, m);
}

void AddVolume(SFrameShapes& out, const CollisionVolume& v, std::uint32_t object, const float3& base,
               std::uint32_t colour)
{
	PutVolume(out, v, object, base, colour);
}

void AddMarker(SFrameShapes& out, const float3& pos, std::uint32_t radius, std::uint32_t colour)
{
	PushMarker(out, pos, radius, colour);
}

void ForEachDraw(const SFrameShapes& frame, const std::function<void(const SShape&, bool)>& draw)
{
	// The order and the flag follow Submit: markers first with false for no depth test, then wires
	// with true.
	const std::span<const float4> palette = Palette();
	for (const GL::SMarkerInstance& m : frame.markers) {
		// Undoes PushMarker's packing: a code of 518 is radius 2 and palette entry 6.
		const float r = float((m.code >> 8) & 255u);
		CMatrix44f world;
		world.m[0] = world.m[5] = world.m[10] = r;
		world.SetPos(m.pos);
		draw({SShape::Kind::SolidSphere, world, palette[m.code & 255u]}, false);
	}
	// Runs on across all runs, since a run stores a count and no starting index.
	std::size_t at = 0;
	for (const GL::SInstanceRun& run : frame.runs) {
		for (std::uint32_t k = 0; k < run.count; ++k, ++at) {
			const GL::SWireInstance& w = frame.volumes[at];
			CMatrix44f object;
			// Restores the three stored rows; the fourth keeps the matrix's default.
			for (int r = 0; r < 3; ++r) {
				const float4& row = frame.objects[w.object].row[r];
				object.m[r] = row.x;
				object.m[4 + r] = row.y;
				object.m[8 + r] = row.z;
				object.m[12 + r] = row.w;
			}
			draw({KindOf(run.mesh), InstanceMatrix(object, w.offset, w.scale, (w.code >> 8) & 255u),
			      palette[w.code & 255u]},
			     true);
		}
	}
}

void CollectUnit(const CUnit* unit, const SContext& c, SFrameShapes& out)
{
	if ((unit->physicalState & CSolidObject::PHYS_IN_VOID) != 0)
		return;
	// A full view needs no sight entry, which lies far from the rest of the unit's fields.
	if (!c.view.spectatingFullView) {
		// A viewer without an ally team, or with one outside the table, sees no unit unless the
		// view is full.
		const bool inLos = c.view.allyTeam >= 0 && std::size_t(c.view.allyTeam) < unit->losStatus.size() &&
		                   (unit->losStatus[std::size_t(c.view.allyTeam)] & CUnit::LOS_INLOS) != 0;
		if (!inLos)
			return;
	}
	// Without a callback, or when it has no answer for this unit, the simulation's position is
	// used for both the view test and the matrix.
	const std::optional<SDrawnAt> at = c.unitDrawnAt ? c.unitDrawnAt(unit) : std::nullopt;
	// Named, not asked through the table of virtual functions: the table pointer is one more
	// cache line of every unit.
	if (!c.view.InView(at.has_value() ? at->midPos : float3(unit->midPos), unit->CSolidObject::GetDrawRadius()))
		return;

	for (const CWeapon* w : unit->weapons) {
		const bool target = w->HaveTarget();
		// Weapon points are already world positions and are taken as they stand, without the shift
		// to the drawn position that m0 gives the other markers.
		PushMarker(out, w->aimFromPos, 1, AimFromEntry);
		PushMarker(out, w->weaponMuzzlePos, 1, target ? TargetEntry : MuzzleEntry);
		if (target)
			PushMarker(out, w->currentTargetPos, 1, TargetEntry);
	}
	const CMatrix44f m0 = DrawTransform(unit, at);
	MidAndAimMarkers(unit, m0, out);
	// The volumes stand in the object's space: its matrix goes over once, and the GPU
	// places each volume under it.
	const std::uint32_t object = PutObject(out, m0);
	const float3 mid = unit->relMidPos;
	PutVolume(out, unit->selectionVolume, object, mid, SelVolEntry);
	const CollisionVolume& cv = unit->collisionVolume;
	// The piece volumes replace the whole-unit volume and are never drawn together with it.
	// DebugPieces leaves out pieces that ignore hits by itself.
	if (cv.DefaultToPieceTree()) {
		DebugPieces(unit, m0, c.frameNum, out);
	} else if (!cv.IgnoreHits()) {
		const int age = c.frameNum - unit->lastAttackFrame;
		const bool hit = unit->lastAttackFrame > 0 && age < HitFadeFrames;
		PutVolume(out, cv, object, mid, hit ? HitEntry(age) : ColVolEntry);
	}
	if (unit->shieldWeapon != nullptr) {
		if (const auto* shield = dynamic_cast<const CPlasmaRepulser*>(unit->shieldWeapon))
			AddVolume(out, shield->collisionVolume, AddObject(out, Translation(shield->weaponMuzzlePos)), float3(),
			          ShieldEntry);
	}
	// The unit's index still holds although pieces or a shield may have added objects since.
	RadiusSphere(unit, object, out);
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
		// The distances have to shrink from stage to stage. Unit 16 has its fields fetched at i =
		// 0, its weapon list at i = 6 and its weapons at i = 12, before it is collected at i = 16.
		// Units near the start miss the earlier stages and are merely slower.
		if (i + UnitsAhead < n)
			PrefetchUnit(units[i + UnitsAhead], c.view.allyTeam, c.view.spectatingFullView);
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
	// Features are tested around their position, where units use the mid position.
	if (!c.view.InView(at.has_value() ? at->pos : float3(feature->pos), feature->GetDrawRadius()))
		return;
	const CMatrix44f m0 = DrawTransform(feature, at);
	MidAndAimMarkers(feature, m0, out);
	const std::uint32_t object = PutObject(out, m0);
	const float3 mid = feature->relMidPos;
	PutVolume(out, feature->selectionVolume, object, mid, SelVolEntry);
	// A whole feature volume keeps its plain colour; hits fade only on the pieces of a piece tree.
	const CollisionVolume& cv = feature->collisionVolume;
	if (cv.DefaultToPieceTree())
		DebugPieces(feature, m0, c.frameNum, out);
	else if (!cv.IgnoreHits())
		PutVolume(out, cv, object, mid, ColVolEntry);
	RadiusSphere(feature, object, out);
}
} // namespace DebugColVolDrawer

std::pair<int, int> CDebugColVolQuadDrawer::CoveredCells(int walkCell, int quadSize, int numQuads)
{
	// The 16 has to equal the cell size Draw passes to GridVisibility, or the walk's cells would
	// map to the wrong quads.
	constexpr int WalkCellSize = 16 * SQUARE_SIZE;
	if (quadSize <= 0 || numQuads <= 0 || walkCell < 0)
		return {0, -1};
	const int first = walkCell * WalkCellSize / quadSize;
	// The cell's far edge belongs to its neighbour, hence the -1. If a walk cell is 128 units
	// wide, cell 3 covers 384 to 511, which is quads 3 to 5 at a quad size of 100.
	const int last = ((walkCell + 1) * WalkCellSize - 1) / quadSize;
	// A cell beyond the last quad gives an empty range: with 4 quads and both ends at 9, the
	// result is 4 to 3.
	return {std::min(first, numQuads), std::min(last, numQuads - 1)};
}

void CDebugColVolQuadDrawer::ResetState()
{
	// Has to run before each frame's walk: an id left in the set would keep its object out of the
	// new frame, and old shapes would be drawn again.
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
				// Neighbouring walk cells can cover the same quad, so the set lets each object
				// through once. The key is stored before any sight or view test, so a rejected
				// object is not tested again this frame. Feature 5 is stored as 32005.
				if (drawnIds.insert(std::uint32_t(f->id) + FeatureKeyOffset).second)
					DebugColVolDrawer::CollectFeature(f, *context, shapes);
			}
			// The new units are gathered first because CollectUnits needs a list to look ahead in.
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
	// Markers show through terrain and models, while the wires after them are depth tested. Depth
	// testing is left on, and it is Draw's attribute scope that brings back the caller's setting.
	glDisable(GL_DEPTH_TEST);
	GL::shapes.DrawMarkerInstances(shapes.markers, Palette());
	glEnable(GL_DEPTH_TEST);
	GL::shapes.DrawWireInstances(shapes.objects, shapes.volumes, shapes.runs, Palette());
}

void Draw(const SContext& context)
{
	if (!enable || readMap == nullptr)
		return;
	// Static, so the buffers can keep their capacity from frame to frame. Its context is set only
	// for the walk, because it points at the caller's object; once it is null, DrawQuad does
	// nothing.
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
			// These groups cover the state changed here and in Submit: the enables, the blend
			// function, the depth mask and the line width. A further kind of state needs its own
			// bit, or it would leak into later drawing.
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
