// The unsynced API's registry: the faults it reports at start-up, naming the entry and
// its files, the order it gathers the tables in, and the two tables as this program
// pushes them against the names they have always held.
#include "LuaHosting/LuaApiRegistry.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "lib/lua/include/lauxlib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
using Policy = EUnsyncedSyncedPolicy;
using Section = ELuaApiSection;
using Table = ELuaApiTable;

// Only the addresses of One and Two matter here: they tell which registration supplied an entry.
// Their bodies differ, so a linker that folds identical functions has no reason to give them one
// address.
int One(lua_State*)
{
	return 1;
}
int Two(lua_State*)
{
	return 2;
}

constexpr Table Read = Table::UnsyncedRead;

// Both entries take place 0 of the same section without a clash, because places are counted
// separately for each table.
constexpr SLuaApiEntry orders[] = {
    {"GiveOrder", Section::Orders, One, Policy::Absent, Table::UnsyncedCtrl, 0},
    {"GetActiveCommand", Section::Orders, One, Policy::Absent, Read, 0},
};
constexpr SLuaApiEntry config[] = {
    {"SetConfigInt", Section::Configuration, One, Policy::Acts, Table::UnsyncedCtrl, 0},
    {"GetConfigInt", Section::Configuration, One, Policy::Absent, Read, 0},
};
// A registered entry open to synced callers must appear here with the same policy. The reverse is
// not demanded: several cases below leave SetCameraState unregistered and expect no fault for it.
constexpr SLuaSyncedName contract[] = {{"SetConfigInt", Policy::Acts}, {"SetCameraState", Policy::ActsAnswersFalse}};
// the same name in both tables is two names
constexpr SLuaApiEntry sameNameBothTables[] = {
    {"Echo", Section::Messages, One, Policy::Absent, Table::UnsyncedCtrl, 0},
    {"Echo", Section::Messages, One, Policy::Absent, Read, 0},
};
// Differs from the first GiveOrder in function and place, so the name alone makes it a duplicate.
constexpr SLuaApiEntry giveOrderAgain[] = {{"GiveOrder", Section::Orders, Two, Policy::Absent, Table::UnsyncedCtrl, 1}};
constexpr SLuaApiEntry sendCommandsAtGiveOrder[] = {
    {"SendCommands", Section::Orders, Two, Policy::Absent, Table::UnsyncedCtrl, 0}};
constexpr SLuaApiEntry lightsInRead[] = {{"GetMapLight", Section::Lights, One, Policy::Absent, Read, 0}};
// The table and place are left to their defaults. The fault expected for this entry speaks of the
// control table.
constexpr SLuaApiEntry pastTheSections[] = {{"SetNothing", static_cast<Section>(200), One, Policy::Absent}};
// The policy agrees with the contract, which leaves the null function as the single fault.
constexpr SLuaApiEntry withoutFunction[] = {{"SetCameraState", Section::Camera, nullptr, Policy::ActsAnswersFalse}};
// This entry and the next two differ only in policy. The contract says ActsAnswersFalse, so this
// one is sound and the others are not.
constexpr SLuaApiEntry cameraState[] = {{"SetCameraState", Section::Camera, One, Policy::ActsAnswersFalse}};
constexpr SLuaApiEntry cameraStateActs[] = {{"SetCameraState", Section::Camera, One, Policy::Acts}};
constexpr SLuaApiEntry cameraStateAbsent[] = {{"SetCameraState", Section::Camera, One, Policy::Absent}};
constexpr SLuaApiEntry outsideTheContract[] = {
    {"SetCameraTarget", Section::Camera, One, Policy::Acts, Table::UnsyncedCtrl, 1}};
constexpr SLuaApiEntry readForSynced[] = {{"GetCameraState", Section::Camera, One, Policy::Acts, Read, 0}};
// Agrees with the GiveOrder of orders in section, place and policy, and differs only in function,
// which a fallback may do.
constexpr SLuaApiEntry giveOrderFallback[] = {
    {"GiveOrder", Section::Orders, Two, Policy::Absent, Table::UnsyncedCtrl, 0}};
// Place 3 instead of 0 is enough to make the fallback disagree with the entry it gives way to.
constexpr SLuaApiEntry giveOrderFallbackElsewhere[] = {
    {"GiveOrder", Section::Orders, Two, Policy::Absent, Table::UnsyncedCtrl, 3}};
constexpr SLuaSyncedName contractWithTwins[] = {
    {"SetConfigInt", Policy::Acts}, {"SetConfigInt", Policy::Acts}, {"Quit", Policy::Absent}};

