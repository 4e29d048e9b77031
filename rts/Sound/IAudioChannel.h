// The five channels sounds play through (Channels::BGMusic, General, Battle,
// UnitReply, UserInterface) and the silent NullAudioChannel. Each channel has
// a volume, can be switched off, limits the plays it starts per simulation
// frame and the sounds of it that play at once; the music channel queues
// streamed files. The front end builds the channels in static slots when sound
// starts; before that and after exit each global points at a silent channel,
// so callers never meet null. Every play overload ends in FindSourceAndPlay.
// Main thread; the OpenAL channel locks the sound mutex. Unsynced.
#pragma once

#include "Sim/Objects/WorldObject.h"
#include "System/float3.h"

#include <atomic>
#include <cstdint>
#include <string>

struct GuiSoundSet;
class CSoundSource;

class IAudioChannel {
public:
	virtual ~IAudioChannel() = default;

	/// Off also sets the volume to 0; on leaves the volume as it is.
	virtual void Enable(bool on)
	{
		enabled = on;
		if (!on)
			SetVolume(0.0f);
	}
	/// Stored at least 0.
	virtual void SetVolume(float newVolume) { volume = (newVolume > 0.0f) ? newVolume : 0.0f; }

	/// At the listener, one unit in front of it.
	virtual void PlaySample(int soundId, float volume)
	{
		FindSourceAndPlay(soundId, float3(-0.0f, -0.0f, -1.0f), float3(), volume, true);
	}
	virtual void PlaySample(int soundId, const float3& pos, float volume)
	{
		FindSourceAndPlay(soundId, pos, float3(), volume, false);
	}
	/// At a place in the world, moving with a velocity.
	virtual void PlaySample(int soundId, const float3& pos, const float3& velocity, float volume)
	{
		FindSourceAndPlay(soundId, pos, velocity, volume, false);
	}
	virtual void PlaySample(int soundId, const CWorldObject* object, float volume)
	{
		FindSourceAndPlay(soundId, object->pos, float3(object->speed.x, object->speed.y, object->speed.z), volume,
		                  false);
	}
	/// One sound of a definition's set, the channel's choice, at the object.
	virtual void PlayRandomSample(const GuiSoundSet& set, const CWorldObject* object)
	{
		PlayRandomSample(set, object->pos, float3(object->speed.x, object->speed.y, object->speed.z));
	}
	/// One sound of the set (picked with the unsynced generator) at a place.
	virtual void PlayRandomSample(const GuiSoundSet& set, const float3& pos, const float3& velocity)
	{
		(void)set, (void)pos, (void)velocity;
	}

	/// Plays a music file now, or queues it behind the current one with `enqueue`.
	virtual void StreamPlay(const std::string& path, float volume = 1.0f, bool enqueue = false)
	{
		(void)path, (void)volume, (void)enqueue;
	}
	virtual void StreamStop() {}
	virtual void StreamPause() {}
	/// Seconds, 0 without a stream.
	virtual float StreamGetTime() { return 0.0f; }
	virtual float StreamGetPlayTime() { return 0.0f; }

	virtual void FindSourceAndPlay(int soundId, const float3& pos, const float3& velocity, float volume, bool relative)
	{
		(void)soundId, (void)pos, (void)velocity, (void)volume, (void)relative;
	}
	/// A source this channel started has stopped. Called with the sound mutex held.
	virtual void SoundSourceFinished(CSoundSource* source) { (void)source; }

	float GetVolume() const { return volume; }
	bool IsEnabled() const { return enabled; }
	/// Sounds the channel may start per simulation frame.
	void SetMaxEmit(uint32_t count) { maxEmitsPerFrame = count; }
	/// Sounds of the channel that may play at once.
	void SetMaxConcurrent(uint32_t count) { maxConcurrentSources = count; }
	void ResetFrameEmits() { emitsThisFrame = 0; }

protected:
	// The sound thread reads the volume while the main thread sets it.
	std::atomic<float> volume{1.0f};
	bool enabled = true;
	uint32_t maxEmitsPerFrame = 1000;
	uint32_t emitsThisFrame = 0;
	uint32_t maxConcurrentSources = 1024;
};

/// Silent: every operation does nothing.
class NullAudioChannel final : public IAudioChannel {
public:
	void Enable(bool) override {}
	void SetVolume(float) override {}
	void PlaySample(int, float) override {}
	void PlaySample(int, const float3&, float) override {}
	void PlaySample(int, const float3&, const float3&, float) override {}
	void PlaySample(int, const CWorldObject*, float) override {}
	void PlayRandomSample(const GuiSoundSet&, const CWorldObject*) override {}
	void PlayRandomSample(const GuiSoundSet&, const float3&, const float3&) override {}
};

namespace Channels {
/// What every channel is before start-up and after exit.
inline IAudioChannel& Silent()
{
	static NullAudioChannel silent;
	return silent;
}

inline IAudioChannel* BGMusic = &Silent();
inline IAudioChannel* General = &Silent();
inline IAudioChannel* Battle = &Silent();
inline IAudioChannel* UnitReply = &Silent();
inline IAudioChannel* UserInterface = &Silent();
} // namespace Channels
