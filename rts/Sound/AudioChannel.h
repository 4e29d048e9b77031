// A channel over the OpenAL sound system: finds a source for each play (by
// priority when the channel is at its limit), keeps the set of sources it
// started until they report back, and on the music channel streams files one
// after another from its queue. Built in place by the front end; it does not
// own its sources. Main thread under soundMutex; the sound thread reports
// finished sources holding the same mutex. Unsynced.
#pragma once

#include "System/HashSet.h"
#include "Sound/IAudioChannel.h"

#include <deque>
#include <string>
#include <utility>

class AudioChannel : public IAudioChannel {
public:
	AudioChannel() = default;
	~AudioChannel() override = default;

	void Enable(bool on) override;
	void SetVolume(float newVolume) override;

	void PlayRandomSample(const GuiSoundSet& set, const CWorldObject* object) override
	{
		IAudioChannel::PlayRandomSample(set, object);
	}
	void PlayRandomSample(const GuiSoundSet& set, const float3& pos, const float3& velocity) override;

	void StreamPlay(const std::string& path, float volume = 1.0f, bool enqueue = false) override;
	void StreamStop() override;
	void StreamPause() override;
	float StreamGetTime() override;
	float StreamGetPlayTime() override;

	void FindSourceAndPlay(int soundId, const float3& pos, const float3& velocity, float volume,
	                       bool relative) override;
	void SoundSourceFinished(CSoundSource* source) override;

	size_t CurrentSourceCount() const { return curSources.size(); }
	size_t StreamQueueSize() const { return streamQueue.size(); }
	const std::string& QueuedPath(size_t i) const { return streamQueue.at(i).first; }
	CSoundSource* GetStreamSource() const { return curStreamSrc; }
	uint32_t EmitsThisFrame() const { return emitsThisFrame; }

	/// A queue holding more than this many entries drops its tail before the next enqueue.
	static constexpr size_t MaxQueuedStreams = 10;

private:
	emilib::HashSet<CSoundSource*> curSources;
	std::deque<std::pair<std::string, float>> streamQueue;
	CSoundSource* curStreamSrc = nullptr;
	// While StreamPlay replaces a stream, the source's report of the old one is not the
	// end of the channel's music.
	bool replacingStream = false;
};