// One call on the registry: the flag chooses between AddFallbacks and Add. The span does not own
// its entries, so they must outlive the case; the arrays above have static storage.
struct SRegistration {
	std::span<const SLuaApiEntry> entries;
	const char* file;
	bool fallback = false;
};
struct SFaultCase {
	const char* what;
	std::vector<SRegistration> registrations;
	// A vector, so that a case can declare no contract, one or two.
	std::vector<std::pair<std::span<const SLuaSyncedName>, const char*>> contracts;
	// Empty means the registrations are sound and the tables must be handed out.
	std::vector<std::string> faults;
};

TEST(LuaApiRegistryTest, StartUpFaultsNameTheEntryAndItsFiles)
{
	const std::pair<std::span<const SLuaSyncedName>, const char*> theContract{contract, "rts/Lua/Ctrl.cpp"};
	// Each case is built to raise just the faults it lists, since the whole list is compared. For
	// example, SendCommands claims place 0 of the orders section in the control table, where
	// GiveOrder already stands, and the message must name both entries and both files.
	const std::vector<SFaultCase> cases = {
	    {"sound tables",
	     {{orders, "rts/Lua/A.cpp"},
	      {config, "rts/Lua/B.cpp"},
	      {sameNameBothTables, "rts/Lua/C.cpp"},
	      {cameraState, "rts/Lua/Camera.cpp"},
	      {giveOrderFallback, "rts/Lua/Ctrl.cpp", true}},
	     {theContract},
	     {}},
	    {"a name registered twice",
	     {{orders, "rts/Lua/A.cpp"}, {giveOrderAgain, "rts/Lua/B.cpp"}},
	     {theContract},
	     {"the Lua function GiveOrder of the control table is registered twice: by rts/Lua/A.cpp and by "
	      "rts/Lua/B.cpp"}},
	    {"two fallbacks of one name",
	     {{giveOrderFallback, "rts/Lua/A.cpp", true}, {giveOrderFallback, "rts/Lua/B.cpp", true}},
	     {theContract},
	     {"the Lua function GiveOrder of the control table is registered twice: by rts/Lua/A.cpp and by "
	      "rts/Lua/B.cpp"}},
	    {"a fallback that disagrees with the registration it gives way to",
	     {{orders, "rts/Lua/A.cpp"}, {giveOrderFallbackElsewhere, "rts/Lua/Ctrl.cpp", true}},
	     {theContract},
	     {"the Lua function GiveOrder of rts/Lua/Ctrl.cpp gives way to the one of rts/Lua/A.cpp, but differs from "
	      "it in section, place or synced policy"}},
	    {"two names at one place",
	     {{orders, "rts/Lua/A.cpp"}, {sendCommandsAtGiveOrder, "rts/Lua/Menu.cpp"}},
	     {theContract},
	     {"the Lua function SendCommands of rts/Lua/Menu.cpp takes place 0 of section \"Orders and the active "
	      "command\" in the control table, which GiveOrder of rts/Lua/A.cpp holds"}},
	    {"a section the table does not declare",
	     {{lightsInRead, "rts/Lua/Lights.cpp"}},
	     {theContract},
	     {"the Lua function GetMapLight of rts/Lua/Lights.cpp is in section 10, which the read table does not "
	      "declare"}},
	    {"a section past the declared ones",
	     {{pastTheSections, "rts/Lua/Z.cpp"}},
	     {theContract},
	     {"the Lua function SetNothing of rts/Lua/Z.cpp is in section 200, which the control table does not declare"}},
	    {"an entry without a function",
	     {{withoutFunction, "rts/Lua/Camera.cpp"}},
	     {theContract},
	     {"the Lua function SetCameraState of rts/Lua/Camera.cpp has no function"}},
	    {"a name open to synced callers outside the contract",
	     {{outsideTheContract, "rts/Lua/Camera.cpp"}},
	     {theContract},
	     {"the Lua function SetCameraTarget of rts/Lua/Camera.cpp is open to synced callers (Acts), but the synced "
	      "contract of rts/Lua/Ctrl.cpp does not declare it"}},
	    {"a synced policy the contract does not declare",
	     {{cameraStateActs, "rts/Lua/Camera.cpp"}},
	     {theContract},
	     {"the Lua function SetCameraState of rts/Lua/Camera.cpp gives synced callers Acts, but the synced contract "
	      "of rts/Lua/Ctrl.cpp declares ActsAnswersFalse"}},
	    {"a contract name registered as absent",
	     {{cameraStateAbsent, "rts/Lua/Camera.cpp"}},
	     {theContract},
	     {"the Lua function SetCameraState of rts/Lua/Camera.cpp gives synced callers Absent, but the synced "
	      "contract of rts/Lua/Ctrl.cpp declares ActsAnswersFalse"}},
	    {"a read function open to synced callers",
	     {{readForSynced, "rts/Lua/Camera.cpp"}},
	     {theContract},
	     {"the Lua function GetCameraState of rts/Lua/Camera.cpp is a read function open to synced callers (Acts)"}},
	    {"no contract at all",
	     {{config, "rts/Lua/B.cpp"}},
	     {},
	     {"the Lua function SetConfigInt of rts/Lua/B.cpp is open to synced callers (Acts), but the synced "
	      "contract, which no file declares, does not declare it"}},
	    {"a contract declared twice, and one with twins and an absent name",
	     {},
	     {{contractWithTwins, "rts/Lua/Other.cpp"}, theContract},
	     {"the synced contract is declared twice: by rts/Lua/Other.cpp and by rts/Lua/Ctrl.cpp",
	      "the synced contract of rts/Lua/Other.cpp declares SetConfigInt twice",
	      "the synced contract of rts/Lua/Other.cpp declares Quit absent from synced states"}},
	};
	for (const SFaultCase& c : cases) {
		SCOPED_TRACE(c.what);
		// A new registry for each case, so no entry or contract carries over from the one before.
		CLuaApiRegistry registry;
		for (const SRegistration& r : c.registrations) {
			if (r.fallback)
				registry.AddFallbacks(r.entries, r.file);
			else
				registry.Add(r.entries, r.file);
		}
		for (const auto& [names, file] : c.contracts)
			registry.DeclareSyncedContract(names, file);
		std::vector<std::string> faults = registry.Gather();
		std::vector<std::string> expected = c.faults;
		// Both lists are sorted because the order in which faults are found is not part of what is
		// tested. The last case expects three at once, so gathering must go on after the first
		// fault.
		std::sort(faults.begin(), faults.end());
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(faults, expected);
		if (c.faults.empty()) {
			// Asking for the table after Gather must still work when nothing was wrong.
			EXPECT_NO_THROW(registry.Table(Table::UnsyncedCtrl));
			continue;
		}
		// With any fault present the registry must refuse to hand out a table. The exception has
		// to carry the text of the fault, so the first one listed for the case is looked for
		// inside the message.
		try {
			registry.Table(Table::UnsyncedCtrl);
			ADD_FAILURE() << "the tables were handed out with faults";
		} catch (const std::runtime_error& error) {
			EXPECT_NE(std::string(error.what()).find(c.faults.front()), std::string::npos) << error.what();
		}
	}
}

