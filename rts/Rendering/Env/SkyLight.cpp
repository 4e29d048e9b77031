#include "Rendering/Env/SkyLight.h"

#include "Map/MapInfo.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace {
// The approximate inverse square root the light's frame is normalised with: its
// results (0.9999956 for a unit vector) are the ones drawers were tuned against.
float ApproxInvSqrt(float q)
{
	const int32_t i = std::bit_cast<int32_t>(q);
	float r = std::bit_cast<float>(static_cast<int32_t>(0x5F375A86 - (i >> 1)));
	const float half = 0.5f * q;
	r = r * (1.5f - (r * r) * half);
	r = r * (1.5f - (r * r) * half);
	return r;
}
} // namespace

ISkyLight::ISkyLight()
{
	if (mapInfo != nullptr)
		lightDir = mapInfo->light.sunDir;
}

void ISkyLight::CalcPolarLightDir()
{
	const float4 d = lightDir;
	float3 h(d.x, 0.0f, d.z);
	const float s = h.x * h.x + 0.0f + h.z * h.z;

	if (s == 0.0f) {
		h.x = 1.0f;
		const float q = h.x * h.x + h.y * h.y + h.z * h.z;
		h = h * ApproxInvSqrt(q);
	} else if (s > 1e-12f) {
		h = h * ApproxInvSqrt(s);
	}

	polarAxisZ = h;
	polarAxisX = float3(h.y * 0.0f - h.z, h.z * 0.0f - h.x * 0.0f, h.x - h.y * 0.0f);
	polarLightDir = float3(0.0f, d.y, std::sqrt(d.x * d.x + d.z * d.z));
}
