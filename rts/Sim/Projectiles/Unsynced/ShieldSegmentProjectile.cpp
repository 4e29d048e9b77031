#include "Sim/Projectiles/Unsynced/ShieldSegmentProjectile.h"

#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/TarnelMath.h"

#include <algorithm>

CR_BIND(ShieldSegmentCollection)
CR_REG_METADATA(ShieldSegmentCollection, (CR_MEMBER(shield), CR_MEMBER(color), CR_MEMBER(size)))

namespace {
/// A channel as an unsigned number cut to 8 bits; NaN and huge values are defined.
std::uint8_t Cut8(float v)
{
	return static_cast<std::uint8_t>(static_cast<unsigned>(TarnelMath::SaturatingInt(v)));
}
} // namespace

void ShieldSegmentCollection::Init(CPlasmaRepulser* s)
{
	shield = s;
	size = (s != nullptr && s->weaponDef != nullptr) ? s->weaponDef->shieldRadius : 0.0f;
	color = White();
	color.a = 0;
}

void ShieldSegmentCollection::UpdateColor()
{
	if (shield == nullptr || shield->weaponDef == nullptr)
		return;
	const WeaponDef& d = *shield->weaponDef;
	const float p = std::min(shield->curPower / std::max(d.shieldPower, 1.0f), 1.0f);
	float a = d.visibleShield ? d.shieldAlpha : 0.0f;
	if (shield->hitFrameCount > 0 && d.visibleShieldHitFrames > 0) {
		const float flare = d.shieldAlpha * static_cast<float>(shield->hitFrameCount) /
		                    static_cast<float>(d.visibleShieldHitFrames);
		a = std::min(a + flare, 1.0f);
	}
	const float4& bad = d.shieldBadColor;
	const float4& good = d.shieldGoodColor;
	color.r = Cut8((bad.x + (good.x - bad.x) * p) * a * 255.0f);
	color.g = Cut8((bad.y + (good.y - bad.y) * p) * a * 255.0f);
	color.b = Cut8((bad.z + (good.z - bad.z) * p) * a * 255.0f);
	color.a = Cut8((bad.w + (good.w - bad.w) * p) * a * 255.0f);
}

void ShieldSegmentCollection::Kill()
{
	shield = nullptr;
}
