// A sound system for tests: installed (with its five channels) for its
// lifetime, the silent one again afterwards. It knows the sound items it is
// given, answers their ids, and records every call and every play with its
// channel, sound id, place and volume. Main test thread only.
#pragma once

#include "Sim/Rules/GuiSoundSet.h"
#include "Sound/IAudioChannel.h"
#include "System/Sound/ISound.h"

#include <array>
#include <map>
#include <string>
#include <vector>

class CTestSoundSystem final : public ISound {
public:
	/// A sample, or a sample of a sound set (soundId -1, the set's first index).
	struct SPlay {
		std::string channel;
		int soundId;
		bool positional;
		float3 pos;
		float volume;
		uint64_t setFirst = 0;
	};

	CTestSoundSystem()
	    : channels{{{*this, "General"}, {*this, "Battle"}, {*this, "UnitReply"}, {*this, "UserInterface"}}}
	{
		ISound::SetInstance(this);
		Channels::General = &channels[0];
		Channels::Battle = &channels[1];
		Channels::UnitReply = &channels[2];
		Channels::UserInterface = &channels[3];
	}
	~CTestSoundSystem() override
	{
		ISound::SetInstance(nullptr);
		for (IAudioChannel** channel :
		     {&Channels::General, &Channels::Battle, &Channels::UnitReply, &Channels::UserInterface})
			*channel = &Channels::Silent();
	}
	CTestSoundSystem(const CTestSoundSystem&) = delete;
	CTestSoundSystem& operator=(const CTestSoundSystem&) = delete;

	/// Sound items by name, with their ids (never 0).
	std::map<std::string, int> items;
	/// The calls to the sound system itself, by name.
	std::vector<std::string> calls;
	std::vector<SPlay> plays;

	/// The plays on one channel.
	std::vector<SPlay> PlaysOn(const std::string& channel) const
	{
		std::vector<SPlay> on;
		for (const SPlay& p : plays) {
			if (p.channel == channel)
				on.push_back(p);
		}
		return on;
	}

	bool HasSoundItem(const std::string& name) const override { return items.count(name) != 0; }
	int GetSoundId(const std::string& name) override
	{
		const auto it = items.find(name);
		return (it != items.end()) ? it->second : 0;
	}
	bool LoadSoundDefsImpl(LuaParser*) override
	{
		calls.push_back("LoadSoundDefs");
		return true;
	}
	void NewFrame() override { calls.push_back("NewFrame"); }
	void UpdateListener(const float3&, const float3&, const float3&, float) override
	{
		calls.push_back("UpdateListener");
	}
	void CommitEffects(const EAXSfxProps*) override { calls.push_back("CommitEffects"); }

private:
	class CChannel final : public IAudioChannel {
	public:
		CChannel(CTestSoundSystem& owner, const char* name) : owner(owner), name(name) {}
		void PlaySample(int soundId, float volume) override
		{
			owner.plays.push_back({name, soundId, false, float3(), volume});
		}
		void PlaySample(int soundId, const float3& pos, const float3&, float volume) override
		{
			owner.plays.push_back({name, soundId, true, pos, volume});
		}
		void PlayRandomSample(const GuiSoundSet& set, const float3& pos, const float3&) override
		{
			owner.plays.push_back({name, -1, true, pos, 1.0f, set.firstIndex});
		}

	private:
		CTestSoundSystem& owner;
		std::string name;
	};

	std::array<CChannel, 4> channels;
};
