// The sound side's ear for the units: who hears a raised sound, and the channel and
// form it plays in, with the channels replaced by recorders.
#include "Sound/UnitSoundPlayer.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Rules/GuiSoundSet.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitSounds.h"
#include "Sound/GameSoundIds.h"
#include "Sound/IAudioChannel.h"
#include "System/Sound/ISound.h"
#include "Sound/UnitSoundAudience.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {
// Every override ignores the volume and appends one line, "<channel name>: <form of play>", to a
// log that the fixture's three channels share, so a single vector shows both the channel and the
// order across channels. The form names the overload that was called: "sample", "placed sample",
// "moving sample", "object sample", "object set" or "set".
class CRecordingChannel final : public IAudioChannel {
public:
	explicit CRecordingChannel(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
	void PlaySample(int id, float) override { Note("sample " + std::to_string(id)); }
	void PlaySample(int id, const float3&, float) override { Note("placed sample " + std::to_string(id)); }
	void PlaySample(int id, const float3&, const float3&, float) override
	{
		Note("moving sample " + std::to_string(id));
	}
	void PlaySample(int id, const CWorldObject*, float) override { Note("object sample " + std::to_string(id)); }
	void PlayRandomSample(const GuiSoundSet&, const CWorldObject*) override { Note("object set"); }
	// The log line says only "set", so this overload also keeps the set's first index, the place
	// and the velocity for tests that must tell two set plays apart.
	void PlayRandomSample(const GuiSoundSet& set, const float3& pos, const float3& velocity) override
	{
		Note("set");
		setPlays.push_back({set.firstIndex, pos, velocity});
	}

	struct SSetPlay {
		uint64_t first;
		float3 pos;
		float3 velocity;
		// Lets EXPECT_EQ compare whole vectors of plays; the floats are compared exactly, so
		// expected values must be ones the code passes through unchanged.
		bool operator==(const SSetPlay&) const = default;
	};
	std::vector<SSetPlay> setPlays;

private:
	void Note(const std::string& what) { log.push_back(name + ": " + what); }
	// Held by reference, so the log has to outlive the channel.
	std::vector<std::string>& log;
	std::string name;
};

/// Knows every name as an item of id 7.
class CSevenSound : public ISound {
public:
	bool HasSoundItem(const std::string&) const override { return true; }
	// The 7 in the expected "sample 7" lines comes from here, whatever the name asked for.
	int GetSoundId(const std::string&) override { return 7; }
};

class UnitSoundPlayerTest : public testing::Test {
protected:
	// Saves each global it changes, then points the three channels at recorders and the sound
	// system at the stub. Tests set the viewer in gu themselves; only the old values are kept
	// here.
	void SetUp() override
	{
		eventHandler.ResetState();
		// team 2 of ally team 1; ally team 0 sees it, ally team 2 has it on radar only
		unit.team = 2;
		unit.allyteam = 1;
		unit.StoreLosStatus(0, CUnit::LOS_INLOS);
		unit.StoreLosStatus(2, CUnit::LOS_INRADAR);
		savedGeneral = Channels::General;
		savedReply = Channels::UnitReply;
		savedBattle = Channels::Battle;
		Channels::General = &general;
		Channels::UnitReply = &reply;
		Channels::Battle = &battle;
		savedTeam = gu->myTeam;
		savedAllyTeam = gu->myAllyTeam;
		ISound::SetInstance(&sevenSound);
		GameSoundIds::Forget();
	}
	void TearDown() override
	{
		// The player goes first, while the recorders still stand behind the channels. The channel
		// pointers and the sound system instance must then be put back before the fixture's
		// members are destroyed, or the globals would dangle.
		CUnitSoundPlayer::Remove();
		Channels::General = savedGeneral;
		Channels::UnitReply = savedReply;
		Channels::Battle = savedBattle;
		gu->myTeam = savedTeam;
		gu->myAllyTeam = savedAllyTeam;
		GameSoundIds::Forget();
		ISound::SetInstance(nullptr);
	}
	// Builds a script sample of "horn" at the fixture's unit. The event holds pointers to the
	// fixture's unit and name, so it is valid only as long as the fixture. The positional flag
	// keeps its default, which the tests see played as "moving sample".
	SUnitSoundEvent Sound(int audience) const
	{
		SUnitSoundEvent s;
		s.kind = EUnitSound::ScriptSample;
		s.unit = &unit;
		s.soundName = &name;
		s.audience = audience;
		return s;
	}

	CUnit unit;
	const std::string name = "horn";
	CSevenSound sevenSound;
	// Declared before the channels because they take a reference to it: members are built in this
	// order and destroyed in reverse.
	std::vector<std::string> log;
	CRecordingChannel general{log, "general"};
	CRecordingChannel reply{log, "reply"};
	CRecordingChannel battle{log, "battle"};
	IAudioChannel* savedGeneral = nullptr;
	IAudioChannel* savedReply = nullptr;
	IAudioChannel* savedBattle = nullptr;
	int savedTeam = -1;
	int savedAllyTeam = -1;
};
} // namespace

