// Lua unit scripts and the UnitScript table: call-in answers and their bad
// values, failing functions, the death script, call-in updates, handles that
// die with their scripts, and the table's checks, batched forms, unit values
// and piece queries on the three-piece test model.
#include "LuaSynced/LuaDebugTraceback.h"
#include "Lua/LuaSyncedUnitApiTestUtil.h"
#include "LuaSynced/LuaUnitScript.h"
#include "Sim/Units/Scripts/CobConversions.h"
#include "Sim/Units/Scripts/CobFile.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "Sim/Units/Scripts/CobWriter.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "System/Log/LogCapture.h"
#include "System/TimeProfiler.h"
#include "System/creg/Serializer.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <vector>

/// A package root holding one script in place.
struct SScriptSaveRoot {
	CR_DECLARE_STRUCT(SScriptSaveRoot)
	static inline CLuaUnitScript* target = nullptr;
	// Runs for saving and for loading, and works on the script `target` points at instead of
	// creating one. The pointer is static because loading makes its own root object, which could
	// not be told otherwise where to put the data. It must be set before either direction runs.
	void Serialize(creg::ISerializer* s) { s->SerializeObjectInstance(target, &CLuaUnitScript::creg_class); }
};
CR_BIND(SScriptSaveRoot)
CR_REG_METADATA(SScriptSaveRoot, (CR_SERIALIZER(Serialize)))

namespace {
// Gives each test one tank, known to C++ as `unit` and to Lua as U. Tests hand it scripts through
// Script, then either call the engine side on unit->script or run Lua through Run.
class CLuaUnitScriptTest : public CLuaUnitApiTest {
protected:
	void SetUp() override
	{
		CLuaUnitApiTest::SetUp();
		CUnitScriptEngine::InitStatic();
		unit = Spawn("tank", 300.0f, 300.0f, 0);
		Name("U", unit);
	}
	void TearDown() override
	{
		// The scripts hold references into the handle's state, which dies first.
		CLuaUnitScript::HandleFreed(handle.get());
		CUnitScriptEngine::KillStatic();
		CLuaUnitApiTest::TearDown();
	}

	/// Gives U a Lua script from the body of a table constructor.
	void Script(const std::string& callIns)
	{
		// An empty result means that no error came back. Calling this again replaces the unit's
		// script, so one test can go through many scripts.
		ASSERT_EQ(Run("Tarnel.UnitScript.CreateScript(U, {" + callIns + "})"), "");
		ASSERT_NE(Lua(), nullptr);
	}
	// Looks at the unit afresh each time, because creating a script or freeing the handle changes
	// the pointer. The result is null while the unit holds any other kind of script.
	CLuaUnitScript* Lua() const { return dynamic_cast<CLuaUnitScript*>(unit->script); }

	CUnit* unit = nullptr;
};

constexpr const char* UnitScriptApi = "Tarnel.UnitScript.";
} // namespace

TEST_F(CLuaUnitScriptTest, QueriesGivePiecesFromOneAndDropBadAnswers)
{
	// Lua counts pieces from one and the engine from zero, so the answer loses its fraction and
	// then one: 2.7 gives 2 and then 1. The answer 1e30 is first held at 2147483647 and so ends at
	// 2147483646. Strings, nil, NaN and infinity are no usable number and cost the script its
	// function.
	const struct {
		const char* answer;
		int piece;
		bool dropped;
	} cases[] = {
	    {"0", -1, false}, {"2.7", 1, false}, {"1", 0, false}, {"-5", -6, false}, {"1e30", 2147483646, false},
	    {"'x'", -1, true}, {"nil", -1, true}, {"0/0", -1, true}, {"1/0", -1, true},
	};
	for (const auto& c : cases) {
		Script(std::string("QueryWeapon = function(n) calls = (calls or 0) + 1; return ") + c.answer + " end");
		// The counter is a global of the handle and outlives the script of the row before.
		Run("calls = 0");
		CLogCapture log;
		EXPECT_EQ(unit->script->QueryWeapon(0), c.piece) << c.answer;
		// The second call tells a kept function from a dropped one: a dropped one is not run
		// again, so `calls` stays at 1.
		EXPECT_EQ(unit->script->QueryWeapon(0), c.dropped ? -1 : c.piece) << c.answer;
		EXPECT_EQ(Run("return calls"), c.dropped ? "1" : "2") << c.answer;
		EXPECT_EQ(log.AllText().find("QueryWeapon: bad return value, expected number") != std::string::npos, c.dropped)
		    << c.answer;
	}
	Script("QueryLandingPads = function() return {3, 5, 'x', 7} end");
	// The 9 already there must survive, since the pads are appended. Answers 3 and 5 become 2 and
	// 4; the string ends the reading, so the 7 after it is not taken.
	std::vector<int> pads = {9};
	unit->script->QueryLandingPads(pads);
	EXPECT_EQ(pads, (std::vector<int>{9, 2, 4}));
}

