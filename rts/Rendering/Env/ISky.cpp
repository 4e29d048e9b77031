/*
 * Chooses the scene's background and keeps it in ISky::sky, and derives fog and sun visibility
 * from the view distance. SetSky drops the old sky, lets MakeSky choose a new one and puts the
 * null sky in its place if that throws content_error or yields an invalid object. SetSkyLuaTexture
 * can swap in a sky box later, but only over a sky that exists. The atmosphere values live in the
 * sky object itself, so a replacement starts again from the map's.
 */
#include "Rendering/Env/ISky.h"

#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Map/TerrainView.h"
#include "Rendering/Env/CubeMapHandler.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/Env/ModernSky.h"
#include "Rendering/Env/SkyBox.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Map/ViewGround.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "streflop/streflop_math.h"

#include <cmath>

CONFIG(bool, AdvSky).deprecated(true);

namespace {
float4 MapSunDir()
{
	return (mapInfo != nullptr) ? mapInfo->light.sunDir : float4(0.0f, 1.0f, 0.0f, 1.0f);
}

// Zero without an active terrain view. The fog distances then collapse to zero, and SunVisible
// answers true, since any hit lies at or beyond that range.
float ActiveFarPlane()
{
	const std::optional<STerrainView> view = ActiveTerrainView();
	return view.has_value() ? view->farDist : 0.0f;
}

std::unique_ptr<ISky> MakeSky(const SEnvDrawHooks& env)
{
	// The debug cube wins over the map's sky box, and the shader sky is the last choice.
	if (globalRendering != nullptr && globalRendering->drawDebugCubeMap) {
		const DebugCubeMapTexture& debug = DebugCubeMapTexture::GetInstance();
		auto box = std::make_unique<CSkyBox>();
		box->Init(debug.GetId(), debug.GetSizeX(), debug.GetSizeY(), false);
		return box;
	}
	if (mapInfo != nullptr && !mapInfo->atmosphere.skyBox.empty()) {
		auto box = std::make_unique<CSkyBox>("maps/" + mapInfo->atmosphere.skyBox);
		// The box has named its missing file; a map whose sky-box image is absent still
		// gets a sky in its own colours, the one a map naming no box gets, not the void.
		if (!box->ImageMissing())
			return box;
	}
	return std::make_unique<CModernSky>(env.gameDrawMode);
}
} // namespace

// The light is made even without a map, from a sun straight overhead; the other members then keep
// their defaults.
ISky::ISky() : skyLight(std::make_unique<ISkyLight>(MapSunDir()))
{
	if (mapInfo == nullptr)
		return;
	const auto& a = mapInfo->atmosphere;
	skyColor = a.skyColor;
	sunColor = a.sunColor;
	cloudColor = a.cloudColor;
	fogColor = float4(a.fogColor, 0.0f);
	fogStart = a.fogStart;
	fogEnd = a.fogEnd;
	skyAxisAngle = a.skyAxisAngle;
}

ISky::~ISky() = default;

void ISky::SetSky(const SEnvDrawHooks& env)
{
	sky.reset();
	try {
		sky = MakeSky(env);
	} catch (const content_error& e) {
		LOG_L(L_ERROR, "[ISky::%s] error: %s (falling back to NullSky)", "SetSky", e.what());
		sky = std::make_unique<CNullSky>();
	}
	if (!sky->IsValid()) {
		LOG_L(L_ERROR, "[ISky::%s] error creating %s (falling back to NullSky)", "SetSky", sky->GetName().c_str());
		sky = std::make_unique<CNullSky>();
	}
}

void ISky::SetSkyLuaTexture(const MapTextureData& td)
{
	if (sky == nullptr)
		return;
	// Id 0 goes to the current sky of whatever kind; one that does not override SetLuaTexture
	// ignores it.
	if (td.id == 0 || dynamic_cast<CSkyBox*>(sky.get()) != nullptr) {
		sky->SetLuaTexture(td);
		return;
	}
	auto box = std::make_unique<CSkyBox>();
	box->Init(td.id, static_cast<unsigned>(td.size.x), static_cast<unsigned>(td.size.y), false);
	// Checked before the swap, so a failed box leaves the current sky in place.
	if (!box->IsValid()) {
		LOG_L(L_WARNING, "[ISky::%s] failed to create SkyBox from Lua texture (%u), keeping current sky",
		      "SetSkyLuaTexture", td.id);
		return;
	}
	sky = std::move(box);
}

void ISky::SetupFog() const
{
	if (globalRendering == nullptr || globalRendering->drawFog)
		glEnable(GL_FOG);
	else
		glDisable(GL_FOG);
	// set either way, so that fog switched on later needs no new call
	const float farDist = ActiveFarPlane();
	glFogfv(GL_FOG_COLOR, &fogColor.x);
	glFogi(GL_FOG_MODE, GL_LINEAR);
	// fogStart and fogEnd are fractions of the view distance: 0.25 at a distance of 8000 starts
	// the fog at 2000. The density has no effect in linear mode.
	glFogf(GL_FOG_START, fogStart * farDist);
	glFogf(GL_FOG_END, fogEnd * farDist);
	glFogf(GL_FOG_DENSITY, 1.0f);
}

void ISky::SetSkyAxisAngle(const float4& a)
{
	constexpr float TwoPi = 6.2831855f;
	const float len = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
	const float3 axis = (len < 1e-12f) ? float3(0.0f, 0.0f, 1.0f) : float3(a.x / len, a.y / len, a.z / len);
	// floor rounds down for negative angles too: -1 becomes about 5.28, and 7 becomes about 0.72.
	const float angle = a.w - TwoPi * math::floor(a.w / TwoPi);
	skyAxisAngle = float4(axis, angle);
}

bool ISky::SunVisible(const float3& pos) const
{
	const float farDist = ActiveFarPlane();
	const float4& dir = skyLight->GetLightDir();
	const float3 ray(dir.x, dir.y, dir.z);
	// the ground or the water surface, whichever comes first; a miss of either is negative
	float dist = ViewGround::LineGroundCol(pos, ray, farDist);
	const float water = CGround::LinePlaneCol(pos, ray, farDist, 0.0f);
	// A negative value means no hit, so water counts only when it is hit, and replaces the ground
	// only when it is nearer: ground at 500 and water at 300 give 300.
	if (water >= 0.0f && (dist < 0.0f || water < dist))
		dist = water;
	return dist < 0.0f || dist >= farDist;
}

float4 SkyPlaneColor()
{
	// waterRenderingInst is read unconditionally and must exist before a sky asks for this colour.
	const bool plane =
	    waterRenderingInst->hasWaterPlane && !(globalRendering != nullptr && globalRendering->drawDebugCubeMap);
	return float4(waterRenderingInst->planeColor, plane ? 1.0f : 0.0f);
}
