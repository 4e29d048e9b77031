/*
 * Builds the repulse visual from 20 quads: a 4 x 4 patch and four funnel sides. The constructor
 * works out the patch's bulge once and registers a death dependence on the projectile.
 * DependentDied clears the raw pointer, and Update and Draw test both it and the owner before
 * using either. Update advances the age that drives the brightness and ends the visual on
 * distance, while Draw rebuilds the geometry from where both ends are now.
 */
#include "Rendering/Env/Particles/Effects/RepulseGfx.h"

#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "Sim/Units/Unit.h"
#include "System/FastMath.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {
/// 1/sqrt(x) from the bit-trick estimate and two Newton steps.
float InvSqrt(float x)
{
	// x must be above zero, which is why the constructor treats q == 0 apart. Each Newton step
	// below shrinks the error of this first estimate.
	float y = std::bit_cast<float>(0x5F375A86u - (std::bit_cast<std::uint32_t>(x) >> 1));
	y = y * (1.5f - 0.5f * x * y * y);
	y = y * (1.5f - 0.5f * x * y * y);
	return y;
}

/// k times the colour, alpha also times alphaFactor; a tint outside 0..1 saturates.
SColor Scaled(float k, const float4& c, float alphaFactor)
{
	return effects::Rgba(EffectByte(k * c.x), EffectByte(k * c.y), EffectByte(k * c.z),
	                     EffectByte(k * c.w * alphaFactor));
}
} // namespace

CR_BIND_DERIVED(CRepulseGfx, CProjectile)
CR_REG_METADATA(CRepulseGfx, (CR_MEMBER(repulsed), CR_MEMBER(sqMaxOwnerDist), CR_MEMBER(age), CR_MEMBER(color),
                              CR_MEMBER(vertexDists)))

CRepulseGfx::CRepulseGfx(CUnit* owner, CProjectile* r, float maxDist, const float4& c)
    : CProjectile((r != nullptr) ? float3(r->pos) : float3(),
                  (r != nullptr) ? float3(r->speed.x, r->speed.y, r->speed.z) : float3(), owner, false, false, false),
      repulsed(r), sqMaxOwnerDist(maxDist * maxDist + 100.0f), color(c)
{
	// Without this dependence the raw pointer would dangle once the projectile is destroyed.
	if (r != nullptr)
		AddDeathDependence(r, DependenceType::RepulseGfx);
	useAirLos = true;
	height = 0.0f;
	sqRadius = maxDist * maxDist;
	checkCol = false;
	radius = maxDist;
	drawRadius = maxDist;

	// the patch bulges towards its rim: 0 at the centre, about 16.9 at the corners
	for (int i = 0; i < 5; ++i) {
		for (int j = 0; j < 5; ++j) {
			const float a = static_cast<float>(i) * 0.25f - 0.5f;
			const float b = static_cast<float>(j) * 0.25f - 0.5f;
			const float q = a * a + b * b;
			// q * InvSqrt(q) is the distance from the patch's centre, and the sine a quarter turn
			// ahead is a cosine, so the bulge is 20 * (1 - cos(2 * distance)). The middle of an
			// edge, at 0.5, gets about 9.2.
			const float angle = (q == 0.0f) ? math::HALFPI : 2.0f * (q * InvSqrt(q)) + math::HALFPI;
			vertexDists[static_cast<std::size_t>(i * 5 + j)] = 20.0f * (1.0f - fastmath::sin(angle));
		}
	}
}

void CRepulseGfx::DependentDied(CObject* o)
{
	if (o != repulsed)
		return;
	// Deletion is just flagged here, so Update or Draw may still run; the null pointer makes them
	// skip the projectile.
	deleteMe = true;
	repulsed = nullptr;
}

void CRepulseGfx::Update()
{
	++age;
	const CUnit* o = owner();
	// The limit is the root of maxDist * maxDist + 100, so a maxDist of 100 ends the visual beyond
	// about 100.5. With no owner the test is skipped.
	if (repulsed != nullptr && o != nullptr && repulsed->pos.SqDistance(o->pos) > sqMaxOwnerDist)
		deleteMe = true;
	// where the patch stands for the drawer's culling; drawing places it at the drawing time
	if (repulsed != nullptr && o != nullptr)
		pos = repulsed->pos - (repulsed->pos - o->pos).SafeNormalized() * 10.0f;
}

