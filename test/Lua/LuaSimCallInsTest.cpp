// The simulation call-ins every Lua handle shares: what each filters out
// before Lua runs, the arguments it passes, and how it reads the answers the
// engine uses; also the COB bridge and the skirmish AI messages.
#include "LuaHosting/EventHandler.h"
#include "LuaHosting/LuaHashString.h"
#include "LuaHosting/LuaMemPool.h"
#include "Lua/ScriptHandle.h"
#include "Sim/World/GameHelper.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/Projectiles/PlainProjectiles.h"
#include "Sim/Units/Scripts/CobDeferredCallin.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/LogCapture.h"
#include "TestTempDir.h"
#include "lib/lua/LuaTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// Every call-in the tests define records its arguments, as text, in `calls`.
constexpr const char* RecordArgs = R"(
calls = {}
function Args(...)
	local t = {}
	for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) end
	return table.concat(t, ' ')
end
function Record(name, ...) calls[#calls + 1] = name .. '(' .. Args(...) .. ')' end
)";

// Builds Lua source from the RecordArgs prelude plus one global function per name that hands all
// its arguments to Record. For "Pong" the added line is function Pong(...) Record('Pong', ...)
// end. With an empty list only the prelude comes back, so a test can append functions of its own
// that still call Record.
std::string Recorder(const std::vector<std::string>& callIns)
{
	std::string code = RecordArgs;
	for (const std::string& name : callIns)
		code += "function " + name + "(...) Record('" + name + "', ...) end\n";
	return code;
}

// A handle whose watch lists and read rights the tests set directly.
class CCallInHandle : public CScriptHandle {
public:
	explicit CCallInHandle(const std::string& code, bool synced = true, const std::string& name = "test",
	                       void (*prepare)(lua_State*) = nullptr)
	    : CScriptHandle(code, name, synced, 2000, prepare)
	{
	}

	// Keeps the two rights in step: fullRead is true for AllAccessTeam alone, so an ally team
	// number or NoAccessTeam leaves the reader restricted.
	void SetReader(int allyTeam)
	{
		D.readAllyTeam = allyTeam;
		D.fullRead = (allyTeam == CEventClient::AllAccessTeam);
	}
	// The lists are handed out by reference so that a test can size them and flip entries. A
	// definition's id is the index, so the list must be longer than the highest id a test wants
	// watched.
	std::vector<bool>& WatchUnits() { return watchUnitDefs; }
	std::vector<bool>& WatchFeatures() { return watchFeatureDefs; }
	std::vector<bool>& WatchProjectiles() { return watchProjectileDefs; }
	std::vector<bool>& WatchExplosions() { return watchExplosionDefs; }

	/// The calls recorded since the last look, joined by "; ".
	std::string Calls()
	{
		// Reading and emptying happen in one chunk, so each expectation covers just the calls
		// raised after the previous one. The handle's code must include the RecordArgs prelude,
		// which creates the table read here.
		const std::string text = EvalLua(L, "local s = table.concat(calls, '; ') calls = {} return s");
		return text;
	}
	std::string Eval(const std::string& code) { return EvalLua(L, code); }
};

class LuaSimCallInsTest : public testing::Test {
protected:
	static void SetUpTestSuite()
	{
		// The directory has to exist before the config handler opens its settings file in it, and
		// the teardown undoes these steps in reverse order.
		settingsDir = std::make_unique<CTempDir>();
		ConfigHandler::InstantiateWithLocations({settingsDir->Path("settings.cfg")}, false);
		LuaMemPool::InitStatic(true);
	}
	static void TearDownTestSuite()
	{
		LuaMemPool::KillStatic();
		ConfigHandler::Deallocate();
		settingsDir.reset();
	}

