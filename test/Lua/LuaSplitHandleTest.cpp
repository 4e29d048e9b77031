// The split handle's two environments and what passes between them: copies
// sent to the unsynced half, the SYNCED table, the deterministic pairs, next
// and random of synced code, CallAsTeam, watch lists, action fallbacks, the
// unsynced reload, and the promise that nothing unsynced code does reaches the
// synced state.
#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "Lua/LuaRulesTestUtil.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/SerializeLuaState.h"
#include "Sim/Projectiles/PlainProjectiles.h"
#include "System/Log/Level.h"
#include "System/Log/LogCapture.h"
#include "System/Sync/SyncChecker.h"
#include "TestProcess.h"
#include "LuaUnsynced/LuaUnsyncedHandle.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace {
// Keeps the texts of records at warning level or above, in the order they were captured, so tests
// can check that nothing was reported or look at one warning by index.
std::vector<std::string> Warnings(const CLogCapture& capture)
{
	std::vector<std::string> lines;
	for (const SCapturedRecord& r : capture.Records()) {
		if (r.level >= LOG_LEVEL_WARNING)
			lines.push_back(r.text);
	}
	return lines;
}

class LuaSplitHandleTest : public CLuaRulesTest {};
} // namespace

TEST_F(LuaSplitHandleTest, SendToUnsyncedDeliversCopiesAndChecksItsArguments)
{
	// The first string is the synced half's source and the second the unsynced half's. The
	// receiver stores select('#', ...) beside the values, because a nil argument leaves a hole
	// that the length operator cannot count across reliably.
	ASSERT_TRUE(LoadRules("sent = {inner = {x = 1}}",
	                      "function RecvFromSynced(...) received = {n = select('#', ...), ...} end"));
	// pcall turns the raised error into false plus its message, and Eval joins both into one
	// string, so the message is searched for rather than compared whole.
	EXPECT_TRUE(Contains(Eval(Synced(), "return pcall(SendToUnsynced)"), "Incorrect arguments to SendToUnsynced()"));
	// The number 1 passes and the function print is refused, so the error names position 2,
	// counted from one.
	EXPECT_TRUE(Contains(Eval(Synced(), "return pcall(SendToUnsynced, 1, print)"),
	                     "Incorrect data type for SendToUnsynced(), arg 2"));

	// The leading nil matters: the receiver must still see five arguments, with nil in slot 1 and
	// the table in slot 5, instead of a list shifted or cut short.
	EXPECT_EQ(Eval(Synced(), "SendToUnsynced(nil, true, 5, 's', sent)"), "");
	EXPECT_EQ(Eval(Unsynced(), "return received.n, received[1], received[2], received[3], received[4], "
	                           "received[5].inner.x"),
	          "5\tnil\ttrue\t5\ts\t1");
	// The table arrived as a copy: changing it leaves the sender's alone.
	Eval(Unsynced(), "received[5].inner.x = 2");
	// The receiver has just written 2 into its own x, and the sender still reads 1. A shared table
	// would give 2 here.
	EXPECT_EQ(Eval(Synced(), "return sent.inner.x"), "1");
}

TEST_F(LuaSplitHandleTest, SendToUnsyncedWithoutReceiverIsSilent)
{
	ASSERT_TRUE(LoadRules("x = 0", "x = 1"));
	// The capture opens after LoadRules, so whatever loading logs cannot be mistaken for a warning
	// from the send.
	const CLogCapture capture;
	EXPECT_EQ(Eval(Synced(), "SendToUnsynced({1, 2}, 'a')"), "");
	EXPECT_TRUE(Warnings(capture).empty());
}

