// The unsynced API's registry: the faults it reports at start-up, naming the entry and
// its files, the order it gathers the tables in, and the two tables as this program
// pushes them against the names they have always held.
#include "Lua/LuaApiRegistry.h"
#include "Lua/LuaUnsyncedCtrl.h"
#include "Lua/LuaUnsyncedRead.h"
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

// Checks the registry in two ways: small made-up tables go through Add, Provide, Gather and Table
// to test faults, late functions and ordering, and then the program's real tables are compared
// with a list of names read from a file. In the made-up cases One and Two only serve as function
// addresses to tell apart. Table refuses to hand anything out while there are faults. The last
// test also fills real Lua tables through the push functions and reads them back, so it covers
// what scripts would see as well as the registered entries.
int One(lua_State*)
{
	return 1;
}
// The different result keeps this body distinct from One. A linker that folds identical functions
// could otherwise give both the same address.
int Two(lua_State*)
{
	return 2;
}

// An entry that names no table belongs to the control table, as GiveOrder does here.
// GetActiveCommand has a null function, so its name is registered but the function has to come
// from a Provide call.
constexpr SLuaApiEntry orders[] = {
    {"GiveOrder", Section::Orders, One, Policy::Absent},
    {"GetActiveCommand", Section::Orders, nullptr, Policy::Absent, Table::UnsyncedRead},
};
constexpr SLuaApiEntry config[] = {
    {"SetConfigInt", Section::Configuration, One, Policy::Acts},
    {"GetConfigInt", Section::Configuration, One, Policy::Absent, Table::UnsyncedRead},
};
// the same name in both tables is two names
constexpr SLuaApiEntry sameNameBothTables[] = {
    {"Echo", Section::Messages, One, Policy::Acts},
    {"Echo", Section::Messages, One, Policy::Absent, Table::UnsyncedRead},
};
// Clashes with the entry in orders because both name and table match; the different function does
// not make it a separate entry.
constexpr SLuaApiEntry giveOrderAgain[] = {{"GiveOrder", Section::Orders, Two, Policy::Absent}};
constexpr SLuaApiEntry lightsInRead[] = {{"GetMapLight", Section::Lights, One, Policy::Absent, Table::UnsyncedRead}};
// The value lies outside the named sections, so the fault can only give its number.
constexpr SLuaApiEntry pastTheSections[] = {{"SetNothing", static_cast<Section>(200), One, Policy::Acts}};

struct SRegistration {
	std::span<const SLuaApiEntry> entries;
	const char* file;
};
struct SProvided {
	Table table;
	const char* name;
	const char* file;
};
// One registry set-up with the exact faults it must report, in order. An empty fault list means
// the tables must be handed out.
struct SFaultCase {
	const char* what;
	std::vector<SRegistration> registrations;
	std::vector<SProvided> provided;
	std::vector<std::string> faults;
};

TEST(LuaApiRegistryTest, StartUpFaultsNameTheEntryAndItsFiles)
{
	const std::vector<SFaultCase> cases = {
	    {"sound tables",
	     {{orders, "rts/Lua/A.cpp"}, {config, "rts/Lua/B.cpp"}, {sameNameBothTables, "rts/Lua/C.cpp"}},
	     {{Table::UnsyncedRead, "GetActiveCommand", "rts/Game/Menu.cpp"}},
	     {}},
	    {"a name registered twice",
	     {{orders, "rts/Lua/A.cpp"}, {giveOrderAgain, "rts/Lua/B.cpp"}},
	     {},
	     {"the Lua function GiveOrder of the control table is registered twice: by rts/Lua/A.cpp and by "
	      "rts/Lua/B.cpp"}},
	    {"a section the table does not declare",
	     {{lightsInRead, "rts/Lua/Lights.cpp"}},
	     {},
	     {"the Lua function GetMapLight of rts/Lua/Lights.cpp is in section 10, which the read table does not "
	      "declare"}},
	    {"a section past the declared ones",
	     {{pastTheSections, "rts/Lua/Z.cpp"}},
	     {},
	     {"the Lua function SetNothing of rts/Lua/Z.cpp is in section 200, which the control table does not declare"}},
	    {"a provided name nobody registered",
	     {{orders, "rts/Lua/A.cpp"}},
	     {{Table::UnsyncedCtrl, "GetActiveCommand", "rts/Game/Menu.cpp"},
	      {Table::UnsyncedRead, "GiveOrdr", "rts/Game/Orders.cpp"}},
	     {"the Lua function GetActiveCommand that rts/Game/Menu.cpp provides is registered by no file in the control "
	      "table",
	      "the Lua function GiveOrdr that rts/Game/Orders.cpp provides is registered by no file in the read table"}},
	};
	for (const SFaultCase& c : cases) {
		SCOPED_TRACE(c.what);
		CLuaApiRegistry registry;
		for (const SRegistration& r : c.registrations)
			registry.Add(r.entries, r.file);
		// Nothing is gathered yet, so an unknown name is accepted here and turns up in the list
		// from Gather. After gathering, the same mistake throws from Provide itself.
		for (const SProvided& p : c.provided)
			registry.Provide(p.table, p.name, Two, p.file);
		EXPECT_EQ(registry.Gather(), c.faults);
		if (c.faults.empty()) {
			EXPECT_NO_THROW(registry.Table(Table::UnsyncedCtrl));
			continue;
		}
		try {
			// Asks for the control table even where the fault concerns the read table: a fault in
			// either one blocks both.
			registry.Table(Table::UnsyncedCtrl);
			ADD_FAILURE() << "the tables were handed out with faults";
		} catch (const std::runtime_error& error) {
			EXPECT_NE(std::string(error.what()).find(c.faults.front()), std::string::npos) << error.what();
		}
	}
}

