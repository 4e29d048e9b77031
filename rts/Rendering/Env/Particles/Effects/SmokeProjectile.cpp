/*
 * Drives two kinds of smoke puff through shared helpers for texture choice, growth, the height
 * test and the quad. Both age from 0 towards 1 by ageSpeed per update, flag themselves for
 * deletion at 1 and feel the wind more as they age. The first kind moves pos directly; the second
 * moves wantedPos and lets pos trail behind it. The full constructors derive ageSpeed from a
 * lifetime, while a puff spawned by name uses its written members and is completed by Init.
 */
#include "Rendering/Env/Particles/Effects/SmokeProjectile.h"

#include "Map/Ground.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "System/GlobalRNG.h"

CR_BIND_DERIVED(CSmokeProjectile, CProjectile)
CR_REG_METADATA(CSmokeProjectile, (CR_MEMBER_CFG(color), CR_MEMBER_CFG(size), CR_MEMBER_CFG(startSize),
                                   CR_MEMBER_CFG(sizeExpansion), CR_MEMBER_CFG(ageSpeed), CR_MEMBER(age),
                                   CR_MEMBER(textureNum)))
CR_BIND_DERIVED(CSmokeProjectile2, CProjectile)
CR_REG_METADATA(CSmokeProjectile2, (CR_MEMBER_CFG(color), CR_MEMBER_CFG(ageSpeed), CR_MEMBER_CFG(size),
                                    CR_MEMBER_CFG(startSize), CR_MEMBER_CFG(sizeExpansion), CR_MEMBER_CFG(wantedPos),
                                    CR_MEMBER_CFG(glowFalloff), CR_MEMBER(age), CR_MEMBER(textureNum)))

namespace {
int RandomSmokeTexture()
{
	return static_cast<int>(guRNG.NextInt(static_cast<std::uint32_t>(effectResources.NumSmokeTextures())));
}

/// Smoke seen from the air once it is well above the ground.
bool HighAboveGround(const float3& p)
{
	return p.y - CGround::GetApproximateHeight(p.x, p.z, false) > 10.0f;
}

/// Grows by the expansion, then a fifth of the way to the start size while below it.
void Grow(float& size, float startSize, float sizeExpansion)
{
	// With size 0, startSize 10 and an expansion of 0.5, the first call gives 0.5 + 9.5 * 0.2 =
	// 2.4. From startSize on, growth is the expansion alone.
	size += sizeExpansion;
	if (size < startSize)
		size += (startSize - size) * 0.2f;
}

void AddSmokeQuad(const float3& c, float s, int textureNum, SColor color)
{
	const EffectCamera& cam = effects::Camera();
	// The sum and difference of the camera's axes point straight at the corners, so s is half the
	// quad's side.
	const float3 ru = cam.right + cam.up;
	const float3 rmu = cam.right - cam.up;
	effects::AddQuad(*effectResources.SmokeTexture(textureNum), c - ru * s, c + rmu * s, c + ru * s, c - rmu * s,
	                 color);
}
} // namespace

CSmokeProjectile::CSmokeProjectile()
{
	checkCol = false;
}

// ttl counts updates and is kept as a rate: 50 gives an ageSpeed of 0.02. A ttl of 0 gives
// infinity, which Update caps, so the puff ends in its first update. size starts at 0 and
// startSize is what it grows towards.
CSmokeProjectile::CSmokeProjectile(const CUnit* owner, const float3& p, const float3& s, float ttl, float startSize,
                                   float sizeExpansion, float color)
    : CProjectile(p, s, owner, false, false, false), color(color), ageSpeed(1.0f / ttl), startSize(startSize),
      sizeExpansion(sizeExpansion)
{
	castShadow = true;
	checkCol = false;
	textureNum = RandomSmokeTexture();
	useAirLos = useAirLos || HighAboveGround(pos);
	alwaysVisible = alwaysVisible || (owner == nullptr);
}

void CSmokeProjectile::Init(const CUnit* owner, const float3& offset)
{
	textureNum = RandomSmokeTexture();
	// Tested at offset because the base Init has not run yet. A flag that is already set stays
	// set.
	useAirLos = useAirLos || HighAboveGround(offset);
	alwaysVisible = alwaysVisible || (owner == nullptr);
	CProjectile::Init(owner, offset);
}

void CSmokeProjectile::Update()
{
	const float3 wind = envResHandler.GetCurrentWindVec();
	// Fresh smoke follows its own speed; at age 0.5 it also takes on 0.025 of the wind vector per
	// update.
	pos += float3(speed.x, speed.y, speed.z) + wind * (age * 0.05f);
	Grow(size, startSize, sizeExpansion);
	drawRadius = size;
	// The cap keeps 1 - age in Draw from going below zero.
	age = std::min(age + ageSpeed, 1.0f);
	if (age >= 1.0f)
		deleteMe = true;
}

void CSmokeProjectile::Draw(const float3& drawPos) const
{
	const std::uint8_t a = EffectByte((1.0f - age) * 255.0f);
	// The grey is already scaled by alpha, so the puff dims as it fades: age 0.5 and colour 0.5
	// give an alpha near 127 and a grey near 64.
	const std::uint8_t g = EffectByte(static_cast<float>(a) * color);
	const float s = size + sizeExpansion * effects::TimeOffset();
	AddSmokeQuad(drawPos, s, textureNum, effects::Rgba(g, g, g, a));
}

