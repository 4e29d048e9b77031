// The synced control call-ins of the rules handle: the defaults of missing,
// silent and failing functions, the strict reading while synced Lua itself
// caused the event, and the answers about targets, damage and creation.
#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaHosting/LuaParser.h"
#include "Lua/LuaRulesTestUtil.h"
#include "LuaHosting/LuaUtils.h"
#include "Sim/Teams/Resource.h"
#include "Sim/Projectiles/PlainProjectiles.h"
#include "Records/Command.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/Log/LogCapture.h"

#include <cmath>
#include <map>
#include <utility>

namespace {
// Both units are filled in by hand, with no world around them. The tests rely on these numbers:
// unit 21 belongs to team 1, attacker 22 to team 0, and the two share one definition. Lua gets
// units as ids, so the ids must differ.
class LuaSyncedCallInsTest : public CLuaRulesTest {
protected:
	LuaSyncedCallInsTest()
	{
		unitDef.id = 3;
		unit.id = 21;
		unit.unitDef = &unitDef;
		unit.team = 1;
		unit.allyteam = 1;
		attacker.id = 22;
		attacker.unitDef = &unitDef;
		attacker.team = 0;
	}

	/// Loads rules whose synced half is `main`; true when they loaded.
	bool LoadSynced(const std::string& main) { return LoadRules(main, "x = 1"); }
	// Dereferences luaRules, so it may be called only after LoadSynced has returned true and
	// before CLuaRules::FreeHandler.
	static CSyncedLuaHandle& Rules() { return luaRules->GetSyncedHandle(); }

	UnitDef unitDef;
	CUnit unit;
	CUnit attacker;
	Command command{5};
};

// Hands the unit to GiveOrder, a plain C function for Lua that cannot capture the fixture. It must
// be set before a script calls GiveOrder.
CUnit* orderedUnit = nullptr;

// A synced API function that gives an order, as the synced control functions will.
int GiveOrder(lua_State* L)
{
	const Command command(5);
	// The two true flags say that the order comes from synced code and from Lua. The answer goes
	// back to the calling script as a boolean, and an error raised inside AllowCommand surfaces in
	// that script.
	lua_pushboolean(L, eventHandler.AllowCommand(orderedUnit, command, 0, true, true));
	return 1;
}
} // namespace

TEST_F(LuaSyncedCallInsTest, AllowCommandAllowsUnlessRefused)
{
	// A missing function, no answer, the number 0 and an error each leave the order allowed; a
	// plain false refuses it. The last row returns false only if id 5, unit 21, player 4 and both
	// flags arrive in their places, so a swapped argument would show up as an allowed order.
	const struct {
		const char* main;
		bool allowed;
	} cases[] = {
	    {"x = 1", true},
	    {"function AllowCommand() end", true},
	    {"function AllowCommand() return 0 end", true},
	    {"function AllowCommand() error('broken') end", true},
	    {"function AllowCommand() return false end", false},
	    {"function AllowCommand(u, d, t, id, params, opts, tag, player, synced, lua) "
	     "return not (id == 5 and u == 21 and player == 4 and synced == false and lua == true) end",
	     false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.main);
		ASSERT_TRUE(LoadSynced(c.main));
		EXPECT_EQ(Rules().AllowCommand(&unit, command, 4, false, true), c.allowed);
		// Each row loads rules of its own, so the handler and then the file system are taken down
		// before the next LoadSynced.
		CLuaRules::FreeHandler();
		CVFSHandler::FreeGlobalInstance();
	}
}

TEST_F(LuaSyncedCallInsTest, AnAnswerOfTheWrongTypeFailsTheSyncedCodeThatGaveTheOrder)
{
	// The filler has to be registered before the rules load, because loading is what fills the
	// Tarnel table that the scripts below call GiveOrder from.
	LuaFillerRegistry::Register(LuaFillerSlot::SyncedCtrl, [](lua_State* L) {
		LuaPushNamedCFunc(L, "GiveOrder", GiveOrder);
		return true;
	});
	const bool loaded = LoadSynced("function AllowCommand() return answer end");
	// Withdrawn before the assertion: a failing ASSERT_TRUE leaves the test at once, and the
	// registration would then reach into later tests.
	LuaFillerRegistry::Register(LuaFillerSlot::SyncedCtrl, nullptr);
	ASSERT_TRUE(loaded);
	orderedUnit = &unit;
	// Synced Lua calls GiveOrder, which asks the event handler, which runs AllowCommand in the
	// same state. The global `answer` picks the reply, so one load covers all three kinds: false
	// refuses, nil allows, and a string becomes an error in the code that gave the order.
	EXPECT_EQ(Eval(Synced(), "answer = false return Tarnel.GiveOrder()"), "false");
	EXPECT_EQ(Eval(Synced(), "answer = nil return Tarnel.GiveOrder()"), "true");
	const std::string failed = Eval(Synced(), "answer = 'yes' return Tarnel.GiveOrder()");
	EXPECT_TRUE(Contains(failed, "error: ") && Contains(failed, "boolean expected, got string")) << failed;
	// Outside synced Lua the same answer counts as true.
	EXPECT_TRUE(Rules().AllowCommand(&unit, command, 0, true, true));
	// The unit is a member of the fixture and dies with this test, so the global must not keep
	// pointing at it.
	orderedUnit = nullptr;
}