// Keeps the order of the table, which is what the callers compare.
std::vector<std::string> Names(std::span<const SLuaApiEntry> table)
{
	std::vector<std::string> names;
	for (const SLuaApiEntry& entry : table)
		names.emplace_back(entry.name);
	return names;
}

// Sections first, then each name's place: neither the order the libraries register in,
// nor the file a name is defined in, moves it. A fallback keeps its place only where it
// stands alone; where another file defines the name, that file's function is the one.
TEST(LuaApiRegistryTest, TablesGoBySectionThenPlace)
{
	// Registered out of order on purpose of the check: place 1 comes before place 0, and
	// SetBuildFacing belongs to an earlier section than its neighbours.
	static constexpr SLuaApiEntry window[] = {
	    {"WarpMouse", Section::Window, One, Policy::Absent, Table::UnsyncedCtrl, 1},
	    {"SetMouseCursor", Section::Window, One, Policy::Absent, Table::UnsyncedCtrl, 0},
	    {"SetBuildFacing", Section::Orders, One, Policy::Absent, Table::UnsyncedCtrl, 3},
	};
	static constexpr SLuaApiEntry menu[] = {
	    {"SendCommands", Section::Orders, Two, Policy::Absent, Table::UnsyncedCtrl, 2},
	    {"SetActiveCommand", Section::Orders, One, Policy::Absent, Table::UnsyncedCtrl, 1},
	};
	// The same name, section and place as the menu's SendCommands but with function One, so the
	// function shows which of the two was taken.
	static constexpr SLuaApiEntry lower[] = {
	    {"SendCommands", Section::Orders, One, Policy::Absent, Table::UnsyncedCtrl, 2},
	};
	// SetConfigInt leads because its section comes first. The orders section follows with places 0
	// to 3, gathered from three files, and then the window section with places 0 and 1.
	const std::vector<std::string> expected = {"SetConfigInt",   "GiveOrder",      "SetActiveCommand", "SendCommands",
	                                           "SetBuildFacing", "SetMouseCursor", "WarpMouse"};
	// The menu is added before the fallback in one pass and after it in the other, so the fallback
	// must give way whichever of them arrives first.
	for (const bool menuFirst : {false, true}) {
		SCOPED_TRACE(menuFirst ? "the menu registers first" : "the window registers first");
		CLuaApiRegistry registry;
		registry.DeclareSyncedContract(contract, "rts/Lua/Ctrl.cpp");
		if (menuFirst)
			registry.Add(menu, "rts/Game/UI/Menu.cpp");
		registry.AddFallbacks(lower, "rts/Lua/Ctrl.cpp");
		registry.Add(window, "rts/Lua/Window.cpp");
		registry.Add(orders, "rts/Lua/Orders.cpp");
		registry.Add(config, "rts/Lua/Config.cpp");
		if (!menuFirst)
			registry.Add(menu, "rts/Game/UI/Menu.cpp");
		// Gather is not called here: asking for a table is enough to have the entries sorted and
		// checked.
		const std::span<const SLuaApiEntry> ctrl = registry.Table(Table::UnsyncedCtrl);
		EXPECT_EQ(Names(ctrl), expected);
		// Index 3 is SendCommands in the expected order above.
		EXPECT_EQ(ctrl[3].func, &Two) << "the menu's SendCommands, not the fallback";
		EXPECT_EQ(Names(registry.Table(Table::UnsyncedRead)),
		          (std::vector<std::string>{"GetConfigInt", "GetActiveCommand"}));
	}
	// Without the menu the fallback is the only SendCommands, so it enters the table with its own
	// function.
	CLuaApiRegistry alone;
	alone.AddFallbacks(lower, "rts/Lua/Ctrl.cpp");
	alone.DeclareSyncedContract(contract, "rts/Lua/Ctrl.cpp");
	// An assertion that stops the test, because the next line reads element 0 and an empty table
	// would have none.
	ASSERT_EQ(Names(alone.Table(Table::UnsyncedCtrl)), std::vector<std::string>{"SendCommands"});
	EXPECT_EQ(alone.Table(Table::UnsyncedCtrl)[0].func, &One);
}

