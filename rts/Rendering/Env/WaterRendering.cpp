/*
 * Fills the single global set of water parameters from the map info. Init overwrites the values
 * one by one and then raises `updated`, so readers of waterRenderingInst see the new map's water
 * without being handed another object.
 */
#include "Rendering/Env/WaterRendering.h"

#include "Map/MapInfo.h"

namespace {
CWaterRendering waterRenderingInstance;
}
CWaterRendering* const waterRenderingInst = &waterRenderingInstance;

void CWaterRendering::Init()
{
	// The map info must be loaded, as the pointer is not checked. A parameter added to the class
	// needs its own line below, or it keeps its previous value when another map is loaded.
	const auto& w = mapInfo->water;

	repeatX = w.repeatX;
	repeatY = w.repeatY;
	absorb = w.absorb;
	baseColor = w.baseColor;
	minColor = w.minColor;
	surfaceColor = w.surfaceColor;
	surfaceAlpha = w.surfaceAlpha;
	planeColor = w.planeColor;
	diffuseColor = w.diffuseColor;
	specularColor = w.specularColor;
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
	windSpeed = w.windSpeed;
	waveOffsetFactor = w.waveOffsetFactor;
	waveLength = w.waveLength;
	waveFoamDistortion = w.waveFoamDistortion;
	waveFoamIntensity = w.waveFoamIntensity;
	causticsResolution = w.causticsResolution;
	causticsStrength = w.causticsStrength;
	shoreWaves = w.shoreWaves;
	forceRendering = w.forceRendering;
	hasWaterPlane = w.hasWaterPlane;
	numTiles = w.numTiles;
	texture = w.texture;
	foamTexture = w.foamTexture;
	normalTexture = w.normalTexture;
	causticTextures = w.causticTextures;

	updated = true;
}