bool CSmokeProjectile::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	if (CProjectile::GetMemberInfo(info))
		return true;
	using T = CSmokeProjectile;
	using Table = CSpawnableMemberTable;
	static const Table table = {
	    Table::Float<T>("color", &T::color),         Table::Float<T>("size", &T::size),
	    Table::Float<T>("startSize", &T::startSize), Table::Float<T>("sizeExpansion", &T::sizeExpansion),
	    Table::Float<T>("ageSpeed", &T::ageSpeed),
	};
	return table.Find(info);
}

CSmokeProjectile2::CSmokeProjectile2()
{
	checkCol = false;
	deleteMe = false;
}

CSmokeProjectile2::CSmokeProjectile2(const CUnit* owner, const float3& p, const float3& wanted, const float3& s,
                                     float ttl, float startSize, float sizeExpansion, float color)
    : CProjectile(p, s, owner, false, false, false), color(color), ageSpeed(1.0f / ttl), startSize(startSize),
      sizeExpansion(sizeExpansion), wantedPos(wanted)
{
	castShadow = true;
	checkCol = false;
	useAirLos = useAirLos || HighAboveGround(pos);
	const float r = guRNG.NextFloat();
	// Lies between 4.5 and 10.5, so puffs made together lose their glow at different ages.
	glowFalloff = 4.5f + 6.0f * r;
	textureNum = RandomSmokeTexture();
}

void CSmokeProjectile2::Init(const CUnit* owner, const float3& offset)
{
	useAirLos = useAirLos || HighAboveGround(offset);
	alwaysVisible = alwaysVisible || (owner == nullptr);
	// A written wantedPos is relative to the spawn point; this turns it into the world position
	// that Update steers by.
	wantedPos += offset;
	CProjectile::Init(owner, offset);
}

void CSmokeProjectile2::Update()
{
	const float3 wind = envResHandler.GetCurrentWindVec();
	wantedPos += float3(speed.x, speed.y, speed.z) + wind * (age * 0.05f);
	// Each update closes 7% of the horizontal gap but 2% of the vertical one: gaps of 100 shrink
	// by 7 and 2, so the puff follows sideways sooner than upwards.
	pos.x += (wantedPos.x - pos.x) * 0.07f;
	pos.y += (wantedPos.y - pos.y) * 0.02f;
	pos.z += (wantedPos.z - pos.z) * 0.07f;
	Grow(size, startSize, sizeExpansion);
	// The radii follow the growing size; sqRadius has to change along with radius to remain its
	// square.
	radius = drawRadius = size;
	sqRadius = size * size;
	height = 0.0f;
	age = std::min(age + ageSpeed, 1.0f);
	if (age >= 1.0f)
		deleteMe = true;
}

void CSmokeProjectile2::Draw(const float3&) const
{
	const float t = effects::TimeOffset();
	// The age is carried on to the drawing time and capped, so the fade below cannot turn negative
	// in the last stretch.
	const float interAge = std::min(1.0f, age + ageSpeed * t);
	// Fades in over the first twentieth of the life, then out. Both branches give 0.95 * 127,
	// about 121, at 0.05, so there is no jump.
	const std::uint8_t alpha = EffectByte((interAge < 0.05f) ? (interAge * 19.0f * 127.0f) : ((1.0f - interAge) * 127.0f));
	const float base = static_cast<float>(alpha) * color;
	const float glow = interAge * glowFalloff;
	// p1 is the red glow, gone once glow reaches 1; p2, the green one, is gone at 0.4. With a
	// glowFalloff of 5 that is at ages 0.2 and 0.08, so the puff goes from yellow through red to
	// grey.
	const float p1 = std::max((1.0f - glow) * 127.0f, 0.0f);
	const float p2 = std::max((1.0f - 2.5f * glow) * 127.0f, 0.0f);
	// Taking half of p2 off the blue warms the early glow. The floor of 0 is needed because base
	// starts at 0 along with alpha.
	const SColor c = effects::Rgba(EffectByte(base + p1), EffectByte(base + p2), EffectByte(std::max(base - 0.5f * p2, 0.0f)), alpha);
	const float3 spd(speed.x, speed.y, speed.z);
	// At t = 0 this is pos; at t = 1 it lies a tenth of the way to wantedPos moved on by the
	// speed. This smooths the trailing motion between updates.
	const float3 center = pos + (spd * t + wantedPos - pos) * 0.1f * t;
	AddSmokeQuad(center, size + sizeExpansion * t, textureNum, c);
}

bool CSmokeProjectile2::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	if (CProjectile::GetMemberInfo(info))
		return true;
	using T = CSmokeProjectile2;
	using Table = CSpawnableMemberTable;
	// Built on the first call and shared by later ones; a member missing here and in the base
	// cannot be set by name.
	static const Table table = {
	    Table::Float<T>("color", &T::color),
	    Table::Float<T>("size", &T::size),
	    Table::Float<T>("startSize", &T::startSize),
	    Table::Float<T>("sizeExpansion", &T::sizeExpansion),
	    Table::Float<T>("ageSpeed", &T::ageSpeed),
	    Table::Float<T>("glowFalloff", &T::glowFalloff),
	    Table::Float<T>("wantedPos", &T::wantedPos),
	};
	return table.Find(info);
}
