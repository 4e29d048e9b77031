/*
 * Turns sound names into item ids and drives playback from a thread of its own. GetSoundId looks a
 * name up among the made items, then among the definitions, then tries it as a file path;
 * PreloadSoundItem only queues it, and Update resolves the queue a few names per tick. The
 * listener takes a similar route: UpdateListener stores it on the caller's thread and
 * UpdateListenerReal hands it to OpenAL on the next tick. Init comes first, as it resets the state
 * and starts the thread; Kill sets the quit flag, waits for the teardown and then empties the
 * buffer table.
 */
#include "Sound/Sound.h"

#include "System/Config/ConfigHandler.h"
#include "System/Platform/Watchdog.h"
#include "Sound/ALEntryPoints.h"
#include "Sound/EFX.h"
#include "Sound/IAudioChannel.h"
#include "Sound/SoundBuffer.h"
#include "System/StringUtil.h"
#include "System/Threading/Threading.h"

#include <SDL_thread.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Recursive because locked methods call one another: Update holds it while GetSoundId locks it
// again, and Init holds it across ResetState.
std::recursive_mutex soundMutex;

namespace {
constexpr int TickMs = 33;
// Bounds the loading done under soundMutex in one tick: ten queued names take three ticks, with 4,
// 4 and 2 names.
constexpr size_t MaxPreloadsPerTick = 4;
// Height above ground up to which the roll-off modifier stays at 1; UpdateListenerReal divides
// this by the listener's height.
constexpr float RolloffHeight = 600.0f;

/// The name an item made from the definition gets: the first word of its "name".
std::string FirstWord(const CSound::DefinitionMap& def)
{
	const auto it = def.find("name");
	if (it == def.end())
		return "";
	const size_t begin = it->second.find_first_not_of(" \t\n\r\f\v");
	if (begin == std::string::npos)
		return "";
	// For "boom loud" this gives "boom". With no white space after the word, end is npos and the
	// oversized count makes substr run to the end of the string.
	const size_t end = it->second.find_first_of(" \t\n\r\f\v", begin);
	return it->second.substr(begin, end - begin);
}
} // namespace

CSound::CSound()
{
	// The callback captures this, so the destructor has to remove the observer, under the same
	// key, before the object is gone.
	configHandler->AddObserver([this](const std::string& key, const std::string& value) { ConfigNotify(key, value); },
	                           this,
	                           {"snd_volmaster", "snd_eaxpreset", "snd_filter", "UseEFX", "snd_volgeneral",
	                            "snd_volunitreply", "snd_volbattle", "snd_volui", "snd_volmusic", "PitchAdjust",
	                            "snd_airAbsorption"});
}

CSound::~CSound()
{
	if (configHandler != nullptr)
		configHandler->RemoveObserver(this);
	// Kill joins the thread; a sound object deleted without it must not leave it running.
	if (soundThread.joinable()) {
		soundThreadQuit = true;
		soundThread.join();
	}
}

void CSound::Init()
{
	// The new thread's InitThread waits for this lock until Init returns, so it starts from a
	// fully reset state.
	const std::scoped_lock lock(soundMutex);
	ResetState();
	const int maxSounds = configHandler->Get<int>("MaxSounds");
	soundThread = Threading::CreateNewThread([this, maxSounds] { UpdateThread(maxSounds); });
}

void CSound::ResetState()
{
	const std::scoped_lock lock(soundMutex);
	sdlDeviceID = -1;
	alcDevice = nullptr;
	alcContext = nullptr;

	// Volume settings are percentages: 60 becomes a gain of 0.6.
	masterVolume = static_cast<float>(configHandler->Get<int>("snd_volmaster")) * 0.01f;
	pitchAdjustMode = configHandler->Get<int>("PitchAdjust");
	frameSize = -1;
	renderFrameSize = -1;
	muted = false;
	appIsIconified = false;
	listenerNeedsUpdate = false;
	// Cleared so that Init can start a thread again after a Kill; left set, the loop in
	// UpdateThread would end before its first tick.
	soundThreadQuit = false;
	canLoadDefs = false;

	const auto volume = [](const char* key) { return static_cast<float>(configHandler->Get<int>(key)) * 0.01f; };
	Channels::General->SetVolume(volume("snd_volgeneral"));
	Channels::UnitReply->SetVolume(volume("snd_volunitreply"));
	Channels::Battle->SetVolume(volume("snd_volbattle"));
	Channels::UserInterface->SetVolume(volume("snd_volui"));
	Channels::BGMusic->SetVolume(volume("snd_volmusic"));
	Channels::UnitReply->SetMaxEmit(1);
	Channels::UnitReply->SetMaxConcurrent(1);

	SoundBuffer::Initialise();

	soundMap.clear();
	soundMap.reserve(256);
	preloadSet.clear();
	preloadSet.reserve(16);
	failureSet.clear();
	defaultItemNameMap.clear();
	soundItemDefsMap.clear();

	soundItems.clear();
	soundItems.reserve(1024);
	// Takes index 0, so that id 0 can mean "no sound" and the first real item gets id 1.
	soundItems.emplace_back();

	configuredDevice = configHandler->IsSet("snd_device") ? configHandler->GetString("snd_device") : "";
	useSDLAudio = configHandler->Get<bool>("UseSDLAudio");
	efxSettings = {configHandler->Get<float>("snd_airAbsorption"), configHandler->GetString("UseEFX")};
}