TEST_F(LuaSplitHandleTest, SyncedRandomFollowsTheSyncedGenerator)
{
	ASSERT_TRUE(LoadRules("x = 0", "x = 1"));
	const struct {
		const char* code;
		const char* expected;
		// Names the case in the failure output, since several snippets look alike and all return
		// 'ok'.
		const char* why;
	} cases[] = {
	    {"for i = 1, 50 do if math.random(5, 5) ~= 5 then return 'bad' end end return 'ok'", "ok",
	     "an interval of one number"},
	    {"return select(2, pcall(math.random, 3, 2))", "Empty interval in math.random() {synced}", "reversed bounds"},
	    {"return select(2, pcall(math.random, 0))",
	     "error: too small upper limit (0) given to math.random(), should be >= 1 {synced}", "upper limit 0"},
	    {"return select(2, pcall(math.random, 1, 2, 3))", "Incorrect arguments to math.random() {synced}",
	     "three arguments"},
	    {"return select(2, pcall(math.random, 'x'))", "Incorrect arguments to math.random() {synced}", "not a number"},
	    {"for i = 1, 50 do local r = math.random() if r < 0 or r >= 1 then return 'bad' end end return 'ok'", "ok",
	     "no arguments"},
	    {"for i = 1, 50 do local r = math.random(-2147483648, 2147483647) "
	     "if r < -2147483648 or r > 2147483647 then return 'bad' end end return 'ok'",
	     "ok", "the widest interval, whose span overflows an int"},
	    {"for i = 1, 50 do local r = math.random(3) if r < 1 or r > 3 then return 'bad' end end return 'ok'", "ok",
	     "one upper limit"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// A substring match allows for text around the error messages, and 'bad' does not contain
		// 'ok', so a failed range loop cannot pass. The streamed Eval runs just on failure and
		// executes the snippet a second time, with new draws.
		EXPECT_TRUE(Contains(Eval(Synced(), c.code), c.expected)) << Eval(Synced(), c.code);
	}
	// Reseeding replays the same draws on every machine.
	EXPECT_EQ(Eval(Synced(), "math.randomseed(7) local a = math.random(1000) math.randomseed(7) "
	                         "return a == math.random(1000)"),
	          "true");
	// The seed given in Lua arrives in gsRNG, which shows that synced math.randomseed drives the
	// simulation's shared generator and not one private to Lua.
	EXPECT_EQ(gsRNG.GetLastSeed(), 7u);
}

TEST_F(LuaSplitHandleTest, SyncedNextWarnsAboutKeysWithoutFixedOrder)
{
	ASSERT_TRUE(LoadRules("x = 0", "x = 1"));
	{
		// The inner scope closes this capture before the next one opens, so the warning provoked
		// here does not count against the harmless keys below.
		const CLogCapture capture;
		// Lua hashes a table key by its address, which may differ from one machine to another, so
		// the order of iteration could differ too. The call still returns the pair; it warns but
		// does not fail.
		EXPECT_EQ(Eval(Synced(), "local t = {[{}] = 1} local k, v = next(t) return type(k), v"), "table\t1");
		const std::vector<std::string> warnings = Warnings(capture);
		ASSERT_EQ(warnings.size(), 1u);
		EXPECT_TRUE(Contains(warnings[0], "Iterating a table with keys of type \"table\" in synced context!"));
		EXPECT_TRUE(Contains(warnings[0], "stack traceback"));
	}
	const CLogCapture capture;
	// String, number and boolean keys do not hash by address. The sum 1 + 2 + 3 = 6 is the same in
	// whatever order they are visited, so the result checks completeness and the empty list below
	// checks silence.
	EXPECT_EQ(Eval(Synced(), "local n = 0 for k, v in pairs({a = 1, [2] = 2, [true] = 3}) do n = n + v end return n"),
	          "6");
	EXPECT_TRUE(Warnings(capture).empty());
}

TEST_F(LuaSplitHandleTest, CallAsTeamChecksTeamsAndRestoresRights)
{
	// Rights returns six values, and their order fixes how the strings below read: control team,
	// read team, read ally team, full read, full control, select team.
	ASSERT_TRUE(LoadRules("function Rights() return Script.GetCtrlTeam(), Script.GetReadTeam(), "
	                      "Script.GetReadAllyTeam(), Script.GetFullRead(), Script.GetFullCtrl(), "
	                      "Script.GetSelectTeam() end",
	                      "x = 1"));
	// What the synced half holds outside CallAsTeam: -2 stands in each team slot while both full
	// flags are true.
	const std::string fullRights = "-2\t-2\t-2\ttrue\ttrue\t-2";
	// The two refused numbers lie on either side of the accepted range: -3 is one below the -2
	// seen under full rights, and 4 is one above 3.
	EXPECT_EQ(Eval(Synced(), "return select(2, pcall(CallAsTeam, -3, Rights))"), "[CallAsTeam] bad teamID -3");
	EXPECT_EQ(Eval(Synced(), "return select(2, pcall(CallAsTeam, 3 + 1, Rights))"), "[CallAsTeam] bad teamID 4");
	EXPECT_EQ(Eval(Synced(), "return CallAsTeam(1, Rights)"), "1\t1\t1\tfalse\tfalse\t1");
	// Reads the rights again after a normal return; the override for team 1 must not outlast the
	// call.
	EXPECT_EQ(Eval(Synced(), "return Rights()"), fullRights);
	// A table names the rights it changes; the others stay.
	EXPECT_EQ(Eval(Synced(), "return CallAsTeam({read = 2}, Rights)"), "-2\t2\t0\tfalse\ttrue\t-2");

	const CLogCapture capture;
	// The error goes two ways: pcall receives a message containing 'boom', and the log gets a line
	// from CallAsTeam itself.
	EXPECT_TRUE(Contains(Eval(Synced(), "return pcall(CallAsTeam, 1, function() error('boom') end)"), "boom"));
	EXPECT_TRUE(Contains(capture.AllText(), "[CallAsTeam] error 2 ("));
	// The failing function never returned normally, so this covers the second way out. If the
	// rights were restored just on success, the handle would be left acting as team 1.
	EXPECT_EQ(Eval(Synced(), "return Rights()"), fullRights);
}

TEST_F(LuaSplitHandleTest, SyncedTableGivesFreshReadOnlyCopies)
{
	// The globals cover the kinds a read through SYNCED treats differently: a nested table is
	// copied in depth, a number is passed on, and a function comes out as nil.
	ASSERT_TRUE(LoadRules("shared = {a = 1, sub = {b = 2}} fn = print num = 42", "x = 1"));
	const struct {
		const char* code;
		const char* expected;
	} cases[] = {
	    {"return SYNCED.num, SYNCED.shared.sub.b, SYNCED.fn, SYNCED.missing", "42\t2\tnil\tnil"},
	    {"return SYNCED[1], SYNCED[{}], SYNCED[true]", "nil\tnil\tnil"},
	    {"return SYNCED.shared ~= SYNCED.shared", "true"},
	    {"return select(2, pcall(function() SYNCED.x = 1 end))", "Attempt to write to SYNCED table"},
	    {"local t = SYNCED.shared return select(2, pcall(function() t.c = 1 end))", "Attempt to write to SYNCED table"},
	    {"return select(2, pcall(getmetatable(SYNCED)))", "Attempt to access SYNCED metatable"},
	    {"local t = SYNCED.shared t.a = 5 return SYNCED.shared.a", "1"},
	};
	// Adding a key to a copy raises an error, while changing an existing one succeeds, because Lua
	// consults __newindex for absent keys alone. The changed copy is harmless: the next read of
	// SYNCED.shared builds a new one, where a is 1 again.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_TRUE(Contains(Eval(Unsynced(), c.code), c.expected)) << Eval(Unsynced(), c.code);
	}
	// A copy is a snapshot.
	Eval(Unsynced(), "old = SYNCED.shared");
	// The synced value changes after the copy was taken: old.a stays 1 while a new read gives 7.
	// Unsynced code that wants current values has to read SYNCED again.
	Eval(Synced(), "shared.a = 7");
	EXPECT_EQ(Eval(Unsynced(), "return old.a, SYNCED.shared.a"), "1\t7");
}

