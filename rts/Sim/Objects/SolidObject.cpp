/*
 * Keeps the state of an object with a body on the map consistent: its position and axes, heading
 * and facing, physical and collidable bits, and its entry in the ground blocking map. Data runs
 * from the heading and up vector to the three axes, and from those and pos to midPos and aimPos,
 * so UpdateMidAndAimPos belongs after a change of the axes. The void methods take the object out
 * of the blocking map and later bring it back through Block. Heading and facing changes feed the
 * sync checksum, so the order of those stores matters as well as their values.
 */
#include "Sim/Objects/SolidObject.h"

#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Objects/SolidObjectDef.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/World/ApproxInvSqrt.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/GroundBlockingObjectMap.h"
#include "System/Quaternion.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelAssert.h"
#include "System/TarnelMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

CR_BIND_DERIVED_ABSTRACT(CSolidObject, CWorldObject)
CR_REG_METADATA(CSolidObject,
                (CR_MEMBER(health), CR_MEMBER(maxHealth), CR_MEMBER(entityReference), CR_MEMBER(mass),
                 CR_MEMBER(crushResistance), CR_MEMBER(crushable), CR_MEMBER(immobile), CR_MEMBER(yardOpen),
                 CR_MEMBER(blockEnemyPushing), CR_MEMBER(blockHeightChanges), CR_RETIRED_IGNORED("noDraw", bool),
                 CR_RETIRED_IGNORED("luaDraw", bool), CR_IGNORED(noSelect), CR_RETIRED_IGNORED("alwaysUpdateMat", bool),
                 CR_RETIRED_IGNORED("engineDrawMask", uint8_t), CR_MEMBER(xsize), CR_MEMBER(zsize),
                 CR_MEMBER(footprint), CR_MEMBER(heading), CR_MEMBER(physicalState), CR_IGNORED(groundSample),
                 CR_MEMBER(collidableState), CR_MEMBER(team), CR_MEMBER(allyteam), CR_IGNORED(paletteIndex),
                 CR_MEMBER(creationFrame), CR_MEMBER(pieceHitFrames), CR_MEMBER(moveDef), CR_MEMBER(localModel),
                 CR_MEMBER(collisionVolume), CR_MEMBER(selectionVolume), CR_MEMBER(hitModelPieces), CR_MEMBER(frontdir),
                 CR_MEMBER(rightdir), CR_MEMBER(updir), CR_MEMBER(relMidPos), CR_MEMBER(relAimPos), CR_MEMBER(midPos),
                 CR_MEMBER(aimPos), CR_MEMBER(mapPos), CR_MEMBER(groundBlockPos), CR_MEMBER(dragScales),
                 CR_MEMBER(buildFacing), CR_MEMBER(modParams), CR_IGNORED_ADDED(placeRecord),
                 CR_IGNORED_ADDED(placeSlot), CR_POSTLOAD(PostLoad)))

namespace {
/// Each collidable bit with the bit that keeps it while the object is in the void.
constexpr std::pair<uint32_t, uint32_t> SavedCollidableBits[] = {
    {CSolidObject::COLL_SOLID_OBJECTS, CSolidObject::COLL_SAVED_SOLID_OBJECTS},
    {CSolidObject::COLL_PROJECTILES, CSolidObject::COLL_SAVED_PROJECTILES},
    {CSolidObject::COLL_RAY_TRACES, CSolidObject::COLL_SAVED_RAY_TRACES},
};

/// Normalises with the synced approximate inverse square root; tiny vectors stay as they are.
float3 ApproxSafeNormalized(const float3& v)
{
	const float sq = v.SqLength();
	if (sq <= 1e-12f)
		return v;
	return v * ApproxInvSqrt(sq);
}

/// The rotation that turns (0, 1, 0) onto the unit vector up, approximately normalised.
CQuaternion UpRotation(const float3& up)
{
	// The vector part is (0, 1, 0) cross up and w is 1 plus their dot product, which is the
	// half-angle rotation before scaling. An up of (0, 1, 0) gives (0, 0, 0, 2), the identity once
	// normalised.
	CQuaternion q(up.z, 0.0f, -up.x, up.y + 1.0f);
	return q.ANormalize();
}
} // namespace