TEST_F(LuaSyncedCallInsTest, WeaponTargetsAskLuaOnlyForWatchedWeapons)
{
	// Each function marks that it ran and gives an answer unlike the expected default: 1 against
	// -1, and false against true. A call that wrongly reached Lua would therefore show in the
	// result as well as in `asked`.
	ASSERT_TRUE(LoadSynced("function AllowWeaponTargetCheck() asked = true return 1 end "
	                       "function AllowWeaponTarget() asked = true return false end "
	                       "function AllowWeaponInterceptTarget() asked = true return false end"));
	// No weapon definitions exist: every id lies outside the lists, so nothing is watched.
	float priority = 1.0f;
	const CWeapon weapon;
	const CPlainProjectile target;
	EXPECT_EQ(Rules().AllowWeaponTargetCheck(21, 0, 0), -1);
	EXPECT_TRUE(Rules().AllowWeaponTarget(21, 22, 0, 0, &priority));
	EXPECT_TRUE(Rules().AllowWeaponInterceptTarget(&unit, &weapon, &target));
	EXPECT_EQ(Eval(Synced(), "return asked"), "nil");
}

TEST_F(LuaSyncedCallInsTest, TargetPriorityAnswersKeepTheOldValueWhenUnusable)
{
	// Weapon definition 0 must exist before the rules load, because their main chunk puts id 0 on
	// the watch list. Without a watched id the call would be answered without Lua, as in the test
	// before.
	LuaParser defs("return {WeaponDefs = {gun = {}}}", "", 0);
	ASSERT_TRUE(defs.Execute()) << defs.GetErrorLog();
	BuildWeaponDefs(&defs);
	// The priority passed in selects the branch: 1 gives no answer, 2 gives true with a NaN, 3
	// gives true with a string, and anything else gives ten times the old value.
	ASSERT_TRUE(LoadSynced("Script.SetWatchAllowTarget(0, true) "
	                       "function AllowWeaponTarget(a, t, w, d, p) "
	                       "if p == 1 then return end if p == 2 then return true, 0/0 end "
	                       "if p == 3 then return true, 'high' end return true, p * 10 end"));
	// Permission and priority are judged apart. No answer at all refuses the target, while true
	// with an unusable priority still allows it, keeps the old number and logs a warning. Only 4
	// is changed, to 40.
	const struct {
		float priority;
		bool allowed;
		float after;
		const char* warning;
	} cases[] = {
	    {1.0f, false, 1.0f, nullptr},
	    {2.0f, true, 2.0f, "not finite"},
	    {3.0f, true, 3.0f, "(number expected, got string)"},
	    {4.0f, true, 40.0f, nullptr},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.priority);
		// A new capture for each row, so a warning found in it cannot come from an earlier row.
		const CLogCapture capture;
		float priority = c.priority;
		EXPECT_EQ(Rules().AllowWeaponTarget(21, 22, 0, 0, &priority), c.allowed);
		EXPECT_EQ(priority, c.after);
		if (c.warning != nullptr) {
			EXPECT_TRUE(Contains(capture.AllText(), c.warning)) << capture.AllText();
		}
	}
	CLuaRules::FreeHandler();
	SimWorld::Kill();
}

