// What an effect of the drawing side adds to the projectile drawer's passes: its
// quads for a frame that shows it at a draw position. The drawer learns whether a
// projectile is such an effect when it lists it; the simulation's projectiles are
// drawn by their kind instead. Drawing changes nothing but the drawing-time
// animation values. Unsynced.
#pragma once

#include "System/float3.h"

class IDrawnEffect {
public:
	virtual ~IDrawnEffect() = default;
	/// Adds the effect's quads for a frame that shows it at drawPos.
	virtual void Draw(const float3& drawPos) const = 0;
};
