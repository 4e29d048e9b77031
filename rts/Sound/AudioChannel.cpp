/*
 * Decides whether a requested sound gets a source, and keeps track of the sources working for the
 * channel. A play passes cheap checks, then the frame's budget, the channel's own limit and the
 * priority of the source offered, and is dropped silently at most of these steps. Streams use one
 * source held in curStreamSrc, with further files waiting in streamQueue. SoundSourceFinished
 * closes the circle: it starts the next file or forgets the source.
 */
#include "Sound/AudioChannel.h"

#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/Rules/GuiSoundSet.h"
#include "System/GlobalRNG.h"
#include "Sound/ALEntryPoints.h"
#include "Sound/GameSoundIds.h"
#include "System/Sound/ISound.h"
#include "Sound/Sound.h"
#include "Sound/SoundItem.h"
#include "Sound/SoundSource.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace {
bool IsFinite(const float3& v)
{
	return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

void AudioChannel::Enable(bool on)
{
	const std::scoped_lock lock(soundMutex);
	IAudioChannel::Enable(on);
}

void AudioChannel::SetVolume(float newVolume)
{
	IAudioChannel::SetVolume(newVolume);
	// The sound thread changes the set when sources finish: it is read under the mutex.
	const std::scoped_lock lock(soundMutex);
	if (curSources.empty())
		return;
	for (CSoundSource* source : curSources)
		source->UpdateVolume();
	CheckError("AudioChannel::SetVolume");
}

void AudioChannel::FindSourceAndPlay(int soundId, const float3& pos, const float3& velocity, float volume,
                                     bool relative)
{
	// Not-a-number anywhere would reach OpenAL as an invalid value and poison the mix.
	if (soundId == 0 || !(volume > 0.0f) || !std::isfinite(volume) || !IsFinite(pos) || !IsFinite(velocity))
		return;

	const std::scoped_lock lock(soundMutex);
	if (!enabled)
		return;

	ISound* sound = ISound::singleton;
	if (sound == nullptr)
		return;
	SoundItem* item = sound->GetSoundItem(soundId);
	if (item == nullptr)
		return;

	if (item->maxDist < pos.distance(sound->GetListenerPos())) {
		if (!relative)
			return;
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE,
		       "[AudioChannel::%s] maximum distance ignored for relative playback of sound-item \"%s\"",
		       "FindSourceAndPlay", item->Name().c_str());
	}

	if (emitsThisFrame >= maxEmitsPerFrame)
		return;
	// Counted before a source is found, so a request that fails further down still uses up one of
	// the frame's emits.
	++emitsThisFrame;

	if (curSources.size() >= maxConcurrentSources) {
		CSoundSource* lowest = nullptr;
		int32_t lowestPriority = std::numeric_limits<int32_t>::max();
		for (CSoundSource* source : curSources) {
			// A source another channel has since asked for is no longer this one's to stop.
			if (source->GetChannel() != this)
				continue;
			// With priorities 3, 1 and 2 playing, a new sound of priority 1 replaces the one with
			// 1, since a tie favours the newcomer; a sound of priority 0 is dropped.
			if (lowest == nullptr || source->GetCurrentPriority() < lowestPriority) {
				lowest = source;
				lowestPriority = source->GetCurrentPriority();
			}
		}
		if (lowest == nullptr || lowestPriority > item->priority)
			return;
		// Stopped only after the loop, because a report through SoundSourceFinished erases from
		// curSources, which must not change while it is being walked.
		lowest->Stop();
	}

	CSoundSource* source = sound->GetNextBestSource(true);
	if (source == nullptr)
		return;
	// Here a tie goes to what the source already has, unlike at the channel's limit.
	if (source->GetCurrentPriority() >= item->priority)
		return;

	source->PlayAsync(this, soundId, pos, velocity, volume, static_cast<float>(item->priority), relative);
	curSources.insert(source);
}

void AudioChannel::PlayRandomSample(const GuiSoundSet& set, const float3& pos, const float3& velocity)
{
	if (set.firstIndex > set.lastIndex)
		return;
	// Both ends belong to the set: indices 4 to 6 give n = 3, and k from 0 to 2 picks 4, 5 or 6. A
	// set of one entry draws no random number.
	const uint64_t n = set.lastIndex - set.firstIndex + 1;
	const uint64_t k = (n == 1) ? 0 : guRNG.NextInt(static_cast<uint32_t>(n));
	const size_t index = static_cast<size_t>(set.firstIndex + k);
	if (index >= CommonDefHandler::SoundSetDataCount())
		return;

	const GuiSoundSetData& entry = CommonDefHandler::GetSoundSetData(index);
	FindSourceAndPlay(GameSoundIds::OfDefinitionEntry(index), pos, velocity, entry.volume, false);
}

void AudioChannel::StreamPlay(const std::string& path, float volume, bool enqueue)
{
	const std::scoped_lock lock(soundMutex);
	if (!enabled)
		return;

	if (curStreamSrc == nullptr) {
		ISound* sound = ISound::singleton;
		CSoundSource* source = (sound != nullptr) ? sound->GetNextBestSource(true) : nullptr;
		if (source == nullptr)
			return;
		curStreamSrc = source;
	} else if (enqueue) {
		// The entries queued last are the ones dropped: 11 waiting files are cut to 9, and the new
		// one makes 10.
		if (streamQueue.size() > MaxQueuedStreams)
			streamQueue.resize(MaxQueuedStreams - 1);
		streamQueue.emplace_back(path, volume);
		return;
	}

	curSources.insert(curStreamSrc);
	// A report arriving during PlayStream is about the old file. Without the flag,
	// SoundSourceFinished would start a queued file or let go of the source in the middle of the
	// change.
	replacingStream = true;
	curStreamSrc->PlayStream(this, path, volume);
	replacingStream = false;
}

void AudioChannel::StreamStop()
{
	const std::scoped_lock lock(soundMutex);
	if (curStreamSrc != nullptr)
		curStreamSrc->StreamStop();
}

void AudioChannel::StreamPause()
{
	const std::scoped_lock lock(soundMutex);
	if (curStreamSrc != nullptr)
		curStreamSrc->StreamPause();
}

float AudioChannel::StreamGetTime()
{
	const std::scoped_lock lock(soundMutex);
	return (curStreamSrc != nullptr) ? curStreamSrc->GetStreamTime() : 0.0f;
}

float AudioChannel::StreamGetPlayTime()
{
	const std::scoped_lock lock(soundMutex);
	return (curStreamSrc != nullptr) ? curStreamSrc->GetStreamPlayTime() : 0.0f;
}

// StreamPlay locks soundMutex again below while the reporting thread already holds it, so the
// mutex has to allow repeated locking by one thread.
void AudioChannel::SoundSourceFinished(CSoundSource* source)
{
	if (source == curStreamSrc) {
		if (replacingStream)
			return;
		if (!streamQueue.empty()) {
			// A copy, because pop_front destroys the entry before StreamPlay reads it.
			const std::pair<std::string, float> next = streamQueue.front();
			streamQueue.pop_front();
			StreamPlay(next.first, next.second, false);
			// The source streams again for this channel: it stays one of its sources.
			return;
		}
		curStreamSrc = nullptr;
	}
	curSources.erase(source);
}