TEST_F(LuaSyncedCallInsTest, PreDamagedAnswersChangeOrDropTheHit)
{
	// The function returns two globals, so each row changes the answer without loading the rules
	// again. It also stores its argument count in `n` for the check at the end.
	ASSERT_TRUE(LoadSynced("function UnitPreDamaged(...) n = select('#', ...) return damage, impulse end"));
	// An unusable answer keeps the value passed in, separately for damage and impulse. The hit is
	// dropped when both final values are 0, whether they were answered or kept: damage 0 with a
	// kept impulse of 1 still goes through, but damage 0 with a kept impulse of 0 is dropped. NaN
	// and infinity count as unusable, so 0/0 with impulse 2 ends as 5 and 2.
	const struct {
		const char* answer;
		float damage;
		float impulse;
		bool dropped;
		float newDamage;
		float newImpulse;
		const char* warning;
	} cases[] = {
	    {"damage = nil impulse = nil", 5, 1, false, 5, 1, "UnitPreDamaged(): 1st return-value should be a number"},
	    {"damage = nil impulse = nil", 0, 0, true, 0, 0, "1st return-value"},
	    {"damage = 0 impulse = 0", 5, 1, true, 0, 0, nullptr},
	    {"damage = 0 impulse = nil", 5, 1, false, 0, 1, nullptr},
	    {"damage = 0 impulse = 'x'", 5, 0, true, 0, 0, "2nd return-value should be a number (impulseMult)"},
	    {"damage = 0/0 impulse = 2", 5, 1, false, 5, 2, "1st return-value"},
	    {"damage = 1/0 impulse = -1/0", 5, 1, false, 5, 1, "2nd return-value"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.answer);
		Eval(Synced(), c.answer);
		const CLogCapture capture;
		// The call reads and writes these variables, so they start at the row's incoming values; a
		// rejected answer must leave them as they are.
		float newDamage = c.damage;
		float impulse = c.impulse;
		EXPECT_EQ(Rules().UnitPreDamaged(&unit, &attacker, c.damage, 1, 2, false, &newDamage, &impulse), c.dropped);
		EXPECT_EQ(newDamage, c.newDamage);
		EXPECT_EQ(impulse, c.newImpulse);
		if (c.warning != nullptr) {
			EXPECT_TRUE(Contains(capture.AllText(), c.warning)) << capture.AllText();
		}
	}
	// select('#', ...) counts nil arguments too, so this is the number of values pushed and not
	// the number that hold something.
	EXPECT_EQ(Eval(Synced(), "return n"), "10");
	// Full read is taken away for this one call and given back before the count is read. The
	// argument list shrinks from 10 to 5 instead of being padded with nils.
	CLuaHandle::GetLuaContextData(Synced())->fullRead = false;
	float newDamage = 5;
	float impulse = 1;
	Rules().UnitPreDamaged(&unit, &attacker, 5, 1, 2, false, &newDamage, &impulse);
	CLuaHandle::GetLuaContextData(Synced())->fullRead = true;
	EXPECT_EQ(Eval(Synced(), "return n"), "5") << "a reader without full read learns nothing of the attacker";
}

TEST_F(LuaSyncedCallInsTest, CreationAndCloakingAnswersHaveTheirOwnDefaults)
{
	// unpack lets the length of `creation` decide how many values come back, so a missing second
	// answer can be told apart from a false one.
	ASSERT_TRUE(LoadSynced("function AllowUnitCreation() return unpack(creation) end "
	                       "function AllowUnitCloak() end function AllowUnitDecloak() end "
	                       "function AllowUnitKamikaze() error('boom') end"));
	Eval(Synced(), "creation = {false, false}");
	EXPECT_EQ(Rules().AllowUnitCreation(&unitDef, &unit, nullptr), std::make_pair(false, false))
	    << "a refused factory order stays queued";
	// With one value the second answer falls back to true. The pair is thus (false, true), against
	// (false, false) when Lua says false itself.
	Eval(Synced(), "creation = {false}");
	EXPECT_EQ(Rules().AllowUnitCreation(&unitDef, &unit, nullptr), std::make_pair(false, true));
	// Both functions return nothing, yet the defaults differ: cloaking is allowed and decloaking
	// is not.
	EXPECT_TRUE(Rules().AllowUnitCloak(&unit, nullptr));
	EXPECT_FALSE(Rules().AllowUnitDecloak(&unit, nullptr, nullptr)) << "nothing keeps the unit cloaked";
	EXPECT_TRUE(Rules().AllowUnitKamikaze(&unit, &attacker, false)) << "a failing function lets the unit detonate";
	EXPECT_FALSE(Rules().AllowUnitTransportLoad(&unit, &attacker, float3(), false))
	    << "without a function the engine decides";
}

TEST_F(LuaSyncedCallInsTest, ResourceExcessListsEveryTeamByNumber)
{
	// Writes each entry as key:first,second,length. The entries are sorted before joining because
	// pairs gives no fixed order.
	ASSERT_TRUE(LoadSynced("function ResourceExcess(t) local keys = {} for k, v in pairs(t) do "
	                       "keys[#keys + 1] = k .. ':' .. v[1] .. ',' .. v[2] .. ',' .. #v end "
	                       "table.sort(keys) seen = table.concat(keys, ' ') return true end"));
	// Team 0 is present and team 1 is left out, so keys counted by position or shifted to start at
	// one would give a different text. Team 2 must come out as 2:0,4,2.
	std::map<int, SResourcePack> excesses;
	excesses[0] = SResourcePack(1.5f, 2.0f);
	excesses[2] = SResourcePack(0.0f, 4.0f);
	EXPECT_TRUE(Rules().ResourceExcess(excesses));
	EXPECT_EQ(Eval(Synced(), "return seen"), "0:1.5,2,2 2:0,4,2");
}
