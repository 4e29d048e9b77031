// The start, reload, stop and run-time switch of the sound system, the five
// channel slots and the sound settings.
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Misc/TarnelTime.h"
#include "Sound/AudioChannel.h"
#include "Sound/IAudioChannel.h"
#include "System/Sound/ISound.h"
#include "Sound/Sound.h"
#include "System/TimeProfiler.h"

#include <array>
#include <cstring>
#include <new>

// IsNullAudio reads this anew on each call, so a change at run time decides which branch the next
// InitializeWithin takes.
CONFIG(bool, Sound).defaultValue(true).description("Enables (OpenAL) or disables sound.");
CONFIG(bool, UseEFX).defaultValue(true).safemodeValue(false);
CONFIG(bool, UseSDLAudio)
    .defaultValue(true)
    .safemodeValue(false)
    .headlessValue(false)
    .description("If enabled, OpenAL-soft only renders audio into a SDL buffer and playback is done by the SDL audio "
                 "layer, i.e. SDL handles the hardware");
CONFIG(int, MaxSounds).defaultValue(128).minimumValue(1).headlessValue(1).description("Maximum sounds played in parallel.");
CONFIG(int, PitchAdjust)
    .defaultValue(0)
    .description("Adjusts sound pitch proportional to [if set to 1, the square root of] game speed. Set to 2 for "
                 "linear scaling.");
CONFIG(int, snd_volmaster)
    .contentWritable(true)
    .defaultValue(60)
    .minimumValue(0)
    .maximumValue(200)
    .description("Master sound volume.");
CONFIG(int, snd_volgeneral)
    .contentWritable(true)
    .defaultValue(100)
    .minimumValue(0)
    .maximumValue(200)
    .description("Volume for \"general\" sound channel.");
CONFIG(int, snd_volunitreply)
    .contentWritable(true)
    .defaultValue(100)
    .minimumValue(0)
    .maximumValue(200)
    .description("Volume for \"unit reply\" sound channel.");
CONFIG(int, snd_volbattle)
    .contentWritable(true)
    .defaultValue(100)
    .minimumValue(0)
    .maximumValue(200)
    .description("Volume for \"battle\" sound channel.");
CONFIG(int, snd_volui)
    .contentWritable(true)
    .defaultValue(100)
    .minimumValue(0)
    .maximumValue(200)
    .description("Volume for \"ui\" sound channel.");
CONFIG(int, snd_volmusic)
    .contentWritable(true)
    .defaultValue(100)
    .minimumValue(0)
    .maximumValue(200)
    .description("Volume for \"music\" sound channel.");
CONFIG(float, snd_airAbsorption).defaultValue(0.1f);
// DeviceChanged reads this again for each reopening, so a value changed while running is picked up
// there.
CONFIG(std::string, snd_device)
    .defaultValue("")
    .description("Sets the used output device. See \"Available Devices\" section in infolog.txt.");

namespace {
constexpr size_t ChannelCount = 5;
// A slot must hold either channel type, since BuildChannels places both kinds in the same memory.
constexpr size_t ChannelSlotSize = std::max(sizeof(AudioChannel), sizeof(NullAudioChannel));

// The channels live in static storage, never on the heap: switching between OpenAL and
// null sound rebuilds them in place.
alignas(std::max(alignof(AudioChannel), alignof(NullAudioChannel))) unsigned char
    audioChannelMem[ChannelCount][ChannelSlotSize];

// The position in this list pairs a global with its slot in audioChannelMem. The entries must
// number ChannelCount: a missing one would be a null pointer that BuildChannels and Shutdown
// dereference.
std::array<IAudioChannel**, ChannelCount> ChannelGlobals()
{
	return {&Channels::BGMusic, &Channels::General, &Channels::Battle, &Channels::UnitReply, &Channels::UserInterface};
}

bool builtChannels = false;

// Constructs over the slots without destroying what is there, so channels built earlier must have
// gone through Shutdown first.
template <typename Channel> void BuildChannels()
{
	const auto globals = ChannelGlobals();
	for (size_t i = 0; i < ChannelCount; ++i) {
		std::memset(audioChannelMem[i], 0, ChannelSlotSize);
		*globals[i] = new (audioChannelMem[i]) Channel();
	}
	builtChannels = true;
}

// A sound thread that neither gets ready nor ends would hold start-up for ever.
constexpr int64_t StartupWaitLimitMs = 30000;
} // namespace