	LuaSimCallInsTest()
	{
		eventHandler.ResetState();
		gs->frameNum = 0;
		// These ids turn up in the expected texts and index the watch lists: 7 and 8 are
		// definitions, 11 and 12 units. The unit belongs to ally team 1 and the builder to ally
		// team 0, so a reader on ally team 0 sees the unit as foreign until its sight status is
		// set.
		unitDef.id = 7;
		builderDef.id = 8;
		Place(unit, 11, unitDef, 1, 1);
		Place(builder, 12, builderDef, 0, 0);
	}
	~LuaSimCallInsTest() override
	{
		eventHandler.ResetState();
		gs->frameNum = -1;
	}

	// Fills in the fields directly and keeps a pointer to the definition, which must outlive the
	// unit.
	static void Place(CUnit& u, int id, const UnitDef& def, int team, int allyTeam)
	{
		u.id = id;
		u.unitDef = &def;
		u.team = team;
		u.allyteam = allyTeam;
	}

	static inline std::unique_ptr<CTempDir> settingsDir;
	// Definitions are declared ahead of the units that point at them, so they are destroyed after
	// them.
	UnitDef unitDef;
	UnitDef builderDef;
	CUnit unit;
	CUnit builder;
};
} // namespace

TEST_F(LuaSimCallInsTest, ArgumentCountsFollowTheReadersRights)
{
	CCallInHandle h(Recorder({"UnitEnteredLos", "UnitCreated", "UnitSeismicPing"}));
	// With full access each call-in passes everything: entering sight gives unit, team, ally team
	// and definition (11 1 0 7), and a ping ends with ally team, unit and definition (0 11 7). A
	// builder's id is appended to UnitCreated only when there is a builder.
	h.SetReader(CEventClient::AllAccessTeam);
	h.UnitEnteredLos(&unit, 0);
	h.UnitCreated(&unit, nullptr);
	h.UnitCreated(&unit, &builder);
	h.UnitSeismicPing(&unit, 0, float3(1, 2, 3), 4);
	EXPECT_EQ(h.Calls(), "UnitEnteredLos(11 1 0 7); UnitCreated(11 7 1); UnitCreated(11 7 1 12); "
	                     "UnitSeismicPing(1 2 3 4 0 11 7)");

	// A restricted reader gets shorter argument lists: entering sight shrinks to unit and team, a
	// ping to position and strength. Three pings are raised here but two recorded, as the one sent
	// after StoreLosStatus is dropped.
	h.SetReader(0);
	h.UnitEnteredLos(&unit, 0);
	h.UnitSeismicPing(&unit, 0, float3(1, 2, 3), 4);
	unit.StoreLosStatus(0, 1);
	h.UnitSeismicPing(&unit, 0, float3(1, 2, 3), 4);
	h.SetReader(CEventClient::NoAccessTeam);
	h.UnitSeismicPing(&unit, 0, float3(1, 2, 3), 4);
	EXPECT_EQ(h.Calls(), "UnitEnteredLos(11 1); UnitSeismicPing(1 2 3 4); UnitSeismicPing(1 2 3 4)")
	    << "a reader with the unit in sight learns nothing from its ping";
}

TEST_F(LuaSimCallInsTest, ProjectileCallInsPassOnlyWatchedProjectiles)
{
	// The three projectiles cover the three cases: a shell whose weapon definition is 1, a weapon
	// projectile without a definition, which is not passed in any round, and a piece, which has no
	// weapon at all.
	CCallInHandle h(Recorder({"ProjectileCreated", "ProjectileDestroyed"}));
	WeaponDef gun;
	gun.id = 1;
	CPlainWeaponProjectile shell;
	shell.id = 40;
	shell.ownerID = 12;
	CPlainWeaponProjectile noDef;
	noDef.id = 41;
	CPlainProjectile piece;
	piece.id = 42;
	piece.piece = true;
	piece.ownerID = 12;
	shell.weaponDef = &gun;

	// Sends both events for each projectile and returns what was recorded, emptying the record for
	// the next round.
	const auto raise = [&] {
		for (const CProjectile* p : {static_cast<const CProjectile*>(&shell), static_cast<const CProjectile*>(&noDef),
		                             static_cast<const CProjectile*>(&piece)}) {
			h.ProjectileCreated(p);
			h.ProjectileDestroyed(p);
		}
		return h.Calls();
	};
	EXPECT_EQ(raise(), "") << "nothing is watched";
	h.WatchProjectiles().assign(3, false);
	h.WatchProjectiles()[1] = true;
	// The owner is no live unit: creation says -1, destruction the stored id.
	EXPECT_EQ(raise(), "ProjectileCreated(40 -1 1); ProjectileDestroyed(40 12 1)");
	// Pieces have no definition id to index by; in this list of three the last entry, 2, switches
	// them on. Lua then gets -1 as their weapon definition.
	h.WatchProjectiles()[2] = true;
	EXPECT_EQ(raise(), "ProjectileCreated(40 -1 1); ProjectileDestroyed(40 12 1); ProjectileCreated(42 -1 -1); "
	                   "ProjectileDestroyed(42 12 -1)");
}