void CSolidObject::KillBase(CUnit* killer, const float3& impulse, bool crushKill)
{
	UpdateVoidState(false);

	// One more than the health left, so 250 health meets 251 damage before whatever DoDamage makes
	// of it.
	DamageArray damage(health + 1.0f);
	damage.paralyzeDamageTime = 0;
	damage.impulseFactor = 1.0f;
	damage.impulseBoost = 0.0f;
	damage.craterMult = 1.0f;
	damage.craterBoost = 0.0f;
	DoDamage(damage, impulse, killer, crushKill ? CrushedWeaponDefID : KilledWeaponDefID, -1);
}

uint32_t CSolidObject::PhysicalStateUpdateBitsNow(float eps) const
{
	const float g = groundSample.HeightReal(pos.x, pos.z);
	const float gw = std::max(g, 0.0f);
	const float top = static_cast<float3>(midPos).y + radius;

	uint32_t ps = 0;
	if (pos.y - g <= eps)
		ps |= PHYS_ON_GROUND;
	if (pos.y <= 0.0f)
		ps |= PHYS_IN_WATER;
	if (top < 0.0f)
		ps |= PHYS_UNDER_WATER;

	const bool aboveEps = (pos.y - gw) > eps;
	if (top < g) {
		ps |= PHYS_UNDER_GROUND;
		if (aboveEps)
			ps |= PHYS_IN_AIR;
	} else {
		const bool grounded = (ps & (PHYS_ON_GROUND | PHYS_IN_WATER | PHYS_UNDER_WATER)) != 0;
		// An object that earned none of the three bits is put in the air, so it does not end up
		// without a state. With ground at -5, pos.y at 0.5 and eps at 1 it is neither on the
		// ground (5.5 > 1) nor in water (0.5 > 0), and not above eps either, yet it gets
		// PHYS_IN_AIR.
		if (aboveEps || !grounded)
			ps |= PHYS_IN_AIR;
	}
	return ps;
}

void CSolidObject::UpdatePhysicalStateBase(float eps)
{
	// Bits outside PhysicalStateUpdateBits keep their value; those inside are replaced as a group,
	// so a stale one cannot survive.
	SetPhysicalState((physicalState & ~PhysicalStateUpdateBits) | PhysicalStateUpdateBitsNow(eps));
}

void CSolidObject::UpdateMidAndAimPos()
{
	const float3 f = frontdir;
	const float3 r = rightdir;
	const float3 u = updir;
	const float3 rm = relMidPos;
	const float3 ra = relAimPos;
	// Relative offsets use the object's own axes: z along front, x along right, y along up. The
	// brackets fix the order of the float sums; regrouping them could change the last bits and so
	// the synced result.
	midPos = ((pos + f * rm.z) + r * rm.x) + u * rm.y;
	globalSyncedInstance.NoteSearchedWrite();
	aimPos = ((pos + f * ra.z) + r * ra.x) + u * ra.y;
}

void CSolidObject::Move(const float3& v, bool relative)
{
	const float3 delta = relative ? v : v - pos;
	const float3 before = pos;
	pos += delta;
	// Compared by bits, so a move too small to alter pos does not wake a sleeping object.
	if (!before.binarySame(pos)) {
		WakeRest();
		globalSyncedInstance.NoteSearchedWrite();
	}
	StorePos();
	StoreRayPlace();
	midPos += delta;
	aimPos += delta;
	if (creationFrame == gs->frameNum)
		UpdatePrevFrameTransform();
}

