// The user interface's handle: its entry file and file access, the access rights
// it derives from the local player, the shock-front call-in, the explosion watch
// list, the queued reload, and the unsynced API's registration tables and
// object lookups.
#include "LuaUnsynced/LuaUI.h"
#include "Lua/LuaRulesTestUtil.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "System/FileSystem/FileSystem.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Log/LogCapture.h"
#include "lib/lua/include/lauxlib.h"

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {
// Counts matches that do not overlap, because the search resumes behind each hit: "aa" is found
// twice in "aaaa". The part must not be empty, since the search would then stay on one position
// for ever.
int CountOf(const std::string& text, const std::string& part)
{
	int count = 0;
	for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
		++count;
	return count;
}

class LuaUITest : public CLuaRulesTest {
protected:
	// Puts back the process-wide state the tests change, so that the next test starts from the
	// same camera, god mode and team. A test may end with or without a live handle, as
	// FreeHandler() merely answers false when there is none.
	~LuaUITest() override
	{
		CLuaUI::FreeHandler();
		CLuaUI::cameraPos = [] { return float3(); };
		gs->godMode = 0;
		gu->myTeam = 1;
		gu->spectatingFullSelect = false;
	}

	/// Maps a game archive with the entry text and loads LuaUI; true when it loaded.
	bool LoadUI(const std::string& code, const std::string& entry = "LuaUI/main.lua")
	{
		MapArchives({{entry, code}});
		if (CLuaUI::LoadHandler())
			return true;
		// A failed load leaves luaUI pointing at a dead instance. It is freed here so that a test
		// which goes on after a false answer finds luaUI null.
		CLuaUI::FreeHandler();
		return false;
	}
	// Needs a loaded handle, as luaUI is dereferenced unchecked. Fetch the state again after a
	// reload instead of keeping the pointer, because the reloaded handle runs in a state of its
	// own.
	static lua_State* UI() { return luaUI->GetLuaState(); }
};

TEST_F(LuaUITest, EntryFileComesFromGameArchivesOnly)
{
	struct Case {
		const char* name;
		Files game;
		Files map;
		// The path the log must name as the entry point. It is checked for failed loads too: with
		// no entry file at all, the log still names LuaUI/main.lua.
		const char* entry;
		bool loads;
	};
	// In this order: the game archive keeps the files of the earlier cases.
	const Case cases[] = {
	    {"none", {}, {}, "LuaUI/main.lua", false},
	    {"the map's entry is not the game's", {}, {{"luaui.lua", "x = 3"}}, "LuaUI/main.lua", false},
	    {"entry fails", {{"LuaUI/main.lua", "error('no')"}}, {}, "LuaUI/main.lua", false},
	    {"only main", {{"LuaUI/main.lua", "x = 1"}}, {}, "LuaUI/main.lua", true},
	    {"root file wins", {{"luaui.lua", "x = 2"}, {"LuaUI/main.lua", "x = 1"}}, {}, "luaui.lua", true},
	};
	// The luaui.lua case has to stay last. Its file would remain in the game archive and, as the
	// root file wins, would become the entry of every case after it.
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		MapArchives(c.game, c.map);
		// Made anew for each case, so that the text checked below holds only the lines of this
		// load.
		CLogCapture log;
		EXPECT_EQ(CLuaUI::LoadHandler(), c.loads);
		if (!c.loads) {
			// A failed load does not clean up after itself: the instance stays, answers IsValid()
			// with false, and its FreeHandler() call still counts as freeing something.
			ASSERT_NE(luaUI, nullptr) << "the dead instance waits for its caller";
			EXPECT_FALSE(luaUI->IsValid());
			EXPECT_TRUE(CLuaUI::FreeHandler());
			EXPECT_EQ(luaUI, nullptr);
		}
		const std::string text = log.AllText();
		EXPECT_TRUE(Contains(text, std::string("LuaUI Entry Point: \"") + c.entry + "\"")) << text;
		EXPECT_TRUE(Contains(text, "LuaSocket Support: enabled")) << text;
		// Frees the handle of a case that loaded; after a failed case it finds nothing left to do.
		CLuaUI::FreeHandler();
		CVFSHandler::FreeGlobalInstance();
	}
	// With no instance left, FreeHandler() answers false, which tells this apart from the true it
	// gave for a dead instance.
	EXPECT_FALSE(CLuaUI::FreeHandler());
}

