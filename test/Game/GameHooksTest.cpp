// The simulation's hooks as a hosted game installs them, over a small game of
// its own (written here): a COB script's calls reach the rules' Lua functions
// (synced, with their results back in the script, and deferred to the rules'
// unsynced half), its sounds resolve through the sound system and play on its
// channels (a recording sound system), a unit under direct control fires only
// while its player holds a button, a weapon's explosion reaches LuaUI as a shock
// front, and the game's end takes the hooks away. The headless program's null view
// runs no LuaUI and no load screen's Lua, and no shock front reaches anyone.
#include "GameHostFixture.h"
#include "LuaGameView.h"

#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Game/SyncedCode.h"
#include "LuaHosting/EventHandler.h"
#include "LuaUnsynced/LuaUI.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Units/Scripts/CobTestUtil.h"
#include "Sim/Units/Scripts/CobWriter.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoadParams.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/LogCapture.h"
#include "Sound/TestSoundSystem.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <string>

namespace {
/// The pinger's script: Create calls Pinged(7) in the rules, hands the first result to
/// Report, asks for Seen(5) deferred, and plays its sound as a unit reply (volume 3)
/// and through the sound value (for the unit's own team, positional).
std::string PingerCob()
{
	using namespace cob;
	constexpr int PlaySoundOp = 0x10072000;
	constexpr int PlaySoundValue = 101;
	constexpr int FirstLuaResult = 111;
	constexpr int OwnTeamOnly = 6;
	SCobWriter writer;
	// The version whose files name their sounds.
	writer.version = 6;
	writer.pieces = {"base"};
	writer.sounds = {"ping"};
	// Function numbers: Create 0, then the three Lua stubs.
	std::vector<int> create;
	// Word by word: g++ 12 at -O3 reports a false out-of-bounds copy for
	// vector::insert of a short initializer list.
	const auto add = [&create](std::initializer_list<int> words) {
		for (const int word : words)
			create.push_back(word);
	};
	add({PUSH_CONST, 7, CALL_SCRIPT, 1, 1});
	add({PUSH_CONST, FirstLuaResult, GET_UNIT_VALUE, CALL_SCRIPT, 2, 1});
	add({PUSH_CONST, 5, CALL_LUA_DEFERRED, 3, 1});
	add({PUSH_CONST, 3, PlaySoundOp, 0});
	add({PUSH_CONST, PlaySoundValue, PUSH_CONST, 0, PUSH_CONST, 100, PUSH_CONST, OwnTeamOnly, PUSH_CONST, 0});
	add({GET_VALUE, POP_DISCARD, RETURN});
	writer.Func("Create", create);
	for (const char* stub : {"lua_Pinged", "lua_Report", "lua_Seen"})
		writer.Func(stub, {PUSH_CONST, 0, RETURN});
	const std::vector<std::uint8_t> bytes = writer.Bytes();
	return std::string(bytes.begin(), bytes.end());
}

float3 Flat(const float3& p)
{
	return {p.x, 0.0f, p.z};
}

std::map<std::string, std::string> HookGame()
{
	return {
	    {"games/hooktest.qdd/scripts/pinger.cob", PingerCob()},
	    {"games/hooktest.qdd/modinfo.lua", "return {name = 'Hook Test', shortName = 'HT', version = '1', modtype = 1}"},
	    {"games/hooktest.qdd/gamedata/defs.lua", R"(return {
	UnitDefs = {
		pinger = {name = 'Pinger', health = 100, footprintX = 1, footprintZ = 1, script = 'pinger.cob'},
		gunner = {name = 'Gunner', health = 100, footprintX = 1, footprintZ = 1, weapons = {{name = 'gun'}}},
	},
	WeaponDefs = {gun = {weaponType = 'Cannon', range = 300, reloadTime = 1, soundStart = 'bang', damage = {default = 10},
		cameraShake = 500}},
	FeatureDefs = {}, MoveDefs = {}, ArmorDefs = {},
})"},
	    {"games/hooktest.qdd/LuaRules/main.lua", R"(
function Pinged(unitID, unitDefID, team, value)
	Tarnel.Echo('[hooktest] pinged ' .. value .. ' by team ' .. team)
	return value * 6
end
function Report(unitID, unitDefID, team, value)
	Tarnel.Echo('[hooktest] report ' .. value)
end
)"},
	    // Only shock fronts of an area of at least 1 come through.
	    {"games/hooktest.qdd/luaui.lua", R"(
Tarnel.SetShockFrontFactors(1, 0, 1)
function ShockFront(power, dx, dy, dz)
	Tarnel.Echo(string.format('[hooktest] shock %.6e', power))
end
)"},
	    {"games/hooktest.qdd/LuaRules/draw.lua", R"(
function Seen(calls)
	Tarnel.Echo('[hooktest] seen ' .. #calls .. ' ' .. calls[1][1])
end
)"},
	};
}

class GameHooksTest : public testing::Test {
protected:
	GameHooksTest() { host.Host(CGameHostFixture::Script({{"GameType", "Hook Test 1"}})); }

