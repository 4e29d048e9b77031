// The sound functions of the unsynced API over a recording sound object and
// recording channels: which channel and form each PlaySoundFile call picks by its
// argument count and types, the music stream calls, and the answers a synced
// caller gets.
#include "LuaHosting/LuaContextData.h"
#include "Lua/LuaHostTestUtil.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "Sound/IAudioChannel.h"
#include "System/Sound/ISound.h"
#include "lib/lua/LuaTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// Knows one item, "boom", with id 7. Every other name gets id 0 and a false, which is what the
// tests with 'none' lean on.
class CRecordingSound final : public ISound {
public:
	bool HasSoundItem(const std::string& name) const override { return name == "boom"; }
	int GetSoundId(const std::string& name) override { return HasSoundItem(name) ? 7 : 0; }
	bool PreloadSoundItem(const std::string& name) override { return HasSoundItem(name); }
	std::vector<std::string> GetSoundDevices() override { return {"first", "second"}; }
	// Counts loads apart from what the script is told, so a load that ran can be told from an
	// answer of false.
	int loads = 0;

protected:
	// The answer depends on there being a parser and not on what the definitions hold, so the path
	// in the tests carries no meaning here.
	bool LoadSoundDefsImpl(LuaParser* parser) override
	{
		++loads;
		return parser != nullptr;
	}
};

// Starts each log entry with its channel's name, so one log shared by five channels shows both who
// was called and in what order.
class CRecordingChannel final : public IAudioChannel {
public:
	// The log is kept by reference and has to outlive the channel.
	explicit CRecordingChannel(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
	// The three overloads drop the position and speed vectors. The log therefore proves which form
	// was picked and with what id and volume, but not where the sound was placed.
	void PlaySample(int id, float v) override { Log("plain", id, v); }
	void PlaySample(int id, const float3&, float v) override { Log("placed", id, v); }
	void PlaySample(int id, const float3&, const float3&, float v) override { Log("moving", id, v); }
	void StreamPlay(const std::string& path, float v, bool enqueue) override
	{
		// The stream volume stays out of the entry; the cast below just marks it as used.
		log.push_back(name + " stream " + path + (enqueue ? " queued" : ""));
		static_cast<void>(v);
	}
	void StreamPause() override { log.push_back(name + " pause"); }
	// The two times differ so that a swapped pair would show in the script's answer.
	float StreamGetTime() override { return 90.0f; }
	float StreamGetPlayTime() override { return 12.0f; }
	// Reads the volume member inherited from the channel interface, as setting the stream volume
	// leaves no log entry.
	float Volume() const { return volume; }

private:
	void Log(const char* form, int id, float v)
	{
		// std::to_string writes six decimals for a float, so a volume of 0.5 is expected as
		// "0.500000".
		log.push_back(name + " " + form + " " + std::to_string(id) + " " + std::to_string(v));
	}
	std::string name;
	std::vector<std::string>& log;
};

class LuaUnsyncedSoundTest : public CPooledLuaTest {
protected:
	void SetUp() override
	{
		CPooledLuaTest::SetUp();
		// TearDown puts these back by index, so the order here and there must stay the same.
		saved = {Channels::General, Channels::Battle, Channels::UnitReply, Channels::UserInterface, Channels::BGMusic};
		Channels::General = &general;
		Channels::Battle = &battle;
		Channels::UnitReply = &reply;
		Channels::UserInterface = &ui;
		Channels::BGMusic = &music;
		ISound::SetInstance(&sound);
		state = std::make_unique<CEngineLuaState>(false);
		// Both groups of functions go into this one table on the stack top, which then becomes the
		// global the scripts call.
		lua_newtable(state->L);
		LuaUnsyncedCtrl::PushEntries(state->L);
		LuaUnsyncedRead::PushEntries(state->L);
		lua_setglobal(state->L, "Tarnel");
	}
	void TearDown() override
	{
		// The Lua state is closed first, while the channels and the sound object are still
		// installed. The globals are then reset because the recording objects die with the
		// fixture.
		state.reset();
		ISound::SetInstance(nullptr);
		Channels::General = saved[0];
		Channels::Battle = saved[1];
		Channels::UnitReply = saved[2];
		Channels::UserInterface = saved[3];
		Channels::BGMusic = saved[4];
		CPooledLuaTest::TearDown();
	}
	// Cuts the chunk name and line out of an error, so that 'error: [string "x"]:1: bad' becomes
	// "error: bad". The 5 is the length of "]:1: "; other results pass through unchanged.
	std::string Run(const std::string& code)
	{
		const std::string result = EvalLua(state->L, code);
		const std::string::size_type at = result.find("]:1: ");
		return (result.starts_with("error: [string ") && at != std::string::npos) ? "error: " + result.substr(at + 5)
		                                                                          : result;
	}

	// Declared before the channels that refer to it, so it is destroyed after them.
	std::vector<std::string> log;
	CRecordingSound sound;
	CRecordingChannel general{"general", log}, battle{"battle", log}, reply{"reply", log}, ui{"ui", log},
	    music{"music", log};
	std::vector<IAudioChannel*> saved;
	std::unique_ptr<CEngineLuaState> state;
};
} // namespace