void CSound::Kill()
{
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] soundThread.joinable()=%d", "Kill", soundThread.joinable() ? 1 : 0);
	// Set before the join, or the loop in UpdateThread would not end. The caller must not hold
	// soundMutex here: the thread needs it for its last tick and its teardown, and the join would
	// wait forever.
	soundThreadQuit = true;
	if (soundThread.joinable())
		soundThread.join();
	SoundBuffer::Deinitialise();
}

// Made items match by exact spelling, definitions by lower-case name, so a defined sound counts
// before an item has been made from it. Files on disk are not tried.
bool CSound::HasSoundItem(const std::string& name) const
{
	const std::scoped_lock lock(soundMutex);
	if (soundMap.find(name) != soundMap.end())
		return true;
	return soundItemDefsMap.find(StringToLower(name)) != soundItemDefsMap.end();
}

// Only queues the name for Update; false means it was already waiting. A name that cannot be
// resolved shows up later, as GetSoundId's error in the log.
bool CSound::PreloadSoundItem(const std::string& name)
{
	const std::scoped_lock lock(soundMutex);
	return preloadSet.insert(name).second;
}

// Asks HasSoundItem first, so an unknown name gives 0 without being tried as a file path and
// without an error in the log.
int CSound::GetDefSoundId(const std::string& name)
{
	return HasSoundItem(name) ? GetSoundId(name) : 0;
}

int CSound::GetSoundId(const std::string& name)
{
	const std::scoped_lock lock(soundMutex);
	// With no sources nothing can play, so the name is dropped and nothing is loaded. This is the
	// case until InitThread has run GenSources, and again after the teardown.
	if (soundSources.empty()) {
		preloadSet.erase(name);
		return 0;
	}
	if (const auto it = soundMap.find(name); it != soundMap.end()) {
		preloadSet.erase(name);
		return it->second;
	}

	// The keys of soundItemDefsMap are looked up in lower case, while soundMap above was searched
	// with the name as given.
	const std::string lowerName = StringToLower(name);
	if (const auto it = soundItemDefsMap.find(lowerName); it != soundItemDefsMap.end()) {
		preloadSet.erase(name);
		// Another spelling of a defined item's name reuses the item made from it.
		if (const auto made = soundMap.find(FirstWord(it->second)); made != soundMap.end())
			return made->second;
		return MakeItemFromDef(it->second);
	}

	if (LoadSoundBuffer(name) > 0) {
		// Works on a copy of the defaults, so that setting the file does not leak into the next
		// name loaded this way.
		DefinitionMap def = defaultItemNameMap;
		def["file"] = name;
		preloadSet.erase(name);
		return MakeItemFromDef(def);
	}

	LOG_SL(LOG_SECTION_SOUND, L_ERROR, "[Sound::%s] could not find sound \"%s\"", "GetSoundId", name.c_str());
	preloadSet.erase(name);
	return 0;
}

// The pointer leads into the soundItems vector, so it holds only until the vector grows past its
// capacity or is cleared; keep the id rather than the pointer. Id 0, negative ids and ids past the
// end give null.
SoundItem* CSound::GetSoundItem(int id)
{
	if (id <= 0 || static_cast<size_t>(id) >= soundItems.size())
		return nullptr;
	return &soundItems[static_cast<size_t>(id)];
}

