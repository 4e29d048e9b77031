#include "Rendering/Env/Particles/Effects/GeoThermSmokeProjectile.h"

#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Teams/EnvResourceHandler.h"

#include <bit>
#include <cstdint>

CR_BIND_DERIVED(CGeoThermSmokeProjectile, CSmokeProjectile)
CR_REG_METADATA(CGeoThermSmokeProjectile, (CR_MEMBER(geo)))

namespace {
/// Two Newton steps from the bit-trick estimate; vectors of (almost) no length stay.
float3 FastNormalize(const float3& v)
{
	const float q = v.SqLength();
	if (!(q > 1e-12f))
		return v;
	float y = std::bit_cast<float>(0x5F375A86u - (std::bit_cast<std::uint32_t>(q) >> 1));
	y = y * (1.5f - 0.5f * q * y * y);
	y = y * (1.5f - 0.5f * q * y * y);
	return v * y;
}
} // namespace

CGeoThermSmokeProjectile::CGeoThermSmokeProjectile(const float3& p, const float3& s, int ttl, const CFeature* geo)
    : CSmokeProjectile(nullptr, p, s, static_cast<float>(ttl), 6.0f, 0.35f, 0.8f), geo(geo)
{
}

void CGeoThermSmokeProjectile::UpdateDir()
{
	if (geo == nullptr)
		return;
	const CSolidObject* o = geo->solidOnTop;
	if (o == nullptr || (o->collidableState & CSolidObject::COLL_SOLID_OBJECTS) == 0)
		return;
	const float3 s = o->pos;
	const float r = o->radius;
	const float d2 = (pos - s).SqLength();
	if (d2 == 0.0f || d2 >= r * r)
		return;
	// one Newton step is enough: the offset need only reach about the radius
	float q = std::bit_cast<float>(0x5F375A86u - (std::bit_cast<std::uint32_t>(d2) >> 1));
	q = q * (1.5f - 0.5f * d2 * q * q);
	const float3 n = (pos - s) * (r * q);
	SetPosition((s + n) * 0.7f + pos * 0.3f);
	// along the surface, as far upwards as it goes
	const float3 t = FastNormalize(float3(-n.x * n.y, n.x * n.x + n.z * n.z, -n.y * n.z));
	if (n.y >= 0.4f * r)
		return;
	SetVelocityAndSpeed(t * speed.w);
}

void CGeoThermSmokeProjectile::Update()
{
	UpdateDir();
	const float3& wind = envResHandler.GetCurrentWindVec();
	const float3 v =
	    float3(speed.x, speed.y, speed.z) + float3(0.0f, 1.0f, 0.0f) + float3(wind.x / 30.0f, 0.0f, wind.z / 30.0f);
	const float length = v.Length();
	// a push that cancels out exactly leaves the direction as it was
	if (length > 0.0f) {
		dir = v / length;
		const float3 s = dir * (speed.w * speed.w / length);
		speed.x = s.x;
		speed.y = s.y;
		speed.z = s.z;
	}
	CSmokeProjectile::Update();
}

void CGeoThermSmokeProjectile::GeoThermDestroyed(const CFeature* geo)
{
	for (CGeoThermSmokeProjectile* p : projectileHandler.GetProjectilesOf<CGeoThermSmokeProjectile>()) {
		if (p->geo == geo)
			p->geo = nullptr;
	}
}