TEST_F(LuaUnsyncedSoundTest, TheArgumentCountAndTypesPickTheChannelAndTheForm)
{
	// A string in third place names the channel, and what follows is ignored, so 'sfx', 2, 3 is no
	// position. Three numbers there are a position. Arguments six to eight are a speed if they are
	// numbers; with 2, 'x', 'y' the 2 is taken as the channel, reply. A table as ninth argument
	// falls back to general.
	const std::pair<const char*, const char*> cases[] = {
	    {"'boom'", "general plain 7 1.000000"},
	    {"'boom', 0.5", "general plain 7 0.500000"},
	    {"'boom', 1, 'BATTLE'", "battle plain 7 1.000000"},
	    {"'boom', 1, 'voice'", "reply plain 7 1.000000"},
	    {"'boom', 1, 3", "ui plain 7 1.000000"},
	    {"'boom', 1, ''", "general plain 7 1.000000"},
	    {"'boom', 1, 'ui', nil", "ui plain 7 1.000000"},
	    {"'boom', 1, 'sfx', 2, 3", "battle plain 7 1.000000"},
	    {"'boom', 1, 10, 20, 30", "general placed 7 1.000000"},
	    {"'boom', 1, 10, 20, 30, 'ui'", "ui placed 7 1.000000"},
	    {"'boom', 1, 10, 20, 30, 2, 'x', 'y'", "reply placed 7 1.000000"},
	    {"'boom', 1, 10, 20, 30, 1, 2, 3", "general moving 7 1.000000"},
	    {"'boom', 1, 10, 20, 30, 1, 2, 3, 'battle'", "battle moving 7 1.000000"},
	    {"'boom', 1, 10, 20, 30, 1, 2, 3, {}", "general moving 7 1.000000"},
	};
	for (const auto& [args, played] : cases) {
		SCOPED_TRACE(args);
		// Cleared for each case, as exactly one new entry is expected.
		log.clear();
		EXPECT_EQ(Run(std::string("return Tarnel.PlaySoundFile(") + args + ")"), "true");
		ASSERT_EQ(log.size(), 1u);
		EXPECT_EQ(log[0], played);
	}
	log.clear();
	EXPECT_EQ(Run("return Tarnel.PlaySoundFile('none', 1, 'ui')"), "false");
	EXPECT_TRUE(log.empty());
	// 0/0 is NaN in Lua, and a position holding it raises an error. The later count of one entry
	// also shows that this call played nothing.
	EXPECT_TRUE(Run("return Tarnel.PlaySoundFile('boom', 1, 0/0, 1, 1)").starts_with("error:"));
	state->context.synced = true;
	EXPECT_EQ(Run("return Tarnel.PlaySoundFile('boom')"), "false");
	EXPECT_EQ(log.size(), 1u) << "a synced caller's sound plays all the same";
}

TEST_F(LuaUnsyncedSoundTest, TheMusicStreamAndTheDevices)
{
	EXPECT_EQ(Run("return Tarnel.PlaySoundStream('song.ogg', 0.5, true)"), "true");
	// Both calls return nothing and both reach the channel; the binding does not swallow the
	// second one.
	EXPECT_EQ(Run("Tarnel.PauseSoundStream() Tarnel.PauseSoundStream()"), "");
	EXPECT_EQ(log, (std::vector<std::string>{"music stream song.ogg queued", "music pause", "music pause"}));
	// A negative volume ends up as 0.
	EXPECT_EQ(Run("Tarnel.SetSoundStreamVolume(-1)"), "");
	EXPECT_EQ(music.Volume(), 0.0f);
	// The play time comes first and the total second.
	EXPECT_EQ(Run("return Tarnel.GetSoundStreamTime()"), "12\t90");
	// The devices come as an array from 1 of tables with a name field.
	EXPECT_EQ(Run("local d = Tarnel.GetSoundDevices() return #d, d[1].name, d[2].name"), "2\tfirst\tsecond");
	EXPECT_EQ(Run("return Tarnel.PreloadSoundItem('boom'), Tarnel.PreloadSoundItem('none')"), "true\tfalse");
	EXPECT_EQ(Run("return Tarnel.LoadSoundDef('gamedata/moresounds.lua')"), "true");
	state->context.synced = true;
	EXPECT_EQ(Run("return Tarnel.PreloadSoundItem('boom'), Tarnel.PlaySoundStream('a.ogg')"), "false\tfalse");
	EXPECT_EQ(Run("return Tarnel.LoadSoundDef('gamedata/moresounds.lua')"), "false");
	// One load came from the unsynced call and one from the synced call that was answered false.
	EXPECT_EQ(sound.loads, 2) << "a synced caller's definitions load all the same";
	// Without a sound object the silent one loads nothing.
	state->context.synced = false;
	ISound::SetInstance(nullptr);
	EXPECT_EQ(Run("return Tarnel.LoadSoundDef('gamedata/moresounds.lua')"), "false");
}