// Prefers the first idle source and otherwise offers the busy one of lowest priority. It does not
// weigh that priority against the new sound's, which is left to the caller. Pass false for lock
// only when soundMutex is already held or not needed.
CSoundSource* CSound::GetNextBestSource(bool lock)
{
	std::unique_lock<std::recursive_mutex> guard(soundMutex, std::defer_lock);
	if (lock)
		guard.lock();

	if (soundSources.empty())
		return nullptr;
	for (CSoundSource& source : soundSources) {
		if (!source.IsPlaying(false))
			return &source;
	}
	CSoundSource* best = nullptr;
	int32_t bestPriority = std::numeric_limits<int32_t>::max();
	for (CSoundSource& source : soundSources) {
		// Because of <=, a source is found even if all priorities equal the starting maximum, and
		// a tie goes to the later one: priorities 3, 1, 1 select the third source.
		if (source.GetCurrentPriority() <= bestPriority) {
			best = &source;
			bestPriority = source.GetCurrentPriority();
		}
	}
	return best;
}

void CSound::UpdateListener(const float3& pos, const float3& forward, const float3& up, float ground)
{
	{
		// Takes listenerMutex and not soundMutex, so the caller need not wait for a tick that is
		// loading sounds.
		const std::scoped_lock lock(listenerMutex);
		listenerPos = pos;
		listenerDir = forward;
		listenerUp = up;
		// The floor of 1 keeps the division in UpdateListenerReal away from zero and negative
		// heights when the listener is at or below the ground.
		listenerHeightAboveGround = std::max(1.0f, pos.y - ground);
	}
	// Raised after the values are stored. Several calls between two ticks leave one flag, and the
	// tick applies the latest values.
	listenerNeedsUpdate.store(true, std::memory_order_release);
}

void CSound::NewFrame()
{
	// The music channel too: its sample plays would stop for good after the first 1000.
	for (IAudioChannel* channel :
	     {Channels::General, Channels::Battle, Channels::UnitReply, Channels::UserInterface, Channels::BGMusic})
		channel->ResetFrameEmits();
}

void CSound::ApplyListenerGain()
{
	if (alcContext != nullptr)
		openAL.alListenerf(AL_GAIN, (muted || appIsIconified) ? 0.0f : masterVolume);
}

void CSound::ConfigNotify(const std::string& key, const std::string& value)
{
	const std::scoped_lock lock(soundMutex);
	// Text that is not a number gives 0. Keys with fractional or textual values use the raw string
	// instead.
	const int number = std::atoi(value.c_str());

	if (key == "snd_volmaster") {
		// Stored even while muted or iconified; Mute and Iconified read it when they bring the
		// sound back.
		masterVolume = static_cast<float>(number) * 0.01f;
		if (!muted && !appIsIconified && alcContext != nullptr)
			openAL.alListenerf(AL_GAIN, masterVolume);
	} else if (key == "snd_eaxpreset") {
		efx.SetPreset(value, true, true);
	} else if (key == "snd_filter") {
		float gainLF = 1.0f;
		float gainHF = 1.0f;
		// "0.5 0.8" sets both gains; "0.5" alone leaves the second at 1.
		std::sscanf(value.c_str(), "%f %f", &gainLF, &gainHF);
		efx.sfxProperties.filter_props_f[AL_LOWPASS_GAIN] = gainLF;
		efx.sfxProperties.filter_props_f[AL_LOWPASS_GAINHF] = gainHF;
		efx.CommitEffects(nullptr);
	} else if (key == "UseEFX") {
		if (number != 0)
			efx.Enable();
		else
			efx.Disable();
	} else if (key == "snd_volgeneral") {
		Channels::General->SetVolume(static_cast<float>(number) * 0.01f);
	} else if (key == "snd_volunitreply") {
		Channels::UnitReply->SetVolume(static_cast<float>(number) * 0.01f);
	} else if (key == "snd_volbattle") {
		Channels::Battle->SetVolume(static_cast<float>(number) * 0.01f);
	} else if (key == "snd_volui") {
		Channels::UserInterface->SetVolume(static_cast<float>(number) * 0.01f);
	} else if (key == "snd_volmusic") {
		Channels::BGMusic->SetVolume(static_cast<float>(number) * 0.01f);
	} else if (key == "snd_airAbsorption") {
		efx.ConfigNotify(key, value);
	} else if (key == "PitchAdjust") {
		// Must run before the mode changes: with mode 0 PitchAdjust does nothing, and the last
		// pitch would stay in force.
		if (number == 0)
			PitchAdjust(1.0f);
		pitchAdjustMode = number;
	}
}

// Mode 1 softens the change by a square root, so 4 gives a pitch of 2; mode 2 takes 4 as it is. In
// other modes the global pitch is left alone.
void CSound::PitchAdjust(float newPitch)
{
	const std::scoped_lock lock(soundMutex);
	if (pitchAdjustMode == 1)
		CSoundSource::globalPitch = std::sqrt(newPitch);
	else if (pitchAdjustMode == 2)
		CSoundSource::globalPitch = newPitch;
}

