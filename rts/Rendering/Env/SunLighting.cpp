/*
 * Holds the sun's lighting values and tells listeners when the global set of them changes. Init
 * fills the values from the map info without an event, while Copy is the path that reports: it
 * compares, assigns and then fires SunChanged if the target is the global instance. On the
 * game-load thread the event is only noted in `sunChangedPending`, and FlushSunChanged delivers it
 * later.
 */
#include "Rendering/Env/SunLighting.h"

#include "LuaHosting/EventHandler.h"
#include "Map/MapInfo.h"
#include "System/Threading/Threading.h"

#include <atomic>
#include <cstdint>

namespace {
CSunLighting sunLightingInstance;

// Set when the global instance changed on the game-load thread: the listeners
// rebuild GL objects, which only the main thread may touch.
std::atomic<bool> sunChangedPending{false};

// Being constexpr, it can serve in the case labels of SetValue, where two accepted names with the
// same hash would fail to compile. Each step computes h * 33 + c modulo 2^32: "a" gives 5381 * 33
// + 97 = 177670. The cast to int8_t keeps the result the same whether char is signed or not.
constexpr uint32_t Djb2(const char* s)
{
	uint32_t h = 5381;
	for (; *s != 0; ++s)
		h = h * 33 + static_cast<uint32_t>(static_cast<int8_t>(*s));
	return h;
}

bool ExactlyEqual(const float4& a, const float4& b)
{
	return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
} // namespace

CSunLighting* const sunLightingInst = &sunLightingInstance;

// The pointers refer to this object's own members. A memberwise copy would leave them pointing
// into the source, which is why copying and assignment go through Copy.
CSunLighting::CSunLighting()
    : colors{&groundAmbientColor, &groundDiffuseColor, &groundSpecularColor,
             &modelAmbientColor,  &modelDiffuseColor,  &modelSpecularColor}
{
}

CSunLighting::CSunLighting(const CSunLighting& sl) : CSunLighting()
{
	Copy(sl);
}

CSunLighting& CSunLighting::operator=(const CSunLighting& sl)
{
	Copy(sl);
	return *this;
}

void CSunLighting::Init()
{
	// The map info has to be loaded by now, as the pointer is not checked.
	const auto& l = mapInfo->light;
	// the map info keeps the ground colours and the model specular as rgb: their alpha stays
	const auto rgb = [](float4& dst, const float3& src) { dst = float4(src, dst.w); };
	rgb(groundAmbientColor, l.groundAmbientColor);
	rgb(groundDiffuseColor, l.groundDiffuseColor);
	rgb(groundSpecularColor, l.groundSpecularColor);
	modelAmbientColor = float4(l.unitAmbientColor, 1.0f);
	modelDiffuseColor = float4(l.unitDiffuseColor, 1.0f);
	rgb(modelSpecularColor, l.unitSpecularColor);
	specularExponent = l.specularExponent;
	groundShadowDensity = l.groundShadowDensity;
	modelShadowDensity = l.unitShadowDensity;
	updated = true;
}

void CSunLighting::Copy(const CSunLighting& sl)
{
	// Equal values end here, so setting the same lighting again does not make the listeners
	// rebuild. A NaN compares unequal even to itself and so gets past this test.
	if (sl == *this)
		return;
	for (std::size_t i = 0; i < colors.size(); ++i)
		*colors[i] = *sl.colors[i];
	specularExponent = sl.specularExponent;
	groundShadowDensity = sl.groundShadowDensity;
	modelShadowDensity = sl.modelShadowDensity;

	if (!IsGlobalInstance())
		return;
	if (Threading::IsGameLoadThread()) {
		sunChangedPending = true;
		return;
	}
	eventHandler.SunChanged();
}

void CSunLighting::FlushSunChanged()
{
	// The exchange reads and clears the flag in one step, so several changes during loading end in
	// a single event.
	if (sunChangedPending.exchange(false))
		eventHandler.SunChanged();
}

bool CSunLighting::SetValue(const char* name, const float4& value)
{
	// Only the member is written: neither `updated` nor the event follows from a call to SetValue.
	if (name == nullptr || name[0] == 0)
		return false;
	// by hash alone: another name of the same hash sets the same member
	switch (Djb2(name)) {
	case Djb2("groundAmbientColor"):
		groundAmbientColor = value;
		return true;
	case Djb2("groundDiffuseColor"):
		groundDiffuseColor = value;
		return true;
	case Djb2("groundSpecularColor"):
		groundSpecularColor = value;
		return true;
	case Djb2("unitAmbientColor"):
	case Djb2("modelAmbientColor"):
		modelAmbientColor = value;
		return true;
	case Djb2("unitDiffuseColor"):
	case Djb2("modelDiffuseColor"):
		modelDiffuseColor = value;
		return true;
	case Djb2("unitSpecularColor"):
	case Djb2("modelSpecularColor"):
		modelSpecularColor = value;
		return true;
	case Djb2("groundShadowDensity"):
		groundShadowDensity = value.x;
		return true;
	case Djb2("modelShadowDensity"):
		modelShadowDensity = value.x;
		return true;
	case Djb2("specularExponent"):
		specularExponent = value.x;
		return true;
	default:
		return false;
	}
}

bool CSunLighting::operator==(const CSunLighting& sl) const
{
	// `updated` takes no part in the comparison, since it is not a lighting value.
	for (std::size_t i = 0; i < colors.size(); ++i) {
		if (!ExactlyEqual(*colors[i], *sl.colors[i]))
			return false;
	}
	if (groundShadowDensity != sl.groundShadowDensity)
		return false;
	return specularExponent == sl.specularExponent && modelShadowDensity == sl.modelShadowDensity;
}

bool CSunLighting::IsGlobalInstance() const
{
	return this == sunLightingInst;
}

void CSunLighting::Reset()
{
	for (float4* c : colors)
		*c = float4();
	specularExponent = groundShadowDensity = modelShadowDensity = 0.0f;
	updated = true;
	// A change noted before the reset must not be delivered after it.
	if (IsGlobalInstance())
		sunChangedPending = false;
}
