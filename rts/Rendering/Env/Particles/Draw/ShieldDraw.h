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
/// The shield's muzzle at the owner's drawn position t (0 to 1, NaN as 1) of the way from
/// the last frame to this one, as the unit drawer places the unit: a carried unit moves
/// with its transporter.
float3 ShieldDrawPos(const ShieldSegmentCollection& bubble, float timeOffset);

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
	const SBubble& Decide(const ShieldSegmentCollection& bubble, std::uint32_t drawFrame, float timeOffset,
	                      const SProjectileDrawCamera& camera);
	void Clear() { bubbles.clear(); }

private:
	std::uint32_t frame = 0;
	bool started = false;
	std::unordered_map<const ShieldSegmentCollection*, SBubble> bubbles;
};

/// The segment's eight quads in its bubble's colour, when the bubble has any alpha and the
/// frame shows it.
void DrawShieldSegment(const ShieldSegmentProjectile& segment, CShieldBubbleFrames& frames, std::uint32_t drawFrame,
                       float timeOffset, const SProjectileDrawCamera& camera);
} // namespace ProjectileDraw