// One line of the names file, kept as text so that it can be compared with the names and titles
// the registry gives.
struct SKnownName {
	std::string table, name, policy, definer, section;
};

// Reads one name per line, in the order of the file, passing over empty lines and those that start
// with '#'. A file that cannot be opened gives an empty vector, which the caller turns into a
// failure.
std::vector<SKnownName> KnownNames()
{
	std::ifstream file(TARNEL_API_NAMES_FILE);
	std::vector<SKnownName> names;
	for (std::string line; std::getline(file, line);) {
		if (line.empty() || line[0] == '#')
			continue;
		std::istringstream fields(line);
		SKnownName known;
		fields >> known.table >> known.name >> known.policy >> known.definer;
		// The section title is the rest of the line because it may contain spaces, as "Orders and
		// the active command" does. Without std::ws it would begin with the blank after the
		// definer and match no title.
		std::getline(fields >> std::ws, known.section);
		names.push_back(known);
	}
	return names;
}

// What a filler pushes, read back from the table it fills: name -> function.
std::map<std::string, lua_CFunction> Pushed(bool (*push)(lua_State*))
{
	// A state of its own for each call, so the table holds nothing but what the filler put there.
	lua_State* L = luaL_newstate();
	lua_newtable(L);
	EXPECT_TRUE(push(L));
	std::map<std::string, lua_CFunction> pushed;
	// A nil key makes lua_next start at the first pair. From then on the key of the last pair must
	// be on top of the stack when it is called again.
	lua_pushnil(L);
	while (lua_next(L, -2) != 0) {
		// The name is copied into the map, since the text Lua returns does not outlive the state.
		// A value that is not a C function would be stored as null.
		pushed[lua_tostring(L, -2)] = lua_tocfunction(L, -1);
		// Removes the value and leaves the key, which the next lua_next needs.
		lua_pop(L, 1);
	}
	lua_close(L);
	return pushed;
}

