/*
 * Turns a ground flash into quads spanned by its two side vectors around its position, with the
 * drawing chosen by the flash's dynamic type. A standard flash gives up to two quads, a ring and a
 * flare, moved on by the frame's time offset; the other two kinds give one. The standard and
 * seismic drawings write the alpha into the flash's own colour first, which is why DrawGroundFlash
 * takes a mutable reference.
 */
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"

#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/GroundFlash.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "streflop/streflop_math.h"

#include <algorithm>

namespace ProjectileDraw {
namespace {
	void DrawStandard(CStandardGroundFlash& f)
	{
		const float t = effects::TimeOffset();
		// Alpha runs on from the stored value: circleAlpha 0.5 with circleAlphaDec 0.1 at offset
		// 0.5 gives 0.45. A ring that would go below zero is clamped to it, which skips its quad.
		const float ringAlpha = std::clamp(f.circleAlpha - t * f.circleAlphaDec, 0.0f, 1.0f);
		const float age = f.flashAge + t * f.flashAgeSpeed;
		const float3& pos = f.pos;
		const float3& side1 = f.side1;
		const float3& side2 = f.side2;
		// the colour's alpha is the flash's own: it keeps the last one drawn
		if (ringAlpha > 0.0f) {
			const float r = f.circleSize + t * f.circleGrowth;
			f.color.a = EffectByte(ringAlpha * 255.0f);
			effects::AddQuad(*effectResources.textures.groundringtex, pos + (-side1 - side2) * r,
			                 pos + (side1 - side2) * r, pos + (side1 + side2) * r, pos + (side2 - side1) * r, f.color);
		}
		if (age < 1.0f) {
			// A quick rise, then a slow linear fade. They meet at age 0.091, where the rise gives
			// 0.91 and the fade 0.909 of flashAlpha, so the switch shows no jump.
			const float a = (age < 0.091f) ? (age * f.flashAlpha * 10.0f) : ((1.0f - age) * f.flashAlpha);
			f.color.a = EffectByte(std::clamp(a, 0.0f, 1.0f) * 255.0f);
			const float s = f.size;
			effects::AddQuad(*effectResources.textures.groundflashtex, pos + (side2 - side1) * s,
			                 pos + (side1 + side2) * s, pos + (side1 - side2) * s, pos - (side1 + side2) * s, f.color);
		}
	}

	void DrawSimple(const CSimpleGroundFlash& f)
	{
		f.UpdateRotation();
		f.UpdateAnimParams();
		unsigned char rgba[4] = {0, 0, 0, 0};
		effectResources.GetColor(f.colorMap, rgba, f.age);
		const SColor c = effects::Rgba(rgba[0], rgba[1], rgba[2], rgba[3]);
		const float3& side1 = f.side1;
		const float3& side2 = f.side2;
		const float size = f.size;
		// Corners are offsets, with the position added after the turn, so the quad spins about its
		// own centre.
		float3 corners[4] = {(-side1 - side2) * size, (side1 - side2) * size, (side1 + side2) * size,
		                     (side2 - side1) * size};
		if (math::fabs(f.rotVal) > 0.01f) {
			for (float3& corner : corners)
				corner = effects::RotateAbout(corner, f.normal, f.rotVal);
		}
		const AtlasedTexture& t =
		    (f.texture != nullptr) ? *f.texture : *effectResources.groundFXAtlas->GetDefaultTexture();
		const float3& pos = f.pos;
		CExpGenSpawnable::AddEffectsQuadImpl(t.pageNum, {pos + corners[0], t.x, t.y, c},
		                                     {pos + corners[1], t.z, t.y, c}, {pos + corners[2], t.z, t.w, c},
		                                     {pos + corners[3], t.x, t.w, c}, f.animParams1, f.animProgress1);
	}

	void DrawSeismic(CSeismicGroundFlash& f)
	{
		// Alpha falls linearly once ttl drops below fade: ttl 5 with fade 20 passes 63.75. With
		// both at 0 the comparison fails and the division is skipped.
		f.color.a =
		    (f.ttl < f.fade) ? EffectByte(static_cast<float>(f.ttl) / static_cast<float>(f.fade) * 255.0f) : 255;
		const float3& pos = f.pos;
		const float3& side1 = f.side1;
		const float3& side2 = f.side2;
		const float size = f.size;
		effects::AddQuad(*f.texture, pos + (-side1 - side2) * size, pos + (side1 - side2) * size,
		                 pos + (side1 + side2) * size, pos + (side2 - side1) * size, f.color);
	}
} // namespace

void DrawGroundFlash(CGroundFlash& f)
{
	// a plain flash, as a generator may spawn one by its class name, draws nothing
	if (auto* standard = dynamic_cast<CStandardGroundFlash*>(&f))
		DrawStandard(*standard);
	else if (const auto* simple = dynamic_cast<const CSimpleGroundFlash*>(&f))
		DrawSimple(*simple);
	else if (auto* seismic = dynamic_cast<CSeismicGroundFlash*>(&f))
		DrawSeismic(*seismic);
}
} // namespace ProjectileDraw