TEST_F(LuaUITest, SandboxKeepsFilesAndProcessesAway)
{
	ASSERT_TRUE(LoadUI("x = 1"));
	// A failed io.open gives nil, a message and an error number, so select(3, ...) picks the
	// number; 1 is EPERM, a refusal rather than a missing file. Several results come back joined
	// by tabs. The LoadFile of LuaUI/main.lua shows that the mapped archive stays readable while
	// the absolute and parent paths give nil.
	const std::pair<const char*, const char*> cases[] = {
	    {"return io.popen, os.exit, os.execute, os.tmpname, os.getenv", "nil\tnil\tnil\tnil\tnil"},
	    {"return select(3, io.open('/x'))", "1"},
	    {"return select(3, io.open('c:x'))", "1"},
	    {"return select(3, io.open('a/../b'))", "1"},
	    {"return VFS.LoadFile('/etc/hostname') == nil, VFS.LoadFile('../LuaUI/main.lua') == nil", "true\ttrue"},
	    {"return VFS.LoadFile('LuaUI/main.lua')", "x = 1"},
	    {"return type(Tarnel.SetShockFrontFactors), type(Script.GetWatchExplosion), type(gl)",
	     "function\tfunction\ttable"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Eval(UI(), code), expected) << code;
}

TEST_F(LuaUITest, AccessRightsFollowGodModeAndSpectating)
{
	ASSERT_TRUE(LoadUI("x = 1"));
	struct Case {
		int godMode;
		bool spectating;
		bool fullView;
		bool fullSelect;
		const char* rights; // ctrl, fullCtrl, read, readAlly, fullRead, select
	};
	// In these rights -2 stands for all teams and -1 for none. God mode 3 lifts control to -2 but
	// leaves reading as it was. A spectator drops to -1, yet keeps control of team 1 under god
	// mode 1. Full view opens the read rights and full select the selection, and neither gives
	// control.
	const Case cases[] = {
	    {0, false, false, false, "1\tfalse\t1\t0\tfalse\t1"}, {3, false, false, false, "-2\ttrue\t1\t0\tfalse\t1"},
	    {1, true, false, false, "1\tfalse\t1\t0\tfalse\t1"},  {0, true, false, false, "-1\tfalse\t1\t0\tfalse\t1"},
	    {0, true, true, true, "-1\tfalse\t-2\t-2\ttrue\t-2"},
	};
	// Team 1 and ally team 0 differ on purpose: a read team and a read ally team that were mixed
	// up would show in the expected strings.
	gu->myTeam = 1;
	gu->myAllyTeam = 0;
	for (const Case& c : cases) {
		gs->godMode = c.godMode;
		gu->spectating = c.spectating;
		gu->spectatingFullView = c.fullView;
		gu->spectatingFullSelect = c.fullSelect;
		// Has to follow the four assignments, as it derives the handle's rights from these
		// globals.
		CLuaUI::UpdateTeams();
		EXPECT_EQ(Eval(UI(), "return Script.GetCtrlTeam(), Script.GetFullCtrl(), Script.GetReadTeam(), "
		                     "Script.GetReadAllyTeam(), Script.GetFullRead(), Script.GetSelectTeam()"),
		          c.rights)
		    << "god mode " << c.godMode << " spectating " << c.spectating;
	}
}

TEST_F(LuaUITest, ObjectDrawCallInsNeverReachLuaUI)
{
	ASSERT_TRUE(LoadUI("function DrawUnit() end function DrawScreen() end function DrawMaterial() end"));
	// The script defines DrawUnit and DrawMaterial, so for these two the answer shows that an
	// existing function is passed over. DrawScreen, defined in the same way, is the counterpart
	// that must be found.
	for (const char* name : {"DrawUnit", "DrawFeature", "DrawShield", "DrawProjectile", "DrawMaterial"})
		EXPECT_FALSE(luaUI->HasCallIn(UI(), name)) << name;
	EXPECT_TRUE(luaUI->HasCallIn(UI(), "DrawScreen"));
	EXPECT_FALSE(luaUI->WantsEvent("DrawUnit"));
}

TEST_F(LuaUITest, ShockFrontFactorsAndCall)
{
	// The call-in keeps its four arguments, the power and the three parts of the direction, as
	// text in the global got, where the checks below read them back.
	ASSERT_TRUE(LoadUI("function ShockFront(...) got = string.format('%.2f %.2f %.2f %.2f', ...) end"));
	EXPECT_FALSE(luaUI->IsShockFrontEnabled());

	// An argument that is no number counts as left out and takes its default: 0 for the minimum
	// area, 100 for the distance adjustment. The call itself is what switches the shock front on.
	EXPECT_EQ(Eval(UI(), "Tarnel.SetShockFrontFactors('x')"), "");
	EXPECT_TRUE(luaUI->IsShockFrontEnabled());
	EXPECT_EQ(luaUI->GetShockFrontMinArea(), 0.0f);
	EXPECT_EQ(luaUI->GetShockFrontDistAdj(), 100.0f);

	// Negative minimums are raised to 0 and the distance adjustment to at least 1. The adjustment
	// is added to the camera's distance before dividing, so a camera right at the explosion still
	// divides by a positive number.
	EXPECT_EQ(Eval(UI(), "Tarnel.SetShockFrontFactors(-5, -1, 0)"), "");
	EXPECT_EQ(luaUI->GetShockFrontMinArea(), 0.0f);
	EXPECT_EQ(luaUI->GetShockFrontMinPower(), 0.0f);
	EXPECT_EQ(luaUI->GetShockFrontDistAdj(), 1.0f);

	// In Lua 1/0 is infinity, which raises an error instead of falling back to the default as the
	// string did.
	EXPECT_TRUE(Contains(Eval(UI(), "Tarnel.SetShockFrontFactors(5, 1/0)"),
	                     "number expected, got +-Inf (check your code for div0)"));
	EXPECT_EQ(luaUI->GetShockFrontMinArea(), 5.0f) << "arguments before the bad one apply";
	// Takes back the minimum area of 5 left by the failed call, which would hold back the
	// explosion of area 1 below.
	EXPECT_EQ(Eval(UI(), "Tarnel.SetShockFrontFactors(0, 0, 100)"), "");

	// The camera is 900 away and the adjustment adds 100, so the divisor is 1000: the power is 1e6
	// / 1000² = 1.00 and the z part 900 / 1000 = 0.90.
	CLuaUI::cameraPos = [] { return float3(0.0f, 0.0f, 900.0f); };
	// With full view the direction arrives exact; without it random factors would blur the numbers
	// expected here.
	gu->spectatingFullView = true;
	luaUI->ShockFront(float3(), 1e6f, 1.0f);
	EXPECT_EQ(Eval(UI(), "return got"), "1.00 0.00 0.00 0.90");

	// Clears got, so that nil afterwards proves the call-in did not run. From here the area must
	// reach 2 and the power 0.5; the first explosion has power 1.00 but only area 1.
	EXPECT_EQ(Eval(UI(), "got = nil Tarnel.SetShockFrontFactors(2, 0.5)"), "");
	luaUI->ShockFront(float3(), 1e6f, 1.0f);
	EXPECT_EQ(Eval(UI(), "return got"), "nil") << "the area is below the minimum";
	// Area 4 passes this time, and the power decides: 1e5 / 1000² = 0.1 is less than 0.5.
	luaUI->ShockFront(float3(), 1e5f, 4.0f);
	EXPECT_EQ(Eval(UI(), "return got"), "nil") << "power 0.1 is below the minimum";
	// Area 1 and power 0.1 would both be held back, but the mere presence of a modifier lets the
	// call through. With a modifier of 0 the power and direction are those of the plain distance.
	const float distMod = 0.0f;
	luaUI->ShockFront(float3(), 1e5f, 1.0f, &distMod);
	EXPECT_EQ(Eval(UI(), "return got"), "0.10 0.00 0.00 0.90") << "a distance modifier lifts both thresholds";
}

TEST_F(LuaUITest, ShockFrontBlursUnseenDirections)
{
	ASSERT_TRUE(LoadUI("function ShockFront(p, x, y, z) got = {p, x, y, z} end Tarnel.SetShockFrontFactors()"));
	CLuaUI::cameraPos = [] { return float3(300.0f, 400.0f, 1200.0f); };
	gu->spectatingFullView = false;

	// Seeds the shared generator to work out beforehand which factors the call will draw. This
	// relies on the handle drawing once per axis in the order x, y, z, with the same formula as
	// below.
	guRNG.SetSeed(77, true);
	float3 dir(300.0f, 400.0f, 1200.0f);
	for (float* c : {&dir.x, &dir.y, &dir.z}) {
		// The draw divided by 2^24 lies from 0 up to but not including 1. A draw of 0 gives the
		// factor 1.25 and higher draws move it towards 0.75, hence the strict lower and the
		// inclusive upper bound.
		const float factor = 1.25f - 0.5f * (static_cast<float>(guRNG.NextInt(1u << 24)) / 16777216.0f);
		EXPECT_GT(factor, 0.75f);
		EXPECT_LE(factor, 1.25f);
		*c *= factor;
	}
	// The direction is divided by the blurred length plus the default adjustment of 100, not by
	// the true distance.
	const float dist = dir.Length() + 100.0f;
	// Rewinds the generator, so that the call below draws the same three numbers as the loop
	// above.
	guRNG.SetSeed(77, true);
	luaUI->ShockFront(float3(), 1e6f, 1.0f);
	lua_State* L = UI();
	lua_getglobal(L, "got");
	ASSERT_TRUE(lua_istable(L, -1));
	// The power is not blurred: the true distance is 1300, the length of (300, 400, 1200), and 100
	// is added to it. Only the three direction parts depend on the draws.
	const float expected[] = {1e6f / (1400.0f * 1400.0f), dir.x / dist, dir.y / dist, dir.z / dist};
	for (int i = 0; i < 4; ++i) {
		// Each value is popped again before the next round, so that index -1 is the table every
		// time.
		lua_rawgeti(L, -1, i + 1);
		EXPECT_FLOAT_EQ(lua_tonumber(L, -1), expected[i]) << i;
		lua_pop(L, 1);
	}
	lua_pop(L, 1);
}

TEST_F(LuaUITest, ShockFrontSwitchesItselfOffWithoutCallIn)
{
	// The factors switch the shock front on although the script has no ShockFront function. The
	// first explosion then finds nothing to call and switches it off, so later ones need no
	// further attempt.
	ASSERT_TRUE(LoadUI("Tarnel.SetShockFrontFactors()"));
	gu->spectatingFullView = true;
	luaUI->ShockFront(float3(), 1e6f, 1.0f);
	EXPECT_FALSE(luaUI->IsShockFrontEnabled());
}

TEST_F(LuaUITest, WatchExplosionOutsideTheDefinitions)
{
	ASSERT_TRUE(LoadUI("x = 1"));
	// An ID outside the definitions gives no result at all, neither false nor an error. The setter
	// looks at the ID first, so a wrong second argument goes unnoticed there, while an ID that is
	// no number raises an error.
	const std::pair<const char*, const char*> cases[] = {
	    {"return Script.GetWatchExplosion(-1)", ""},
	    {"return Script.GetWatchExplosion(0)", ""},
	    {"return Script.SetWatchExplosion(0, 'not checked')", ""},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Eval(UI(), code), expected) << code;
	EXPECT_TRUE(Contains(Eval(UI(), "return Script.GetWatchExplosion('x')"), "bad argument #1"));
}

TEST_F(LuaUITest, QueuedReloadAndDisable)
{
	// Tells a new Lua state from a kept one: marker is 'fresh' only where it did not exist before,
	// so running the entry file again in the old state would leave 'old' in place.
	ASSERT_TRUE(LoadUI("marker = marker or 'fresh'"));
	EXPECT_EQ(Eval(UI(), "marker = 'old' return marker"), "old");
	CLuaUI::RunQueuedAction();
	EXPECT_EQ(Eval(UI(), "return marker"), "old") << "nothing queued";

	// Action 0 reloads, 1 switches the interface off, and -1 means that nothing is queued. The new
	// handle starts at -1, so one request causes one reload.
	luaUI->SetQueuedAction(0);
	CLuaUI::RunQueuedAction();
	ASSERT_NE(luaUI, nullptr);
	EXPECT_EQ(Eval(UI(), "return marker"), "fresh");
	EXPECT_EQ(luaUI->GetQueuedAction(), -1);

	// Asked for while LuaUI runs, it waits until the call has ended.
	lua_register(UI(), "AskReload", [](lua_State*) {
		luaUI->SetQueuedAction(0);
		CLuaUI::RunQueuedAction();
		return 0;
	});
	// The script asks for the reload and then still reads marker. Its answer of true shows that
	// its state outlived the request; freeing the state during the call would take it away from
	// the running function.
	EXPECT_EQ(Eval(UI(), "marker = 'old' function TextInput() AskReload() return marker == 'old' end"), "");
	EXPECT_TRUE(luaUI->TextInput("x"));
	EXPECT_EQ(Eval(UI(), "return marker"), "old");
	// The refused attempt keeps the action queued, so the next RunQueuedAction() outside any call
	// carries it out.
	EXPECT_EQ(luaUI->GetQueuedAction(), 0);
	CLuaUI::RunQueuedAction();
	EXPECT_EQ(Eval(UI(), "return marker"), "fresh");

	luaUI->SetQueuedAction(1);
	CLuaUI::RunQueuedAction();
	EXPECT_EQ(luaUI, nullptr);
}

TEST_F(LuaUITest, TheDocumentsGoWithTheStateTheyWereHandedToAndComeBackOnAReload)
{
	// Static, because the two functions below are plain function pointers and cannot capture
	// locals. The list therefore has to be cleared before use.
	static std::vector<std::string> steps;
	static lua_State* bound = nullptr;
	steps.clear();
	// Static as well: the handler is given a pointer, and the reload uses the documents again
	// without being handed them a second time.
	static constexpr SLuaUIDocs docs{
	    .bindState =
	        [](lua_State* L) {
		        bound = L;
		        steps.push_back("bind");
		        return true;
	        },
	    .releaseState = [](lua_State* L) { steps.push_back(L == bound ? "release" : "release another"); },
	};
	MapArchives({{"LuaUI/main.lua", "marker = 'fresh'"}});
	ASSERT_TRUE(CLuaUI::LoadHandler(&docs));
	EXPECT_EQ(steps, (std::vector<std::string>{"bind"}));
	EXPECT_EQ(bound, UI());

	// The expected order matters: the old state is released before the new one is bound. The
	// release is recorded as "release another" if it comes with a state other than the one bound
	// last.
	luaUI->SetQueuedAction(0);
	CLuaUI::RunQueuedAction();
	ASSERT_NE(luaUI, nullptr);
	EXPECT_EQ(steps, (std::vector<std::string>{"bind", "release", "bind"}))
	    << "the old state lets go, the reloaded one gets the documents it was built with";
	EXPECT_EQ(bound, UI());

	ASSERT_TRUE(CLuaUI::FreeHandler());
	EXPECT_EQ(steps.back(), "release");
	steps.clear();
	// Loading without documents after a load that had them shows that they belong to the handle
	// and are not remembered past FreeHandler().
	ASSERT_TRUE(CLuaUI::LoadHandler());
	ASSERT_TRUE(CLuaUI::FreeHandler());
	EXPECT_TRUE(steps.empty()) << "a handle built without the documents never reaches them";
}

// Every name of the two tables is unique and, where this program has its function, holds
// it in the interface's table.
TEST_F(LuaUITest, RegisteredNamesMatchTheTables)
{
	ASSERT_TRUE(LoadUI("x = 1"));
	lua_State* L = UI();
	const std::pair<const char*, std::span<const SUnsyncedApiEntry>> tables[] = {
	    {"control", LuaUnsyncedCtrl::Entries()},
	    {"read", LuaUnsyncedRead::Entries()},
	};
	// Guards the loop below, which would pass without checking anything if a table were empty.
	EXPECT_FALSE(tables[0].second.empty());
	EXPECT_FALSE(tables[1].second.empty());
	std::set<std::string> names;
	lua_getglobal(L, "Tarnel");
	for (const auto& [kind, entries] : tables) {
		for (const SUnsyncedApiEntry& entry : entries) {
			// The key begins with the table's kind, so a name must be unique within its own table,
			// while the two tables are not compared with each other.
			EXPECT_TRUE(names.insert(std::string(kind) + entry.name).second) << entry.name;
			lua_getfield(L, -1, entry.name);
			// Also covers an entry without a function: its field is nil, for which lua_tocfunction
			// gives null, the same as entry.func.
			EXPECT_EQ(lua_tocfunction(L, -1), entry.func) << entry.name;
			lua_pop(L, 1);
		}
	}
	lua_getfield(L, -1, "GetUICommands");
	EXPECT_TRUE(lua_isfunction(L, -1) || lua_isnil(L, -1));
	// Removes two values, the field just read and the Tarnel table left on the stack since before
	// the loop.
	lua_pop(L, 2);
}

TEST_F(LuaUITest, SyncedHalvesHoldWhatThePolicyAllows)
{
	ASSERT_TRUE(LoadRules("function Shutdown() end", "x = 1"));
	// Fetches the C function behind a Tarnel name from either half and leaves the stack as it was.
	// It gives null for a missing name, so null stands for "not there" in the checks below.
	const auto function = [](lua_State* L, const char* name) {
		lua_getglobal(L, "Tarnel");
		lua_getfield(L, -1, name);
		const lua_CFunction f = lua_tocfunction(L, -1);
		lua_pop(L, 2);
		return f;
	};
	// A function this program lacks (the headless one lays out no interface) is a stand-in
	// in the synced half, so that synced code and its saved states find the same names in
	// every program: it does nothing and answers what its policy gives synced callers. Each
	// has a function of its own, which is what names it in a saved state.
	std::set<lua_CFunction> standIns;
	std::set<std::string> defined;
	for (const SUnsyncedApiEntry& entry : LuaUnsyncedCtrl::Entries()) {
		if (entry.func != nullptr)
			defined.insert(entry.name);
	}
	for (const SLuaSyncedName& entry : LuaUnsyncedCtrl::SyncedContract()) {
		if (defined.contains(entry.name))
			continue;
		SCOPED_TRACE(entry.name);
		const lua_CFunction f = function(Synced(), entry.name);
		ASSERT_NE(f, nullptr);
		EXPECT_TRUE(standIns.insert(f).second);
		EXPECT_EQ(function(Unsynced(), entry.name), nullptr);
		const std::string answer =
		    Eval(Synced(), std::string("local r = {Tarnel.") + entry.name + "()} return #r .. ' ' .. tostring(r[1])");
		EXPECT_EQ(answer, (entry.policy == EUnsyncedSyncedPolicy::ActsAnswersFalse) ? "1 false" : "0 nil");
	}
	EXPECT_FALSE(standIns.empty()) << "no entry lacks its function here: the stand-ins went unchecked";
	for (const SUnsyncedApiEntry& entry : LuaUnsyncedCtrl::Entries()) {
		if (entry.func == nullptr)
			continue;
		// An absent name may still be the synced API's own function of that name (the orders).
		if (entry.policy != EUnsyncedSyncedPolicy::Absent)
			EXPECT_EQ(function(Synced(), entry.name), entry.func) << entry.name;
		else
			EXPECT_NE(function(Synced(), entry.name), entry.func) << entry.name;
		EXPECT_EQ(function(Unsynced(), entry.name), entry.func) << entry.name;
	}
	EXPECT_EQ(Eval(Synced(), "return type(Tarnel.GetConfigInt)"), "nil") << "no read function reaches synced code";
	const auto orderFunction = [](lua_State* L) {
		lua_getglobal(L, "Tarnel");
		lua_getfield(L, -1, "GiveOrderToUnit");
		const lua_CFunction f = lua_tocfunction(L, -1);
		lua_pop(L, 2);
		return f;
	};
	// Checked first, because a missing synced function would be null and would also differ from
	// the unsynced one, letting the next line pass for the wrong reason.
	ASSERT_NE(orderFunction(Synced()), nullptr);
	EXPECT_NE(orderFunction(Synced()), orderFunction(Unsynced())) << "the synced half gives synced orders";
	for (const char* name : {"SendCommands", "GiveOrder", "SendLuaRulesMsg", "MarkerAddPoint", "Quit"}) {
		// Becomes true if either source opens the name to synced code: the contract by listing it,
		// or the table by any policy other than Absent.
		bool open = false;
		for (const SLuaSyncedName& entry : LuaUnsyncedCtrl::SyncedContract())
			open |= (entry.name == std::string(name));
		for (const SUnsyncedApiEntry& entry : LuaUnsyncedCtrl::Entries())
			open |= (entry.name == std::string(name) && entry.policy != EUnsyncedSyncedPolicy::Absent);
		EXPECT_FALSE(open) << name << " would send one message per machine from synced code";
	}
}

// Test functions around the lookups: each answers whether it found the object.
int ReadUnit(lua_State* L)
{
	// The name handed over serves as the caller's name in the error message. A lookup that raises
	// never returns here, so false always means a number without a matching object.
	lua_pushboolean(L, LuaUnsyncedRead::ParseUnit(L, "GetUnitNoDraw", 1) != nullptr);
	return 1;
}
int CtrlUnit(lua_State* L)
{
	lua_pushboolean(L, LuaUnsyncedCtrl::ParseRawUnit(L, "SetUnitNoDraw", 1) != nullptr);
	return 1;
}
int ReadFeature(lua_State* L)
{
	lua_pushboolean(L, LuaUnsyncedRead::ParseFeature(L, "GetFeatureNoDraw", 1) != nullptr);
	return 1;
}
int CtrlProjectile(lua_State* L)
{
	lua_pushboolean(L, LuaUnsyncedCtrl::ParseRawProjectile(L, "SetProjectileX", 1) != nullptr);
	return 1;
}

TEST_F(LuaUITest, LookupsRefuseBadAndMissingIDs)
{
	ASSERT_TRUE(LoadUI("x = 1"));
	lua_State* L = UI();
	lua_register(L, "ReadUnit", ReadUnit);
	lua_register(L, "CtrlUnit", CtrlUnit);
	lua_register(L, "ReadFeature", ReadFeature);
	lua_register(L, "CtrlProjectile", CtrlProjectile);
	// A number that fits no object gives false, whereas a value that is no number raises an error
	// naming the function the lookup was called for.
	const std::pair<const char*, const char*> cases[] = {
	    {"return ReadUnit(-1), ReadUnit(0), ReadUnit(1e6), CtrlUnit(-1), ReadFeature(-1), CtrlProjectile(-1)",
	     "false\tfalse\tfalse\tfalse\tfalse\tfalse"},
	    {"return ReadUnit('x')", "error: [string \"code\"]:1: GetUnitNoDraw(): unitID not a number"},
	    {"return CtrlUnit('x')",
	     "error: [string \"code\"]:1: [ParseRawUnit] ID parameter in SetUnitNoDraw() not a number\n"},
	    {"return ReadFeature({})", "error: [string \"code\"]:1: GetFeatureNoDraw(): Bad featureID"},
	    {"return CtrlProjectile(nil)",
	     "error: [string \"code\"]:1: [ParseRawProjectile] projectile ID parameter in SetProjectileX() not a number\n"},
	};
	for (const auto& [code, expected] : cases) {
		const std::string got = Eval(L, code);
		// An error may also match without its position: the search text starts behind "]:1: ",
		// which is five characters long, so only the message itself has to appear.
		EXPECT_TRUE(got == expected ||
		            Contains(got, std::string(expected).substr(std::string(expected).find("]:1: ") + 5)))
		    << code << " gave " << got;
	}
}

// Outside a protected call (reading a call-in's answer) the optional reader is lenient.
TEST_F(LuaUITest, LenientOptionalReadsOutsideProtectedCalls)
{
	ASSERT_TRUE(LoadUI("x = 1"));
	lua_State* L = UI();
	// The default is false, so true comes from the string itself: "0" is neither refused nor
	// turned into the number zero.
	lua_pushstring(L, "0");
	EXPECT_TRUE(luaL_TarnelOpt<bool>(L, -1, false, "Caller"));
	lua_pop(L, 1);
	CLogCapture log;
	// A table cannot be read as an integer, so the default 7 comes back with a log line. Raising
	// is no choice here, as a Lua error outside a protected call ends in the panic function and
	// then the process.
	lua_newtable(L);
	EXPECT_EQ(luaL_TarnelOpt<int>(L, -1, 7, "Caller"), 7);
	lua_pop(L, 1);
	EXPECT_TRUE(Contains(log.AllText(), "[luaL_TarnelOpt] wrong type for return argument")) << log.AllText();
}
} // namespace