TEST_F(CLuaUnitScriptTest, ArgumentsCountFromOneAndAnswersFollowTheirRules)
{
	// Most functions hand their arguments back or store them, so the numbering and order seen by
	// Lua can be read off directly.
	Script("AimWeapon = function(...) got = table.concat({...}, ' ') end,"
	       "TurnFinished = function(p, a) got = p .. ' ' .. a end,"
	       "BlockShot = function(n, t, u) return u end,"
	       "TargetWeight = function(n, t) return t == nil and 0.5 or 2 end,"
	       "HitByWeapon = function(x, z, def, damage) if damage > 50 then return damage / 2 end end");
	unit->script->AimWeapon(1, 0.5f, 0.25f);
	EXPECT_EQ(Run("return got"), "2 0.5 0.25");
	// The animation type selects which function runs, here TurnFinished. Piece 0 and axis 2 both
	// move up by one on their way to Lua.
	unit->script->AnimFinished(CUnitScript::AnimTurn, 0, 2);
	EXPECT_EQ(Run("return got"), "1 3");
	EXPECT_TRUE(unit->script->BlockShot(0, nullptr, true));
	EXPECT_FALSE(unit->script->BlockShot(0, nullptr, false));
	// A null target reaches Lua as nil, which makes this function answer 0.5; with a real unit it
	// answers 2.
	EXPECT_FLOAT_EQ(unit->script->TargetWeight(0, nullptr), 0.5f);
	EXPECT_FLOAT_EQ(unit->script->TargetWeight(0, unit), 2.0f);
	// A returned number replaces the damage, 80 becoming 40. At 10 the function returns nothing,
	// and the damage stays.
	float damage = 80.0f;
	unit->script->HitByWeapon(float3(), 1, damage);
	EXPECT_FLOAT_EQ(damage, 40.0f);
	damage = 10.0f;
	unit->script->HitByWeapon(float3(), 1, damage);
	EXPECT_FLOAT_EQ(damage, 10.0f);

	// A number is no boolean: the function goes and nothing is blocked.
	Script("BlockShot = function() return 1 end, TargetWeight = function() return 'heavy' end");
	// The flag still says yes because nothing has been called yet. The first bad answer removes
	// the function, so the flag has to be read again after the call.
	EXPECT_TRUE(unit->script->HasBlockShot(0));
	EXPECT_FALSE(unit->script->BlockShot(0, nullptr, false));
	EXPECT_FALSE(unit->script->HasBlockShot(0));
	// With no usable answer the weight is 1, the neutral factor.
	EXPECT_FLOAT_EQ(unit->script->TargetWeight(0, nullptr), 1.0f);
	EXPECT_FALSE(unit->script->HasTargetWeight(0));
}

TEST_F(CLuaUnitScriptTest, AFailingFunctionIsLoggedAndDropped)
{
	Script("QueryWeapon = function() calls = (calls or 0) + 1; error('boom') end");
	CLogCapture log;
	EXPECT_EQ(unit->script->QueryWeapon(0), -1);
	// The function is gone by now, so the default comes back without entering Lua, and `calls`
	// remains 1.
	EXPECT_EQ(unit->script->QueryWeapon(0), -1);
	EXPECT_EQ(Run("return calls"), "1");
	EXPECT_NE(log.AllText().find("[LuaUnitScript::RawRunCallIn][api::QueryWeapon] error=1 trace="), std::string::npos)
	    << log.AllText();
	EXPECT_NE(log.AllText().find("boom"), std::string::npos);
	EXPECT_NE(log.AllText().find("stack traceback:"), std::string::npos) << "the call runs with the traceback handler";
	// The active script and unit are set for the length of a call-in and must be cleared even when
	// it fails. Left set, a later call from outside could act on this unit.
	EXPECT_EQ(CLuaUnitScript::activeScript, nullptr);
	EXPECT_EQ(CLuaUnitScript::activeUnit, nullptr);
}

