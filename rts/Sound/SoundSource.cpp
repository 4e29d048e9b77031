/*
 * Plays one sound item or one music stream at a time on a single OpenAL source. PlayAsync only
 * stores a request; Update later carries it out through Play, ends finished sounds, feeds the
 * stream and follows changes of the effect settings. PlayStream starts music directly. Endings run
 * through Stop, which resets the playing state and then tells the owning channel through
 * SoundSourceFinished. That callback may start something new on the same source, so state is
 * cleared before the channel is called.
 */
#include "Sound/SoundSource.h"

#include "Sound/ALEntryPoints.h"
#include "Sound/EFX.h"
#include "Sound/IAudioChannel.h"
#include "System/Sound/ISound.h"
#include "Sound/MusicStream.h"
#include "Sound/SoundBuffer.h"
#include "Sound/SoundItem.h"

#include <limits>
#include <utility>

CSoundSource::CSoundSource()
{
	openAL.alGenSources(1, &id);
	if (!CheckError("CSoundSource::CSoundSource")) {
		// An ID of 0 means that no source was obtained; Delete then has nothing to release.
		id = 0;
		return;
	}
	openAL.alSourcef(id, AL_REFERENCE_DISTANCE, ReferenceDistance);
	CheckError("CSoundSource::CSoundSource");
}

CSoundSource::CSoundSource(std::nullptr_t) {}

// Starts from an empty source without an OpenAL ID and swaps, so the moved-from object is left
// with ID 0 and its destructor deletes nothing.
CSoundSource::CSoundSource(CSoundSource&& other) noexcept : CSoundSource(nullptr)
{
	swap(other);
}

// The old source is not released here but handed to other, which deletes it when it is destroyed.
CSoundSource& CSoundSource::operator=(CSoundSource&& other) noexcept
{
	swap(other);
	return *this;
}

CSoundSource::~CSoundSource()
{
	Delete();
	// The channel told of the stop may have started its next queued piece here.
	curStream.reset();
}

// Any new member that is part of the playing state has to be added here, or a move would leave it
// behind.
void CSoundSource::swap(CSoundSource& other) noexcept
{
	std::swap(id, other.id);
	std::swap(curPlayingItem, other.curPlayingItem);
	std::swap(curItemLoopTime, other.curItemLoopTime);
	std::swap(curItemPriority, other.curItemPriority);
	std::swap(curItemGain, other.curItemGain);
	std::swap(curItemRolloff, other.curItemRolloff);
	std::swap(asyncPlay, other.asyncPlay);
	std::swap(curChannel, other.curChannel);
	std::swap(curStream, other.curStream);
	std::swap(curVolume, other.curVolume);
	std::swap(loopStop, other.loopStop);
	std::swap(in3D, other.in3D);
	std::swap(efxEnabled, other.efxEnabled);
	std::swap(efxUpdates, other.efxUpdates);
	std::swap(curHeightRolloffModifier, other.curHeightRolloffModifier);
}

// Makes no OpenAL call, and the latest request wins. An itemId of 0 counts as no request, as
// Update tests for it.
void CSoundSource::PlayAsync(IAudioChannel* channel, int itemId, const float3& pos, const float3& velocity,
                             float volume, float priority, bool relative)
{
	// A request this one replaces never reaches Play: its channel must still learn that
	// the source is free again.
	IAudioChannel* replaced = asyncPlay.channel;
	asyncPlay = {channel, itemId, pos, velocity, volume, priority, relative};
	if (replaced != nullptr && replaced != channel && replaced != curChannel)
		replaced->SoundSourceFinished(this);
}

void CSoundSource::DetachEFX()
{
	if (openAL.alSource3i != nullptr)
		openAL.alSource3i(id, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 0, AL_FILTER_NULL);
	openAL.alSourcei(id, AL_DIRECT_FILTER, AL_FILTER_NULL);
}

