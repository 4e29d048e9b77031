/*
 * Steers vent smoke around a solid object on the vent and bends it with the wind, and draws strips
 * as quads turned to the camera. Each smoke update first lets UpdateDir push the puff out of the
 * object, then adds lift and wind, then runs the base update. GeoThermDestroyed clears the link
 * that UpdateDir follows, so it must run while the vent's address is still its own.
 */
#include "Sim/Features/Feature.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "Sim/Projectiles/Unsynced/GeoSquareProjectile.h"
#include "Sim/Projectiles/Unsynced/GeoThermSmokeProjectile.h"
#include "Sim/Teams/EnvResourceHandler.h"

#include <bit>
#include <cstdint>

CR_BIND_DERIVED(CGeoThermSmokeProjectile, CSmokeProjectile)
CR_REG_METADATA(CGeoThermSmokeProjectile, (CR_MEMBER(geo)))
CR_BIND_DERIVED(CGeoSquareProjectile, CProjectile)
CR_REG_METADATA(CGeoSquareProjectile, (CR_MEMBER(p1), CR_MEMBER(p2), CR_MEMBER(v1), CR_MEMBER(v2), CR_MEMBER(w1),
                                       CR_MEMBER(w2), CR_MEMBER(r), CR_MEMBER(g), CR_MEMBER(b), CR_MEMBER(a)))

namespace {
/// Two Newton steps from the bit-trick estimate; vectors of (almost) no length stay.
float3 FastNormalize(const float3& v)
{
	const float q = v.SqLength();
	// The negated test also catches NaN, which a plain "less or equal" would let through.
	if (!(q > 1e-12f))
		return v;
	// The shift halves the exponent, giving a rough 1 / sqrt(q) that the two steps refine: q = 4
	// ends close to 0.5.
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
	// A puff exactly at the centre has no outward direction, and one at or beyond the radius is
	// already clear.
	if (d2 == 0.0f || d2 >= r * r)
		return;
	// one Newton step is enough: the offset need only reach about the radius
	float q = std::bit_cast<float>(0x5F375A86u - (std::bit_cast<std::uint32_t>(d2) >> 1));
	q = q * (1.5f - 0.5f * d2 * q * q);
	const float3 n = (pos - s) * (r * q);
	// Goes 70 percent of the way to the surface instead of jumping there: with radius 10, a puff 5
	// from the centre moves to about 8.5.
	SetPosition((s + n) * 0.7f + pos * 0.3f);
	// along the surface, as far upwards as it goes
	const float3 t = FastNormalize(float3(-n.x * n.y, n.x * n.x + n.z * n.z, -n.y * n.z));
	// High on the object the puff keeps its velocity. Lower down it takes the direction t, which
	// is at right angles to n and never points downwards, at the same speed.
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
		// The longer the push makes v, the slower the puff gets: speed.w 2 and length 2.5 give
		// 1.6. The components alone are written here, so speed.w stays as the measure.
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

CGeoSquareProjectile::CGeoSquareProjectile(const float3& p1, const float3& p2, const float3& v1, const float3& v2,
                                           float w1, float w2)
    : CProjectile((p1 + p2) * 0.5f, float3(), nullptr, false, false, false), p1(p1), p2(p2), v1(v1), v2(v2), w1(w1),
      w2(w2)
{
	checkCol = false;
	alwaysVisible = true;
	height = 0.0f;
	radius = 0.55f * (p1 - p2).Length();
	drawRadius = radius;
	sqRadius = radius * radius;
}

void CGeoSquareProjectile::Draw(const float3& drawPos) const
{
	// the segment never moves: its own points are where it is drawn
	(void)drawPos;
	const AtlasedTexture* tex = effectResources.textures.geosquaretex;
	if (tex == nullptr)
		return;
	// premultiplied by the opacity
	const SColor c = effects::Rgba(EffectByte(a * r * 255.0f), EffectByte(a * g * 255.0f), EffectByte(a * b * 255.0f),
	                               EffectByte(a * 255.0f));
	const float3& cam = effects::Camera().pos;
	// The cross product points across the strip as the camera sees it. Where v1 points straight at
	// the camera it is almost zero, FastNormalize returns it as it is, and the strip has no width
	// at that end.
	const float3 x1 = FastNormalize(FastNormalize(p1 - cam).cross(v1));
	const float3 x2 = FastNormalize(FastNormalize(p2 - cam).cross(v2));
	// the middle column: the strip shows the entry's profile across its width
	const float u = (tex->x + tex->z) * 0.5f;
	// The widths count from the middle line to each side, so w1 = 3 makes this end 6 wide.
	const VA_TYPE_TC c0{p1 - x1 * w1, u, tex->w, c};
	const VA_TYPE_TC c1{p1 + x1 * w1, u, tex->y, c};
	if (w2 != 0.0f) {
		CExpGenSpawnable::AddEffectsQuadImpl(tex->pageNum, c0, c1, {p2 + x2 * w2, u, tex->y, c},
		                                     {p2 - x2 * w2, u, tex->w, c});
		return;
	}
	const float h = tex->w - tex->y;
	// Both far corners lie at p2, which closes the quad to a point.
	CExpGenSpawnable::AddEffectsQuadImpl(tex->pageNum, c0, c1, {p2, u, tex->y + h * 0.5f, c},
	                                     {p2, u, tex->y + h * 1.5f, c});
}