bool ISound::IsNullAudio()
{
	return !configHandler->Get<bool>("Sound");
}

void ISound::Initialize(bool reload, bool forceNull)
{
	InitializeWithin(reload, forceNull, StartupWaitLimitMs);
}

// Returns once the sound thread can load definitions or null sound has taken over. A reload keeps
// the singleton and only rebuilds the channels, plus a new Init for real sound.
void ISound::InitializeWithin(bool reload, bool forceNull, int64_t readyLimitMs)
{
	if (IsNullAudio() || forceNull) {
		if (!reload) {
			delete singleton;
			singleton = new NullSound();
		}
		BuildChannels<NullAudioChannel>();
		return;
	}

	BuildChannels<AudioChannel>();

	if (!reload) {
		const ScopedOnceTimer timer("ISound::Init::New", "[%s][%s] %ims");
		delete singleton;
		singleton = new CSound();
	}

	const ScopedOnceTimer timer("ISound::Init::Dev", "[%s][%s] %ims");
	singleton->Init();

	while (!singleton->CanLoadSoundDefs()) {
		// The factor turns nanoseconds into milliseconds: 1500000000 becomes 1500.
		const double elapsedMs = static_cast<double>(timer.GetDuration()) * 1e-6;
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[ISound::%s] spawning sound-thread (%.1fms)", "Initialize", elapsedMs);

		if (singleton->SoundThreadQuit()) {
			// This replaces the singleton and comes back into InitializeWithin with forceNull set.
			// That call takes the null branch, which has no wait, so the nesting ends there. The
			// loop must be left at once, since the object it was polling is gone.
			ChangeOutput(true);
			break;
		}
		if (elapsedMs > static_cast<double>(readyLimitMs)) {
			LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[ISound::%s] sound-thread not ready after %ims, switching to null sound",
			       "Initialize", static_cast<int>(readyLimitMs));
			ChangeOutput(true);
			break;
		}
		tarnel_time::FromMilliSecs(100).sleep();
	}
}

// The order matters: Kill stops the sound thread, then the sound object goes, and the channels go
// last, because a source stopped during the delete still reports to its channel.
void ISound::Shutdown(bool reload)
{
	if (singleton != nullptr)
		singleton->Kill();

	if (!reload) {
		ISound* sound = singleton;
		// Cleared before the delete, so code running inside the destructor sees null instead of a
		// half-destroyed object; CSoundSource::Stop and Update test for that.
		singleton = nullptr;
		delete sound;
	}

	if (builtChannels) {
		// The sound thread has stopped with Kill, so no other thread touches the channels.
		for (IAudioChannel** channel : ChannelGlobals()) {
			// The global is pointed at the silent channel before the object dies, so it never
			// refers to a destroyed one. The destructor is called by hand because the memory is
			// static and must not be freed.
			IAudioChannel* object = *channel;
			*channel = &Channels::Silent();
			object->~IAudioChannel();
		}
		builtChannels = false;
	}
	// Wipes the slots only after their destructors have run.
	std::memset(audioChannelMem, 0, sizeof(audioChannelMem));
}

bool ISound::ChangeOutput(bool forceNull)
{
	// Once the setting is off this does nothing but report null sound, so a switch works only away
	// from real sound.
	if (IsNullAudio()) {
		LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[ISound::%s] re-enabling sound isn't supported yet!", "ChangeOutput");
		return true;
	}

	Shutdown(false);
	configHandler->Set<bool>("Sound", IsNullAudio() || forceNull, false, true);
	Initialize(false, forceNull);

	return forceNull || IsNullAudio();
}