TEST(LuaApiRegistryTest, ProvidingAfterTheTablesAreGatheredStillNamesAnUnknownName)
{
	CLuaApiRegistry registry;
	registry.Add(orders, "rts/Lua/A.cpp");
	// Table is called without Gather and still returns a filled table. Index 0 is
	// GetActiveCommand, the only read entry in orders, and its function is still null.
	ASSERT_EQ(registry.Table(Table::UnsyncedRead)[0].func, nullptr);
	registry.Provide(Table::UnsyncedRead, "GetActiveCommand", Two, "rts/Game/Menu.cpp");
	// The function provided late shows up when the table is asked for again.
	EXPECT_EQ(registry.Table(Table::UnsyncedRead)[0].func, &Two);
	EXPECT_THROW(
	    {
		    try {
			    registry.Provide(Table::UnsyncedCtrl, "GiveOrdr", Two, "rts/Game/Orders.cpp");
		    } catch (const std::runtime_error& error) {
			    EXPECT_STREQ(error.what(), "the Lua function GiveOrdr that rts/Game/Orders.cpp provides is registered "
			                               "by no file in the control table");
			    // Thrown on so that the enclosing EXPECT_THROW sees it; the inner catch is only
			    // there to compare the message.
			    throw;
		    }
	    },
	    std::runtime_error);
}

std::vector<std::string> Names(std::span<const SLuaApiEntry> table)
{
	std::vector<std::string> names;
	for (const SLuaApiEntry& entry : table)
		names.emplace_back(entry.name);
	return names;
}

// Sections first, then the registering file's name, then the file's own order: neither
// the order the libraries register in nor the folder a file sits in moves a name.
TEST(LuaApiRegistryTest, TablesGoBySectionThenFileNameThenTheFilesOrder)
{
	// Static, since Add takes a span, which refers to the array and does not own it.
	static constexpr SLuaApiEntry window[] = {
	    {"SetMouseCursor", Section::Window, One, Policy::Absent},
	    {"WarpMouse", Section::Window, One, Policy::Absent},
	    {"SendCommands", Section::Orders, One, Policy::Absent},
	};
	static constexpr SLuaApiEntry menu[] = {
	    {"SetActiveCommand", Section::Orders, One, Policy::ActsAnswersFalse},
	    {"SetBuildFacing", Section::Orders, One, Policy::Acts},
	};
	// SetConfigInt leads because its section comes first, although DConfig.cpp sorts last by name.
	// Within the orders section the files go AMenu, BWindow, COrders, which puts SendCommands
	// between SetBuildFacing and GiveOrder. The window section follows, in its file's own order.
	const std::vector<std::string> expected = {"SetConfigInt", "SetActiveCommand", "SetBuildFacing", "SendCommands",
	                                           "GiveOrder",    "SetMouseCursor",   "WarpMouse"};
	for (const bool menuFirst : {false, true}) {
		SCOPED_TRACE(menuFirst ? "the menu registers first" : "the window registers first");
		CLuaApiRegistry registry;
		if (menuFirst)
			registry.Add(menu, "/build/b/rts/Game/UI/AMenu.cpp");
		registry.Add(window, "rts/Lua/BWindow.cpp");
		registry.Add(orders, "rts/Lua/COrders.cpp");
		registry.Add(config, "rts/Lua/DConfig.cpp");
		if (!menuFirst)
			registry.Add(menu, "/build/b/rts/Game/UI/AMenu.cpp");
		EXPECT_EQ(Names(registry.Table(Table::UnsyncedCtrl)), expected);
		EXPECT_EQ(Names(registry.Table(Table::UnsyncedRead)),
		          (std::vector<std::string>{"GetConfigInt", "GetActiveCommand"}));
	}
}

struct SKnownName {
	std::string table, name, policy, definer, section;
};

// Reads one entry per line, skipping blank lines and those starting with '#'. A file that cannot
// be opened gives an empty list, which the caller must treat as a failure.
std::vector<SKnownName> KnownNames()
{
	std::ifstream file(TARNEL_API_NAMES_FILE);
	std::vector<SKnownName> names;
	for (std::string line; std::getline(file, line);) {
		if (line.empty() || line[0] == '#')
			continue;
		std::istringstream fields(line);
		SKnownName known;
		// The first four fields are single words. The section title may contain spaces, so it
		// takes the rest of the line once the leading blanks are skipped.
		fields >> known.table >> known.name >> known.policy >> known.definer;
		std::getline(fields >> std::ws, known.section);
		names.push_back(known);
	}
	return names;
}

