// Map-wide rendering parameters that the map info gives and Lua may change: the
// splat texture factors and the void flags (`mapRenderingInst`), the ground and
// model lighting (`sunLightingInst`) and the water colours and switches
// (`waterRenderingInst`). Filled from the map info when a map loads; read by
// the terrain and water drawing. Unsynced; main thread only.
#pragma once

#include "Map/MapInfo.h"
#include "Rendering/Env/SunLighting.h"
#include "Rendering/Env/WaterRendering.h"
#include "System/float4.h"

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

inline CMapRendering mapRenderingInstance;
inline CMapRendering* mapRenderingInst = &mapRenderingInstance;

inline bool CMapRendering::IsGlobalInstance() const
{
	return this == mapRenderingInst;
}