// Every file function of the handle goes through the one check of content's files: no
// absolute path, no "..", no link leading outside the data directories, reading or running,
// and each refusal is logged once however often a script asks.
TEST_F(LuaUITest, FileFunctionsReadNothingOutsideTheDataDirectories)
{
	namespace fs = std::filesystem;
	CScopedDataDirs dataDirs{1};
	// The working directory belongs to the whole process, so it is noted here and put back at the
	// end. In between, relative paths such as LuaUI/Config start in the first data directory.
	const std::string savedCwd = FileSystem::GetCwd();
	FileSystem::ChDir(dataDirs.Dir(0));
	const CTempDir outside;
	const std::string secret = outside.Write("secret.lua", "return 'secret'");
	dataDirs.Write(0, "LuaUI/Config/own.lua", "return 'own'");
	// Both links have harmless relative names without "..", so a check of the path's text alone
	// would let them pass; only following them shows that they lead outside.
	fs::create_symlink(secret, dataDirs.Dir(0) + "LuaUI/Config/out.lua");
	fs::create_directory_symlink(outside.Dir(), dataDirs.Dir(0) + "LuaUI/Config/outdir");
	ASSERT_TRUE(LoadUI("x = 1"));

	// loadfile returns its message as a second result while dofile raises it, hence select(2, ...)
	// for one and pcall for the other. A missing file keeps its own reason, which tells it from a
	// refusal. Listings leave the links out instead of reporting them, so of the three entries in
	// LuaUI/Config only own.lua appears.
	const std::pair<std::string, std::string> cases[] = {
	    {"return loadfile('LuaUI/Config/own.lua')()", "own"},
	    {"return dofile('LuaUI/Config/own.lua')", "own"},
	    {"return io.open('LuaUI/Config/own.lua'):read('*a')", "return 'own'"},
	    {"return select(2, loadfile('" + secret + "'))", "cannot open " + secret + ": Operation not permitted"},
	    {"return pcall(dofile, '" + secret + "')", "false\tcannot open " + secret + ": Operation not permitted"},
	    {"return select(2, loadfile('LuaUI/../LuaUI/Config/own.lua'))",
	     "cannot open LuaUI/../LuaUI/Config/own.lua: Operation not permitted"},
	    {"return select(2, loadfile('LuaUI/Config/out.lua'))",
	     "cannot open LuaUI/Config/out.lua: Operation not permitted"},
	    {"return select(2, loadfile('LuaUI/Config/outdir/secret.lua'))",
	     "cannot open LuaUI/Config/outdir/secret.lua: Operation not permitted"},
	    {"return select(2, loadfile())", "cannot open stdin: Operation not permitted"},
	    {"return select(2, loadfile('LuaUI/Config/none.lua'))",
	     "cannot open LuaUI/Config/none.lua: No such file or directory"},
	    {"return select(3, io.open('LuaUI/Config/out.lua'))", std::to_string(EPERM)},
	    {"return select(3, io.open('LuaUI/Config/outdir/secret.lua', 'rb'))", std::to_string(EPERM)},
	    {"return select(3, io.open('LuaUI/Config/outdir/new.txt', 'w'))", std::to_string(EPERM)},
	    {"return VFS.LoadFile('LuaUI/Config/out.lua', VFS.RAW) == nil", "true"},
	    {"return VFS.FileExists('LuaUI/Config/out.lua', VFS.RAW)", "false"},
	    {"return table.concat(VFS.DirList('LuaUI/Config', '*', VFS.RAW, true), ',')", "LuaUI/Config/own.lua"},
	    {"return #VFS.DirList('LuaUI/Config/outdir', '*', VFS.RAW)", "0"},
	    {"return #VFS.SubDirs('LuaUI/Config', '*', VFS.RAW)", "0"},
	};
	CLogCapture log;
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Eval(UI(), code), expected) << code;
	// The refused open for writing must not have created the file through the linked directory
	// either.
	EXPECT_FALSE(fs::exists(outside.Dir() + "new.txt"));

	// The cases above have already opened this path for reading and writing. Three more rounds
	// must still leave a single io.open line in the same capture.
	for (int i = 0; i < 3; ++i)
		Eval(UI(), "io.open('LuaUI/Config/outdir/secret.lua') loadfile('LuaUI/Config/outdir/secret.lua')");
	EXPECT_EQ(CountOf(log.AllText(), "[io.open] refused \"LuaUI/Config/outdir/secret.lua\": it leads outside every "
	                                 "data directory"),
	          1)
	    << log.AllText();
	CLuaUI::FreeHandler();
	FileSystem::ChDir(savedCwd);
}
