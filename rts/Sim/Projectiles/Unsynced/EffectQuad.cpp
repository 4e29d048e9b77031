/*
 * Turns vectors about an axis and saves an atlas texture as its name, because a pointer would mean
 * nothing in the next session.
 */
#include "Sim/Projectiles/Unsynced/EffectQuad.h"

#include "System/creg/ISerializer.h"
#include "System/creg/Type.h"
#include "System/creg/TypeDeduction.h"
#include "streflop/streflop_math.h"

namespace effects {
float3 RotateAbout(const float3& c, const float3& axis, float angle)
{
	const float s = math::sin(angle);
	// The sine a quarter turn ahead is the cosine: at angle 0, s is 0 and k is 1, so c comes back
	// unchanged.
	const float k = math::sin(angle + math::HALFPI);
	return c * k + axis.cross(c) * s + axis * axis.dot(c) * (1.0f - k);
}

void SerializeTexture(creg::ISerializer* s, IEffectAtlas* atlas, AtlasedTexture*& tex, AtlasedTexture* fallback)
{
	static const std::unique_ptr<creg::IType> stringType = creg::DeduceType<std::string>::Get();
	std::string name;
	if (s->IsWriting()) {
		name = (tex == nullptr) ? std::string() : atlas->GetTextureName(tex);
		stringType->Serialize(s, &name);
		return;
	}
	stringType->Serialize(s, &name);
	tex = name.empty() ? fallback : atlas->GetTexture(name);
}
} // namespace effects