TEST_F(UnitSoundPlayerTest, TheAudienceIsReadForTheViewer)
{
	namespace A = SoundAudience;
	// The unit belongs to team 2 of ally team 1. Ally team 2 has it on radar only, so it fails
	// Sight but passes SightOrRadar; AirSight is not met by the ground sight of ally team 0.
	// OwnTeam compares the team, not the ally team: viewer 5 of ally team 1 hears nothing. An
	// audience number without a meaning, 99, is heard by anyone, and a viewer of -1 or of ally
	// team 7 has no sight.
	struct Case {
		int audience, viewerTeam, viewerAllyTeam;
		bool hears;
	} const cases[] = {
	    {A::Sight, 0, 0, true},         {A::Sight, 3, 2, false},
	    {A::Sight, -1, -1, false},      {A::SightOrRadar, 3, 2, true},
	    {A::SightOrRadar, 2, 1, false}, {A::AirSightOrRadar, 3, 2, true},
	    {A::AirSight, 0, 0, false},     {A::Allies, 2, 1, true},
	    {A::Allies, 0, 0, false},       {A::OwnTeam, 2, 1, true},
	    {A::OwnTeam, 5, 1, false},      {A::OwnTeam, -1, -1, false},
	    {A::Enemies, 0, 0, true},       {A::Enemies, 2, 1, false},
	    {A::Anyone, -1, -1, true},      {99, -1, -1, true},
	    {A::Sight, 0, 7, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.audience << " for team " << c.viewerTeam << " of " << c.viewerAllyTeam);
		EXPECT_EQ(UnitSoundAudience::Hears(Sound(c.audience), c.viewerTeam, c.viewerAllyTeam), c.hears);
	}
}

TEST_F(UnitSoundPlayerTest, PlaysWhatTheLocalPlayerHearsOnItsChannel)
{
	gu->myTeam = 0;
	gu->myAllyTeam = 0;
	eventHandler.UnitSoundRaised(Sound(SoundAudience::Anyone));
	EXPECT_TRUE(log.empty()) << "nothing plays before the game adds the player";

	CUnitSoundPlayer::Add();
	// Added twice on purpose: the log below holds each sound once, so a second Add must not
	// register a second listener.
	CUnitSoundPlayer::Add();
	SUnitSoundEvent flat = Sound(SoundAudience::Sight);
	// Without a position the sound takes the plain overload and is logged as "sample 7" instead of
	// "moving sample 7".
	flat.positional = false;
	eventHandler.UnitSoundRaised(flat);
	eventHandler.UnitSoundRaised(Sound(SoundAudience::Sight));
	// The viewer is on team 0 and the unit on team 2, so this one must leave no line in the log.
	eventHandler.UnitSoundRaised(Sound(SoundAudience::OwnTeam));
	SUnitSoundEvent replied = Sound(SoundAudience::Anyone);
	// The kind picks the channel: a script reply goes to the reply channel, the other kinds raised
	// here to the general one.
	replied.kind = EUnitSound::ScriptReply;
	eventHandler.UnitSoundRaised(replied);
	GuiSoundSet set;
	SUnitSoundEvent unitSound = Sound(SoundAudience::Sight);
	unitSound.kind = EUnitSound::Activate;
	unitSound.set = &set;
	eventHandler.UnitSoundRaised(unitSound);
	EXPECT_EQ(log, (std::vector<std::string>{"general: sample 7", "general: moving sample 7", "reply: moving sample 7",
	                                         "general: set"}))
	    << "once each, the other team's own sound left out";

	// Emptied so that the check after Remove sees only what the last event adds.
	log.clear();
	CUnitSoundPlayer::Remove();
	eventHandler.UnitSoundRaised(Sound(SoundAudience::Anyone));
	EXPECT_TRUE(log.empty());
}

TEST_F(UnitSoundPlayerTest, FireAndImpactSoundsPlayOnTheBattleChannelForEveryViewer)
{
	// A viewer of another ally team, who sees nothing of the unit: the battle is heard by all.
	gu->myTeam = 3;
	gu->myAllyTeam = 2;
	unit.pos = float3(10.0f, 20.0f, 30.0f);
	// The fourth component must not reach the channel: the expected velocity below is just (1, 2,
	// 3).
	unit.speed = float4(1.0f, 2.0f, 3.0f, 9.0f);
	GuiSoundSet fire;
	// The first index serves as the set's mark in the recorded plays: 4 for the shot, 6 for the
	// impact.
	fire.firstIndex = fire.lastIndex = 4;
	GuiSoundSet impact;
	impact.firstIndex = impact.lastIndex = 6;
	eventHandler.WeaponSoundRaised(fire, &unit);
	EXPECT_TRUE(log.empty()) << "nothing plays before the game adds the player";

	CUnitSoundPlayer::Add();
	eventHandler.WeaponSoundRaised(fire, &unit);
	eventHandler.ImpactSoundRaised(impact, float3(5.0f, 6.0f, 7.0f));
	EXPECT_EQ(log, (std::vector<std::string>{"battle: set", "battle: set"}));
	using Play = CRecordingChannel::SSetPlay;
	// The text log cannot tell the two plays apart, so index, place and velocity are checked here.
	// An impact is raised with a point and no unit, hence the zero velocity.
	EXPECT_EQ(battle.setPlays, (std::vector<Play>{{4, unit.pos, float3(1.0f, 2.0f, 3.0f)},
	                                              {6, float3(5.0f, 6.0f, 7.0f), float3()}}))
	    << "the shot at its unit, moving with it; the impact where it happened, at rest";
}
