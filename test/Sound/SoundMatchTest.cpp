// A hosted match heard through the OpenAL sound system (its thread running over
// the recording OpenAL) against the same match with the silent system: two
// rows of turrets shell each other for 600 frames; their COB scripts play unit
// replies and sounds at the unit and at the listener, their weapons sound as
// they fire (both heard by the sound side the game installs), and an interface of the
// test plays each explosion's sound and a reply to each order. Every frame's
// sync checksum and synced generator state must be the same with sound and
// without, on 1, 2 and 8 worker threads: what is heard draws only from the
// unsynced generator and the items' own ones, and changes nothing synced.
#include "FakeOpenAL.h"
#include "Game/GameHostFixture.h"
#include "SoundTestSupport.h"

#include "Game/Game.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "Sim/Units/Scripts/CobWriter.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitSounds.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/GlobalRNG.h"
#include "System/Log/LogCapture.h"
#include "Sound/IAudioChannel.h"
#include "System/Sound/ISound.h"
#include "Sound/Sound.h"
#include "Sound/UnitSoundAudience.h"
#include "System/Sync/SyncChecker.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {
constexpr int MatchFrames = 600;

// The instruction words of the file format (test/Sim/Units/Scripts/CobTestUtil.h names them all).
enum : int {
	PushConst = 0x10021001,
	PopDiscard = 0x10024000,
	Sleep = 0x10013000,
	Rand = 0x10041000,
	GetValue = 0x10043000,
	StartScript = 0x10061000,
	Jump = 0x10064000,
	Return = 0x10065000,
	PlaySoundOp = 0x10072000,
};

/// The turret's script: Create starts Loop, which plays "ping" as a unit reply, "hum" at the
/// unit and at the listener, then sleeps 100 to 300 ms (a synced draw) and starts over; every
/// aim is good at once.
std::string TurretCob()
{
	constexpr int PlaySoundValue = 101;
	constexpr int AnyAudience = 4;
	SCobWriter writer;
	writer.version = 6;
	writer.pieces = {"base"};
	writer.sounds = {"ping", "hum"};
	// Loop is function 0, so its code starts at word 0, where its jump goes back to.
	writer.Func("Loop", {PushConst, 2,   PlaySoundOp, 0,          PushConst, PlaySoundValue,
	                     PushConst, 1,   PushConst,   100,        PushConst, AnyAudience,
	                     PushConst, 0,   GetValue,    PopDiscard, PushConst, PlaySoundValue,
	                     PushConst, 1,   PushConst,   60,         PushConst, AnyAudience,
	                     PushConst, 1,   GetValue,    PopDiscard, PushConst, 100,
	                     PushConst, 300, Rand,        Sleep,      Jump,      0});
	writer.Func("Create", {StartScript, 0, 0, PushConst, 0, Return});
	writer.Func("AimWeapon1", {PushConst, 1, Return});
	const std::vector<std::uint8_t> bytes = writer.Bytes();
	return std::string(bytes.begin(), bytes.end());
}

