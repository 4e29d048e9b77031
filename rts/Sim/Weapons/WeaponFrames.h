// Frame counts made from definition or game-code values (reload times over
// reload speeds, flight times): one saturating conversion, so that a zero or
// NaN divisor gives the longest wait instead of undefined behaviour, and frame
// sums that cannot wrap. Pure functions; any thread. Synced.
#pragma once

#include <climits>

namespace WeaponFrames {
/// The longest wait a weapon counts: far beyond any game, with room to add a frame number.
inline constexpr int MaxFrames = 1 << 30;

/// Truncates toward zero into [-MaxFrames, MaxFrames]; NaN gives MaxFrames.
inline int Saturate(float frames)
{
	if (!(frames == frames) || frames >= static_cast<float>(MaxFrames))
		return MaxFrames;
	if (frames <= -static_cast<float>(MaxFrames))
		return -MaxFrames;
	return static_cast<int>(frames);
}

/// frame + frames, held at the int range.
inline int After(int frame, int frames)
{
	const long long sum = static_cast<long long>(frame) + frames;
	if (sum > INT_MAX)
		return INT_MAX;
	if (sum < INT_MIN)
		return INT_MIN;
	return static_cast<int>(sum);
}
} // namespace WeaponFrames
