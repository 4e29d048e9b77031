/*
 * Computes icon sizes, alpha, dimmed colours and minimap positions from the arguments alone,
 * keeping no state.
 */
#include "Rendering/Units/UnitIconGeometry.h"

#include <algorithm>
#include <cmath>

float IconSizeScale(float iconSize, bool radiusAdjust, bool isDefaultIcon, float unitRadius)
{
	// the radar dot says only that something is there: it never grows with the unit
	return (radiusAdjust && !isDefaultIcon) ? iconSize * unitRadius / 30.0f : iconSize;
}

float WorldIconHalfSize(float camDist, float iconSize, bool radiusAdjust, bool isDefaultIcon, float unitRadius)
{
	const float d = std::clamp(camDist, 0.0f, MaxIconCameraDist);
	// At distance 2500 an icon of size 1 without radius adjustment gets 50 * 0.4 = 20.
	return std::sqrt(d) * 0.4f * IconSizeScale(iconSize, radiusAdjust, isDefaultIcon, unitRadius);
}

std::optional<std::uint8_t> ScreenIconAlpha(float q, float fadeVanish, float fadeStart, std::uint8_t alpha)
{
	if (q < fadeVanish)
		return std::nullopt;
	// The ramp runs from 64 at fadeVanish towards 255 at fadeStart and ignores `alpha`: with
	// limits 10 and 20, q = 15 gives 159. Equal limits skip it, which avoids a division by zero.
	if (fadeVanish < fadeStart && q < fadeStart)
		return static_cast<std::uint8_t>(
		    static_cast<int>((q - fadeVanish) * 191.0f / (fadeStart - fadeVanish) + 64.0f));
	return alpha;
}

SColor DimIconColor(const SColor& c, float k)
{
	SColor d = c;
	d.r = static_cast<std::uint8_t>(static_cast<float>(c.r) * k);
	d.g = static_cast<std::uint8_t>(static_cast<float>(c.g) * k);
	d.b = static_cast<std::uint8_t>(static_cast<float>(c.b) * k);
	return d;
}

SMiniMapIconPos TurnForMiniMap(float x, float z, int rotation, int mapX, int mapY)
{
	const float w = 8.0f * static_cast<float>(mapX);
	const float h = 8.0f * static_cast<float>(mapY);
	const float mx = static_cast<float>(mapX);
	const float my = static_cast<float>(mapY);
	// The mask folds any turn count into 0..3: -1 becomes 3, 5 becomes 1.
	switch (rotation & 3) {
	case 1:
		// The swapped axes are rescaled to the map's sides: on a 64 by 32 map, (128, 64) becomes
		// (128, 192).
		return {(z / my) * mx, ((w - x) / mx) * my};
	case 2:
		return {w - x, h - z};
	case 3:
		return {((h - z) / my) * mx, (x / mx) * my};
	default:
		return {x, z};
	}
}