// The same names in the same order with the same synced policies as always. The
// windowed program defines every name; the headless one the names its libraries define,
// in the same order. The synced table is the same in every program: each name of the
// synced contract, with the program's function or else a stand-in of its own.
TEST(LuaApiRegistryTest, ThisProgramPushesTheNamesTheTablesAlwaysHeld)
{
	const std::vector<SKnownName> known = KnownNames();
	ASSERT_FALSE(known.empty()) << TARNEL_API_NAMES_FILE;
	// Index 0 is the control table and 1 the read table, here and in the arrays below.
	const std::span<const SLuaApiEntry> tables[2] = {LuaUnsyncedCtrl::Entries(), LuaUnsyncedRead::Entries()};
	std::set<std::string> defined[2];
	for (int t = 0; t < 2; ++t) {
		for (const SLuaApiEntry& entry : tables[t])
			defined[t].insert(entry.name);
	}
	std::vector<std::string> expected[2], actual[2], synced;
	for (const SKnownName& k : known) {
		// Any table name other than "read" is taken as control.
		const int t = (k.table == "read") ? 1 : 0;
		// Collected in file order, whether or not this program defines the name, because the
		// synced table holds them all.
		if (k.table == "control" && k.policy != "Absent")
			synced.push_back(k.name);
		// the lower libraries' names are in every program
		EXPECT_TRUE(k.definer != "central" || defined[t].contains(k.name)) << k.name;
		// In a program that must have every name, a missing one stays in the expected list and
		// fails the comparison. Elsewhere it is left out, and the remaining names must still stand
		// in the file's order. A name the program defines but the file lacks fails in both.
		if (TARNEL_API_EVERY_NAME || defined[t].contains(k.name))
			expected[t].push_back(k.table + " " + k.name + " " + k.policy + " " + k.section);
	}
	for (int t = 0; t < 2; ++t) {
		for (const SLuaApiEntry& entry : tables[t])
			actual[t].push_back(std::string(t == 0 ? "control " : "read ") + entry.name + " " +
			                    LuaApiPolicyName(entry.policy) + " " + LuaApiSectionTitle(entry.section));
		// Each string joins table, name, policy and section title, so a moved name, a changed
		// policy and a changed section all show up here.
		EXPECT_EQ(actual[t], expected[t]);
	}

	// Pairs each filler with the table it should push. Comparing whole maps catches a name left
	// out, a name added and a name bound to another function.
	for (const auto& [push, table] :
	     {std::pair{&LuaUnsyncedCtrl::PushEntries, 0}, std::pair{&LuaUnsyncedRead::PushEntries, 1}}) {
		std::map<std::string, lua_CFunction> withFunctions;
		for (const SLuaApiEntry& entry : tables[table]) {
			// Without this check a null function could pass, as a pushed value that is no C
			// function also reads back as null.
			EXPECT_NE(entry.func, nullptr) << entry.name;
			withFunctions[entry.name] = entry.func;
		}
		EXPECT_EQ(Pushed(push), withFunctions);
	}

	// Hides the small contract array at the top of the file: from here on the name means the
	// program's real one.
	std::vector<std::string> contract;
	for (const SLuaSyncedName& name : LuaUnsyncedCtrl::SyncedContract())
		contract.emplace_back(name.name);
	// Order can be checked only on the declared contract, because Pushed returns a map sorted by
	// name. The pushed names are therefore compared as a set further down.
	EXPECT_EQ(contract, synced) << "the synced names, in the order they are pushed";
	const std::map<std::string, lua_CFunction> pushedForSynced = Pushed(&LuaUnsyncedCtrl::PushEntriesForSynced);
	std::set<std::string> syncedNames;
	for (const auto& [name, func] : pushedForSynced)
		syncedNames.insert(name);
	EXPECT_EQ(syncedNames, std::set<std::string>(synced.begin(), synced.end()));
	// Gathers the functions pushed for synced names that have no entry in the control table.
	std::set<lua_CFunction> standIns;
	std::size_t missing = 0;
	for (const std::string& name : synced) {
		const auto entry =
		    std::find_if(tables[0].begin(), tables[0].end(), [&](const SLuaApiEntry& e) { return name == e.name; });
		if (entry != tables[0].end()) {
			EXPECT_EQ(pushedForSynced.at(name), entry->func) << name;
			continue;
		}
		++missing;
		// at() throws if the name was not pushed, which ends the test as a failure instead of
		// adding a null function to the set.
		standIns.insert(pushedForSynced.at(name));
	}
	// A set keeps equal pointers once, so three missing names with one shared function would give
	// 1 against 3.
	EXPECT_EQ(standIns.size(), missing) << "two names share a stand-in";
	EXPECT_EQ(missing == 0, bool(TARNEL_API_EVERY_NAME)) << missing << " names are stand-ins";
}
} // namespace