std::map<std::string, std::string> MatchGame()
{
	const std::string root = "games/soundmatch.qdd/";
	std::map<std::string, std::string> files = {
	    {root + "modinfo.lua", "return {name = 'Sound Match', shortName = 'SM', version = '1', modtype = 1}"},
	    {root + "scripts/turret.cob", TurretCob()},
	    {root + "gamedata/defs.lua", R"(return {
	UnitDefs = {
		turret = {name = 'Turret', category = 'turret', health = 20000, footprintX = 2, footprintZ = 2, sightDistance = 700,
			script = 'turret.cob', weapons = {{name = 'shell'}}, sounds = {ok = {'reply1', 'reply2'}}},
	},
	WeaponDefs = {
		shell = {weaponType = 'Cannon', range = 450, weaponVelocity = 300, fireSubmersed = true, reloadTime = 0.5, areaOfEffect = 24,
			soundStart = 'bang', soundHit = 'boom', damage = {default = 5}},
	},
	FeatureDefs = {}, MoveDefs = {}, ArmorDefs = {},
})"},
	    // Spreads of gain and pitch: each play draws from the item's own generator.
	    {root + "gamedata/sounds.lua", R"(return {SoundItems = {
	ping = {file = 'sounds/ping.wav', priority = 2},
	hum = {file = 'sounds/hum.wav', gainmod = 0.3, pitchmod = 0.2, maxconcurrent = 4},
	bang = {file = 'sounds/bang.wav', pitchmod = 0.1},
	boom = {file = 'sounds/boom.wav', gainmod = 0.5, maxdist = 3000},
	reply1 = {file = 'sounds/reply.wav', priority = 5},
	reply2 = {file = 'sounds/reply.wav', priority = 5, pitch = 1.2},
}})"},
	    // Two rows of eight in sight of each other, 250 apart; each order gets a reply from the interface.
	    {root + "LuaRules/main.lua", R"(
function GameFrame(n)
	if n == 1 then
		for i = 0, 7 do
			for team, z in pairs({[0] = 130, [1] = 380}) do
				Tarnel.SetUnitAlwaysVisible(Tarnel.CreateUnit('turret', 90 + 45 * i, 0, z, 0, team), true)
			end
		end
	end
	if n % 45 == 0 then
		local ours, theirs = Tarnel.GetTeamUnits(0), Tarnel.GetTeamUnits(1)
		for i, unitID in ipairs(ours) do
			local target = theirs[(i + n) % #theirs + 1]
			if target then Tarnel.GiveOrderToUnit(unitID, 20, {target}, {}) end
		end
	end
end
)"},
	    {root + "LuaRules/draw.lua", "-- The rules draw nothing.\n"},
	};
	for (const char* name : {"ping", "hum", "bang", "boom", "reply"})
		files[root + "sounds/" + name + ".wav"] = ShortMonoWav();
	return files;
}

std::string MatchScript()
{
	return CGameHostFixture::Script({{"GameType", "Sound Match 1"}, {"NumTeams", "2"}, {"FixedRNGSeed", "7"}},
	                                // Far above real time: the server makes frames as fast as the host runs them.
	                                "\t[MODOPTIONS]\n\t{\n\t\tminspeed=1000;\n\t\tmaxspeed=1000;\n\t}\n"
	                                "\t[TEAM1]\n\t{\n\t\tTeamLeader=0;\n\t\tAllyTeam=1;\n\t}\n"
	                                "\t[ALLYTEAM1]\n\t{\n\t\tNumAllies=0;\n\t}\n");
}

/// What the simulation left after each frame.
struct SFrameState {
	int frame;
	uint32_t checksum;
	uint64_t syncedRandom;
	bool operator==(const SFrameState&) const = default;
};

void PrintTo(const SFrameState& s, std::ostream* out)
{
	*out << "frame " << s.frame << " checksum " << std::hex << s.checksum << " random " << s.syncedRandom << std::dec;
}

/// The sounds the simulation raised and the events the interface heard.
struct SHeard {
	int unitReplies = 0;
	int scriptSounds = 0;
	int weaponSounds = 0;
	int explosions = 0;
	int orders = 0;
	bool operator==(const SHeard&) const = default;
};

void PrintTo(const SHeard& h, std::ostream* out)
{
	*out << "replies " << h.unitReplies << ", script sounds " << h.scriptSounds << ", weapon sounds " << h.weaponSounds
	     << ", explosions " << h.explosions << ", orders " << h.orders;
}

SHeard heard;

/// Runs may go a few frames past the end before the test sees it; those are not compared.
bool InMatch()
{
	return gs->frameNum <= MatchFrames;
}
/// The interface's part: explosions and orders are heard on their channels, and the state
/// after each frame is noted.
class CMatchEars final : public CEventClient {
public:
	CMatchEars() : CEventClient("SoundMatchEars", 0, false)
	{
		// A spectator's view: every unit's orders are heard.
		SetReadAllyTeam(AllAccessTeam);
		RegisterLinkedEvents(this);
		eventHandler.AddClient(this);
	}
	~CMatchEars() override { eventHandler.RemoveClient(this); }

