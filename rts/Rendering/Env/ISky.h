// The sky: the map's atmosphere (sky, sun, cloud and fog colours, fog distances,
// the sky's rotation), the light towards the sun, the fixed-function fog every
// drawer sets up, and the scene's background. One current sky, ISky::sky, made by
// SetSky when the world's drawing starts and replaced by Lua's sky textures or the
// debug cube map; it owns its light. Main thread with the GL context. Unsynced:
// nothing here writes simulation state.
#pragma once

#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/Env/SkyLight.h"
#include "System/float3.h"
#include "System/float4.h"

#include <memory>
#include <string>

struct MapTextureData;

class ISky {
public:
	/// Copies the map's atmosphere and makes the light from the map's sun.
	ISky();
	virtual ~ISky();
	ISky(const ISky&) = delete;
	ISky& operator=(const ISky&) = delete;

	virtual void Update() = 0;
	virtual void UpdateSunDir() = 0;
	virtual void UpdateSkyTexture() = 0;
	virtual void Draw() = 0;
	virtual void SetLuaTexture(const MapTextureData& td) { (void)td; }
	virtual bool IsValid() const = 0;
	virtual std::string GetName() const = 0;

	/// Replaces the current sky by the debug cube, the map's sky box or the shader
	/// sky, which asks the environment for the draw mode; always leaves one installed
	/// (the null sky on failure).
	static void SetSky(const SEnvDrawHooks& env = {});
	/// Installs a Lua texture as the sky box, or passes it to the current sky box.
	static void SetSkyLuaTexture(const MapTextureData& td);

	/// Fixed-function fog for the active camera; the distances are set even with fog off.
	void SetupFog() const;
	/// Normalises the axis ((0, 0, 1) for a null one) and wraps the angle into [0, 2pi).
	void SetSkyAxisAngle(const float4& axisAngle);
	/// Whether nothing of the ground hides the sun from pos within the view range.
	bool SunVisible(const float3& pos) const;

	const ISkyLight* GetLight() const { return skyLight.get(); }
	ISkyLight* GetLight() { return skyLight.get(); }

	float3 skyColor;
	float3 sunColor;
	float3 cloudColor;
	float4 fogColor;
	float fogStart = 0.0f;
	float fogEnd = 1.0f;
	float4 skyAxisAngle = {0.0f, 0.0f, 1.0f, 0.0f};
	bool wireframe = false;
	bool atmosphereChanged = true;

	static inline std::unique_ptr<ISky> sky;

private:
	std::unique_ptr<ISkyLight> skyLight;
};

class CNullSky final : public ISky {
public:
	void Update() override {}
	void UpdateSunDir() override {}
	void UpdateSkyTexture() override {}
	void Draw() override {}
	bool IsValid() const override { return true; }
	std::string GetName() const override { return "NullSky"; }
};

/// (w, the water plane colour's alpha): 1 when the map gives a plane colour and the
/// debug cube map is off, else 0; the shader sky and the sky box draw below the
/// horizon with it.
float4 SkyPlaneColor();