	void RunFrames(int frames)
	{
		const int until = gs->frameNum + frames;
		ASSERT_TRUE(host.RunUntil([until] { return gs->frameNum >= until || gu->globalQuit.load(); }));
		ASSERT_FALSE(gu->globalQuit.load());
	}

	CUnit* Spawn(const char* name)
	{
		const ScopedSyncedCode synced;
		UnitLoadParams params;
		params.unitDef = unitDefHandler->GetUnitDefByName(name);
		params.pos = float3(96.0f, 0.0f, 96.0f);
		params.teamID = 0;
		return CUnitLoader::GetInstance()->LoadUnit(params);
	}

	CTestSoundSystem sound;
	/// The game builds its LuaUI through the view, and frees it before the view goes.
	CInstalledLuaGameView view;
	CGameHostFixture host{HookGame()};
};
} // namespace

TEST_F(GameHooksTest, AScriptsLuaCallsAndSoundsReachTheRulesAndTheSoundSystem)
{
	sound.items = {{"ping", 11}};
	CLogCapture capture;
	ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();
	RunFrames(2);
	const CUnit* pinger = Spawn("pinger");
	ASSERT_NE(pinger, nullptr) << capture.AllText();
	RunFrames(3);

	const std::string log = capture.AllText();
	EXPECT_NE(log.find("[hooktest] pinged 7 by team 0"), std::string::npos) << log;
	EXPECT_NE(log.find("[hooktest] report 42"), std::string::npos) << "the results come back to the script\n" << log;
	EXPECT_NE(log.find("[hooktest] seen 1 5"), std::string::npos) << "deferred to the unsynced half\n" << log;

	const std::vector<CTestSoundSystem::SPlay> replies = sound.PlaysOn("UnitReply");
	ASSERT_EQ(replies.size(), 1u);
	EXPECT_EQ(replies[0].soundId, 11) << "the script's sound name resolved through the sound system";
	EXPECT_EQ(replies[0].volume, 3.0f);
	// At the unit (its height comes from the ground after Create ran).
	EXPECT_LT(Flat(replies[0].pos).distance(Flat(pinger->pos)), 1.0f);
	const std::vector<CTestSoundSystem::SPlay> general = sound.PlaysOn("General");
	ASSERT_EQ(general.size(), 1u) << "the local player's team hears its own unit";
	EXPECT_EQ(general[0].soundId, 11);
	EXPECT_TRUE(general[0].positional);
}

TEST_F(GameHooksTest, ADirectlyControlledWeaponFiresWhileItsPlayerHoldsAButtonAndSoundsOnTheBattleChannel)
{
	ASSERT_TRUE(host.RunUntilGameActive());
	RunFrames(2);
	CUnit* gunner = Spawn("gunner");
	ASSERT_NE(gunner, nullptr);
	ASSERT_EQ(gunner->weapons.size(), 1u);
	CWeapon* gun = gunner->weapons[0];
	gun->aimFromPos.y = std::max(gun->aimFromPos.y, 10.0f);
	gun->reloadStatus = gun->nextSalvo = 0;

	CPlayer* player = playerHandler.Player(gu->myPlayerNum);
	const struct {
		bool controlled;
		bool primary;
		bool secondary;
		bool fires;
	} cases[] = {
	    {false, false, false, true}, {true, false, false, false}, {true, true, false, true}, {true, false, true, true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.controlled) + std::to_string(c.primary) + std::to_string(c.secondary));
		gunner->fpsControlPlayer = c.controlled ? player : nullptr;
		player->fpsController.primaryButton = c.primary;
		player->fpsController.secondaryButton = c.secondary;
		EXPECT_EQ(gun->CanFire(true, true, true), c.fires);
	}
	gunner->fpsControlPlayer = nullptr;
	player->fpsController.primaryButton = player->fpsController.secondaryButton = false;

	{
		const ScopedSyncedCode synced;
		gun->Fire(false);
	}
	const std::vector<CTestSoundSystem::SPlay> battle = sound.PlaysOn("Battle");
	ASSERT_EQ(battle.size(), 1u);
	EXPECT_EQ(battle[0].setFirst, gun->weaponDef->fireSound.firstIndex) << "the weapon's own fire sound";
	EXPECT_LT(Flat(battle[0].pos).distance(Flat(gunner->pos)), 1.0f) << "at the firing unit";

	// Without the game nothing above the simulation is reached any more.
	DeleteGameObjects();
	EXPECT_FALSE(eventHandler.IsListened("WeaponSoundRaised"));
	EXPECT_FALSE(eventHandler.IsListened("ImpactSoundRaised"));
	EXPECT_EQ(SCobLuaHooks::hooks.cob2Lua, nullptr);
}

