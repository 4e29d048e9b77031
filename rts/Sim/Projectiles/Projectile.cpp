/*
 * Gives a projectile its starting state and answers shared questions about it: its owner, its
 * drawing matrix, its members settable by name. Both constructors set the defaults, but only the
 * one taking a position goes on to Init, which records the ids, derives speed and direction, and
 * registers ordinary projectiles. The pre-frame transform is taken last, from the final position
 * and direction, because the ground check starts its segment there.
 */
#include "Sim/Projectiles/Projectile.h"

#include "Map/MapInfo.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/QuadField.h"
#include "System/Quaternion.h"

#include "streflop/streflop_math.h"

CR_BIND_DERIVED_ABSTRACT(CProjectile, CExpGenSpawnable)
CR_REG_METADATA(CProjectile,
                (CR_MEMBER(synced), CR_MEMBER(weapon), CR_MEMBER(piece), CR_MEMBER(hitscan),
                 CR_MEMBER(luaMoveCtrl), CR_MEMBER(checkCol), CR_MEMBER(ignoreWater), CR_IGNORED(createMe),
                 CR_MEMBER(deleteMe), CR_MEMBER_CFG(castShadow), CR_MEMBER(drawSorted), CR_MEMBER(blockPreciseCol),
                 CR_MEMBER_CFG(dir), CR_MEMBER(myrange), CR_MEMBER(mygravity),
                 CR_MEMBER(sortDistOffset), CR_MEMBER_CFG(drawOrder), CR_MEMBER(validTextures), CR_MEMBER(ownerID),
                 CR_MEMBER(teamID), CR_MEMBER(allyteamID), CR_MEMBER(cegID), CR_MEMBER(projectileType),
                 CR_MEMBER(collisionFlags), CR_MEMBER(quads)))

std::mutex CProjectile::mut;

namespace {
// Turns the y axis onto dir; a near-zero dir has no direction to turn to, so +z stands in for it.
CQuaternion RotationOnto(const float3& dir)
{
	return CQuaternion::MakeFrom(float3(0.0f, 1.0f, 0.0f), CProjectile::NormalizedOrDefault(dir));
}
} // namespace

CProjectile::CProjectile()
{
	SetDefaultsAfterConstruction();
}

CProjectile::CProjectile(const float3& p, const float3& s, const CUnit* owner, bool isSynced, bool isWeapon,
                         bool isPiece, bool isHitScan)
    : CExpGenSpawnable(p, s), synced(isSynced), weapon(isWeapon), piece(isPiece), hitscan(isHitScan)
{
	SetDefaultsAfterConstruction();
	preFrameTra = Transform(RotationOnto(dir), pos, 1.0f);
	// Within a constructor this virtual call reaches this class's Init, not an override in a
	// derived class.
	Init(owner, float3());
}

void CProjectile::LeaveQuadField()
{
	quadField.RemoveProjectile(this);
}

void CProjectile::SetDefaultsAfterConstruction()
{
	mygravity = (mapInfo != nullptr) ? mapInfo->map.gravity : 0.0f;
	radius = 1.7f;
	height = 0.0f;
	drawRadius = 1.7f;
	// Holds the square of radius, so code that changes radius must change this too.
	sqRadius = 1.7f * 1.7f;
}

float3 CProjectile::NormalizedOrDefault(const float3& v)
{
	const float sq = v.SqLength();
	// Compares squares: (0, 0.005, 0) gives 0.000025 and falls back, which also keeps zero out of
	// FastInvSqrt.
	if (sq < 0.0001f)
		return float3(0.0f, 0.0f, 1.0f);
	return v * FastInvSqrt(sq);
}

bool CProjectile::IsValidTexture(const AtlasedTexture* tex)
{
	if (tex == nullptr)
		return false;
	const AtlasedTexture* def = effectResources.textureAtlas->GetDefaultTexture();
	if (tex == def)
		return false;
	return !(tex->pageNum == def->pageNum && tex->x == def->x && tex->y == def->y && tex->z == def->z &&
	         tex->w == def->w);
}

void CProjectile::UpdatePreFrameTransform()
{
	preFrameTra = Transform(RotationOnto(dir), pos, 1.0f);
}

void CProjectile::InitProjectile(const CUnit* owner, const float3& offset)
{
	if (owner != nullptr) {
		ownerID = owner->id;
		teamID = owner->team;
		allyteamID = teamHandler.ValidTeam(teamID) ? teamHandler.AllyTeamOf(teamID) : -1;
	}
	// A hit-scan projectile keeps its given position, without the offset, and its dir is not
	// derived from the speed here.
	if (!hitscan) {
		SetPosition(pos + offset);
		SetVelocityAndSpeed(speed);
	}
	CExpGenSpawnable::Init(owner, offset);

	if (!weapon && !piece) {
		projectileHandler.AddProjectile(this);
		if (synced)
			quadField.AddProjectile(this);
	}
	UpdatePreFrameTransform();
}

CUnit* CProjectile::owner() const
{
	return unitHandler->GetUnit(ownerID);
}

CMatrix44f CProjectile::GetTransformMatrix(const float3& drawPos, bool offsetPos) const
{
	float3 right(1.0f, 0.0f, 0.0f);
	// Near the vertical this cross product shrinks towards zero and normalises poorly, so the x
	// axis serves instead.
	if (math::fabs(dir.y) < 0.95f)
		right = dir.cross(float3(0.0f, 1.0f, 0.0f)).SafeNormalize();
	const float3 up = right.cross(dir);
	const float3 origin = drawPos + dir * (radius * 0.9f * (offsetPos ? 1.0f : 0.0f));

	CMatrix44f m;
	// For dir (0, 0, 1), right is (-1, 0, 0) and up is (0, 1, 0), so with right negated the three
	// axes form the identity.
	const float3 cols[4] = {-right, up, dir, origin};
	for (int c = 0; c < 4; ++c) {
		// Each column takes four slots; the fourth is not written and keeps its value from
		// construction.
		m.m[c * 4 + 0] = cols[c].x;
		m.m[c * 4 + 1] = cols[c].y;
		m.m[c * 4 + 2] = cols[c].z;
	}
	return m;
}

bool CProjectile::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	if (CExpGenSpawnable::GetMemberInfo(info))
		return true;

	using Info = SExpGenSpawnableMemberInfo;
	struct Entry {
		const char* name;
		std::size_t offset, size, length;
	};
	static const Entry table[] = {
	    {"castShadow", creg::detail::MemberOffset<CProjectile>(&CProjectile::castShadow), 1, 1},
	    {"dir", creg::detail::MemberOffset<CProjectile>(&CProjectile::dir), 4, 3},
	    {"drawOrder", creg::detail::MemberOffset<CProjectile>(&CProjectile::drawOrder), 4, 1},
	};
	static const std::uint64_t hashes[] = {Info::HashName(table[0].name), Info::HashName(table[1].name),
	                                       Info::HashName(table[2].name)};
	for (int i = 0; i < 3; ++i) {
		if (hashes[i] != info.nameHash)
			continue;
		info.offset = table[i].offset;
		info.size = table[i].size;
		info.length = table[i].length;
		// Index 1 is dir, the one float entry, so the table's order matters; a new entry also
		// needs a hash and a higher loop bound.
		info.type = (i == 1) ? Info::TYPE_FLOAT : Info::TYPE_INT;
		info.parseFunc = nullptr;
		return true;
	}
	return false;
}