// Toggles, and returns the new state. A listener gain of 0 silences the output while the sources
// go on playing.
bool CSound::Mute()
{
	const std::scoped_lock lock(soundMutex);
	muted = !muted;
	if (alcContext != nullptr)
		openAL.alListenerf(AL_GAIN, muted ? 0.0f : masterVolume);
	return muted;
}

void CSound::Iconified(bool state)
{
	const std::scoped_lock lock(soundMutex);
	// While muted only the flag is recorded, so that restoring the window does not undo the mute.
	if (state != appIsIconified && !muted && alcContext != nullptr)
		openAL.alListenerf(AL_GAIN, state ? 0.0f : masterVolume);
	appIsIconified = state;
}

void CSound::PrintDebugInfo()
{
	const std::scoped_lock lock(soundMutex);
}

void CSound::CommitEffects(const EAXSfxProps* props)
{
	efx.CommitEffects(props);
}

void CSound::UpdateThread(int cfgMaxSounds)
{
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s][1] cfgMaxSounds=%d", "UpdateThread", cfgMaxSounds);
	Threading::SetAudioThread();
	Watchdog::RegisterThread(WDT_AUDIO);
	Threading::SetThreadName("openal");

	if (InitThread(cfgMaxSounds)) {
		Threading::SetThreadName("audio");
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s][2]", "UpdateThread");

		// The flag is tested once per round, so Kill may wait for the rest of a sleep, one more
		// tick and the teardown.
		while (!soundThreadQuit) {
			tarnel_time::FromMilliSecs(TickMs).sleep(true);
			Watchdog::ClearTimer(WDT_AUDIO);
			Update();
		}
	}

	Watchdog::DeregisterThread(WDT_AUDIO);
	// Runs after a failed InitThread too, so Cleanup is then called twice and has to cope with a
	// device already closed.
	TeardownThread();
	// SDL keeps this thread's error text until the thread's SDL storage is cleaned, which
	// it does by itself only for threads it started: left, the leak check at exit reports
	// it and symbolises every frame to match it against its suppressions.
	SDL_TLSCleanup();
}

// The caller holds soundMutex, as the collected pointers lead into soundItems. Two plays of "a"
// and three of "b" are logged as "5 plays of 2 items: a=2 b=3".
void CSound::LogPlayedItems() const
{
	// One line whatever happened: a silent match shows "0 plays" rather than nothing.
	std::vector<const SoundItem*> played;
	std::size_t plays = 0;
	for (const SoundItem& item : soundItems) {
		if (item.timesPlayed == 0)
			continue;
		played.push_back(&item);
		plays += item.timesPlayed;
	}
	std::sort(played.begin(), played.end(), [](const SoundItem* a, const SoundItem* b) { return a->name < b->name; });
	std::string list;
	for (const SoundItem* item : played)
		list += " " + item->name + "=" + std::to_string(item->timesPlayed);
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s] %zu plays of %zu items:%s", "Kill", plays, played.size(),
	       list.c_str());
}

void CSound::TeardownThread()
{
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s][3] #sources=%u #items=%u", "UpdateThread",
	       static_cast<unsigned>(soundSources.size()), static_cast<unsigned>(soundItems.size()));
	{
		// Destroying a source reports to its channel, which the main thread may be using.
		const std::scoped_lock lock(soundMutex);
		// Has to come before the items are cleared, since the play counts live in them.
		LogPlayedItems();
		soundSources.clear();
		soundItems.clear();
	}
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s][4] ctx=%p dev=%p", "UpdateThread", static_cast<void*>(alcContext),
	       static_cast<void*>(alcDevice));
	// Sources and effects go before Cleanup, while the OpenAL context they were made in still
	// exists.
	efx.Kill();
	efx.Reset();
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s][5] ctx=%p dev=%p", "UpdateThread", static_cast<void*>(alcContext),
	       static_cast<void*>(alcDevice));
	Cleanup();
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s][6]", "UpdateThread");
}

