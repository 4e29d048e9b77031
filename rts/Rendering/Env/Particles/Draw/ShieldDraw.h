// The drawing of shield bubbles: once per draw frame the drawer decides for
// each bubble whether it shows (game code does not draw it itself, the shield is
// on, the pass's camera sees the sphere around the drawn muzzle), then each
// segment adds its eight quads around that muzzle. The drawer renders its noise
// texture only while a bubble uses it. Main thread; unsynced.
#pragma once

#include "System/float3.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

class ShieldSegmentCollection;
class ShieldSegmentProjectile;
struct AtlasedTexture;
struct SProjectileDrawCamera;

namespace ProjectileDraw {
/// The shield's muzzle with its owner drawn at unitDrawPos (where the unit drawer places it).
float3 ShieldDrawPos(const ShieldSegmentCollection& bubble, const float3& unitDrawPos);

/// Whether a live bubble shows the drawer's noise entry.
bool BubblesUseNoise(const std::vector<ShieldSegmentCollection>& bubbles, const AtlasedTexture* noise);

/// The decisions of one draw frame, each bubble's taken when its first segment draws.
class CShieldBubbleFrames {
public:
	struct SBubble {
		float3 centre;
		bool shown = false;
	};
	/// The bubble's decision in drawFrame: taken now (asking game code once) unless it was
	/// already taken in that frame; a new frame forgets the old decisions.
	const SBubble& Decide(const ShieldSegmentCollection& bubble, std::uint32_t drawFrame, const float3& unitDrawPos,
	                      const SProjectileDrawCamera& camera);
	void Clear() { bubbles.clear(); }

private:
	std::uint32_t frame = 0;
	bool started = false;
	std::unordered_map<const ShieldSegmentCollection*, SBubble> bubbles;
};

/// The segment's eight quads in its bubble's colour, when the bubble has any alpha and the
/// frame shows it; unitDrawPos is where the shield's owner is drawn.
void DrawShieldSegment(const ShieldSegmentProjectile& segment, CShieldBubbleFrames& frames, std::uint32_t drawFrame,
                       const float3& unitDrawPos, const SProjectileDrawCamera& camera);
} // namespace ProjectileDraw