bool CSolidObject::SetVoidState()
{
	// Must come before the copying: a second pass would read the already cleared bits and
	// overwrite the saved ones with nothing.
	if ((physicalState & PHYS_IN_VOID) != 0)
		return false;

	// Keep a copy of each collidable bit in its saved bit, so leaving the void restores them.
	for (const auto& [bit, copy] : SavedCollidableBits) {
		if ((collidableState & bit) != 0)
			SetCollidableState(collidableState | copy);
		else
			SetCollidableState(collidableState & ~copy);
	}
	SetCollidableState(collidableState & ~static_cast<uint32_t>(COLL_SOLID_OBJECTS | COLL_PROJECTILES | COLL_RAY_TRACES));
	SetPhysicalStateBits(PHYS_IN_VOID);

	if ((physicalState & PHYS_BLOCKING) != 0)
		groundBlockingObjectMap.RemoveGroundBlockingObject(this);
	collisionVolume.SetIgnoreHits(true);
	return true;
}

bool CSolidObject::ClearVoidState()
{
	if ((physicalState & PHYS_IN_VOID) == 0)
		return false;

	ClearPhysicalStateBits(PHYS_IN_VOID);
	for (const auto& [bit, copy] : SavedCollidableBits) {
		// The saved bits win over whatever was set while in the void. If only
		// COLL_SAVED_PROJECTILES is set, COLL_PROJECTILES returns and the other two end up clear.
		if ((collidableState & copy) != 0)
			SetCollidableState(collidableState | bit);
		else
			SetCollidableState(collidableState & ~bit);
	}
	// Only after the loop, because Block returns at once while COLL_SOLID_OBJECTS is clear.
	Block();
	collisionVolume.SetIgnoreHits(false);
	return true;
}

void CSolidObject::UpdateVoidState(bool set)
{
	if (set) {
		SetVoidState();
		noSelect = true;
		return;
	}
	ClearVoidState();
	const SolidObjectDef* def = GetDef();
	TARNEL_ASSERT_MSG(def != nullptr, "a solid object leaving the void needs its definition");
	noSelect = def->noSelect;
}

void CSolidObject::Block()
{
	if ((collidableState & COLL_SOLID_OBJECTS) == 0)
		return;

	if ((physicalState & PHYS_BLOCKING) != 0) {
		// Already entered at this place, to within 0.0001 per axis: nothing to do. Otherwise the
		// old entry has to go before a new one is made.
		if (groundBlockPos.equals(pos, float3(0.0001f, 0.0001f, 0.0001f)))
			return;
		groundBlockingObjectMap.RemoveGroundBlockingObject(this);
	}
	if (FootPrintOnGround())
		groundBlockingObjectMap.AddGroundBlockingObject(this);
}

void CSolidObject::UnBlock()
{
	if ((physicalState & PHYS_BLOCKING) != 0)
		groundBlockingObjectMap.RemoveGroundBlockingObject(this);
}

bool CSolidObject::FootPrintOnGround() const
{
	// The larger of the two radii makes the quick test at the centre generous: a 6 by 8 footprint
	// has a half diagonal of 40, so with a smaller radius pos.y may be up to 40 above ground or
	// water.
	const float r = std::max(radius, CalcFootPrintMinExteriorRadius(1.0f));
	if (pos.y - r <= CGround::GetHeightAboveWater(pos.x, pos.z))
		return true;

	const bool odd = (buildFacing & 1) != 0;
	const float hx = static_cast<float>(odd ? zsize : xsize) * 4.0f;
	const float hz = static_cast<float>(odd ? xsize : zsize) * 4.0f;
	const auto squareOf = [](float coord, int last) {
		return std::min(std::max(static_cast<int>(coord) / SQUARE_SIZE, 0), last);
	};
	const int x0 = squareOf(pos.x - hx, mapDims.mapxm1);
	const int x1 = squareOf(pos.x + hx, mapDims.mapxm1);
	const int z0 = squareOf(pos.z - hz, mapDims.mapym1);
	const int z1 = squareOf(pos.z + hz, mapDims.mapym1);
	if (z0 > z1)
		return false;

	for (int z = z0; z <= z1; ++z) {
		for (int x = x0; x <= x1; ++x) {
			// The centre may hang over a dip while a side square is high, so the covered squares
			// are tried one by one, now with a margin of just one square's size. Water counts as
			// height 0.
			if (pos.y - SQUARE_SIZE <= std::max(CGround::GetApproximateHeightUnsafe(x, z), 0.0f))
				return true;
		}
	}
	return false;
}

