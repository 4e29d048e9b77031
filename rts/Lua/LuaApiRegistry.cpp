/*
 * Builds the control and read tables of Lua functions from entries that separate files register.
 * Add and Provide only collect until the first Table call runs Gather, which checks the entries,
 * sorts them, copies them into the tables and then fills in the provided functions. Any fault
 * found on the way is kept and makes Table throw. Once gathered, Provide changes the tables
 * directly, while entries from a later Add appear only after another Gather.
 */
#include "Lua/LuaApiRegistry.h"

#include "System/Log/ILog.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

namespace {
// Indexed by the value of ELuaApiSection, so the order must match the enum. A surplus title does
// not compile, but a lacking one leaves a null pointer at the end.
constexpr std::array<const char*, static_cast<std::size_t>(ELuaApiSection::Count)> sectionTitles = {
    "Configuration functions",
    "Orders and the active command",
    "Selection and groups",
    "Messages, chat and map markers",
    "Unit and feature drawing control",
    "Visible objects and unit view queries",
    "Icons, palettes and team colours",
    "Camera and view queries",
    "Sound functions",
    "Map and environment rendering control",
    "Lights",
    "Ground decals",
    "Window, mouse, keyboard and clipboard",
    "Application control, timers and game state",
};

constexpr const char* tableNames[] = {"control", "read"};

std::size_t TableIndex(ELuaApiTable table)
{
	return static_cast<std::size_t>(table);
}

std::string_view BaseName(std::string_view file)
{
	// Both separators count, so rts/Lua/LuaFoo.cpp gives LuaFoo.cpp. The result is a view into the
	// argument and lives no longer than it.
	const std::size_t slash = file.find_last_of("/\\");
	return (slash == std::string_view::npos) ? file : file.substr(slash + 1);
}
} // namespace

const char* LuaApiSectionTitle(ELuaApiSection section)
{
	const auto index = static_cast<std::size_t>(section);
	return (index < sectionTitles.size()) ? sectionTitles[index] : "";
}

// Visible objects exist only in the read table and lights only in the control table; the other
// sections belong to both.
bool LuaApiSectionDeclared(ELuaApiTable table, ELuaApiSection section)
{
	if (section >= ELuaApiSection::Count)
		return false;
	switch (table) {
	case ELuaApiTable::UnsyncedCtrl:
		return section != ELuaApiSection::VisibleObjects;
	case ELuaApiTable::UnsyncedRead:
		return section != ELuaApiSection::Lights;
	}
	return false;
}

void CLuaApiRegistry::Add(std::span<const SLuaApiEntry> entries, std::string file)
{
	// Only the span is stored, so the caller's entry array must stay alive for as long as Gather
	// may run.
	registrants.push_back({entries, std::move(file)});
}

void CLuaApiRegistry::Provide(ELuaApiTable table, const char* name, lua_CFunction func, std::string file)
{
	if (!gathered) {
		provisions.push_back({table, name, func, std::move(file)});
		return;
	}
	for (SLuaApiEntry& entry : tables[TableIndex(table)]) {
		if (std::string_view(entry.name) == name) {
			entry.func = func;
			return;
		}
	}
	throw std::runtime_error(std::string("the Lua function ") + name + " that " + file +
	                         " provides is registered by no file in the " + tableNames[TableIndex(table)] + " table");
}

std::vector<std::string> CLuaApiRegistry::Gather()
{
	faults.clear();
	for (std::vector<SLuaApiEntry>& table : tables)
		table.clear();

	// (section, registering file's name, its path, registration, position in the file)
	using Key = std::tuple<ELuaApiSection, std::string_view, std::string_view, std::size_t, std::size_t>;
	// The pointers and the string views in the keys refer to the registrants, which must not
	// change until the tables are filled.
	std::vector<std::pair<Key, const SLuaApiEntry*>> order;
	std::map<std::pair<std::size_t, std::string_view>, const std::string*> firstFile;
	for (std::size_t r = 0; r < registrants.size(); ++r) {
		const SRegistrant& registrant = registrants[r];
		for (std::size_t i = 0; i < registrant.entries.size(); ++i) {
			const SLuaApiEntry& entry = registrant.entries[i];
			const std::size_t table = TableIndex(entry.table);
			if (table >= std::size(tables)) {
				faults.push_back(std::string("the Lua function ") + entry.name + " of " + registrant.file +
				                 " names no table");
				continue;
			}
			if (!LuaApiSectionDeclared(entry.table, entry.section)) {
				faults.push_back(std::string("the Lua function ") + entry.name + " of " + registrant.file +
				                 " is in section " + std::to_string(static_cast<int>(entry.section)) + ", which the " +
				                 tableNames[table] + " table does not declare");
				continue;
			}
			// Names are unique per table, so the same name may stand in both. The first
			// registration is kept, and the message names both files.
			const auto [first, inserted] =
			    firstFile.emplace(std::make_pair(table, std::string_view(entry.name)), &registrant.file);
			if (!inserted) {
				faults.push_back(std::string("the Lua function ") + entry.name + " of the " + tableNames[table] +
				                 " table is registered twice: by " + *first->second + " and by " + registrant.file);
				continue;
			}
			// The file name comes before the path, so within a section b/Alpha.cpp precedes
			// a/Zeta.cpp. The registration number matters only for equal paths; together with the
			// position it makes each key unique, so the unstable sort still gives one fixed order.
			order.push_back({Key{entry.section, BaseName(registrant.file), registrant.file, r, i}, &entry});
		}
	}
	std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
	for (const auto& [key, entry] : order)
		tables[TableIndex(entry->table)].push_back(*entry);

	// Runs after the tables are filled, since it changes their copies and not the registered
	// entries. If two provisions name the same function, the later one wins.
	for (const SProvision& provision : provisions) {
		std::vector<SLuaApiEntry>& table = tables[TableIndex(provision.table)];
		const auto hit = std::find_if(table.begin(), table.end(), [&](const SLuaApiEntry& entry) {
			return std::string_view(entry.name) == provision.name;
		});
		if (hit == table.end()) {
			faults.push_back(std::string("the Lua function ") + provision.name + " that " + provision.file +
			                 " provides is registered by no file in the " + tableNames[TableIndex(provision.table)] +
			                 " table");
			continue;
		}
		hit->func = provision.func;
	}
	// Set even when there are faults, so Table logs them once but throws on every call.
	gathered = true;
	return faults;
}

std::span<const SLuaApiEntry> CLuaApiRegistry::Table(ELuaApiTable table)
{
	if (!gathered) {
		for (const std::string& fault : Gather())
			LOG_L(L_FATAL, "[LuaApiRegistry] %s", fault.c_str());
	}
	if (!faults.empty()) {
		std::string text;
		for (const std::string& fault : faults)
			text += (text.empty() ? "" : "\n") + fault;
		throw std::runtime_error(text);
	}
	return tables[TableIndex(table)];
}

CLuaApiRegistry& LuaApiRegistry::Get()
{
	// Built on the first call, so static initialisers in other files can register here whatever
	// order they run in.
	static CLuaApiRegistry registry;
	return registry;
}