// Returns false, with the current sound untouched, when the item allows no further play. Otherwise
// whatever was on the source is stopped and its channel told before the new values are stored.
bool CSoundSource::Play(IAudioChannel* channel, SoundItem* item, const float3& pos, const float3& velocity,
                        float volume, bool relative)
{
	// Comes before Stop so that a refusal does not cut off the running sound. Once it succeeds the
	// play is counted, and the Stop that ends it takes the count back.
	if (!item->PlayNow())
		return false;

	const SoundBuffer& buffer = SoundBuffer::GetById(item->GetSoundBufferID());
	Stop();

	curVolume = volume;
	curPlayingItem = static_cast<int>(item->Id());
	curItemLoopTime = item->loopTime;
	curItemPriority = item->priority;
	curChannel = channel;
	// One draw per play: the stored gain, the source's gain and the distance widening agree.
	curItemGain = item->GetGain();
	curItemRolloff = item->rolloff;

	const float channelVolume = channel->GetVolume();
	openAL.alSourcei(id, AL_BUFFER, static_cast<ALint>(buffer.GetId()));
	openAL.alSourcef(id, AL_GAIN, volume * curItemGain * channelVolume);
	openAL.alSourcef(id, AL_PITCH, item->GetPitch() * globalPitch);

	// Velocity is scaled like the position, so that the Doppler shift fits the distances; the
	// item's own factor strengthens or weakens it.
	const float3 alVelocity = velocity * (WorldToAL * item->dopplerScale);
	openAL.alSource3f(id, AL_VELOCITY, alVelocity.x, alVelocity.y, alVelocity.z);
	openAL.alSourcei(id, AL_LOOPING, (item->loopTime > 0) ? AL_TRUE : AL_FALSE);
	// A looping source never ends by itself; Update compares this time with the clock and stops
	// it.
	loopStop = tarnel_time::GetTime() + tarnel_time::FromMilliSecs(item->loopTime);

	if (relative || !item->in3D) {
		in3D = false;
		if (efxEnabled) {
			DetachEFX();
			efxEnabled = false;
		}
		openAL.alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
		openAL.alSourcef(id, AL_ROLLOFF_FACTOR, 0.0f);
		openAL.alSource3f(id, AL_POSITION, 0.0f, 0.0f, -1.0f * WorldToAL);
		// An earlier 3D play on this source may have widened the distance, so it is set back.
		openAL.alSourcef(id, AL_REFERENCE_DISTANCE, ReferenceDistance);
	} else {
		if (buffer.GetChannels() > 1)
			LOG_SL(LOG_SECTION_SOUND, L_WARNING, "Can not play non-mono \"%s\" in 3d.", buffer.GetFilename().c_str());

		in3D = true;
		if (efx.enabled) {
			efxEnabled = true;
			openAL.alSourcef(id, AL_AIR_ABSORPTION_FACTOR, efx.airAbsorptionFactor);
			openAL.alSource3i(id, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(efx.sfxSlot), 0, AL_FILTER_NULL);
			openAL.alSourcei(id, AL_DIRECT_FILTER, static_cast<ALint>(efx.sfxFilter));
			efxUpdates = efx.updates;
		}
		openAL.alSourcei(id, AL_SOURCE_RELATIVE, AL_FALSE);
		const float3 alPos = pos * WorldToAL;
		openAL.alSource3f(id, AL_POSITION, alPos.x, alPos.y, alPos.z);

		curHeightRolloffModifier = heightRolloffModifier;
		const float rolloff = item->rolloff * 5.0f * curHeightRolloffModifier;
		openAL.alSourcef(id, AL_ROLLOFF_FACTOR, rolloff);
		openAL.alSourcef(id, AL_MAX_DISTANCE, 1000000.0f);

		// The full gain, before OpenAL limits it. Above 1 it would be clipped close to the
		// listener, so the excess is turned into distance instead.
		const float g = channelVolume * curItemGain * volume;
		if (g <= 1.0f) {
			openAL.alSourcef(id, AL_REFERENCE_DISTANCE, ReferenceDistance);
		} else {
			const ALint model = openAL.alGetInteger(AL_DISTANCE_MODEL);
			// The inverse models turn the gain above 1 into a wider reference distance.
			if (model == AL_INVERSE_DISTANCE || model == AL_INVERSE_DISTANCE_CLAMPED) {
				// Keeps the same curve beyond the point where it falls to 1. With g = 2, rolloff 5
				// and reference distance D, the new distance is 1.2 D and the new rolloff 3. At 2
				// D the old values give 2 / (1 + 5) = 1/3, and the new ones give 1.2 / (1.2 + 3 *
				// 0.8) = 1/3 as well.
				openAL.alSourcef(id, AL_REFERENCE_DISTANCE, (g - 1.0f) * ReferenceDistance / rolloff + ReferenceDistance);
				openAL.alSourcef(id, AL_ROLLOFF_FACTOR, (g + rolloff - 1.0f) / g);
				openAL.alSourcef(id, AL_GAIN, 1.0f);
			}
		}
	}

	openAL.alSourcePlay(id);
	if (buffer.GetId() == 0)
		LOG_SL(LOG_SECTION_SOUND, L_WARNING, "CSoundSource::Play: Empty buffer for item %s (file %s)",
		       item->Name().c_str(), buffer.GetFilename().c_str());
	CheckError("CSoundSource::Play");
	return true;
}

