// The channels sounds play through: general, battle, unit replies, the user
// interface and music, each a pointer that the sound system sets to its own
// channel when it starts and that answers silently until then. A sound is a
// sound id of the sound system (0: none) and a volume, optionally at a place in
// the world with a velocity; or one sound, the channel's choice, of a
// definition's sound set. Main thread. Unsynced.
#pragma once

#include "System/float3.h"

struct GuiSoundSet;

class IAudioChannel {
public:
	virtual ~IAudioChannel() = default;

	/// Not positional.
	virtual void PlaySample(int soundId, float volume) { (void)soundId, (void)volume; }
	/// At a place in the world, moving with a velocity.
	virtual void PlaySample(int soundId, const float3& pos, const float3& velocity, float volume)
	{
		(void)soundId, (void)pos, (void)velocity, (void)volume;
	}
	/// One sound of the set (the channel picks it, with the unsynced generator) at a place.
	virtual void PlayRandomSample(const GuiSoundSet& set, const float3& pos, const float3& velocity)
	{
		(void)set, (void)pos, (void)velocity;
	}
};

namespace Channels {
/// What every channel is until the sound system installs its own.
inline IAudioChannel& Silent()
{
	static IAudioChannel silent;
	return silent;
}

inline IAudioChannel* General = &Silent();
inline IAudioChannel* Battle = &Silent();
inline IAudioChannel* UnitReply = &Silent();
inline IAudioChannel* UserInterface = &Silent();
inline IAudioChannel* BGMusic = &Silent();
} // namespace Channels
