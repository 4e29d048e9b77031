// The sound system as the rest of the engine reaches it: whether a sound item
// of a name is defined, the id of the item for a name (loading its file when
// needed), the game's sound definitions, the game speed its pitch follows, the
// listener's place, the simulation's frames and the map's reverb. One instance
// at a time; until a sound system installs itself, a silent one answers (no
// items, id 0, every call does nothing). Sounds play through the channels
// (IAudioChannel.h). Main thread, and the game's load. Unsynced.
#pragma once

#include "System/float3.h"

#include <string>

class LuaParser;
struct EAXSfxProps;

class ISound {
public:
	virtual ~ISound() = default;

	/// True when a sound item of that name is defined.
	virtual bool HasSoundItem(const std::string& name) const = 0;
	/// The id of the item of that name, loading the sound file of that path when no item
	/// exists yet; 0 stands for no sound.
	virtual int GetSoundId(const std::string& name) = 0;
	/// The game runs at a new speed; sounds may follow it.
	virtual void PitchAdjust(float newPitch) { (void)newPitch; }
	/// The game's sound items from its "gamedata/sounds.lua", a parser not yet run; false
	/// when none were loaded.
	virtual bool LoadSoundDefs(LuaParser* parser)
	{
		(void)parser;
		return false;
	}
	/// Once a simulation frame.
	virtual void NewFrame() {}
	/// The listener follows the camera: its position and unit forward and up vectors.
	virtual void UpdateListener(const float3& pos, const float3& forward, const float3& up)
	{
		(void)pos, (void)forward, (void)up;
	}
	/// The loaded map's reverb takes effect (null: the current one again).
	virtual void CommitEffects(const EAXSfxProps* props) { (void)props; }

	/// The installed sound system, else the silent one; never null.
	static ISound* GetInstance() { return (instance != nullptr) ? instance : &SilentInstance(); }
	/// Installs `sound` (null: the silent one again); the caller keeps ownership.
	static void SetInstance(ISound* sound) { instance = sound; }

private:
	class CSilentSound;
	static ISound& SilentInstance();

	static inline ISound* instance = nullptr;
};

class ISound::CSilentSound final : public ISound {
public:
	bool HasSoundItem(const std::string&) const override { return false; }
	int GetSoundId(const std::string&) override { return 0; }
};

inline ISound& ISound::SilentInstance()
{
	static CSilentSound silent;
	return silent;
}