bool CSoundSource::IsALPlaying() const
{
	CheckError("CSoundSource::IsPlaying");
	// Starts as stopped, so a failed query counts as not playing.
	ALint state = AL_STOPPED;
	openAL.alGetSourcei(id, AL_SOURCE_STATE, &state);
	CheckError("CSoundSource::IsPlaying");
	return state == AL_PLAYING;
}

void CSoundSource::Update()
{
	if (asyncPlay.id != 0) {
		// The request is taken out before Play runs, because the Stop inside Play would otherwise
		// drop it and report it to its channel as finished.
		SAsyncPlay request = std::exchange(asyncPlay, SAsyncPlay{});
		SoundItem* item = (ISound::singleton != nullptr) ? ISound::singleton->GetSoundItem(request.id) : nullptr;
		const bool started = (item != nullptr) &&
		                     Play(request.channel, item, request.pos, request.velocity, request.volume, request.relative);
		// A refused play leaves the source as it was; the requesting channel counted this
		// source as its own and must hear that it is not.
		if (!started && request.channel != nullptr && request.channel != curChannel)
			request.channel->SoundSourceFinished(this);
	}

	if (curPlayingItem != 0) {
		if (in3D && efxEnabled != efx.enabled) {
			openAL.alSourcef(id, AL_AIR_ABSORPTION_FACTOR, efx.enabled ? efx.airAbsorptionFactor : 0.0f);
			openAL.alSource3i(id, AL_AUXILIARY_SEND_FILTER, efx.enabled ? static_cast<ALint>(efx.sfxSlot) : AL_EFFECTSLOT_NULL,
			                  0, AL_FILTER_NULL);
			openAL.alSourcei(id, AL_DIRECT_FILTER, efx.enabled ? static_cast<ALint>(efx.sfxFilter) : AL_FILTER_NULL);
			efxEnabled = efx.enabled;
			// Marks the settings as current, so the check at the end of Update does not send them
			// a second time.
			efxUpdates = efx.updates;
		}
		if (curHeightRolloffModifier != heightRolloffModifier) {
			curHeightRolloffModifier = heightRolloffModifier;
			openAL.alSourcef(id, AL_ROLLOFF_FACTOR, curItemRolloff * 5.0f * curHeightRolloffModifier);
		}
		if (!IsALPlaying())
			Stop();
		else if (curItemLoopTime > 0 && loopStop < tarnel_time::GetTime())
			Stop();
	}

	if (curStream != nullptr) {
		// The end of a stream is judged by its play time and not by the state of the source, so a
		// paused stream is not taken for a finished one.
		if (curStream->GetSource() == 0 || curStream->GetPlayTime() >= curStream->GetTotalTime()) {
			Stop();
		} else {
			curStream->Update();
			CheckError("CSoundSource::Update");
		}
	}

	if (efxEnabled && efxUpdates != efx.updates) {
		openAL.alSourcef(id, AL_AIR_ABSORPTION_FACTOR, efx.airAbsorptionFactor);
		openAL.alSourcei(id, AL_DIRECT_FILTER, static_cast<ALint>(efx.sfxFilter));
		efxUpdates = efx.updates;
	}
}

void CSoundSource::Stop()
{
	openAL.alSourceStop(id);

	// A stop also drops a request not yet performed; its channel hears of it.
	if (asyncPlay.id != 0) {
		IAudioChannel* requester = std::exchange(asyncPlay, SAsyncPlay{}).channel;
		if (requester != nullptr && requester != curChannel)
			requester->SoundSourceFinished(this);
	}

	if (ISound::singleton != nullptr) {
		// Item 0 is the placeholder and was never counted as a play, hence the test of the ID as
		// well as the pointer.
		if (SoundItem* item = ISound::singleton->GetSoundItem(curPlayingItem); item != nullptr && curPlayingItem != 0)
			item->StopPlay();
	}
	curPlayingItem = 0;
	curItemLoopTime = 0;
	curItemPriority = 0;
	curItemGain = 0.0f;
	curItemRolloff = 0.0f;
	curStream.reset();

	// Emptied before the call because the channel may start its next piece here and set curChannel
	// anew; clearing it afterwards would lose that.
	if (IAudioChannel* channel = std::exchange(curChannel, nullptr); channel != nullptr)
		channel->SoundSourceFinished(this);

	CheckError("CSoundSource::Stop");
}