TEST_F(LuaSimCallInsTest, ExplosionAnswersCountOnlyFromSyncedHandles)
{
	// The function answers true each time, so a false from the call-in means that Lua was not
	// asked or its answer was not used.
	const std::string code = Recorder({}) + "function Explosion(...) Record('Explosion', ...) return true end";
	CCallInHandle synced(code, true, "synced");
	CCallInHandle unsynced(code, false, "unsynced");
	const DamageArray damages;
	CExplosionParams params{float3(1, 2, 3), float3(), damages, nullptr, nullptr, ExplosionHitObject(), 0.0f, 0.0f, 0.0f,
	                        0.0f, 0.0f, 0.0f, false, false, false, -1};
	params.projectileID = 9;
	for (CCallInHandle* h : {&synced, &unsynced})
		h->WatchExplosions().assign(2, true);

	// The lists have two entries, so ids 0 and 1 are watched while -1 and 2 fall outside. Those
	// two return false without running Lua, which is why the record holds only two calls. The
	// owner shows as nil until it is set, then as 11.
	EXPECT_FALSE(synced.Explosion(-1, nullptr, params));
	EXPECT_TRUE(synced.Explosion(1, nullptr, params));
	EXPECT_FALSE(unsynced.Explosion(1, nullptr, params)) << "an unsynced answer never suppresses anything";
	params.owner = &unit;
	EXPECT_FALSE(synced.Explosion(2, nullptr, params)) << "outside the list";
	EXPECT_TRUE(synced.Explosion(0, nullptr, params));
	EXPECT_EQ(synced.Calls(), "Explosion(1 1 2 3 nil 9); Explosion(0 1 2 3 11 9)");
	EXPECT_EQ(unsynced.Calls(), "") << "no unsynced handle sees an explosion while nothing predicts what it shows";
}

TEST_F(LuaSimCallInsTest, CollisionDeprecationIsLoggedOncePerFrame)
{
	const std::string code = "function UnitUnitCollision(a, b) return true end";
	CCallInHandle first(code, true, "first");
	CCallInHandle second(code, true, "second");
	CCallInHandle failing("function UnitUnitCollision() error('bump') end", true, "failing");
	for (CCallInHandle* h : {&first, &second, &failing})
		h->WatchUnits().assign(10, true);

	const CLogCapture capture;
	gs->frameNum = 5;
	// Two handles give the deprecated answer in the same frame and one line is logged, so the
	// limit is shared between handles and not kept by each.
	EXPECT_TRUE(first.UnitUnitCollision(&unit, &builder));
	EXPECT_TRUE(second.UnitUnitCollision(&unit, &builder));
	int lines = 0;
	for (const std::string& text : capture.Texts())
		lines +=
		    (text.find("[UnitUnitCollision] return value is deprecated and ignored.") != std::string::npos) ? 1 : 0;
	EXPECT_EQ(lines, 1) << capture.AllText();

	// A value is left on the stack first to show that a failing Lua function costs the caller
	// nothing: the call-in returns false, and neither the error message nor a helper value stays
	// behind.
	lua_State* L = failing.State();
	lua_pushliteral(L, "caller's value");
	EXPECT_FALSE(failing.UnitUnitCollision(&unit, &builder));
	EXPECT_EQ(lua_gettop(L), 1);
	EXPECT_STREQ(lua_tostring(L, -1), "caller's value");
	lua_settop(L, 0);

	// Definition 7 is now unwatched while the builder's 8 still is, so one watched partner is not
	// enough.
	first.WatchUnits()[7] = false;
	EXPECT_FALSE(first.UnitUnitCollision(&unit, &builder)) << "both definitions must be watched";
}