uint8_t CSolidObject::GetGroundBlockingMaskAtPos(const float3& worldPos) const
{
	const uint8_t* m = GetBlockMap();
	if (m == nullptr)
		return 0;

	const int dx = static_cast<int>(worldPos.x * 0.125f) - (mapPos.x + (xsize >> 1));
	const int dz = static_cast<int>(worldPos.z * 0.125f) - (mapPos.y + (zsize >> 1));
	const int hx = footprint.x >> 1;
	const int hz = footprint.y >> 1;

	// Turn the offset back into the definition's orientation.
	int bx = 0;
	int bz = 0;
	switch (buildFacing) {
	case 0:
		bx = dx + hx;
		bz = dz + hz;
		break;
	case 1:
		// Negating an axis shifts its range by one, hence the - 1. With a 4 by 2 footprint turned
		// once, dz runs from -2 to 1 and -dz + 2 - 1 from 3 to 0, which are exactly the columns of
		// the block map.
		bx = -dz + hx - 1;
		bz = dx + hz;
		break;
	case 2:
		bx = -dx + hx - 1;
		bz = -dz + hz - 1;
		break;
	case 3:
		bx = dz + hx;
		bz = -dx + hz - 1;
		break;
	default:
		return 0;
	}
	// A negative index becomes a huge unsigned number, so one comparison per axis rejects both
	// sides.
	if (static_cast<unsigned>(bx) >= static_cast<unsigned>(footprint.x) ||
	    static_cast<unsigned>(bz) >= static_cast<unsigned>(footprint.y))
		return 0;
	return m[bx + bz * footprint.x];
}

int2 CSolidObject::GetMapPosStatic(const float3& pos, int xsize, int zsize)
{
	// max(0, ...) last: a footprint wider than the map has no valid range and
	// starts at the first square (the blocking map clips its far side).
	// Positions reach here from orders and Lua: clamped while still floats (one map beyond
	// either edge keeps the integer result as it was for every position near the map).
	const auto square = [](float v, int size) {
		const float limit = static_cast<float>(2 * (size + 1) * SQUARE_SIZE);
		// NaN is tested by v != v because std::clamp would hand it through, and converting NaN or
		// an out-of-range float to int is undefined.
		return static_cast<int>((v != v) ? 0.0f : std::clamp(v, -limit, limit)) / SQUARE_SIZE;
	};
	const int x = square(pos.x, mapDims.mapx) - xsize / 2;
	const int z = square(pos.z, mapDims.mapy) - zsize / 2;
	return {std::max(0, std::min(x, mapDims.mapx - xsize)), std::max(0, std::min(z, mapDims.mapy - zsize))};
}

float3 CSolidObject::GetDragAccelerationVec(float airDensity, float waterDensity, float dragCoefficient,
                                            float frictionCoefficient) const
{
	const float3 v = speed;
	// Below this speed the answer cancels the velocity outright, so a slow object stops instead of
	// creeping on.
	if (speed.w * GAME_SPEED < 0.5f)
		return -v;

	const float r = math::cbrt(3.0f * mass / (4.0f * math::PI * 8000.0f));
	const float area = math::PI * r * r;
	const bool inAir = (physicalState & PHYS_IN_AIR) != 0;
	const bool onGround = (physicalState & PHYS_ON_GROUND) != 0;
	const bool inWater = (physicalState & PHYS_IN_WATER) != 0;

	const float airFactor = (inAir || onGround) ? 1.0f : 0.0f;
	const float airDrag = 0.5f * airDensity * dragCoefficient * area * airFactor * dragScales.x;
	const float waterDrag = 0.5f * waterDensity * dragCoefficient * area * (inWater ? 1.0f : 0.0f) * dragScales.y;
	const float friction = (onGround ? 1.0f : 0.0f) * dragScales.z * frictionCoefficient * mass;
	const float invMass = 1.0f / mass;

	float3 acc;
	for (int i = 0; i < 3; ++i) {
		const float vi = v[i];
		const float s = (vi > 0.0f) ? -1.0f : 1.0f;
		const float f = ((0.0f + airDrag * vi * vi * s) + waterDrag * vi * vi * s) + friction * std::fabs(vi) * s;
		const float lim = std::fabs(vi);
		// An axis may lose at most its whole speed: with vi = 2 and a result of -3 the clamp gives
		// -2, which stops the object where -3 would throw it backwards.
		acc[i] = std::clamp(f * invMass, -lim, lim);
	}
	return acc;
}