void CSoundSource::Delete()
{
	if (id == 0)
		return;
	if (efxEnabled)
		DetachEFX();
	// The channel told of the stop may start its next queued piece on this source; that
	// stream must let go of the source too before the source goes. The queue is finite.
	do
		Stop();
	while (curStream != nullptr);
	openAL.alDeleteSources(1, &id);
	CheckError("CSoundSource::Delete");
}

// A request still waiting counts as playing, so the source is not seen as idle between PlayAsync
// and Update. Without checkOpenAL the answer comes from the stored state alone, and a sound that
// has just ended still counts until the next Update.
bool CSoundSource::IsPlaying(bool checkOpenAL) const
{
	if (curStream != nullptr || asyncPlay.id != 0)
		return true;
	if (curPlayingItem == 0)
		return false;
	if (!checkOpenAL)
		return true;
	return IsALPlaying();
}

// A waiting request counts before the current sound, since it is about to replace it; its float
// priority is truncated, so 2.7 becomes 2. A stream ranks above all items and an idle source below
// them.
int32_t CSoundSource::GetCurrentPriority() const
{
	if (asyncPlay.id != 0)
		return static_cast<int32_t>(asyncPlay.priority);
	if (curStream != nullptr)
		return std::numeric_limits<int32_t>::max();
	if (curPlayingItem != 0)
		return curItemPriority;
	return std::numeric_limits<int32_t>::min();
}

void CSoundSource::PlayStream(IAudioChannel* channel, const std::string& path, float volume)
{
	// Runs before curChannel is overwritten, so the previous channel is the one told of the end.
	Stop();
	curStream = std::make_unique<MusicStream>();

	curChannel = channel;
	in3D = false;
	curVolume = volume;
	if (efxEnabled) {
		DetachEFX();
		efxEnabled = false;
	}

	openAL.alSource3f(id, AL_POSITION, 0.0f, 0.0f, 0.0f);
	openAL.alSourcef(id, AL_GAIN, volume * channel->GetVolume());
	openAL.alSourcef(id, AL_PITCH, globalPitch);
	openAL.alSource3f(id, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
	openAL.alSource3f(id, AL_DIRECTION, 0.0f, 0.0f, 0.0f);
	openAL.alSourcef(id, AL_ROLLOFF_FACTOR, 0.0f);
	openAL.alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
	// OpenAL refuses to queue stream buffers on a source that still has a single buffer attached,
	// as Play leaves it.
	openAL.alSourcei(id, AL_BUFFER, AL_NONE);

	curStream->Play(path, volume, id);
	curStream->Update();
	CheckError("CSoundSource::Update");
}

// Does nothing while an ordinary item is playing, so stopping music cannot cut off an effect.
void CSoundSource::StreamStop()
{
	if (curStream != nullptr)
		Stop();
}

void CSoundSource::StreamPause()
{
	if (curStream == nullptr)
		return;
	if (curStream->TogglePause())
		openAL.alSourcePause(id);
	else
		openAL.alSourcePlay(id);
}

float CSoundSource::GetStreamTime() const
{
	return (curStream != nullptr) ? curStream->GetTotalTime() : 0.0f;
}

float CSoundSource::GetStreamPlayTime() const
{
	return (curStream != nullptr) ? curStream->GetPlayTime() : 0.0f;
}

void CSoundSource::UpdateVolume()
{
	if (curChannel == nullptr)
		return;
	if (curStream != nullptr) {
		openAL.alSourcef(id, AL_GAIN, curVolume * curChannel->GetVolume());
		return;
	}
	// Uses the gain drawn in Play instead of calling GetGain again, which would make the loudness
	// jump with each volume change.
	if (curPlayingItem != 0)
		openAL.alSourcef(id, AL_GAIN, curVolume * curItemGain * curChannel->GetVolume());
}