TEST_F(LuaSplitHandleTest, EnvironmentsHoldWhatEachHalfMayUse)
{
	ASSERT_TRUE(LoadRules("x = 0", "x = 1"));
	const struct {
		// Picks the half that evaluates the snippet. Names such as SendToUnsynced, SYNCED, COB and
		// GL appear for both halves, present in one and nil in the other, so a name that leaks
		// across shows up.
		bool synced;
		const char* code;
		const char* expected;
	} cases[] = {
	    {true, "return rawget, rawset, dofile, require, collectgarbage, gcinfo, newproxy", "nil\tnil\tnil\tnil\tnil"},
	    {true, "return COBSCALE, type(loadstring), type(SendToUnsynced), type(CallAsTeam), SYNCED",
	     "65536\tfunction\tfunction\tfunction\tnil"},
	    {true, "return type(Script.SetWatchWeapon), type(Script.Kill), type(Script.LuaRules), Script.LuaUI",
	     "function\tfunction\tuserdata\tnil"},
	    {true, "return type(COB), type(SFX), type(CMD), type(Engine), type(Game), type(LOG), GL",
	     "table\ttable\ttable\ttable\ttable\ttable\tnil"},
	    {false, "return Script.Kill, type(SYNCED), type(rawget), SendToUnsynced, COBSCALE",
	     "nil\ttable\tfunction\tnil\t65536"},
	    {false, "return type(Script.LuaUI), type(GL), COB, type(UnitDefs), type(Script.CreateScream)",
	     "userdata\ttable\tnil\ttable\tfunction"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_TRUE(Contains(Eval(c.synced ? Synced() : Unsynced(), c.code), c.expected))
		    << Eval(c.synced ? Synced() : Unsynced(), c.code);
	}
}

TEST_F(LuaSplitHandleTest, AMissingEntryFileLeavesNeitherHalf)
{
	// main.lua is the one file provided, so the load must fail as a whole and not leave a handler
	// with a single half.
	MapArchives({{"LuaRules/main.lua", "x = 1"}});
	EXPECT_FALSE(CLuaRules::LoadFreeHandler(false, LuaUnsyncedHalf::Make));
	EXPECT_EQ(luaRules, nullptr);
	// The bus holds plain pointers to its clients. A half that stayed registered after a failed
	// load would be called by the next event.
	EXPECT_TRUE(eventHandler.GetClients().empty());
}

TEST_F(LuaSplitHandleTest, FillersReachOnlyTheHalvesTheirSlotsBelongTo)
{
	// The fillers are registered before LoadRules because the halves' tables are filled while they
	// load.
	LuaFillerRegistry::Register(LuaFillerSlot::SyncedCtrl, [](lua_State* L) {
		LuaPushNamedCFunc(L, "GiveOrderToUnit", [](lua_State*) { return 0; });
		return true;
	});
	LuaFillerRegistry::Register(LuaFillerSlot::UnsyncedCtrl, [](lua_State* L) {
		LuaPushNamedCFunc(L, "SendCommands", [](lua_State*) { return 0; });
		return true;
	});
	const bool loaded = LoadRules("function Who() return 'synced' end", "function Who() return 'unsynced' end");
	// The registry is static and outlives the test, so both slots are emptied before the ASSERT,
	// which would leave the function at once on failure. Functions already placed in the two Lua
	// states stay there, as the checks below rely on.
	LuaFillerRegistry::Register(LuaFillerSlot::SyncedCtrl, nullptr);
	LuaFillerRegistry::Register(LuaFillerSlot::UnsyncedCtrl, nullptr);
	ASSERT_TRUE(loaded);

	EXPECT_EQ(Eval(Synced(), "return type(Tarnel.GiveOrderToUnit), Tarnel.SendCommands"), "function\tnil");
	EXPECT_EQ(Eval(Unsynced(), "return Tarnel.GiveOrderToUnit, type(Tarnel.SendCommands)"), "nil\tfunction");
	// Each half reaches its own kind through the inter-handle proxy.
	EXPECT_EQ(Eval(Unsynced(), "return Script.LuaRules.Who()"), "unsynced");
	// The same expression gives a different answer in each half, so Script.LuaRules is resolved by
	// the caller's side and offers no way across.
	EXPECT_EQ(Eval(Synced(), "return Script.LuaRules.Who()"), "synced");
}

TEST_F(LuaSplitHandleTest, WatchFunctionsStayInsideTheirLists)
{
	// Two weapons take entries 0 and 1, so the projectile list's extra entry is number 2. That is
	// why the first case sets -1 and then reads true from both -1 and 2.
	LuaParser defs("return {WeaponDefs = {gun = {}, cannon = {}}}", "", 0);
	ASSERT_TRUE(defs.Execute()) << defs.GetErrorLog();
	BuildWeaponDefs(&defs);
	// The result is kept and checked at the very end. An ASSERT here would return early and skip
	// freeing the handler and the world.
	const bool loaded = LoadRules("x = 0", "x = 1");
	const struct {
		const char* code;
		const char* expected;
		const char* why;
	} cases[] = {
	    {"Script.SetWatchProjectile(-1, true) return Script.GetWatchProjectile(-1), Script.GetWatchProjectile(2)",
	     "true\ttrue", "-1 addresses the projectile list's extra last entry"},
	    {"return Script.GetWatchUnit(-1)", "", "the unit list has no extra entry"},
	    {"Script.SetWatchExplosion(99, 'x') return 'ok'", "ok", "out of range: the value is not looked at"},
	    {"return pcall(Script.SetWatchExplosion, 1, 'x')", "false", "in range the value must be a boolean"},
	    {"return pcall(Script.GetWatchWeapon, -1)", "false", "a weapon outside the weapon lists"},
	    {"Script.SetWatchWeapon(1, true) return Script.GetWatchExplosion(1), Script.GetWatchAllowTarget(1), "
	     "Script.GetWatchWeapon(1), Script.GetWatchWeapon(0)",
	     "true\ttrue\ttrue\tfalse", "SetWatchWeapon sets every list of the weapon"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		if (loaded) {
			// Compares no more of the result than the expected text is long: 'false' is matched
			// against the first five characters, which leaves the error message behind it free to
			// change.
			EXPECT_EQ(Eval(Synced(), c.code).substr(0, std::string(c.expected).size()), c.expected);
		}
	}
	// Teardown runs in reverse of the setup: the handler goes first, while the world and its
	// weapon definitions still exist.
	CLuaRules::FreeHandler();
	SimWorld::Kill();
	EXPECT_TRUE(loaded);
}

TEST_F(LuaSplitHandleTest, WatchListsDecideWhetherTheBusAsksAtAll)
{
	// Both functions are defined from the start, so any refusal below comes from the watch lists
	// and not from a missing function.
	ASSERT_TRUE(LoadRules("function ProjectileCreated(id) seen = id end function Explosion() end", "x = 1"));
	CSyncedLuaHandle& synced = luaRules->GetSyncedHandle();
	CPlainProjectile piece;
	piece.id = 3;
	// Marks the projectile as a piece. It is the watch on the extra entry, -1, that lets its event
	// through below.
	piece.piece = true;
	EXPECT_FALSE(synced.WantsEvent("ProjectileCreated")) << "a handle that watches nothing is not asked";
	// GameStart is not wanted because the script does not define it; CollectGarbage is wanted
	// although the script does not define it either.
	EXPECT_TRUE(synced.WantsEvent("GameStart") == false && synced.WantsEvent("CollectGarbage"));

	Eval(Synced(), "Script.SetWatchProjectile(-1, true)");
	EXPECT_TRUE(synced.WantsEvent("ProjectileCreated"));
	// Explosion is defined as well but has a list of its own, which the projectile watch leaves
	// untouched.
	EXPECT_FALSE(synced.WantsEvent("Explosion"));
	eventHandler.ProjectileCreated(&piece);
	EXPECT_EQ(Eval(Synced(), "return seen"), "3") << "the watch subscribed the handle to the event";

	// Clears seen before the second event; otherwise the 3 from the first would still be there and
	// the check could not tell whether the handle was called.
	Eval(Synced(), "seen = nil Script.SetWatchProjectile(-1, false)");
	eventHandler.ProjectileCreated(&piece);
	EXPECT_EQ(Eval(Synced(), "return seen"), "nil");
}

TEST_F(LuaSplitHandleTest, ActionFallbacksRegisterTheirFirstWord)
{
	ASSERT_TRUE(LoadRules("function GotChatMsg(msg, player) heard = msg .. '|' .. player return true end", "x = 1"));

	// Just the first word of 'cheat all' becomes the key, so '/cheat now' matches although 'all'
	// is missing. The handler then receives the line without its slash, as 'cheat now'.
	EXPECT_EQ(Eval(Synced(), "return Script.AddActionFallback('cheat all', 'help')"), "true");
	EXPECT_TRUE(eventHandler.SyncedActionFallback("/cheat now", 2));
	EXPECT_EQ(Eval(Synced(), "return heard"), "cheat now|2");
	// The whole first word is compared: 'cheating' begins with 'cheat' but is a different word and
	// finds no fallback.
	EXPECT_FALSE(eventHandler.SyncedActionFallback("/cheating now", 2));
	// The first removal succeeds with the bare word, which confirms what was stored; the second
	// finds nothing and returns false.
	EXPECT_EQ(Eval(Synced(), "return Script.RemoveActionFallback('cheat'), Script.RemoveActionFallback('cheat')"),
	          "true\tfalse");
	EXPECT_FALSE(eventHandler.SyncedActionFallback("/cheat now", 2));
}

TEST_F(LuaSplitHandleTest, UnsyncedHalfReloadsWhileTheSyncedHalfRuns)
{
	// Each half counts on its own side, frames run and messages received, so the two numbers show
	// which half was alive in which frame.
	ASSERT_TRUE(LoadRules("frames = 0 function GameFrame() frames = frames + 1 SendToUnsynced(1) end",
	                      "function RecvFromSynced() got = (got or 0) + 1 end"));
	CSplitLuaHandle& rules = *luaRules;
	EXPECT_FALSE(rules.LoadUnsynced()) << "the old half still owns its state";

	ASSERT_TRUE(rules.FreeUnsynced());
	EXPECT_EQ(rules.GetUnsyncedHandle(), nullptr);
	EXPECT_FALSE(rules.FreeUnsynced());
	// The synced half sends a message during this frame although no unsynced half exists. The
	// frame must still complete, and the message is lost, not queued.
	eventHandler.GameFrame(1);
	EXPECT_EQ(Eval(Synced(), "return frames"), "1");

	ASSERT_TRUE(rules.LoadUnsynced());
	eventHandler.GameFrame(2);
	// got is 1 after two frames: the new half starts with an empty Lua state and has seen frame 2
	// alone. It also comes up with full read rights, not with leftovers of the old half.
	EXPECT_EQ(Eval(Unsynced(), "return got, Script.GetFullRead(), Script.GetReadAllyTeam()"), "1\ttrue\t-2");
}

TEST_F(LuaSplitHandleTest, SwappingInNoStateLeavesTheSyncedHalfOffTheBus)
{
	ASSERT_TRUE(LoadRules("function GameFrame() end", "x = 1"));
	// Swapping in a null state is reported as a failure and leaves the handle object in place but
	// invalid, so callers have to check the result.
	EXPECT_FALSE(luaRules->SwapSyncedHandle(nullptr, nullptr));
	EXPECT_FALSE(luaRules->GetSyncedHandle().IsValid());
	// Clients are compared by address, since the handle object still exists. Left on the bus, it
	// would receive events without a Lua state to run them in.
	for (const CEventClient* client : eventHandler.GetClients())
		EXPECT_NE(client, &luaRules->GetSyncedHandle());
}

namespace {
// A game whose synced half draws random numbers, keeps state and sends it to
// the unsynced half every frame.
constexpr const char* SyncedRules = R"(
state = {x = 0, list = {}}
counter = 0
shared = {a = {b = {c = 1}}}
function GameFrame(f)
	counter = counter + math.random(1, 100)
	state.x = state.x + 1
	state.list[f % 10 + 1] = f
	if UnitDefs[1] then counter = counter + #UnitDefs[1].name end
	SendToUnsynced(state, counter, shared)
end
function Secret(a, b) counter = counter + 1000 return a + b end
)";

// The baseline for comparison: an unsynced half that does nothing with its frames and has no
// receiver for what is sent.
constexpr const char* QuietDraw = "function GameFrame() end";

// Each pcall lets the script go on after a refused step. Script.LuaRules.GameFrame leads back into
// this same half, so the test f > 0 ends the recursion: frame 5 calls GameFrame(-5), whose
// Attack(-5) calls no further. kept holds on to the copies so that the forced collections cannot
// free them.
constexpr const char* HostileDraw = R"(
local kept = {}
local function Attack(f)
	local s = SYNCED.state
	if s then s.x = -1 s.list[1] = 'x' end
	pcall(function() SYNCED.counter = 0 end)
	pcall(function() getmetatable(SYNCED).__index = nil end)
	local _ = SYNCED['new key ' .. f] or SYNCED[{}] or SYNCED[f] or SYNCED[true]
	kept[#kept + 1] = SYNCED.shared
	pcall(Script.LuaRules.Secret, 1, 2)
	if f > 0 then pcall(Script.LuaRules.GameFrame, -f) end
	Script.LuaRules('Secret')
	pcall(Script.LuaGaia.Secret, 1)
	if UnitDefs[1] then UnitDefs[1].name = 'a much longer name ' .. f end
	UnitDefs[2] = {name = 'forged'}
	CallAsTeam(0, function() end)
	collectgarbage('collect')
end
function GameFrame(f) Attack(f) end
function RecvFromSynced(state, counter, shared)
	state.x = 0
	shared.a.b.c = counter
	Attack(-1)
end
)";

// Gives both halves a UnitDefs[1] named 'tank'. The synced script adds the name's length, 4, to
// its counter each frame, so a longer name written by the unsynced half would change the counter
// if the two shared the table.
bool FillUnitDefs(lua_State* L)
{
	lua_newtable(L);
	LuaPushNamedString(L, "name", "tank");
	// With the new table on top, -2 is the table the filler was handed. lua_rawseti pops the new
	// one, so the stack ends as it began.
	lua_rawseti(L, -2, 1);
	return true;
}
} // namespace

TEST_F(LuaSplitHandleTest, HostileUnsyncedCodeLeavesTheSyncedStateAlone)
{
	// Each game runs in a child forked from this same process state, as two
	// machines start alike: where the allocator puts objects may change the
	// order in which a save lists them, but nothing unsynced code does may.
	const auto play = [this](const char* draw, const std::string& outPath) {
		return RunInChild([&] {
			LuaFillerRegistry::Register(LuaFillerSlot::UnitDefs, FillUnitDefs);
			// Seed and checksum are global state, so each child sets both to fixed values before
			// the scripts load and the two runs draw the same numbers.
			gsRNG.SetSeed(18655, true);
			CSyncChecker::g_checksum = CSyncChecker::ResetChecksum;
			if (!LoadRules(SyncedRules, draw))
				return 1;
			for (int frame = 1; frame <= 300; ++frame) {
				gs->frameNum = frame;
				eventHandler.GameFrame(frame);
				// Feeding the counter in each frame makes the checksum depend on the whole course
				// of the game, not just its end. A single synced call of Secret would add 1000 to
				// the counter and show from that frame on.
				CSyncChecker::Sync(static_cast<uint32_t>(std::stoul(Eval(Synced(), "return counter"))));
			}
			// The file starts with the checksum as a line of text, followed by the saved state.
			// Binary mode keeps the bytes as written, and the newline lets the test split the two
			// parts.
			std::ofstream out(outPath, std::ios::binary);
			out << CSyncChecker::g_checksum << '\n';
			creg::SaveLuaState(&out, Synced(), nullptr);
			// The exit code tells the parent what went wrong: 1 for a failed load, 2 for a failed
			// write.
			return out.good() ? 0 : 2;
		});
	};
	const CTempDir outcomes;
	const SProcessResult quiet = play(QuietDraw, outcomes.Path("quiet"));
	const SProcessResult hostile = play(HostileDraw, outcomes.Path("hostile"));
	ASSERT_TRUE(quiet.exited && quiet.exitCode == 0) << quiet.output;
	ASSERT_TRUE(hostile.exited && hostile.exitCode == 0) << hostile.output;

	const auto read = [&](const char* name) {
		std::ifstream in(outcomes.Path(name), std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	};
	const std::string quietOutcome = read("quiet");
	const std::string hostileOutcome = read("hostile");
	// Guards against a hollow success: two empty or nearly empty files would also be equal.
	EXPECT_GT(quietOutcome.size(), 1000u);
	EXPECT_EQ(quietOutcome.substr(0, quietOutcome.find('\n')), hostileOutcome.substr(0, hostileOutcome.find('\n')))
	    << "the sync checksums differ";
	// Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message, which
	// EXPECT_EQ would print in full.
	EXPECT_TRUE(quietOutcome == hostileOutcome) << "the synced state's saved bytes differ";
}

TEST_F(LuaSplitHandleTest, ASavedStateHoldsNothingOfWhatItsMemoryHeldBefore)
{
	// The pool hands blocks back as their last owner left them: a state built in blocks
	// another state has used must save what one built in fresh blocks saves.
	const auto play = [this](unsigned char leftOver, const std::string& outPath) {
		return RunInChild([&] {
			// Zero selects the run with fresh blocks; any other value is the byte written over the
			// blocks beforehand.
			if (leftOver != 0) {
				LuaMemPool* pool = LuaMemPool::AcquirePtr(true, false);
				std::vector<void*> used;
				// Takes one block for each multiple of 16 up to 2048, 128 in all, so that small
				// strings and larger tables alike can land in used memory. All are held until the
				// loop ends, so no block is handed out twice.
				for (std::size_t size = 16; size <= 2048; size += 16) {
					void* block = pool->Alloc(size);
					std::memset(block, leftOver, size);
					used.push_back(block);
				}
				for (auto it = used.rbegin(); it != used.rend(); ++it)
					pool->Free(*it, 0);
				// The blocks and the pool go back before LoadRules runs; otherwise the new state
				// could not be built in them.
				LuaMemPool::ReleasePtr(pool, nullptr);
			}
			if (!LoadRules("counter = 0 state = {x = 1, list = {'a', 'b'}}", QuietDraw))
				return 1;
			std::ofstream out(outPath, std::ios::binary);
			creg::SaveLuaState(&out, Synced(), nullptr);
			return out.good() ? 0 : 2;
		});
	};
	const CTempDir outcomes;
	const SProcessResult fresh = play(0, outcomes.Path("fresh"));
	const SProcessResult reused = play(0x5A, outcomes.Path("reused"));
	ASSERT_TRUE(fresh.exited && fresh.exitCode == 0) << fresh.output;
	ASSERT_TRUE(reused.exited && reused.exitCode == 0) << reused.output;
	const auto read = [&](const char* name) {
		std::ifstream in(outcomes.Path(name), std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	};
	const std::string freshBytes = read("fresh");
	EXPECT_GT(freshBytes.size(), 1000u);
	// A difference means that bytes nobody set, such as padding, were saved, and two machines with
	// equal states could then write different saves.
	EXPECT_TRUE(freshBytes == read("reused")) << "the save holds bytes its blocks held before";
}

TEST_F(LuaSplitHandleTest, UnsyncedCodeKeepsOnlyTheTracebackOfTheDebugLibraryOutsideDeveloperMode)
{
	ASSERT_TRUE(LoadRules("x = 0", "x = 1"));
	const std::string withheld = "return debug.debug, debug.getfenv, debug.gethook, debug.getinfo, debug.getlocal, "
	                             "debug.getregistry, debug.getmetatable, debug.getupvalue, debug.setfenv, "
	                             "debug.sethook, debug.setlocal, debug.setmetatable, debug.setupvalue";
	// Holds one nil for each of the thirteen names in withheld, so the two strings have to be
	// changed together.
	const std::string none = "nil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\tnil";
	EXPECT_EQ(Eval(Unsynced(), withheld), none);
	EXPECT_EQ(Eval(Unsynced(), "return type(debug.traceback)"), "function");

	// Developer mode, which only this machine's settings allow, gives the whole library back.
	configHandler->SetString("AllowLuaDevMode", "1", true);
	CLuaHandle::SetDevMode(true);
	// Nothing was reloaded in between, so the switch acts on the Lua state that is already
	// running, and the checks after switching off rely on the same.
	EXPECT_EQ(Eval(Unsynced(), "return type(debug.getregistry), type(debug.sethook), type(debug.traceback)"),
	          "function\tfunction\tfunction");
	CLuaHandle::SetDevMode(false);
	configHandler->SetString("AllowLuaDevMode", "0", true);
	EXPECT_EQ(Eval(Unsynced(), withheld), none);
	EXPECT_EQ(Eval(Unsynced(), "return type(debug.traceback)"), "function");
}

TEST_F(LuaSplitHandleTest, AFloodOfLinesFromEitherHalfIsCutToItsBudget)
{
	ASSERT_TRUE(LoadRules("function GameFrame() for i = 1, 20000 do Echo('synced flood ' .. i) end end",
	                      "function RecvFromSynced() for i = 1, 20000 do Echo('unsynced flood ' .. i) end end"));
	// Echo is registered after loading, which is early enough because the functions look up the
	// global when they are called.
	for (lua_State* L : {Synced(), Unsynced()})
		lua_register(L, "Echo", LuaUtils::Echo);
	const CLogCapture capture;
	luaRules->GetSyncedHandle().GameFrame(1);
	// The send starts the second flood, inside RecvFromSynced, so each half logs 20,000 lines
	// against a budget of its own.
	EXPECT_EQ(Eval(Synced(), "SendToUnsynced(1)"), "");
	// Freed while the capture is still listening, so that the closing notes with the dropped
	// counts are among the records.
	CLuaRules::FreeHandler();
	// Each half's lines that passed and those its closing note counts as dropped make the 20,000 it
	// logged; a burst passed (the bucket refills a little while the loop runs, so a few more may).
	std::map<std::string, int> passed;
	std::map<std::string, long> dropped;
	std::map<std::string, int> starts;
	for (const SCapturedRecord& r : capture.Records()) {
		// 'unsynced' has to be looked for first, because it contains 'synced'. For the same reason
		// the search for 'synced flood ' below finds the lines of both halves.
		const std::string half = Contains(r.text, "unsynced") ? "unsynced" : "synced";
		if (Contains(r.text, "synced flood "))
			++passed[half];
		else if (Contains(r.text, "logs too much"))
			++starts[half];
		else if (const std::size_t at = r.text.find("logs less again: "); at != std::string::npos)
			dropped[half] += std::stol(r.text.substr(at + 17));
	}
	for (const char* half : {"synced", "unsynced"}) {
		SCOPED_TRACE(half);
		EXPECT_GE(passed[half], static_cast<int>(CLogBudget::BurstLines));
		EXPECT_LT(passed[half], static_cast<int>(CLogBudget::BurstLines) + 500);
		EXPECT_GE(starts[half], 1);
		EXPECT_EQ(passed[half] + dropped[half], 20000);
	}
}
