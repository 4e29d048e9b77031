// One OpenAL source of the sound system's pool: plays one sound item (placed
// in the world or at the listener) or one music stream at a time, keeps the
// priority of what it plays, follows the reverb and the listener's height
// roll-off, stops looped items after their loop time and tells its channel
// when a play ends. Plays asked for on the main thread are stored (PlayAsync)
// and performed by the sound thread's next Update. Owned by the pool; every
// operation runs under soundMutex. Unsynced.
#pragma once

#include "System/Misc/TarnelTime.h"
#include "System/float3.h"

#include <AL/al.h>

#include <cstdint>
#include <memory>
#include <string>

class IAudioChannel;
class MusicStream;
class SoundItem;

class CSoundSource {
public:
	/// Generates the OpenAL source; `id` is 0 when that failed.
	CSoundSource();
	/// A source without an OpenAL source that takes over the other's members.
	CSoundSource(CSoundSource&& other) noexcept;
	CSoundSource& operator=(CSoundSource&& other) noexcept;
	CSoundSource(const CSoundSource&) = delete;
	CSoundSource& operator=(const CSoundSource&) = delete;
	~CSoundSource();

	/// Stores the request for the next Update; no OpenAL call.
	void PlayAsync(IAudioChannel* channel, int id, const float3& pos, const float3& velocity, float volume,
	               float priority, bool relative);
	/// False, nothing changed, when the item allows no further play.
	bool Play(IAudioChannel* channel, SoundItem* item, const float3& pos, const float3& velocity, float volume,
	          bool relative);
	/// Once a sound-thread tick.
	void Update();
	void Stop();
	void Delete();

	bool IsPlaying(bool checkOpenAL = false) const;
	int32_t GetCurrentPriority() const;
	bool IsValid() const { return id != 0; }
	ALuint GetId() const { return id; }
	int GetCurrentItem() const { return curPlayingItem; }
	/// The channel of the pending request, else of the current play or stream.
	IAudioChannel* GetChannel() const { return (asyncPlay.id != 0) ? asyncPlay.channel : curChannel; }

	void PlayStream(IAudioChannel* channel, const std::string& path, float volume);
	void StreamStop();
	void StreamPause();
	float GetStreamTime() const;
	float GetStreamPlayTime() const;
	/// Re-applies the gain after the channel's volume changed.
	void UpdateVolume();

	void swap(CSoundSource& other) noexcept;

	/// Written by the listener update (sound thread), read by the sources.
	static inline float heightRolloffModifier = 1.0f;
	/// Written by CSound::PitchAdjust.
	static inline float globalPitch = 1.0f;

	/// One OpenAL unit is 8 world units.
	static constexpr float WorldToAL = 0.125f;
	static constexpr float ReferenceDistance = 25.0f;

private:
	struct SAsyncPlay {
		IAudioChannel* channel = nullptr;
		int id = 0;
		float3 pos;
		float3 velocity;
		float volume = 1.0f;
		float priority = 0.0f;
		bool relative = false;
	};

	explicit CSoundSource(std::nullptr_t);
	bool IsALPlaying() const;
	void DetachEFX();

	ALuint id = 0;
	int curPlayingItem = 0;
	uint32_t curItemLoopTime = 0;
	int32_t curItemPriority = 0;
	float curItemGain = 0.0f;
	float curItemRolloff = 0.0f;
	SAsyncPlay asyncPlay;
	IAudioChannel* curChannel = nullptr;
	std::unique_ptr<MusicStream> curStream;
	float curVolume = 1.0f;
	tarnel_time loopStop = tarnel_time::FromMilliSecs(1000000000);
	bool in3D = false;
	bool efxEnabled = false;
	int efxUpdates = 0;
	float curHeightRolloffModifier = 1.0f;
};