// Inside a protected call a wrong answer raises past the call-in's traceback guard:
// the caller's protected call gets that error, over the stack it started with.
TEST_F(LuaSimCallInsTest, AWrongAnswerReadStrictlyReachesTheCallersProtectedCall)
{
	CCallInHandle h("function UnitUnitCollision() return 'yes' end");
	h.WatchUnits().assign(10, true);
	// A lambda can serve as a Lua C function only if it captures nothing, so the handle and units
	// reach it through statics.
	static CCallInHandle* handle = nullptr;
	static CUnit* collider = nullptr;
	static CUnit* collidee = nullptr;
	handle = &h;
	collider = &unit;
	collidee = &builder;
	lua_State* L = h.State();
	lua_pushliteral(L, "below");
	lua_pushcfunction(L, [](lua_State*) {
		handle->UnitUnitCollision(collider, collidee);
		return 0;
	});
	// lua_pcall removes the function and leaves the error message, so the stack holds "below" and
	// the message: two values.
	ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
	EXPECT_EQ(std::string(lua_tostring(L, -1)), "bad argument #-1 to '?' (boolean expected, got string)");
	EXPECT_EQ(lua_gettop(L), 2);
	EXPECT_STREQ(lua_tostring(L, 1), "below");
	lua_settop(L, 0);
	EXPECT_TRUE(h.UnitUnitCollision(&unit, &builder)) << "outside a protected call a string counts as true";
	EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaSimCallInsTest, GameSetupReadsTwoAnswers)
{
	// The first answer counts only as a real boolean: 'yes' leaves the call unhandled, and the
	// false after it is then ignored too. With no answers at all, ready likewise keeps the true it
	// started with.
	const struct {
		const char* answer;
		bool handled;
		bool ready;
	} cases[] = {
	    {"true, 5", true, true}, {"true, false", true, false}, {"'yes', false", false, true}, {"", false, true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.answer);
		// Joining state with players[2] proves that Lua receives the player map keyed by number:
		// "wait" and "p2" give "waitp2".
		CCallInHandle h(std::string("function GameSetup(state, ready, players) seen = state .. players[2] return ") +
		                    c.answer + " end",
		                false);
		bool ready = true;
		EXPECT_EQ(h.GameSetup("wait", ready, {{2, "p2"}}), c.handled);
		EXPECT_EQ(ready, c.ready);
		EXPECT_EQ(h.Eval("return seen"), "waitp2");
	}
}

TEST_F(LuaSimCallInsTest, SkirmishAIMessagesComeBackAsText)
{
	// Null data passes no message, so Lua counts one argument, the team. A size of -1 takes the
	// text up to its terminating zero, while size 0 passes an empty string and not nil. Size 4
	// keeps the zero byte inside "ab\0c". A number as reply comes back as its text.
	const struct {
		const char* reply;
		const char* data;
		int size;
		const char* expected;
	} cases[] = {
	    {"select('#', ...)", nullptr, 0, "1"},  {"(select(2, ...))", "abc", -1, "abc"},
	    {"#(select(2, ...))", "", 0, "0"},      {"42", "x", 1, "42"},
	    {"#(select(2, ...))", "ab\0c", 4, "4"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.reply);
		CCallInHandle h(std::string("function RecvSkirmishAIMessage(...) return ") + c.reply + " end", true);
		std::size_t length = 0;
		const char* text = h.RecvSkirmishAIMessage(3, c.data, c.size, &length);
		ASSERT_NE(text, nullptr);
		EXPECT_EQ(std::string(text, length), c.expected);
	}
	// A reply that is neither string nor number gives a null pointer. The length pointer may be
	// null as well.
	CCallInHandle tableReply("function RecvSkirmishAIMessage() return {} end", true);
	EXPECT_EQ(tableReply.RecvSkirmishAIMessage(3, "x", 1, nullptr), nullptr);

	// The reply is the handle's copy: the state may collect its own string meanwhile.
	CCallInHandle h("function RecvSkirmishAIMessage(team, msg) return msg .. msg end", true);
	const char* kept = h.RecvSkirmishAIMessage(3, "hello", 5, nullptr);
	h.CollectGarbage(true);
	EXPECT_STREQ(kept, "hellohello");
}

