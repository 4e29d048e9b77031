// Every visual parameter of the map's water in one global instance,
// `waterRenderingInst`: colours, fresnel, specular and blur terms, noise and
// shore-wave settings, caustics and texture names. Loaded from the map info,
// read by the water, ground and sky drawers and changed by Lua. Presentation
// state, never saved; one thread at a time; unsynced.
#pragma once

#include "System/float3.h"

#include <cstdint>
#include <string>
#include <vector>

class CWaterRendering {
public:
	/// Replaces every value with the map info's water values and sets `updated`;
	/// fires no event.
	void Init();
	/// Back to the state of program start.
	void Reset() { *this = CWaterRendering(); }

	/// Repetitions of the basic water texture across the map; 0 lets the basic water derive them.
	float repeatX = 0.0f;
	float repeatY = 0.0f;

	/// Applied per unit of depth to terrain and decals under water.
	float3 absorb;
	float3 baseColor;
	float3 minColor;

	float3 surfaceColor;
	float surfaceAlpha = 0.0f;
	/// The water plane outside the map, drawn when `hasWaterPlane`.
	float3 planeColor;
	float3 diffuseColor;
	float3 specularColor;

	float ambientFactor = 0.0f;
	float diffuseFactor = 0.0f;
	float specularFactor = 0.0f;
	float specularPower = 0.0f;

	float fresnelMin = 0.0f;
	float fresnelMax = 0.0f;
	float fresnelPower = 0.0f;

	float reflectionDistortion = 0.0f;

	float blurBase = 0.0f;
	float blurExponent = 0.0f;

	float perlinStartFreq = 0.0f;
	float perlinLacunarity = 0.0f;
	float perlinAmplitude = 0.0f;

	/// Only Lua reads and writes it.
	float windSpeed = 0.0f;

	float waveOffsetFactor = 0.0f;
	float waveLength = 0.0f;
	float waveFoamDistortion = 0.0f;
	float waveFoamIntensity = 0.0f;

	float causticsResolution = 0.0f;
	float causticsStrength = 0.0f;

	bool shoreWaves = false;
	/// The water is drawn even where the map shows none.
	bool forceRendering = false;
	/// The map gave "planeColor", whatever its value.
	bool hasWaterPlane = false;

	/// Tiles in each direction of the normal texture, 1 to 16 once loaded.
	uint8_t numTiles = 0;

	std::string texture;
	std::string foamTexture;
	std::string normalTexture;
	std::vector<std::string> causticTextures;

	/// Set on every (re)load or change through Lua; the world drawer takes it each frame.
	bool updated = true;
};

extern CWaterRendering* const waterRenderingInst;
