// Map-wide rendering parameters that the map info gives and Lua may change: the
// splat texture factors and the void flags (`mapRenderingInst`), the ground and
// model lighting (`sunLightingInst`) and the water colours and switches
// (`waterRenderingInst`). Filled from the map info when a map loads; read by
// the terrain and water drawing. Unsynced; main thread only.
#pragma once

#include "Map/MapInfo.h"
#include "System/float3.h"
#include "System/float4.h"

#include <string>
#include <vector>

class CMapRendering {
public:
	/// Copies the five values from the map info.
	void Init()
	{
		splatTexScales = mapInfo->splats.texScales;
		splatTexMults = mapInfo->splats.texMults;
		splatDetailNormalDiffuseAlpha = mapInfo->qmf.splatDetailNormalDiffuseAlpha;
		voidWater = mapInfo->map.voidWater;
		voidGround = mapInfo->map.voidGround;
	}
	bool IsGlobalInstance() const;

	float4 splatTexScales = {0.0f, 0.0f, 0.0f, 0.0f};
	float4 splatTexMults = {0.0f, 0.0f, 0.0f, 0.0f};
	bool splatDetailNormalDiffuseAlpha = false;
	/// Water is not drawn; terrain below 0 shows the void.
	bool voidWater = false;
	/// Terrain whose alpha falls below the map's minimum shows the void.
	bool voidGround = false;
};

class CSunLighting {
public:
	/// Copies the lighting colours from the map info.
	void Init()
	{
		const auto& l = mapInfo->light;
		groundAmbientColor = float4(l.groundAmbientColor, 1.0f);
		groundDiffuseColor = float4(l.groundDiffuseColor, 1.0f);
		groundSpecularColor = float4(l.groundSpecularColor, 1.0f);
		modelAmbientColor = float4(l.unitAmbientColor, 1.0f);
		modelDiffuseColor = float4(l.unitDiffuseColor, 1.0f);
		modelSpecularColor = float4(l.unitSpecularColor, 1.0f);
		specularExponent = l.specularExponent;
		groundShadowDensity = l.groundShadowDensity;
		modelShadowDensity = l.unitShadowDensity;
	}

	float4 groundAmbientColor;
	float4 groundDiffuseColor;
	float4 groundSpecularColor;
	float4 modelAmbientColor;
	float4 modelDiffuseColor;
	float4 modelSpecularColor;
	float specularExponent = 0.0f;
	float groundShadowDensity = 0.0f;
	float modelShadowDensity = 0.0f;
};

class CWaterRendering {
public:
	/// Copies the water table of the map info.
	void Init()
	{
		const auto& w = mapInfo->water;
		forceRendering = w.forceRendering;
		shoreWaves = w.shoreWaves;
		hasWaterPlane = w.hasWaterPlane;
		numTiles = w.numTiles;
		repeatX = w.repeatX;
		repeatY = w.repeatY;
		texture = w.texture;
		normalTexture = w.normalTexture;
		foamTexture = w.foamTexture;
		causticTextures = w.causticTextures;
		surfaceColor = w.surfaceColor;
		planeColor = w.planeColor;
		diffuseColor = w.diffuseColor;
		specularColor = w.specularColor;
		absorbColor = w.absorb;
		baseColor = w.baseColor;
		minColor = w.minColor;
		surfaceAlpha = w.surfaceAlpha;
		ambientFactor = w.ambientFactor;
		diffuseFactor = w.diffuseFactor;
		specularFactor = w.specularFactor;
		specularPower = w.specularPower;
		fresnelMin = w.fresnelMin;
		fresnelMax = w.fresnelMax;
		fresnelPower = w.fresnelPower;
		reflectionDistortion = w.reflectionDistortion;
		blurBase = w.blurBase;
		blurExponent = w.blurExponent;
		perlinStartFreq = w.perlinStartFreq;
		perlinLacunarity = w.perlinLacunarity;
		perlinAmplitude = w.perlinAmplitude;
		waveOffsetFactor = w.waveOffsetFactor;
		waveLength = w.waveLength;
		waveFoamDistortion = w.waveFoamDistortion;
		waveFoamIntensity = w.waveFoamIntensity;
		causticsResolution = w.causticsResolution;
		causticsStrength = w.causticsStrength;
	}

	bool forceRendering = false;
	bool shoreWaves = false;
	bool hasWaterPlane = false;
	int numTiles = 1;
	float repeatX = 0.0f;
	float repeatY = 0.0f;
	std::string texture;
	std::string normalTexture;
	std::string foamTexture;
	std::vector<std::string> causticTextures;
	float3 surfaceColor;
	float3 planeColor;
	float3 diffuseColor;
	float3 specularColor;
	float3 absorbColor;
	float3 baseColor;
	float3 minColor;
	float surfaceAlpha = 0.0f;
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
	float waveOffsetFactor = 0.0f;
	float waveLength = 0.0f;
	float waveFoamDistortion = 0.0f;
	float waveFoamIntensity = 0.0f;
	float causticsResolution = 0.0f;
	float causticsStrength = 0.0f;
};

inline CMapRendering mapRenderingInstance;
inline CMapRendering* mapRenderingInst = &mapRenderingInstance;
inline CSunLighting sunLightingInstance;
inline CSunLighting* sunLightingInst = &sunLightingInstance;
inline CWaterRendering waterRenderingInstance;
inline CWaterRendering* waterRenderingInst = &waterRenderingInstance;

inline bool CMapRendering::IsGlobalInstance() const
{
	return this == mapRenderingInst;
}
