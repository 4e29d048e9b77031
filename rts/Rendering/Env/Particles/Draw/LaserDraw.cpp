/*
 * Draws a laser shot as a ribbon that runs from its draw position back along its flight, with its
 * width turned to the camera. DrawLaser trims the part behind the muzzle, then picks a form by
 * camera distance: up close a cap at either end with the body between them, further off a slightly
 * longer body alone. Body and caps are drawn in the outer colour and again in the core colour.
 * Shots with a model draw nothing here.
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/WeaponProjectiles/LaserProjectile.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/Color.h"

#include <algorithm>
#include <cstdint>

namespace ProjectileDraw {
namespace {
	// Channels are truncated: intensity 0.5 with a channel of 1 gives 127. The product has to stay
	// within 0 to 1, as a float outside a byte's range has no defined conversion.
	SColor ToColor(const float3& c, float intensity)
	{
		SColor out;
		out.r = static_cast<std::uint8_t>(intensity * c.x * 255.0f);
		out.g = static_cast<std::uint8_t>(intensity * c.y * 255.0f);
		out.b = static_cast<std::uint8_t>(intensity * c.z * 255.0f);
		out.a = 1;
		return out;
	}

	// Holds references into the shot's animation values, so it must not outlive the shot.
	struct Quad {
		const AtlasedTexture* tex;
		const float3& animParams;
		const float& animProgress;

		void Add(const float3& p0, float u0, float v0, const float3& p1, float u1, float v1, const float3& p2, float u2,
		         float v2, const float3& p3, float u3, float v3, SColor c) const
		{
			CExpGenSpawnable::AddEffectsQuadImpl(tex->pageNum, {p0, u0, v0, c}, {p1, u1, v1, c}, {p2, u2, v2, c},
			                                     {p3, u3, v3, c}, animParams, animProgress);
		}
	};

	void DrawBody(const CLaserProjectile& shot, const float3& head, const float3& tail, const float3& side,
	              float visLen)
	{
		if (!shot.validTextures[1])
			return;
		const AtlasedTexture* tex1 = shot.weaponDef->visuals.texturePtrs[0];
		// The texture's width negated, so adding a share of it moves the tail's u back towards the
		// head's. With visLen a quarter of maxLength, the body shows the first quarter of the
		// texture.
		const float w = tex1->x - tex1->z;
		const float f = visLen / shot.maxLength;
		float shiftHead = 0.0f;
		float shiftTail = (1.0f - f) * w;
		if (!shot.checkCol) {
			// The window keeps its width f and slides with stayTime: f 0.25 and g 0.5 show the
			// part from 0.25 to 0.5 of the texture.
			const float g = static_cast<float>(shot.stayTime) * (shot.speedf / shot.maxLength);
			shiftHead = (f - 1.0f + g) * w;
			shiftTail = g * w;
		}
		const float outer = shot.weaponDef->visuals.thickness;
		const float core = outer * shot.weaponDef->visuals.coreThickness;
		const Quad q{tex1, shot.animParams1, shot.animProgress1};
		for (const auto& [s, c] : {std::pair{outer, ToColor(shot.color, shot.intensity)},
		                           std::pair{core, ToColor(shot.color2, shot.intensity)}}) {
			q.Add(head - side * s, tex1->x + shiftHead, tex1->y, tail - side * s, tex1->z + shiftTail, tex1->y,
			      tail + side * s, tex1->z + shiftTail, tex1->w, head + side * s, tex1->x + shiftHead, tex1->w, c);
		}
	}
} // namespace

void DrawLaser(const CLaserProjectile& shot, const SProjectileDrawRecord& record)
{
	// A laser of no length has no visible part (and would divide by it below).
	if (shot.model != nullptr || !shot.validTextures[0] || !(shot.maxLength > 0.0f))
		return;
	shot.UpdateAnimParams();

	float3 camDir = shot.pos - ThreadEffectCamera().pos;
	const float camDist = camDir.Length();
	if (camDist > 1e-12f)
		camDir /= camDist;
	const float3 side = camDir.cross(shot.dir).SafeNormalize();
	// Points against the flight as the camera sees it: the head cap subtracts it to reach forward,
	// the tail cap adds it.
	const float3 back = camDir.cross(side);

	// The part of the ribbon behind the muzzle is cut off.
	const float3 fullTail = record.drawPos - shot.dir * shot.curLength;
	// How far the tail has cleared the muzzle. A head 30 past it with curLength 50 gives -20,
	// raised to 0, so 30 is visible; a head at 80 gives 30 and the full 50.
	const float t = std::max(0.0f, (fullTail - shot.startPos).dot(shot.dir));
	const float visLen = (record.drawPos - (shot.startPos + shot.dir * t)).dot(shot.dir);
	if (visLen <= 0.0f)
		return;
	const float3 tail = record.drawPos - shot.dir * visLen;

	if (camDist < static_cast<float>(shot.weaponDef->visuals.lodDistance)) {
		const AtlasedTexture* tex2 = shot.weaponDef->visuals.texturePtrs[1];
		const float outer = shot.weaponDef->visuals.thickness;
		const float core = outer * shot.weaponDef->visuals.coreThickness;
		const SColor outerColor = ToColor(shot.color, shot.intensity);
		const SColor coreColor = ToColor(shot.color2, shot.intensity);
		if (shot.validTextures[2]) {
			const Quad q{tex2, shot.animParams2, shot.animProgress2};
			for (const auto& [s, c] : {std::pair{outer, outerColor}, std::pair{core, coreColor}}) {
				q.Add(record.drawPos - side * s - back * s, tex2->x, tex2->y, record.drawPos - side * s, shot.midtexx,
				      tex2->y, record.drawPos + side * s, shot.midtexx, tex2->w, record.drawPos + side * s - back * s,
				      tex2->x, tex2->w, c);
			}
		}
		DrawBody(shot, record.drawPos, tail, side, visLen);
		if (shot.validTextures[2]) {
			const Quad q{tex2, shot.animParams2, shot.animProgress2};
			for (const auto& [s, c] : {std::pair{outer, outerColor}, std::pair{core, coreColor}}) {
				q.Add(tail - side * s, shot.midtexx, tex2->y, tail - side * s + back * s, tex2->z, tex2->y,
				      tail + side * s + back * s, tex2->z, tex2->w, tail + side * s, shot.midtexx, tex2->w, c);
			}
		}
		return;
	}
	// Half a thickness is added at both ends in place of the caps. DrawBody still gets the plain
	// visLen, so the texture share matches the near form.
	const float thickness = shot.weaponDef->visuals.thickness;
	const float3 head = record.drawPos + shot.dir * (thickness * 0.5f);
	DrawBody(shot, head, head - shot.dir * (visLen + thickness), side, visLen);
}
} // namespace ProjectileDraw