float3 CSolidObject::GetWantedUpDir(bool useGroundNormal, bool useObjectUpDir, float dirSmoothing) const
{
	const float3 current = updir;
	return SmoothedUpDir(UnsmoothedUpDir(useGroundNormal, useObjectUpDir), current, dirSmoothing);
}

float3 CSolidObject::UnsmoothedUpDir(bool useGroundNormal, bool useObjectUpDir) const
{
	const float3 base = useObjectUpDir ? float3(updir) : float3(0.0f, 1.0f, 0.0f);
	// useGroundNormal wins when both flags are set.
	return useGroundNormal ? groundSample.SmoothNormal(pos.x, pos.z) : base;
}

float3 CSolidObject::SmoothedUpDir(const float3& wanted, const float3& current, float dirSmoothing)
{
	// dirSmoothing is the share of the current direction that stays: 0 gives wanted, 1 keeps
	// current, 0.75 goes a quarter of the way.
	return ApproxSafeNormalized(wanted + (current - wanted) * dirSmoothing);
}

void CSolidObject::UpdateDirVectors(const float3& upDir)
{
	// The axes are first laid flat from the heading, then tilted together, so they stay
	// perpendicular. A heading vector of (0, 0, 1) has (-1, 0, 0) as its right. midPos and aimPos
	// are not touched; the caller refreshes them.
	const float3 t = GetVectorFromHeading(heading);
	const float3 f0(t.x, 0.0f, t.z);
	const float3 r0(-t.z, 0.0f, t.x);
	const CQuaternion q = UpRotation(upDir);
	SetFrontDir(q.Rotate(f0));
	SetRightDir(q.Rotate(r0));
	SetUpDir(upDir);
}

void CSolidObject::UpdateDirVectors(bool useGroundNormal, bool useObjectUpDir, float dirSmoothing)
{
	UpdateDirVectors(GetWantedUpDir(useGroundNormal, useObjectUpDir, dirSmoothing));
}

void CSolidObject::UpdateDirVectors(bool useGroundNormal, bool useObjectUpDir, float dirSmoothing,
                                    SDirVectorsMemo& memo)
{
	// The key holds the inputs of the computation, the current up vector among them, so while
	// smoothing still moves updir the key keeps changing and the vectors are computed anew.
	const SDirVectorsMemo::Key key = {UnsmoothedUpDir(useGroundNormal, useObjectUpDir), updir, dirSmoothing, heading};
	if (!memo.Holds(key)) {
		UpdateDirVectors(SmoothedUpDir(key.wantedUp, key.currentUp, dirSmoothing));
		memo = {key, true, frontdir, rightdir, updir};
		return;
	}
	// The stores of the computing form, in its order.
	SetFrontDir(memo.frontdir);
	SetRightDir(memo.rightdir);
	SetUpDir(memo.updir);
}

void CSolidObject::SetHeadingFromDirection()
{
	const float3 u = updir;
	// The inverse of UpRotation: same w, negated vector part. It lays the tilted front flat again
	// before the heading is read from x and z, undoing the tilt that UpdateDirVectors applies.
	CQuaternion q(-u.z, 0.0f, u.x, u.y + 1.0f);
	q.ANormalize();
	const float3 d = q.Rotate(static_cast<float3>(frontdir));
	SetHeading(GetHeadingFromVector(d.x, d.z));
}

