/*
 * Registers the detail scales of the mirrored and refracted passes and copies them, with the
 * advanced shading switch, into each new ground drawer. Later setting changes do not reach
 * existing drawers through this code.
 */
#include "Rendering/Map/BaseGroundDrawer.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"

CONFIG(float, GroundLODScaleReflection).defaultValue(1.0f).headlessValue(0.0f);
CONFIG(float, GroundLODScaleRefraction).defaultValue(1.0f).headlessValue(0.0f);
CONFIG(float, GroundLODScaleTerrainReflection).defaultValue(1.0f);

CBaseGroundDrawer::CBaseGroundDrawer()
{
	LODScaleReflection = configHandler->Get<float>("GroundLODScaleReflection");
	LODScaleRefraction = configHandler->Get<float>("GroundLODScaleRefraction");
	LODScaleTerrainReflection = configHandler->Get<float>("GroundLODScaleTerrainReflection");
	advShading = configHandler->Get<bool>("AdvMapShading");
}