TEST_F(GameHooksTest, AWeaponsExplosionReachesLuaUIAsAShockFrontWithItsCameraShakeOverTheSquaredDistance)
{
	ASSERT_TRUE(host.RunUntilGameActive());
	ASSERT_NE(luaUI, nullptr) << "the game builds LuaUI from its luaui.lua";
	const WeaponDef* gun = weaponDefHandler->GetWeaponDef("gun");
	ASSERT_NE(gun, nullptr);
	// No damage: the blast must leave the world as it was.
	const DamageArray damages(0.0f);
	const auto explode = [&](const WeaponDef* def) {
		CLogCapture capture;
		// Below LuaUI's minimum area of 1 unless raised to it.
		const CExplosionParams params{.pos = float3(0.0f, 0.0f, 300.0f),
		                              .dir = float3(),
		                              .damages = damages,
		                              .weaponDef = def,
		                              .owner = nullptr,
		                              .hitObject = ExplosionHitObject(),
		                              .craterAreaOfEffect = 0.0f,
		                              .damageAreaOfEffect = 0.5f,
		                              .edgeEffectiveness = 0.0f,
		                              .explosionSpeed = 0.0f,
		                              .effectScale = 0.0f,
		                              .groundDeformation = 0.0f,
		                              .impactOnly = false,
		                              .spareOwner = false,
		                              .makeCrater = false,
		                              .projectileID = -1};
		{
			const ScopedSyncedCode synced;
			helper->Explosion(params);
		}
		return capture.AllText();
	};

	const std::string log = explode(gun);
	std::smatch match;
	ASSERT_TRUE(std::regex_search(log, match, std::regex(R"(\[hooktest\] shock (\S+))"))) << log;
	// Without a camera the player looks from the origin: 300 away, plus the distance adjustment of 1.
	EXPECT_NEAR(std::stof(match[1].str()), 500.0f / (301.0f * 301.0f), 1e-6f);
	EXPECT_EQ(explode(nullptr).find("[hooktest] shock"), std::string::npos) << "no weapon, no shock front";
}

// The headless program's null view runs neither the interface's nor the load screen's
// Lua of a game that has both; a view that has them runs both, and only it hears the
// explosion's shock front.
TEST(GameHooksNullView, TheNullViewRunsNoInterfaceAndNoLoadScreenLua)
{
	std::map<std::string, std::string> files = HookGame();
	files["games/hooktest.qdd/LuaIntro/main.lua"] = "Tarnel.Echo('[hooktest] intro ran')\n";
	for (const bool withLua : {false, true}) {
		SCOPED_TRACE(withLua ? "a view with the Lua handles" : "the null view");
		CTestSoundSystem sound;
		std::optional<CInstalledLuaGameView> view;
		if (withLua)
			view.emplace();
		CLogCapture capture;
		CGameHostFixture host(files);
		host.Host(CGameHostFixture::Script({{"GameType", "Hook Test 1"}}));
		ASSERT_TRUE(host.RunUntilGameActive()) << capture.AllText();
		EXPECT_EQ(luaUI != nullptr, withLua);
		EXPECT_EQ(capture.AllText().find("[hooktest] intro ran") != std::string::npos, withLua) << capture.AllText();
		const CExplosionParams params{.pos = float3(0.0f, 0.0f, 300.0f),
		                              .dir = float3(),
		                              .damages = DamageArray(0.0f),
		                              .weaponDef = weaponDefHandler->GetWeaponDef("gun"),
		                              .owner = nullptr,
		                              .hitObject = ExplosionHitObject(),
		                              .craterAreaOfEffect = 0.0f,
		                              .damageAreaOfEffect = 1.0f,
		                              .edgeEffectiveness = 0.0f,
		                              .explosionSpeed = 0.0f,
		                              .effectScale = 0.0f,
		                              .groundDeformation = 0.0f,
		                              .impactOnly = false,
		                              .spareOwner = false,
		                              .makeCrater = false,
		                              .projectileID = -1};
		{
			const ScopedSyncedCode synced;
			helper->Explosion(params);
		}
		EXPECT_EQ(capture.AllText().find("[hooktest] shock") != std::string::npos, withLua);
		DeleteGameObjects();
	}
}