void CSolidObject::SetFacingFromHeading()
{
	SetBuildFacing(GetFacingFromHeading(heading));
}

int CSolidObject::GetFacingFromHeading(short h)
{
	// Each facing owns a quarter turn of 16384 steps: 20000 is facing 1, and facing 2 takes what
	// is left on both sides of the wrap, such as -30000.
	if (h >= -8192 && h <= 8191)
		return 0;
	if (h >= 8192 && h <= 24575)
		return 1;
	if (h >= -24576 && h <= -8193)
		return 3;
	return 2;
}

short CSolidObject::GetHeadingFromFacing(int facing)
{
	switch (facing) {
	case 1:
		return 16384;
	case 2:
		// 32768 does not fit a signed 16-bit heading; -32768 would face the same way but
		// every client has always stored the positive neighbour.
		return 32767;
	case 3:
		return -16384;
	default:
		return 0;
	}
}

int CSolidObject::NormalizeFacing(int facing)
{
	// |INT_MIN| does not fit an int; the magnitude's low two bits are the same as the value's
	// own negated in unsigned arithmetic, which is defined for every input.
	const unsigned magnitude = (facing < 0) ? 0u - static_cast<unsigned>(facing) : static_cast<unsigned>(facing);
	// The sign is dropped, not wrapped: -1 gives 1, and -5 gives 1 too, not 3.
	return static_cast<int>(magnitude & 3u);
}

void CSolidObject::SetDirVectorsEuler(const float3& angles)
{
	CMatrix44f m;
	m.RotateEulerXYZ(angles);
	const float3 c0 = m.GetX();
	SetRightDir(-c0);
	SetUpDir(m.GetY());
	SetFrontDir(m.GetZ());
	// Order counts: the heading is derived from the new front and up, the facing from the new
	// heading.
	SetHeadingFromDirection();
	SetFacingFromHeading();
	UpdateMidAndAimPos();
}

void CSolidObject::SpinBase(const float3& front)
{
	const float fy = front.x * 0.0f + front.y + front.z * 0.0f;
	// A front within about 2.6 degrees of vertical is nearly parallel to (0, 1, 0), and their
	// cross product would almost vanish; (0, 0, -1) is used then. A front of (0, 1, 0) gives right
	// (-1, 0, 0) and up (0, 0, -1).
	const float c = (std::fabs(fy) >= 0.999f) ? 1.0f : 0.0f;
	const float3 b(0.0f, 1.0f - c, -c);
	const float3 right = ApproxSafeNormalized(front.cross(b));
	SetFrontDir(front);
	SetRightDir(right);
	SetUpDir(ApproxSafeNormalized(right.cross(front)));
	SetHeadingFromDirection();
	UpdateMidAndAimPos();
}

void CSolidObject::SpinBase(const float3& front, const float3& right)
{
	// Both are stored as given, so the caller supplies unit vectors at right angles; only up is
	// normalised. The build facing stays as it was, unlike in SetDirVectorsEuler.
	SetFrontDir(front);
	SetRightDir(right);
	SetUpDir(ApproxSafeNormalized(right.cross(front)));
	SetHeadingFromDirection();
	UpdateMidAndAimPos();
}

