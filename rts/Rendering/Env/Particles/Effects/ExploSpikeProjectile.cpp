/*
 * Moves, lengthens and fades a streak until its alpha reaches 0, when Update marks it for
 * deletion. Draw carries length and alpha on by the time offset without changing the object, so
 * motion between updates stays smooth. The constructor with values and Init each draw one guRNG
 * value for the growth and end with SetRadius, which needs that growth.
 */
#include "Rendering/Env/Particles/Effects/ExploSpikeProjectile.h"

#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "System/GlobalRNG.h"

CR_BIND_DERIVED(CExploSpikeProjectile, CProjectile)
CR_REG_METADATA(CExploSpikeProjectile, (CR_MEMBER_CFG(length), CR_MEMBER_CFG(width), CR_MEMBER_CFG(alpha),
                                        CR_MEMBER_CFG(alphaDecay), CR_MEMBER_CFG(lengthGrowth), CR_MEMBER_CFG(color)))

CExploSpikeProjectile::CExploSpikeProjectile() = default;

CExploSpikeProjectile::CExploSpikeProjectile(const CUnit* owner, const float3& p, const float3& s, float length,
                                             float width, float alpha, float alphaDecay)
    : CProjectile(p, s, owner, false, false, false), length(length), width(width), alpha(alpha),
      alphaDecay(alphaDecay)
{
	const float r = guRNG.NextFloat();
	// For draws from 0 to 1 the growth is 0.5 to 0.9 of speed.w per update.
	lengthGrowth = speed.w * (0.5f + 0.4f * r);
	height = 0.0f;
	checkCol = false;
	useAirLos = true;
	SetRadius();
}

void CExploSpikeProjectile::SetRadius()
{
	// Without decay the spike never fades: its reach is the length it has.
	const float fade = (alphaDecay != 0.0f) ? (lengthGrowth * alpha / alphaDecay) : 0.0f;
	// The length once alpha has run out: length 5, growth 2, alpha 0.6 and decay 0.1 last six
	// updates and give 12 + 5 = 17.
	radius = fade + length;
	drawRadius = radius;
	sqRadius = radius * radius;
}

void CExploSpikeProjectile::Init(const CUnit* owner, const float3& offset)
{
	CProjectile::Init(owner, offset);
	const float r = guRNG.NextFloat();
	lengthGrowth = dir.Length() * (0.5f + 0.4f * r);
	// A zero direction has no growth to divide by.
	if (lengthGrowth != 0.0f)
		dir *= (1.0f / lengthGrowth);
	height = 0.0f;
	SetRadius();
}

void CExploSpikeProjectile::Update()
{
	pos += float3(speed.x, speed.y, speed.z);
	length += lengthGrowth;
	alpha = std::max(alpha - alphaDecay, 0.0f);
	if (alpha <= 0.0f)
		deleteMe = true;
}

void CExploSpikeProjectile::Draw(const float3& drawPos) const
{
	const float t = effects::TimeOffset();
	const float3 z = (pos - effects::Camera().pos).SafeNormalize();
	// Perpendicular to both the line of sight and dir: widening along it keeps the flat side
	// towards the camera and the long axis on dir.
	const float3 x = z.cross(dir).SafeNormalize();
	const float a = std::max(alpha - alphaDecay * t, 0.0f) * 255.0f;
	const SColor c = effects::Rgba(EffectByte(a * color.x), EffectByte(a * color.y), EffectByte(a * color.z), 1);
	// Laid off to both sides of the centre, so the streak is twice this long.
	const float3 l = dir * (length + lengthGrowth * t);
	const float3 w = x * width;
	const float3& p = drawPos;
	effects::AddQuad(*effectResources.textures.laserendtex, p - l - w, p + l - w, p + l + w, p - l + w, c);
}

bool CExploSpikeProjectile::GetMemberInfo(SExpGenSpawnableMemberInfo& info)
{
	if (CProjectile::GetMemberInfo(info))
		return true;
	using T = CExploSpikeProjectile;
	using Table = CSpawnableMemberTable;
	static const Table table = {
	    Table::Float<T>("length", &T::length),         Table::Float<T>("width", &T::width),
	    Table::Float<T>("alpha", &T::alpha),           Table::Float<T>("alphaDecay", &T::alphaDecay),
	    Table::Float<T>("lengthGrowth", &T::lengthGrowth), Table::Float<T>("color", &T::color),
	};
	return table.Find(info);
}