TEST_F(LuaSimCallInsTest, CobCallsWriteTheirResultsIntoTheArgumentArray)
{
	// Slot 0 receives 1 for success or 0 for failure, and slots 1 to 9 the results, so the last
	// three of twelve are dropped. A pair is packed as x * 65536 + z: {3, 5} gives 196613 and {-1,
	// 2} gives -65534. Booleans become 1 or 0, and a string or a pair holding one becomes 0. Slots
	// without a result keep their value, and an error changes slot 0 alone.
	const struct {
		const char* results;
		std::vector<int> expected;
	} cases[] = {
	    {"1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12", {1, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
	    {"{3, 5}", {1, 196613, -1, -1, -1, -1, -1, -1, -1, -1}},
	    {"{3, 'a'}, true, false, 'x'", {1, 0, 1, 0, 0, -1, -1, -1, -1, -1}},
	    {"{-1, 2}", {1, -65534, -1, -1, -1, -1, -1, -1, -1, -1}},
	    {"error('no')", {0, 200, -1, -1, -1, -1, -1, -1, -1, -1}},
	};
	const LuaHashString name("CobFunc");
	for (const auto& c : cases) {
		SCOPED_TRACE(c.results);
		CCallInHandle h(std::string("function CobFunc(id, def, team, a, b) return ") + c.results + " end", true);
		// The first two entries, 100 and 200, are the arguments a and b; the rest are filled with
		// -1 so that untouched slots can be told from written ones.
		int args[10] = {100, 200, -1, -1, -1, -1, -1, -1, -1, -1};
		int count = 2;
		h.Cob2Lua(name, &unit, count, args);
		EXPECT_EQ(std::vector<int>(args, args + 10), c.expected);
		EXPECT_EQ(lua_gettop(h.State()), 0);
	}

	CCallInHandle missing("x = 1", true);
	// Slot 0 starts at 5 to show that a missing function writes the failure value 0 there.
	int args[10] = {5};
	int count = 0;
	const CLogCapture capture;
	missing.Cob2Lua(name, &unit, count, args);
	EXPECT_EQ(args[0], 0);
	EXPECT_TRUE(capture.AllText().find("[test::Cob2Lua] missing function: CobFunc") != std::string::npos);
}

namespace {
// CallCobAgain is a plain function that Lua calls, so the handle and unit must be set here before
// the outer call starts.
CCallInHandle* nestingHandle = nullptr;
const CUnit* nestingUnit = nullptr;

// Calls the COB bridge of the same handle again from inside its Lua function.
int CallCobAgain(lua_State*)
{
	static const LuaHashString name("Nest");
	// Each level needs its own array, because the bridge writes the results into it.
	int args[10] = {};
	int count = 0;
	nestingHandle->Cob2Lua(name, nestingUnit, count, args);
	return 0;
}
} // namespace

TEST_F(LuaSimCallInsTest, TheSeventeenthNestedCobCallIsRefused)
{
	// Nest calls itself through Again without any end of its own, so only the bridge's limit stops
	// it. Sixteen calls run and raise depth to 16; the next is refused with a log line, and the
	// others then return.
	CCallInHandle h("depth = 0 function Nest() depth = depth + 1 Again() end", true, "nest",
	                [](lua_State* L) { lua_register(L, "Again", CallCobAgain); });
	nestingHandle = &h;
	nestingUnit = &unit;
	const CLogCapture capture;
	int args[10] = {};
	int count = 0;
	static const LuaHashString name("Nest");
	h.Cob2Lua(name, &unit, count, args);
	EXPECT_EQ(h.Eval("return depth"), "16");
	EXPECT_TRUE(capture.AllText().find("[nest::Cob2Lua] call overflow: Nest") != std::string::npos);
	// The handle is destroyed when the test ends, so the pointer must not outlive it.
	nestingHandle = nullptr;
}

TEST_F(LuaSimCallInsTest, CobBatchesLeaveOutUnitsAnUnsyncedHandleCannotSee)
{
	CCallInHandle h(Recorder({}) + "function Batch(rows) Record('Batch', #rows, rows[1] and #rows[1]) end", false);
	std::vector<CCobDeferredCallin> callins(2);
	for (CCobDeferredCallin& c : callins) {
		c.unit = &unit;
		c.argCount = 3;
		c.args = {1, 2, 3};
	}
	const LuaHashString name("Batch");
	h.SetReader(0);
	// The reader's ally team cannot see the unit yet, so both rows are left out, but the function
	// still runs with an empty list: hence "0 nil". Once the unit is in sight, both rows arrive
	// with three values each.
	h.Cob2LuaBatch(name, callins);
	unit.StoreLosStatus(0, 1);
	h.Cob2LuaBatch(name, callins);
	EXPECT_EQ(h.Calls(), "Batch(0 nil); Batch(2 3)");
}

TEST_F(LuaSimCallInsTest, GameIdAndPongArrivePreformatted)
{
	CCallInHandle h(Recorder({"GameID", "Pong"}), false);
	unsigned char id[16];
	for (int i = 0; i < 16; ++i)
		id[i] = static_cast<unsigned char>(i);
	// Sixteen bytes become 32 hex digits, two per byte with leading zeros. The call with length 15
	// never reaches Lua.
	h.GameID(id, 16);
	h.GameID(id, 15);
	// Times are passed in milliseconds: 2500000 nanoseconds arrive as 2.5.
	h.Pong(7, tarnel_time::FromNanoSecs(2500000), tarnel_time::FromNanoSecs(3000000));
	EXPECT_EQ(h.Calls(), "GameID(000102030405060708090a0b0c0d0e0f); Pong(7 2.5 3)");
}

TEST_F(LuaSimCallInsTest, UnitEventsPassTheirValuesInOrder)
{
	CCallInHandle h(
	    Recorder({"UnitTaken", "UnitGiven", "UnitExperience", "UnitDamaged", "UnitDestroyed", "UnitMoveFailed"}));
	h.SetReader(CEventClient::AllAccessTeam);
	unit.experience = 0.5f;
	// Both calls get the same two teams, but Lua sees them swapped: UnitTaken passes 1 2 and
	// UnitGiven 2 1.
	h.UnitTaken(&unit, 1, 2);
	h.UnitGiven(&unit, 1, 2);
	h.UnitExperience(&unit, 0.25f);
	h.UnitDamaged(&unit, &builder, 10, 3, 99, true);
	// Without an attacker its unit, definition and team are passed as three nils, so the weapon
	// definition 3 keeps its place at the end.
	h.UnitDestroyed(&unit, nullptr, 3);
	// This first failure goes unrecorded because the watch list is still unset; the one after
	// entry 7 is switched on is the single UnitMoveFailed expected.
	h.UnitMoveFailed(&unit);
	h.WatchUnits().assign(8, false);
	h.WatchUnits()[7] = true;
	h.UnitMoveFailed(&unit);
	EXPECT_EQ(h.Calls(), "UnitTaken(11 7 1 2); UnitGiven(11 7 2 1); UnitExperience(11 7 1 0.5 0.25); "
	                     "UnitDamaged(11 7 1 10 true 3 99 12 8 0); UnitDestroyed(11 7 1 nil nil nil 3); "
	                     "UnitMoveFailed(11 7 1)");
}