void CSolidObject::UpdatePrevFrameTransform()
{
	// Kept: the object slept since the last store, so its place and directions are those
	// the store read, and no piece was marked or recomposed since. The store would write
	// the same bits.
	if (PrevFrameStoreKept()) {
#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
		CheckKeptPrevFrame();
#endif
		return;
	}
	// Dirty pieces are refreshed once each, parents first, so that the kept transforms
	// are those of the frame that ended.
	if (!localModel.pieces.empty())
		localModel.pieces[0].UpdateChildTransformRec(false);
	bool clean = true;
	for (LocalModelPiece& piece : localModel.pieces) {
		piece.SavePrevModelSpaceTransform();
		// One piece still dirty after the refresh bars this store from being kept.
		clean = clean && !piece.dirty;
	}
	preFrameTra = Transform(PrevFrameRotation(), pos, 1.0f);
	// The model's kept flag may come back below: pieces recomposed since the weapon-vector
	// pass last kept the vectors would then read as unchanged.
	DropKeptWeaponVectors();
	// Only a sleeping object keeps it: every change of its place or directions wakes it.
	if (!RestAwake() && clean) {
		KeepPrevFrame();
		localModel.piecesKept = true;
	}
}

#if !defined(NDEBUG) || defined(TARNEL_SANITIZE) || defined(TARNEL_TSAN)
void CSolidObject::CheckKeptPrevFrame()
{
	static_assert(sizeof(Transform) == 32, "a transform's bits compare as one block");
	const auto same = [](const Transform& a, const Transform& b) { return std::memcmp(&a, &b, sizeof(Transform)) == 0; };
	const Transform root(PrevFrameRotation(), pos, 1.0f);
	TARNEL_ASSERT_MSG(same(root, preFrameTra),
	                  "previous-frame transform: a sleeping object's place or directions changed without waking it");
	for (const LocalModelPiece& piece : localModel.pieces) {
		TARNEL_ASSERT_MSG(!piece.dirty && same(piece.prevModelSpaceTra, piece.modelSpaceTra),
		                  "previous-frame transform: a piece changed without dropping its model's kept store");
	}
}
#endif

void CSolidObject::CondUpdatePrevTransform()
{
	if (creationFrame == gs->frameNum)
		UpdatePrevFrameTransform();
}

const CollisionVolume* CSolidObject::GetCollisionVolume(const LocalModelPiece* piece) const
{
	// A piece's own volume counts only when the object's volume defers to the piece tree;
	// otherwise the object's volume answers for pieces as well.
	if (piece != nullptr && collisionVolume.DefaultToPieceTree())
		return piece->colvol;
	return &collisionVolume;
}

const LuaObjectMaterialData* CSolidObject::GetLuaMaterialData() const
{
	return &localModel.luaMaterialData;
}

LuaObjectMaterialData* CSolidObject::GetLuaMaterialData()
{
	return &localModel.luaMaterialData;
}

float CSolidObject::CalcFootPrintMinExteriorRadius(float scale) const
{
	const float x = static_cast<float>(xsize);
	const float z = static_cast<float>(zsize);
	// Half the footprint's diagonal: 6 by 8 squares give 0.5 * 10 * 8 = 40 at scale 1.
	return 0.5f * math::sqrt(x * x + z * z) * SQUARE_SIZE * scale;
}

float CSolidObject::CalcFootPrintMaxInteriorRadius(float scale) const
{
	return static_cast<float>(std::max(xsize, zsize)) * 0.5f * SQUARE_SIZE * scale;
}

float CSolidObject::CalcFootPrintAxisStretchFactor() const
{
	// 0 for a square footprint, nearing 1 as it lengthens; 2 by 6 gives 4 / 8 = 0.5. The sizes
	// must not both be 0.
	return static_cast<float>(std::abs(xsize - zsize)) / static_cast<float>(xsize + zsize);
}

void CSolidObject::SetHeading(short h)
{
	SetHeadingUntraced(h);
	CSyncChecker::Sync(&heading, sizeof(heading));
}

void CSolidObject::SetBuildFacing(int facing)
{
	buildFacing = static_cast<short>(facing);
	CSyncChecker::Sync(&buildFacing, sizeof(buildFacing));
}

void CSolidObject::PostLoad()
{
	const SolidObjectDef* def = GetDef();
	// The model pointer is not among the registered members, so it is looked up again through the
	// definition; without one it becomes null and localModel is left as loaded.
	model = (def != nullptr) ? def->LoadModel() : nullptr;
	if (model != nullptr)
		localModel.SetModel(model, false);
}