TEST_F(CLuaUnitScriptTest, ACallInIsTimedAsASyncedCallInAndLeavesTheStackAsItWas)
{
	// The long loop makes the call take measurable time; with a trivial function the timer's total
	// might not grow.
	Script("QueryWeapon = function() local s = 0 for i = 1, 20000 do s = s + i end return 2 end,"
	       "AimFromWeapon = function() error('aim') end");
	CTimeProfiler& profiler = CTimeProfiler::GetInstance();
	lua_State* L = handle->GetLuaState();
	// Both the successful and the failing call are measured against this height. Anything left
	// behind would pile up over the many call-ins of a game.
	const int top = lua_gettop(L);
	const std::int64_t before = profiler.GetTimeRecord("Lua::Callins::Synced").total;
	EXPECT_EQ(unit->script->QueryWeapon(0), 1);
	EXPECT_GT(profiler.GetTimeRecord("Lua::Callins::Synced").total, before);
	EXPECT_EQ(lua_gettop(L), top);
	CLogCapture log;
	EXPECT_EQ(unit->script->AimFromWeapon(0), -1);
	EXPECT_EQ(lua_gettop(L), top) << "the handler and the error message are gone";
}

TEST_F(CLuaUnitScriptTest, AFailingCallInGetsTheHandlesOwnTracebackWhateverTheScriptDidToItsGlobals)
{
	// The rows share one Lua state and their changes stay in it, so their order matters: untouched
	// globals come first, and the replaced `debug` table is still in force when the last row
	// alters the registry.
	const struct {
		const char* what;
		const char* globals;
		bool otherRef; // as in a state saved before the handle kept its own copy
	} cases[] = {
	    {"untouched", "", false},
	    {"replaced", "debug = {traceback = function() return 'hijacked' end}", false},
	    {"older state", "debug = {traceback = function() return 'hijacked' end}", true},
	};
	lua_State* L = handle->GetLuaState();
	for (const auto& c : cases) {
		Run(c.globals);
		if (c.otherRef) {
			lua_pushcfunction(L, [](lua_State* s) {
				lua_pushstring(s, "impostor");
				return 1;
			});
			// Puts a foreign function into the slot where the handle keeps its own traceback
			// function. The handle has to notice that this is not its copy, so the text `impostor`
			// must not appear. It then looks up debug.traceback by name and finds the script's
			// replacement.
			lua_rawseti(L, LUA_REGISTRYINDEX, LuaUtils::TracebackRegistryRef);
		}
		Script("QueryWeapon = function() error('boom') end");
		const int top = lua_gettop(L);
		CLogCapture log;
		EXPECT_EQ(unit->script->QueryWeapon(0), -1) << c.what;
		EXPECT_EQ(lua_gettop(L), top) << c.what;
		// Without the numbered copy the handler is looked up by name, as other call-ins do.
		const bool hijacked = c.otherRef;
		EXPECT_EQ(log.AllText().find("hijacked") != std::string::npos, hijacked) << c.what << ": " << log.AllText();
		EXPECT_EQ(log.AllText().find("impostor"), std::string::npos) << c.what;
		// Exactly one of the two handlers writes the trace, so the genuine heading is expected
		// just where `hijacked` is not.
		EXPECT_EQ(log.AllText().find("stack traceback:") != std::string::npos, !hijacked) << c.what;
	}
}

TEST_F(CLuaUnitScriptTest, TheDeathScriptEndsByAnswerOrLater)
{
	// With no function the death ends at once. A number ends it and sets the wreck level, 1.9
	// becoming 1 and NaN becoming 0, while a string ends it and leaves the level alone. No answer
	// or an error leaves the death open.
	const struct {
		const char* killed;
		bool finished;
		int wreck;
	} cases[] = {
	    {"", true, 7}, {"Killed = function(d, h) return 1.9 end", true, 1}, {"Killed = function() return 0/0 end", true, 0},
	    {"Killed = function() return 'x' end", true, 7}, {"Killed = function() end", false, 7},
	    {"Killed = function() error('x') end", false, 7},
	};
	for (const auto& c : cases) {
		Script(c.killed);
		unit->deathScriptFinished = false;
		// No row's function answers 7, so finding it afterwards proves that the level was not
		// written.
		unit->delayedWreckLevel = 7;
		unit->script->Killed();
		EXPECT_EQ(unit->deathScriptFinished, c.finished) << c.killed;
		EXPECT_EQ(unit->delayedWreckLevel, c.wreck) << c.killed;
	}

	Script("Killed = function() end");
	// This script was just created and its Killed has not run, so there is no death to finish and
	// the call is an error.
	EXPECT_EQ(Run("return Tarnel.UnitScript.CallAsUnit(U, Tarnel.UnitScript.SetDeathScriptFinished, 2)"),
	          "error: SetDeathScriptFinished(): not a Lua unit script or 'Killed' not called");
	unit->deathScriptFinished = false;
	unit->script->Killed();
	EXPECT_FALSE(unit->deathScriptFinished);
	// Killed returned nothing, so the script stays in its death until SetDeathScriptFinished
	// closes it.
	EXPECT_TRUE(Lua()->InKilled());
	// Outside a call-in no unit is active, so the call does nothing and raises nothing. The same
	// call through CallAsUnit below takes effect.
	EXPECT_EQ(Run("Tarnel.UnitScript.SetDeathScriptFinished(2)"), "");
	EXPECT_FALSE(unit->deathScriptFinished);
	EXPECT_EQ(Run("Tarnel.UnitScript.CallAsUnit(U, Tarnel.UnitScript.SetDeathScriptFinished, 2)"), "");
	EXPECT_TRUE(unit->deathScriptFinished);
	EXPECT_EQ(unit->delayedWreckLevel, 2);
	// Without a level the wreck level becomes -1; the 2 from the call before is not kept.
	EXPECT_EQ(Run("Tarnel.UnitScript.CallAsUnit(U, Tarnel.UnitScript.SetDeathScriptFinished)"), "");
	EXPECT_EQ(unit->delayedWreckLevel, -1);
}

