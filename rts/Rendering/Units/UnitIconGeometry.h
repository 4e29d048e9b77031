// The arithmetic of unit icons: the world icon's half size by camera distance,
// the fading of screen icons over drawn models, the dimming of icons known only
// from an earlier sighting, and the minimap's turned positions. Plain functions;
// any thread. Unsynced.
#pragma once

#include "System/Color.h"

#include <cstdint>
#include <optional>

/// Camera distances past this no longer grow world icons.
inline constexpr float MaxIconCameraDist = 8000.0f;

/// Half the side of a world icon at camera distance `camDist`: √d × 0.4 × the icon's size,
/// × unitRadius / 30 for a radius-adjusted icon that is not the radar dot.
float WorldIconHalfSize(float camDist, float iconSize, bool radiusAdjust, bool isDefaultIcon, float unitRadius);

/// The size scale of a screen or minimap icon: the icon's size (radius-adjusted as above).
float IconSizeScale(float iconSize, bool radiusAdjust, bool isDefaultIcon, float unitRadius);

/// The alpha of a screen icon over a unit drawn as a model at fade measure q (zoom distance
/// over the icon scale); none when it vanishes, `alpha` unchanged past the fade.
std::optional<std::uint8_t> ScreenIconAlpha(float q, float fadeVanish, float fadeStart, std::uint8_t alpha);

/// Red, green and blue times k (0..1), truncated; alpha unchanged.
SColor DimIconColor(const SColor& c, float k);

struct SMiniMapIconPos {
	float x;
	float z;
};
/// A world position on the minimap turned by `rotation` quarter turns, for a map of
/// mapX by mapY squares.
SMiniMapIconPos TurnForMiniMap(float x, float z, int rotation, int mapX, int mapY);
