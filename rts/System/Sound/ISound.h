// The sound system as the rest of the engine reaches it, and its silent form
// NullSound. One object at a time sits in ISound::singleton: the OpenAL sound
// system (Sound.h) while sound runs, NullSound when it is off or no device
// opened, none before start-up and after exit, when GetInstance answers with
// a NullSound of its own. The front end that starts, reloads and stops the
// sound system (SoundFrontEnd.cpp) is reached through the windowed program's
// graphics (WindowedAppGraphics.h), so the headless one links no sound.
// Main thread, unless an operation says otherwise. Unsynced.
#pragma once

#include "System/Log/ILog.h"
#include "System/float3.h"

#include <cstdint>
#include <string>
#include <vector>

// The log section of every unit of the sound system; each includer registers it,
// and registering a known name changes nothing.
#define LOG_SECTION_SOUND "Sound"
LOG_REGISTER_SECTION_GLOBAL(LOG_SECTION_SOUND)

class LuaParser;
class SoundItem;
class CSoundSource;
struct EAXSfxProps;

class ISound {
public:
	virtual ~ISound() = default;

	/// Brings the sound system up (for OpenAL: starts the sound thread).
	virtual void Init() {}
	/// Takes it down (stops the thread, frees sources and buffers).
	virtual void Kill() {}

	/// Whether a sound item of that name is known. Any thread.
	virtual bool HasSoundItem(const std::string& name) const = 0;
	/// Queues the item's loading for the sound thread; true when not queued yet.
	virtual bool PreloadSoundItem(const std::string& name)
	{
		(void)name;
		return false;
	}
	/// For definitions: GetSoundId when the name is known, else 0 (never loads a file).
	virtual int GetDefSoundId(const std::string& name) { return HasSoundItem(name) ? GetSoundId(name) : 0; }
	/// The id of the item of that name, loading the sound file of that path when no item
	/// exists yet; 0 stands for no sound.
	virtual int GetSoundId(const std::string& name) = 0;
	/// The item of an id, or null. Callers hold the sound mutex.
	virtual SoundItem* GetSoundItem(int id)
	{
		(void)id;
		return nullptr;
	}
	/// A source to play on, or null; `lock` takes the sound mutex for the search.
	virtual CSoundSource* GetNextBestSource(bool lock = true)
	{
		(void)lock;
		return nullptr;
	}

	/// The listener follows the camera: its position, unit forward and up vectors, and the
	/// height of the ground under it, never below the water level (0 without a map).
	virtual void UpdateListener(const float3& pos, const float3& forward, const float3& up, float groundHeight)
	{
		(void)pos, (void)forward, (void)up, (void)groundHeight;
	}
	/// Once a simulation frame.
	virtual void NewFrame() {}
	/// A watched setting changed.
	virtual void ConfigNotify(const std::string& key, const std::string& value) { (void)key, (void)value; }
	/// The game runs at a new speed; sounds may follow it.
	virtual void PitchAdjust(float newPitch) { (void)newPitch; }
	/// Toggles muting; the new muted state.
	virtual bool Mute() { return true; }
	virtual bool IsMuted() const { return true; }
	/// An SDL audio device was added or removed.
	virtual void DeviceChanged(unsigned deviceIndex) { (void)deviceIndex; }
	/// The window was minimised (true) or restored.
	virtual void Iconified(bool state) { (void)state; }
	/// Diagnostic output, for the debug-info console action.
	virtual void PrintDebugInfo() {}
	/// The sound thread has ended. Any thread.
	virtual bool SoundThreadQuit() const { return false; }
	/// The sound system can take definitions. Any thread.
	virtual bool CanLoadSoundDefs() const { return true; }
	virtual const float3& GetListenerPos() const { return zeroPos; }
	/// Names of the output devices.
	virtual std::vector<std::string> GetSoundDevices() { return {}; }
	/// The loaded map's reverb takes effect (null: the current one again).
	virtual void CommitEffects(const EAXSfxProps* props) { (void)props; }

	/// Parses sound definitions from a parser not yet run; false when none were loaded,
	/// also before start-up.
	static bool LoadSoundDefs(LuaParser* parser)
	{
		return (singleton != nullptr) && singleton->LoadSoundDefsImpl(parser);
	}

	/// The current object, else a NullSound of this header's own; never null.
	static ISound* GetInstance();
	/// Puts `sound` in place (null: none); the caller keeps ownership. For tests and
	/// for the front end.
	static void SetInstance(ISound* sound) { singleton = sound; }

	// The front end, defined by the sound library (SoundFrontEnd.cpp); the shell reaches
	// these through the windowed program's graphics.
	/// Builds the five channels and, unless reload, the sound object, then waits until the
	/// sound thread can take definitions or has ended (then null sound takes over).
	static void Initialize(bool reload, bool forceNull);
	/// Initialize with another bound on the wait for the sound thread (30 s there); for tests.
	static void InitializeWithin(bool reload, bool forceNull, int64_t readyLimitMs);
	/// Kills the sound object (deleting it unless reload) and destroys the channels.
	static void Shutdown(bool reload);
	/// Switches a running system to null sound; true when null sound is in force afterwards.
	static bool ChangeOutput(bool forceNull);
	/// The setting "Sound" is off.
	static bool IsNullAudio();

	/// The current sound object: null before start-up and after exit.
	static inline ISound* singleton = nullptr;

protected:
	virtual bool LoadSoundDefsImpl(LuaParser* parser)
	{
		(void)parser;
		return false;
	}

private:
	static inline const float3 zeroPos{};
};

/// Silent, always ready, no thread, no items.
class NullSound final : public ISound {
public:
	bool HasSoundItem(const std::string&) const override { return false; }
	int GetSoundId(const std::string&) override { return 0; }
	void PrintDebugInfo() override { LOG_SL(LOG_SECTION_SOUND, L_NOTICE, "Null Sound System"); }
};

inline ISound* ISound::GetInstance()
{
	static NullSound silent;
	return (singleton != nullptr) ? singleton : &silent;
}