void CRepulseGfx::Draw(const float3& drawPos) const
{
	(void)drawPos;
	const CUnit* o = owner();
	if (o == nullptr || repulsed == nullptr)
		return;
	const EffectTextures& textures = effectResources.textures;
	if (textures.repulsetex == nullptr || textures.repulsegfxtex == nullptr)
		return;

	// d points from the unit to the projectile; x and y span the plane across it.
	const float3 d = (repulsed->pos - o->pos).SafeNormalized();
	// straight above or below the unit x has no length: the patch folds onto the line along d
	const float3 x = d.cross(float3(0.0f, 1.0f, 0.0f)).SafeNormalized();
	const float3 y = x.cross(d);
	const float3 rSpeed(repulsed->speed.x, repulsed->speed.y, repulsed->speed.z);
	// The patch's centre sits 10 short of the projectile on the unit's side, carried along the
	// projectile's speed by the time offset.
	const float3 p = repulsed->pos - d * 10.0f + rSpeed * effects::TimeOffset();

	// Brightness climbs by 10 an update and is full from age 26. Alpha is a fifth of it, at most
	// 51 for a tint alpha of 1.
	const SColor patchColor = Scaled(std::min(static_cast<float>(age) * 10.0f, 255.0f), color, 0.2f);
	const AtlasedTexture& et = *textures.repulsetex;
	const auto vertex = [&](int m, int n) {
		// m and n run from 0 to 4 with 2 as the centre line, so the patch reaches 20 to each side
		// of p.
		return p + x * (10.0f * static_cast<float>(n - 2)) + y * (10.0f * static_cast<float>(m - 2)) +
		       d * vertexDists[static_cast<std::size_t>(m * 5 + n)];
	};
	const float du = (et.z - et.x) * 0.25f;
	const float dv = (et.w - et.y) * 0.25f;
	for (int i = 0; i < 4; ++i) {
		const float u0 = et.x + du * static_cast<float>(i);
		const float u1 = et.x + du * static_cast<float>(i + 1);
		for (int j = 0; j < 4; ++j) {
			const float v0 = et.y + dv * static_cast<float>(j);
			const float v1 = et.y + dv * static_cast<float>(j + 1);
			CExpGenSpawnable::AddEffectsQuadImpl(
			    et.pageNum, {vertex(i, j), u0, v0, patchColor}, {vertex(i + 1, j), u1, v0, patchColor},
			    {vertex(i + 1, j + 1), u1, v1, patchColor}, {vertex(i, j + 1), u0, v1, patchColor});
		}
	}

	// The cap of 10 is reached at age 20, with alpha 4 for a tint alpha of 1, so the funnel stays
	// far fainter than the patch.
	const SColor funnelColor = Scaled(std::min(static_cast<float>(age) * 0.5f, 10.0f), color, 0.4f);
	const SColor clear = effects::Rgba(0, 0, 0, 0);
	const AtlasedTexture& ft = *textures.repulsegfxtex;
	// All funnel corners share the texture's centre point, so the shading comes from the vertex
	// colours: clear at the unit, tinted at the patch.
	const float fu = (ft.x + ft.z) * 0.5f;
	const float fv = (ft.y + ft.w) * 0.5f;
	// Bulge of the vertex at row 1, column 1, about 4.8, which keeps the funnel's rim close to the
	// patch's surface.
	const float e = vertexDists[6];
	const auto rim = [&](float a, float b) { return p + x * (7.0f * a) + y * (7.0f * b) + d * e; };
	const auto near = [&](float a, float b) { return o->pos + (x * a + y * b) * 1.4f; };
	// (near, near, rim, rim) of the four sides, as (p, q) pairs of the first and second corner
	const float sides[4][4] = {{-1, 1, 1, 1}, {-1, -1, 1, -1}, {1, -1, 1, 1}, {-1, -1, -1, 1}};
	for (const auto& s : sides) {
		CExpGenSpawnable::AddEffectsQuadImpl(ft.pageNum, {near(s[0], s[1]), fu, fv, clear},
		                                     {near(s[2], s[3]), fu, fv, clear}, {rim(s[2], s[3]), fu, fv, funnelColor},
		                                     {rim(s[0], s[1]), fu, fv, funnelColor});
	}
}