const char* PolicyName(Policy policy)
{
	switch (policy) {
	case Policy::Acts:
		return "Acts";
	case Policy::ActsAnswersFalse:
		return "ActsAnswersFalse";
	case Policy::Refuses:
		return "Refuses";
	case Policy::Absent:
		return "Absent";
	}
	// Reached only by a value outside the enumerators.
	return "?";
}

// What a filler pushes, read back from the table it fills: name -> function.
std::map<std::string, lua_CFunction> Pushed(bool (*push)(lua_State*))
{
	lua_State* L = luaL_newstate();
	lua_newtable(L);
	// The filler must leave the stack as it found it, with the table on top, or lua_next below
	// would look at the wrong slot.
	EXPECT_TRUE(push(L));
	std::map<std::string, lua_CFunction> pushed;
	// A nil key starts the walk. Each lua_next replaces the key with the next key and its value,
	// and popping just the value leaves the key for the following step.
	lua_pushnil(L);
	while (lua_next(L, -2) != 0) {
		// Keys are expected to be strings. lua_tostring would convert a number key in place and
		// upset the walk.
		pushed[lua_tostring(L, -2)] = lua_tocfunction(L, -1);
		lua_pop(L, 1);
	}
	lua_close(L);
	return pushed;
}

// The same names in the same order with the same synced policies as always, and a
// function pushed for every name this program has one for. The synced table is the
// same in every program: each name a synced caller may hold, with a stand-in of its
// own where this program has no function.
TEST(LuaApiRegistryTest, ThisProgramPushesTheNamesTheTablesAlwaysHeld)
{
	const std::vector<SKnownName> known = KnownNames();
	ASSERT_FALSE(known.empty()) << TARNEL_API_NAMES_FILE;
	// Index 0 is the control table and index 1 the read table, here and in tables below. A
	// comparison with "read" therefore picks the index directly.
	std::vector<std::string> expected[2], actual[2];
	std::set<std::string> synced;
	for (const SKnownName& k : known) {
		expected[k.table == "read"].push_back(k.table + " " + k.name + " " + k.policy + " " + k.section);
		if (k.table == "control" && k.policy != "Absent")
			synced.insert(k.name);
	}
	const std::span<const SLuaApiEntry> tables[2] = {LuaUnsyncedCtrl::Entries(), LuaUnsyncedRead::Entries()};
	for (int t = 0; t < 2; ++t) {
		// Name, policy and section are joined into one string, so a single vector comparison
		// covers all of them and the order too.
		for (const SLuaApiEntry& entry : tables[t])
			actual[t].push_back(std::string(t == 0 ? "control " : "read ") + entry.name + " " +
			                    PolicyName(entry.policy) + " " + LuaApiSectionTitle(entry.section));
		EXPECT_EQ(actual[t], expected[t]);
	}

	for (const auto& [push, table] :
	     {std::pair{&LuaUnsyncedCtrl::PushEntries, 0}, std::pair{&LuaUnsyncedRead::PushEntries, 1}}) {
		std::map<std::string, lua_CFunction> withFunctions;
		for (const SLuaApiEntry& entry : tables[table]) {
			// Entries without a function must not be pushed, so they are left out of the expected
			// map.
			if (entry.func != nullptr)
				withFunctions[entry.name] = entry.func;
		}
		EXPECT_EQ(Pushed(push), withFunctions);
	}
	for (const SKnownName& k : known) {
		// Names marked "central" must have a function in this program. Others may be registered
		// with none.
		if (k.definer == "central") {
			const std::span<const SLuaApiEntry> table = tables[k.table == "read"];
			const auto entry =
			    std::find_if(table.begin(), table.end(), [&](const SLuaApiEntry& e) { return k.name == e.name; });
			EXPECT_TRUE(entry != table.end() && entry->func != nullptr) << k.name;
		}
	}

	const std::map<std::string, lua_CFunction> pushedForSynced = Pushed(&LuaUnsyncedCtrl::PushEntriesForSynced);
	std::set<std::string> syncedNames;
	std::set<lua_CFunction> standIns;
	std::size_t missing = 0;
	for (const auto& [name, func] : pushedForSynced)
		syncedNames.insert(name);
	// Equality works both ways: a missing name fails, and so does an extra one such as an Absent
	// entry.
	EXPECT_EQ(syncedNames, synced);
	for (const SLuaApiEntry& entry : tables[0]) {
		if (entry.policy != Policy::Absent && entry.func == nullptr) {
			++missing;
			standIns.insert(pushedForSynced.at(entry.name));
		}
	}
	EXPECT_EQ(standIns.size(), missing) << "two names share a stand-in";
}
} // namespace