TEST_F(CLuaUnitScriptTest, UpdateCallInChangesEntriesAndFlags)
{
	Script("");
	EXPECT_FALSE(unit->script->hasRockUnit);
	// The result tells what happened: a reference number after storing a function, true after
	// removing one, and false when there was none to remove. Leaving out the last argument removes
	// just as nil does.
	const std::string ref = Run("return Tarnel.UnitScript.UpdateCallIn(U, 'RockUnit', function(x, z) rocked = x end)");
	EXPECT_GE(std::stoi(ref), 0) << ref;
	EXPECT_TRUE(unit->script->hasRockUnit);
	unit->script->RockUnit(float3(3.0f, 0.0f, 4.0f));
	EXPECT_EQ(Run("return rocked"), "3");
	EXPECT_EQ(Run("return Tarnel.UnitScript.UpdateCallIn(U, 'RockUnit', nil)"), "true");
	EXPECT_FALSE(unit->script->hasRockUnit);
	EXPECT_EQ(Run("return Tarnel.UnitScript.UpdateCallIn(U, 'RockUnit')"), "false");

	// Names that are no call-in are kept and named in errors all the same.
	const std::string helper = Run("return Tarnel.UnitScript.UpdateCallIn(U, 'Helper', function() end)");
	EXPECT_GE(std::stoi(helper), 0) << helper;
	// The number returned to Lua is also the key under which the script remembers the name, which
	// is how an error can say which function failed.
	EXPECT_EQ(Lua()->GetScriptName(std::stoi(helper)), "Helper");
	EXPECT_EQ(Lua()->GetScriptName(-7), "<unnamed: -7>");

	// Names must be strings and values must be functions. A unit id that is no number gives the
	// bare message, while a number that fits no unit is added to it.
	const struct {
		const char* code;
		const char* result;
	} cases[] = {
	    {"UpdateCallIn(U, 5, function() end)", "error: Incorrect arguments to UpdateCallIn()"},
	    {"UpdateCallIn(U, 'RockUnit', 5)", "error: Incorrect arguments to UpdateCallIn()"},
	    {"UpdateCallIn('x', 'RockUnit')", "error: UpdateCallIn(): Bad unitID"},
	    {"UpdateCallIn(-1, 'RockUnit')", "error: UpdateCallIn(): Bad unitID: -1"},
	    {"CreateScript(U, {Killed = 5})", "error: CreateScript(): error parsing callIn table"},
	    {"CreateScript(U, {[1] = function() end})", "error: CreateScript(): error parsing callIn table"},
	    {"CreateScript(U)", "error: CreateScript(): error parsing callIn table"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(std::string("return ") + UnitScriptApi + c.code), c.result) << c.code;

	// This tank was given no Lua script, so there is no table of functions to change, not even for
	// a removal.
	CUnit* other = Spawn("tank", 340.0f, 300.0f, 0);
	Name("O", other);
	EXPECT_EQ(Run("return Tarnel.UnitScript.UpdateCallIn(O, 'RockUnit', nil)"),
	          "error: UpdateCallIn(): not a Lua unit script");
}

TEST_F(CLuaUnitScriptTest, ReplacingAScriptRunsItsDestroyAndAFreedHandleRunsNone)
{
	Script("Destroy = function() destroyed = (destroyed or 0) + 1 end");
	// The first script is replaced while its handle is still alive, so its Destroy may run, and it
	// does so once.
	Script("");
	EXPECT_EQ(Run("return destroyed"), "1");

	// A second synced handle owns the other unit's script.
	CScriptHandle gaia("", "gaia", true, 2001, [](lua_State* L) {
		lua_newtable(L);
		LuaSyncedCtrl::PushEntries(L);
		lua_setglobal(L, "Tarnel");
	});
	gaia.Context().synced = true;
	// With -2 the second handle may control units of any team, which CreateScript needs below.
	gaia.Context().ctrlTeam = -2;
	CUnit* other = Spawn("tank", 340.0f, 300.0f, 0);
	EXPECT_EQ(EvalLua(gaia.State(), "Tarnel.UnitScript.CreateScript(" + std::to_string(other->id) +
	                                    ", {Destroy = function() destroyed = 1 end})"),
	          "");
	// The 99 is a marker: if freeing the handle ran this function, `destroyed` would change from
	// the 1 that the first replacement left.
	Script("Destroy = function() destroyed = 99 end");

	// Only scripts that belong to the handle passed in are replaced by the null script. The other
	// unit's script lives in the second state and must survive this call.
	CLuaUnitScript::HandleFreed(handle.get());
	EXPECT_TRUE(unit->script->IsNullScript());
	EXPECT_EQ(Run("return destroyed"), "1");
	ASSERT_NE(dynamic_cast<CLuaUnitScript*>(other->script), nullptr);
	// Has to come before `gaia` leaves scope, as the script holds references into that state.
	CLuaUnitScript::HandleFreed(&gaia);
	EXPECT_TRUE(other->script->IsNullScript());
	EXPECT_EQ(EvalLua(gaia.State(), "return destroyed"), "nil");
}

// A save that failed half-way through its load leaves empty slots among the active units and
// units without a script; freeing the handle passes over them.
TEST_F(CLuaUnitScriptTest, FreeingTheHandlePassesOverWhatAHalfLoadedSaveLeft)
{
	Script("");
	CUnit* scriptless = Spawn("tank", 340.0f, 300.0f, 0);
	// Put aside and put back afterwards, so that the unit is whole again when the world is torn
	// down.
	CUnitScript* kept = scriptless->script;
	scriptless->script = nullptr;
	// Adds the empty slot to the unit handler's own list, not to a copy. It must be popped again
	// right after the call, before other code walks the list.
	auto& active = const_cast<std::vector<CUnit*>&>(unitHandler->GetActiveUnits());
	active.push_back(nullptr);
	CLuaUnitScript::HandleFreed(handle.get());
	active.pop_back();
	scriptless->script = kept;
	EXPECT_TRUE(unit->script->IsNullScript()) << "the script of a whole unit is freed all the same";
}

TEST_F(CLuaUnitScriptTest, ActiveFunctionsActOnlyInsideACallIn)
{
	// StartMoving passes axis 4, which does not exist, so its error proves that the function
	// really ran. The two moves differ only in the speed at the end.
	Script("StartMoving = function() Tarnel.UnitScript.Turn(1, 4, 1) end,"
	       "Activate = function() Tarnel.UnitScript.Move(2, 1, 10) end,"
	       "Deactivate = function() Tarnel.UnitScript.Move(2, 1, 10, 5) end");
	// Piece 2 in the script is entry 1 here.
	const LocalModelPiece& turret = unit->localModel.pieces[1];
	// Even the bad axis goes unnoticed out here: without an active unit the functions return
	// before they look at their arguments.
	EXPECT_EQ(Run("return Tarnel.UnitScript.Turn(1, 4, 1.5)"), "");
	EXPECT_EQ(Run("return Tarnel.UnitScript.GetPieceTranslation(0)"), "");

	CLogCapture log;
	unit->script->StartMoving(false);
	EXPECT_NE(log.AllText().find("Turn(): Bad axis"), std::string::npos) << log.AllText();

	unit->script->Activate();
	// A move without a speed happens at once and leaves no animation. The position is counted from
	// the piece's rest offset, which is therefore taken off.
	EXPECT_FLOAT_EQ(turret.pos.x - turret.original->offset.x, 10.0f);
	EXPECT_TRUE(unit->script->anims.empty());
	// Brings the piece back to 0, so that Deactivate has a way of 10 to cover and an animation at
	// speed 5 remains to be seen.
	unit->script->MoveNow(1, 0, 0.0f);
	unit->script->Deactivate();
	ASSERT_EQ(unit->script->anims.size(), 1u);
	EXPECT_EQ(unit->script->anims[0].animType, CUnitScript::AnimMove);
	EXPECT_FLOAT_EQ(unit->script->anims[0].speed, 5.0f);
}

TEST_F(CLuaUnitScriptTest, TheTableChecksArgumentsInsideCallAsUnit)
{
	Script("");
	// `As` runs a function as U and passes the rest on. The rows need it because most of the table
	// does nothing without an active unit.
	Run("function As(f, ...) return Tarnel.UnitScript.CallAsUnit(U, f, ...) end; S = Tarnel.UnitScript");
	unit->radarRadius = 0;
	// Two values share one number, the first times 65536 plus the second: 3 and 4 make 196612.
	// Passing true first asks for the result split, and both halves are signed, so -32768 splits
	// into -1 and -32768. Pieces 0 and 4 are refused, since the model has pieces 1 to 3. A leading
	// U stands for the unit's id.
	const struct {
		const char* code;
		const char* result;
	} cases[] = {
	    {"As(function(a, b) return S.GetActiveUnitID(), a + b, 'x' end, 1, 2)", "U\t3\tx"},
	    {"As(S.GetUnitValue, true, 131, 196612, 196612)", "3\t4"},
	    {"As(S.GetUnitValue, true, 131, -32768, -32768)", "-1\t-32768"},
	    {"As(S.GetUnitValue, 131, {3, 4}, {3, 5})", "196612"},
	    {"As(S.SetUnitValue, 99, true)", ""},
	    {"As(S.Turn, 1, 4, 1)", "error: Turn(): Bad axis"},
	    {"As(S.Turn, 1, 'y', 1)", "error: Turn(): Bad axis"},
	    {"As(S.MultiTurn, 1, 1, 1, 0, 1, 1)", "error: MultiExec(): requires a multiple of 4 arguments"},
	    {"As(S.GetPieceTranslation, 0)", "error: GetPieceTranslation(): Invalid piecenumber"},
	    {"As(S.GetPieceTranslation, 4)", "error: GetPieceTranslation(): Invalid piecenumber"},
	    {"As(S.GetPieceTranslation, 1)", "0\t0\t0"},
	    {"As(S.GetPieceScale, 3)", "1"},
	    {"As(S.WaitForTurn, 1, 1)", "false"},
	    {"As(S.IsInScale, 1)", "false"},
	    {"S.CallAsUnit(U, 5)", "error: Incorrect arguments to CallAsUnit()"},
	    {"S.CallAsUnit(U, function() error('inner') end)", "error: inner"},
	    {"S.GetActiveUnitID()", ""},
	};
	const std::string id = std::to_string(unit->id);
	for (const auto& c : cases) {
		std::string expected = c.result;
		// The id is known only at run time, so the letter is replaced here.
		if (expected.starts_with("U\t"))
			expected = id + expected.substr(1);
		EXPECT_EQ(Run(std::string("return ") + c.code), expected) << c.code;
	}
	// Left by the row that passed true, which is stored as 1.
	EXPECT_EQ(unit->cegDamage, 1);
	EXPECT_NE(Run("return As(S.EmitSfx, 1, {})").find("number or string expected"), std::string::npos);
	EXPECT_EQ(Run("As(S.SetUnitValue, 99, 1, 2)"), "");
	// Two numbers are packed into one: 1 * 65536 + 2.
	EXPECT_EQ(unit->cegDamage, 65538);
	EXPECT_EQ(Run("Tarnel.SetUnitCOBValue(U, 99, 7)"), "");
	EXPECT_EQ(unit->cegDamage, 7);
	EXPECT_EQ(Run("Tarnel.SetUnitCOBValue(U, 99, 1, 3)"), "");
	EXPECT_EQ(unit->cegDamage, 65539);
	// The form outside the UnitScript table names its unit and needs no active one, but splits the
	// result in the same way.
	EXPECT_EQ(Run("return Tarnel.GetUnitCOBValue(U, true, 131, 196612, 196612)"), "3\t4");
	EXPECT_EQ(Run("return Tarnel.UnitScript.GetUnitCOBValue"), "nil");
	EXPECT_EQ(CLuaUnitScript::activeScript, nullptr);
}

TEST_F(CLuaUnitScriptTest, BatchedTurnsRunFirstThenFromTheEnd)
{
	Script("");
	// Each group turns the same axis of one piece: the last group run wins.
	const struct {
		// Groups of piece, axis, angle and speed run in the order first, last, and then backwards
		// to the second. With 0.5, 1.0 and 1.5 the order is 0.5, 1.5, 1.0, so 1.0 remains. A speed
		// of 0 sets the angle at once, so no tick is needed before reading it.
		const char* args;
		float turret;
	} cases[] = {
	    {"2, 2, 0.5, 0, 2, 2, 1.0, 0, 2, 2, 1.5, 0", 1.0f},
	    {"2, 2, 0.5, 0, 2, 2, 1.0, 0", 1.0f},
	    {"2, 2, 0.5, 0", 0.5f},
	};
	for (const auto& c : cases) {
		// Clears the angle from the row before, which might otherwise pass for this row's result.
		unit->script->TurnNow(1, 1, 0.0f);
		EXPECT_EQ(Run(std::string("Tarnel.UnitScript.CallAsUnit(U, Tarnel.UnitScript.MultiTurn, ") + c.args + ")"), "");
		EXPECT_FLOAT_EQ(unit->localModel.pieces[1].rot.y, c.turret) << c.args;
	}
	EXPECT_EQ(Run("Tarnel.UnitScript.CallAsUnit(U, Tarnel.UnitScript.MultiTurn)"), "");
}

TEST_F(CLuaUnitScriptTest, OnlyControlledUnitsAreTouched)
{
	CUnit* enemy = Spawn("tank", 340.0f, 300.0f, 2);
	Name("E", enemy);
	// With control of team 0 alone, calls on the team 2 unit give no result and no error, and its
	// script is left as it was.
	Access(0, 0);
	EXPECT_EQ(Run("return Tarnel.UnitScript.CreateScript(E, {})"), "");
	EXPECT_EQ(dynamic_cast<CLuaUnitScript*>(enemy->script), nullptr);
	EXPECT_EQ(Run("return Tarnel.UnitScript.CallAsUnit(E, function() return 1 end)"), "");
	EXPECT_EQ(Run("return Tarnel.UnitScript.CallAsUnit(U, function() return 1 end)"), "1");
	// Here even the unit of team 0 is out of reach; -2 below reaches the enemy too.
	Access(-1, 0);
	EXPECT_EQ(Run("return Tarnel.UnitScript.CallAsUnit(U, function() return 1 end)"), "");
	Access(-2, -2);
	EXPECT_EQ(Run("return Tarnel.UnitScript.CallAsUnit(E, function() return 1 end)"), "1");
}

TEST_F(CLuaUnitScriptTest, ALuaScriptAnimatesExactlyAsTheSameCobScript)
{
	// Move the turret up, wait for it, then turn it and spin it: once in COB, once in Lua.
	SCobWriter writer;
	writer.pieces = {"base", "turret"};
	// The same steps as the Lua script below in COB's numbers: lengths are 65536 times as large,
	// so a move to 5 is written as 5 * 65536, and pieces and axes count from 0, not from 1.
	writer.Func("Create", {0x10021001, 10 * 65536, 0x10021001, 5 * 65536, 0x10001000, 1, 1, 0x10012000, 1, 1,
	                       0x10021001, 32768, 0x10021001, 16384, 0x10002000, 1, 1, 0x10021001, 3000, 0x10021001,
	                       6000, 0x10003000, 1, 0, 0x10021001, 0, 0x10065000});
	// The unit's script refers to this file, and the unit outlives the test body. That is why the
	// script is deleted by hand at the end, while the file still exists.
	const auto file = std::make_unique<CCobFile>(writer.Bytes(), "scripts/tank.cob");
	CUnit* cobUnit = Spawn("tank", 340.0f, 300.0f, 0);
	cobUnit->DeleteScript();
	cobUnit->script = CUnitScriptFactory::CreateCOBScript(cobUnit, file.get());

	// Lets the Lua script state its angles in COB's units. Using the engine's own factor keeps
	// both sides equal to the last bit, which the exact comparison below needs.
	lua_pushnumber(handle->State(), CobConv::AngleToRad);
	lua_setglobal(handle->State(), "A");
	// COB waits in the middle of its function; the Lua script goes on from MoveFinished instead.
	Script("MoveFinished = function(p, a) Tarnel.UnitScript.Turn(2, 2, 16384 * A, 32768 * A);"
	       "Tarnel.UnitScript.Spin(2, 1, 6000 * A, 3000 * A) end");
	cobUnit->script->Create();
	// The move must already be running when WaitForMove is called. It then answers true, and
	// MoveFinished will follow; with nothing to wait for it answers false and the turn would not
	// start.
	ASSERT_EQ(Run("Tarnel.UnitScript.CallAsUnit(U, function() local S = Tarnel.UnitScript;"
	              "S.Move(2, 2, 5, 10); assert(S.WaitForMove(2, 2)) end)"),
	          "");

	struct SState {
		float posY, rotX, rotY;
		std::uint32_t checksum;
		// Compares the floats exactly, without a tolerance, because both scripts must drive the
		// same arithmetic.
		bool operator==(const SState&) const = default;
	};
	const auto state = [](const CUnit* u) {
		const LocalModelPiece& p = u->localModel.pieces[1];
		return SState{p.pos.y, p.rot.x, p.rot.y, u->script->checksum};
	};
	std::vector<SState> cob;
	std::vector<SState> lua;
	for (int tick = 0; tick < 40; ++tick) {
		// One call moves both units on, so entry n of the two lists belongs to the same tick. At
		// speed 10 the way of 5 takes half a second, which is fifteen ticks.
		unitScriptEngine->Tick(33);
		cob.push_back(state(cobUnit));
		lua.push_back(state(unit));
	}
	// The move ends in the 15th step. Lua's call-in then starts the turn at once; the COB
	// waiter wakes two ticks later, and its script was idle in between.
	ASSERT_NE(lua[14].posY, lua[13].posY);
	EXPECT_EQ(lua[14].posY, 5.0f);
	for (int tick = 0; tick < 40; ++tick) {
		// Entries 0 to 14 are compared directly, and from then on each Lua state with the COB
		// state one tick later: Lua's 15 with COB's 16. The last pair is 38 and 39, after which
		// the COB list ends.
		const int cobTick = (tick < 15) ? tick : tick + 1;
		if (cobTick >= 40)
			break;
		EXPECT_EQ(lua[tick], cob[cobTick]) << "tick " << tick + 1;
	}
	// Makes sure that the rotation took place; two units that both stood still would also compare
	// equal.
	EXPECT_NE(lua[39].rotX, 0.0f);
	cobUnit->DeleteScript();
}

TEST_F(CLuaUnitScriptTest, ASavedScriptKeepsItsReferencesAndRecomputesItsFlags)
{
	lua_State* L = handle->State();
	lua_settop(L, 0);
	// The nil takes the place of the unit, so that the table is the second value, as in a call of
	// CreateScript(U, {...}).
	lua_pushnil(L);
	lua_createtable(L, 0, 2);
	// One name is a call-in with a flag and the other is not, since both kinds must keep their
	// names through a save.
	for (const char* name : {"RockUnit", "Helper"}) {
		luaL_loadstring(L, "return 1");
		lua_setfield(L, -2, name);
	}
	CLuaUnitScript saved(L, nullptr);
	// The stack can be cleared because the script keeps its functions by reference.
	lua_settop(L, 0);
	ASSERT_TRUE(saved.hasRockUnit);

	// In place, as the game's package holds a unit's script in the unit's own storage.
	SScriptSaveRoot::target = &saved;
	std::stringstream stream;
	SScriptSaveRoot root;
	creg::COutputStreamSerializer().SavePackage(&stream, &root, &SScriptSaveRoot::creg_class);
	CLuaUnitScript into;
	// Loading fills this empty script in place. Without the change of target the data would go
	// back into `saved`, and the checks below would compare it with itself.
	SScriptSaveRoot::target = &into;
	void* loadedRoot = nullptr;
	creg::Class* rootClass = nullptr;
	creg::CInputStreamSerializer().LoadPackage(&stream, loadedRoot, rootClass, &SScriptSaveRoot::creg_class);
	// The loader created this root object, so the test has to delete it. The pointer is cleared
	// afterwards because `into` is local.
	rootClass->DeleteInstance(loadedRoot);
	SScriptSaveRoot::target = nullptr;
	CLuaUnitScript* loaded = &into;
	// Without a rules handle in this world the loaded script calls no Lua.
	EXPECT_EQ(loaded->GetLuaState(), nullptr);
	EXPECT_TRUE(loaded->hasRockUnit);
	EXPECT_FALSE(loaded->hasStartBuilding);
	for (const char* name : {"RockUnit", "Helper"}) {
		int ref = -1;
		// The reference numbers are not known here, so the first 64 are searched for the name. The
		// same number must then give the same name in the loaded script.
		for (int r = 0; r < 64 && ref < 0; ++r)
			ref = (saved.GetScriptName(r) == name) ? r : -1;
		ASSERT_GE(ref, 0) << name;
		EXPECT_EQ(loaded->GetScriptName(ref), name);
	}
}