	bool WantsEvent(const std::string& name) override
	{
		return name == "GameFramePost" || name == "Explosion" || name == "UnitCommand" || name == "UnitSoundRaised" ||
		       name == "WeaponSoundRaised";
	}
	void GameFramePost(int frame) override
	{
		if (InMatch())
			frames.push_back({frame, CSyncChecker::g_checksum, gsRNG.pcg.state});
	}
	bool Explosion(int, const WeaponDef* weaponDef, const CExplosionParams& params) override
	{
		heard.explosions += InMatch();
		if (weaponDef != nullptr)
			Channels::Battle->PlayRandomSample(weaponDef->hitSound, params.pos, float3());
		return false;
	}
	/// The scripts' sounds the player hears, as the game's own player decides; it plays them.
	void UnitSoundRaised(const SUnitSoundEvent& sound) override
	{
		if (sound.set != nullptr || !UnitSoundAudience::Hears(sound, gu->myTeam, gu->myAllyTeam))
			return;
		(sound.kind == EUnitSound::ScriptReply ? heard.unitReplies : heard.scriptSounds) += InMatch();
	}
	void WeaponSoundRaised(const GuiSoundSet&, const CUnit*) override { heard.weaponSounds += InMatch(); }
	void UnitCommand(const CUnit* unit, const Command&, int, bool, bool) override
	{
		heard.orders += InMatch();
		Channels::UnitReply->PlayRandomSample(unit->unitDef->sounds.ok, unit);
	}

	std::vector<SFrameState> frames;
};

struct SMatch {
	std::vector<SFrameState> frames;
	SHeard heard;
	/// Sources the sound thread started.
	size_t sourcePlays = 0;
	std::string failure;
	std::string log;
};

/// The match on that many worker threads, with the OpenAL system or the silent one.
SMatch PlayMatch(int threads, bool withSound)
{
	SMatch match;
	heard = {};
	CGameHostFixture host(MatchGame());
	CLogCapture capture;
	// Over the recording OpenAL, not through SDL's audio.
	configHandler->Set("UseSDLAudio", false, true);
	CFakeOpenAL al;
	ThreadPool::SetThreadCount(threads);
	ISound::Initialize(false, !withSound);
	if (withSound != (dynamic_cast<CSound*>(ISound::singleton) != nullptr))
		match.failure = "the wrong sound system started";

	{
		CMatchEars ears;
		host.Host(MatchScript());
		if (!host.RunUntilGameActive() || gu->globalQuit.load()) {
			match.failure = "the game did not start";
		} else {
			const bool ran = host.RunUntil(
			    [&] {
				    // As the windowed view does each drawn frame: the listener above the battle.
				    const float ground = (readMap != nullptr) ? CGround::GetHeightAboveWater(300.0f, 0.0f, true) : 0.0f;
				    ISound::GetInstance()->UpdateListener(float3(300.0f, 500.0f, 0.0f), float3(0.0f, -0.7f, 0.7f),
				                                          float3(0.0f, 0.7f, 0.7f), ground);
				    return gs->frameNum >= MatchFrames || gu->globalQuit.load();
			    },
			    std::chrono::seconds(240));
			if (!ran || gu->globalQuit.load())
				match.failure = "the match did not reach its last frame";
		}
		match.frames = ears.frames;
		match.heard = heard;
		DeleteGameObjects();
	}
	ISound::Shutdown(false);
	match.sourcePlays = al.CountCalls("alSourcePlay");
	match.log = capture.AllText();
	ThreadPool::SetThreadCount(0);
	return match;
}
} // namespace

TEST(SoundMatch, AHeardMatchKeepsTheChecksumsOfASilentOneOnAnyThreadCount)
{
	SMatch silent;
	for (const int threads : {1, 2, 8}) {
		for (const bool withSound : {false, true}) {
			SCOPED_TRACE(std::to_string(threads) + (withSound ? " threads with sound" : " threads silent"));
			SMatch match = PlayMatch(threads, withSound);
			ASSERT_EQ(match.failure, "") << match.log;
			ASSERT_EQ(match.frames.size(), size_t(MatchFrames) + 1) << match.log;
			if (silent.frames.empty()) {
				silent = match;
				EXPECT_EQ(silent.sourcePlays, 0u);
				// The match is a battle: the scripts sound, the guns fire and hit, orders are given.
				EXPECT_GT(silent.heard.unitReplies, 0);
				EXPECT_GT(silent.heard.scriptSounds, 0);
				EXPECT_GT(silent.heard.weaponSounds, 0);
				EXPECT_GT(silent.heard.explosions, 0);
				EXPECT_GT(silent.heard.orders, 0) << match.log;
				continue;
			}
			EXPECT_EQ(match.frames, silent.frames);
			EXPECT_EQ(match.heard, silent.heard) << "the simulation asked for the same sounds";
			if (withSound) {
				EXPECT_GT(match.sourcePlays, 0u) << "the sound thread played the requests";
			}
		}
	}
}
