/*
 * Shapes one trail segment and ends it by age. The constructor and later moves of the newer end
 * both go through UpdateEndPos, which works out position, bounds and curve from the two ends; it
 * replaces pos1 and dir1 and relies on pos2 and dir2 being set already.
 */
#include "Sim/Projectiles/Unsynced/SmokeTrailProjectile.h"

#include "Map/Ground.h"
#include "Sim/World/GlobalSynced.h"
#include "System/creg/ISerializer.h"

CR_BIND_DERIVED(CSmokeTrailProjectile, CProjectile)
CR_REG_METADATA(CSmokeTrailProjectile,
                (CR_MEMBER(pos1), CR_MEMBER(pos2), CR_MEMBER(origSize), CR_MEMBER(creationTime), CR_MEMBER(lifeTime),
                 CR_MEMBER(lifePeriod), CR_MEMBER(color), CR_MEMBER(dir1), CR_MEMBER(dir2), CR_MEMBER(dirpos1),
                 CR_MEMBER(dirpos2), CR_MEMBER(midpos), CR_MEMBER(middir), CR_MEMBER(drawSegmented),
                 CR_MEMBER(firstSegment), CR_MEMBER(lastSegment), CR_IGNORED(texture), CR_SERIALIZER(Serialize)))

namespace {
/// Directions closer than this draw the segment straight.
constexpr float StraightDot = 0.98f;
/// How far along each end's direction the curve's inner control points sit, per unit of length.
constexpr float ControlReach = 0.33f;
} // namespace

CSmokeTrailProjectile::CSmokeTrailProjectile(const CUnit* owner, const float3& p1, const float3& p2, const float3& d1,
                                             const float3& d2, bool first, bool last, float size, int time,
                                             int period, float col, AtlasedTexture* tex, bool shadow)
    : CProjectile((p1 + p2) * 0.5f, float3(), owner, false, false, false), pos1(p1), pos2(p2), origSize(size),
      creationTime(gs->frameNum), lifeTime(time), lifePeriod(period), color(col), dir1(d1), dir2(d2),
      firstSegment(first), lastSegment(last),
      texture((tex != nullptr) ? tex : effectResources.textures.smoketrailtex)
{
	checkCol = false;
	projectileType = ProjectileType;
	castShadow = shadow;
	UpdateEndPos(pos1, dir1);
	// Chosen once here; UpdateEndPos does not work it out again when the end moves.
	useAirLos = SeenFromAir(pos1, pos2);
}

bool CSmokeTrailProjectile::SeenFromAir(const float3& pos1, const float3& pos2)
{
	const float3 mid = (pos1 + pos2) * 0.5f;
	return (mid.y - CGround::GetApproximateHeight(mid.x, mid.z, true)) > 10.0f;
}

void CSmokeTrailProjectile::UpdateEndPos(const float3& p, const float3& d)
{
	pos1 = p;
	dir1 = d;
	// Cleared first so that a segment that has straightened loses its curve. The early return
	// below leaves the control points, midpos and middir stale, so they hold only while
	// drawSegmented is true.
	drawSegmented = false;
	const float length = (pos1 - pos2).Length();
	SetPosition((pos1 + pos2) * 0.5f);
	// The whole length, twice what the ends need from the midpoint, which leaves room for the
	// bend.
	radius = drawRadius = length;
	sqRadius = length * length;
	height = 0.0f;
	sortDistOffset = 10.0f + 0.5f * length;
	// For unit directions this means less than about 11.5 degrees apart.
	if (dir1.dot(dir2) >= StraightDot)
		return;
	// Directions run from the older end to the newer, so the curve steps back from pos1 and
	// forward from pos2: at length 100, each control point lies 33 from its end.
	dirpos1 = pos1 - dir1 * (length * ControlReach);
	dirpos2 = pos2 + dir2 * (length * ControlReach);
	// The half-way point of the cubic curve through pos1, dirpos1, dirpos2, pos2.
	midpos = pos1 * 0.125f + dirpos1 * 0.375f + dirpos2 * 0.375f + pos2 * 0.125f;
	// Opposite directions add up to zero, where dividing by the length would fail.
	middir = (dir1 + dir2).SafeNormalize();
	drawSegmented = true;
}

void CSmokeTrailProjectile::Update()
{
	if (gs->frameNum >= creationTime + lifeTime)
		deleteMe = true;
}

void CSmokeTrailProjectile::Serialize(creg::ISerializer* s)
{
	// Saves hold no texture: a loaded segment draws with the plain trail entry.
	if (s->IsWriting())
		return;
	texture = effectResources.textures.smoketrailtex;
	// The default constructor does not set the type code, so loading does it here.
	projectileType = ProjectileType;
}
