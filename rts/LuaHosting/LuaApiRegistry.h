// The functions of the unsynced API's two tables, registered by the files that define
// them and gathered in a declared section order.
#pragma once

#include "lib/lua/include/lua.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

/// What a synced caller gets of an unsynced API function.
enum class EUnsyncedSyncedPolicy {
	/// Acts, answering nothing that could differ between machines.
	Acts,
	/// Acts, but its success answer is false to a synced caller.
	ActsAnswersFalse,
	/// Held, but does nothing and answers nothing for a synced caller.
	Refuses,
	/// Not in the synced environment: run on every machine it would repeat one
	/// player's message, order or request once per machine, or answer a local value.
	Absent,
};

enum class ELuaApiTable : std::uint8_t {
	UnsyncedCtrl,
	UnsyncedRead,
};

/// The sections in the order the tables are pushed; each table declares the ones it has.
enum class ELuaApiSection : std::uint8_t {
	Configuration,
	Orders,
	Selection,
	Messages,
	ObjectDrawing,
	VisibleObjects,
	Icons,
	Camera,
	Sound,
	MapRendering,
	Lights,
	Decals,
	Window,
	Application,
	Count,
};

/// The section's title ("" for a value past the declared ones).
const char* LuaApiSectionTitle(ELuaApiSection section);
/// Whether the table has the section.
bool LuaApiSectionDeclared(ELuaApiTable table, ELuaApiSection section);

/// One name of a table. Its place orders it inside its section: widgets that walk
/// `Tarnel` with pairs() see the order the names were pushed in, so a table keeps its
/// order whichever files define its functions.
struct SLuaApiEntry {
	const char* name;
	ELuaApiSection section;
	lua_CFunction func;
	EUnsyncedSyncedPolicy policy = EUnsyncedSyncedPolicy::Absent;
	ELuaApiTable table = ELuaApiTable::UnsyncedCtrl;
	std::uint8_t place = 0;
};

/// A name synced states see in every program, with what a synced caller gets of it.
/// The list is a determinism contract: a program that defines no function for a name
/// still offers it to synced code, as a stand-in.
struct SLuaSyncedName {
	const char* name;
	EUnsyncedSyncedPolicy policy;
};

/// The policy's name, as faults and the name lists spell it.
const char* LuaApiPolicyName(EUnsyncedSyncedPolicy policy);

/// Registrations come while the program starts, in whatever order the libraries are
/// initialised; the tables are gathered and checked at their first use. A table is
/// ordered by section, then by each name's place in it, so that neither link order nor
/// the defining file can change it.
class CLuaApiRegistry {
public:
	/// Registers the entries of one defining file (its path names it in faults).
	void Add(std::span<const SLuaApiEntry> entries, std::string file);
	/// Entries of a lower library that a program takes only where no other file
	/// registers the name (the headless program's answers for what the interface and
	/// the drawers define in the windowed one). They must agree with the registration
	/// they give way to in section, place and policy.
	void AddFallbacks(std::span<const SLuaApiEntry> entries, std::string file);
	/// The names synced states see, in the order they are pushed.
	void DeclareSyncedContract(std::span<const SLuaSyncedName> names, std::string file);

	/// Gathers the tables; every fault (a name registered twice, two names at one place
	/// of a section, a name in a section its table does not declare, an entry without a
	/// function, a fallback that disagrees with the registration it gives way to, a name
	/// open to synced callers that the contract does not declare with that policy) is
	/// one line of the answer, naming the entry and its files.
	std::vector<std::string> Gather();
	/// The table, gathered; throws std::runtime_error with every fault when there is one.
	std::span<const SLuaApiEntry> Table(ELuaApiTable table);
	/// The synced contract, gathered and checked like the tables.
	std::span<const SLuaSyncedName> SyncedContract();

private:
	struct SRegistrant {
		std::span<const SLuaApiEntry> entries;
		std::string file;
		bool fallback;
	};
	struct SContract {
		std::span<const SLuaSyncedName> names;
		std::string file;
	};

	void Check();

	std::vector<SRegistrant> registrants;
	std::vector<SContract> contracts;
	std::vector<SLuaApiEntry> tables[2];
	std::vector<std::string> faults;
	bool gathered = false;
};

namespace LuaApiRegistry {
/// The program's registry.
CLuaApiRegistry& Get();
/// Registers a defining file's entries; true, for a namespace-scope `const bool`.
inline bool Add(std::span<const SLuaApiEntry> entries, const char* file = __builtin_FILE())
{
	Get().Add(entries, file);
	return true;
}
inline bool AddFallbacks(std::span<const SLuaApiEntry> entries, const char* file = __builtin_FILE())
{
	Get().AddFallbacks(entries, file);
	return true;
}
inline bool DeclareSyncedContract(std::span<const SLuaSyncedName> names, const char* file = __builtin_FILE())
{
	Get().DeclareSyncedContract(names, file);
	return true;
}
} // namespace LuaApiRegistry