bool CSound::InitThread(int cfgMaxSounds)
{
	std::unique_lock<std::recursive_mutex> lock(soundMutex);
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s][1]", "InitThread");

	OpenLoopbackDevice(configuredDevice);
	// The direct device is the fallback, tried only if the loopback route left no context.
	if (alcContext == nullptr)
		OpenOpenALDevice(configuredDevice);

	// Each message must hold one %s, which is filled with the function name. Setting the quit flag
	// tells those who poll SoundThreadQuit that no sound will come.
	const auto fail = [this](const char* message) {
		LOG_SL(LOG_SECTION_SOUND, L_ERROR, message, "InitThread");
		Cleanup();
		soundThreadQuit = true;
		return false;
	};
	if (alcContext == nullptr)
		return fail("[Sound::%s][3] failed to create context");
	// OpenAL calls act on the current context, so this precedes every al call below.
	if (!openAL.alcMakeContextCurrent(alcContext))
		return fail("[Sound::%s][3] failed to set current context");
	CheckError("[Sound::Init::MakeContextCurrent]");

	// The string queries may return null, which must not reach a %s.
	const auto text = [](const ALchar* s) { return (s != nullptr) ? s : ""; };
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "[Sound::%s][4][OpenAL API Info]", "InitThread");
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "  Vendor:         %s", text(openAL.alGetString(AL_VENDOR)));
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "  Version:        %s", text(openAL.alGetString(AL_VERSION)));
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "  Renderer:       %s", text(openAL.alGetString(AL_RENDERER)));
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "  AL Extensions:  %s", text(openAL.alGetString(AL_EXTENSIONS)));
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "  ALC Extensions: %s", text(openAL.alcGetString(alcDevice, ALC_EXTENSIONS)));
	LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "  Devices:");
	const std::vector<std::string> devices = GetSoundDevices();
	if (devices.empty())
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "    [N/A]");
	for (const std::string& device : devices)
		LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "    [%s]", device.c_str());

	GenSources(GetMaxMonoSources(alcDevice, cfgMaxSounds));

	openAL.alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
	openAL.alDopplerFactor(0.2f);
	openAL.alListenerf(AL_GAIN, masterVolume);
	CheckError("[Sound::Init]");

	efx.Reset();
	efx.Init(alcDevice, efxSettings);
	CheckError("[Sound::Init::EFX]");

	lock.unlock();
	// Raised only after a complete start; on failure it keeps the false that ResetState gave it.
	canLoadDefs = true;

	if (loopbackSupported && sdlDeviceID > 0)
		StartSDLPlayback();
	return true;
}

// Stops at the first source the device refuses: if 128 are asked for and the 61st is invalid, that
// one is removed and the pool holds 60. Reserving up front keeps the sources from being moved
// while the pool fills.
void CSound::GenSources(int alMaxSounds)
{
	soundSources.clear();
	soundSources.reserve(static_cast<size_t>(std::max(alMaxSounds, 0)));
	for (int i = 0; i < alMaxSounds; ++i) {
		soundSources.emplace_back();
		if (!soundSources.back().IsValid()) {
			soundSources.pop_back();
			LOG_SL(LOG_SECTION_SOUND, L_WARNING, "[Sound::%s] alMaxSounds=%d but numSources=%d", "GenSources", alMaxSounds,
			       static_cast<int>(soundSources.size()));
			break;
		}
	}
}

void CSound::Update()
{
	const std::scoped_lock lock(soundMutex);
	for (size_t n = std::min(preloadSet.size(), MaxPreloadsPerTick); n > 0; --n) {
		// A copy, because GetSoundId erases the set's element while still using the name passed to
		// it.
		const std::string name = *preloadSet.begin();
		GetSoundId(name);
		// A name GetSoundId could not take out (no sources) must not block the queue.
		preloadSet.erase(name);
	}
	for (CSoundSource& source : soundSources)
		source.Update();
	CheckError("[Sound::Update]");
	UpdateListenerReal();
}

void CSound::UpdateListenerReal()
{
	// The flag is cleared before the values are read, so an update arriving in between raises it
	// again and is picked up by the next tick.
	if (!listenerNeedsUpdate.exchange(false, std::memory_order_acquire))
		return;

	float3 pos;
	float3 dir;
	float3 up;
	float height = 1.0f;
	{
		const std::scoped_lock lock(listenerMutex);
		pos = listenerPos;
		dir = listenerDir;
		up = listenerUp;
		height = listenerHeightAboveGround;
	}

	const float3 alPos = pos * CSoundSource::WorldToAL;
	openAL.alListener3f(AL_POSITION, alPos.x, alPos.y, alPos.z);

	// At a height of 300 the modifier is 1; at 1200 it is 600 / 1200 = 0.5.
	const float modifier = std::min(1.0f, RolloffHeight / height);
	CSoundSource::heightRolloffModifier = modifier;
	efx.SetHeightRolloffModifer(modifier);

	// AL_ORIENTATION takes six floats, the forward vector followed by the up vector.
	const ALfloat orientation[6] = {dir.x, dir.y, dir.z, up.x, up.y, up.z};
	openAL.alListenerfv(AL_ORIENTATION, orientation);
	CheckError("[Sound::UpdateListener]");
}
