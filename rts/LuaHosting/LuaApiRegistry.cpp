/*
 * Collects registered Lua functions into one ordered list per table and checks that they agree
 * with each other and with the synced contract. The registering methods only queue their input and
 * mark the result stale. Gather rebuilds the tables from that queue and ends with Check, both
 * adding to one list of faults. Table gathers on demand and throws while a fault stands, so
 * callers get entries only from a consistent set.
 */
#include "LuaHosting/LuaApiRegistry.h"

#include "System/Log/ILog.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

namespace {
// Indexed by the section's numeric value, so the titles must stay in the order of the enumerators.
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

} // namespace

const char* LuaApiSectionTitle(ELuaApiSection section)
{
	const auto index = static_cast<std::size_t>(section);
	return (index < sectionTitles.size()) ? sectionTitles[index] : "";
}

bool LuaApiSectionDeclared(ELuaApiTable table, ELuaApiSection section)
{
	if (section >= ELuaApiSection::Count)
		return false;
	// A value outside the two tables matches no case and gets false.
	switch (table) {
	case ELuaApiTable::UnsyncedCtrl:
		return section != ELuaApiSection::VisibleObjects;
	case ELuaApiTable::UnsyncedRead:
		return section != ELuaApiSection::Lights;
	}
	return false;
}

const char* LuaApiPolicyName(EUnsyncedSyncedPolicy policy)
{
	switch (policy) {
	case EUnsyncedSyncedPolicy::Acts:
		return "Acts";
	case EUnsyncedSyncedPolicy::ActsAnswersFalse:
		return "ActsAnswersFalse";
	case EUnsyncedSyncedPolicy::Refuses:
		return "Refuses";
	case EUnsyncedSyncedPolicy::Absent:
		return "Absent";
	}
	return "?";
}

void CLuaApiRegistry::Add(std::span<const SLuaApiEntry> entries, std::string file)
{
	registrants.push_back({entries, std::move(file), false});
	gathered = false;
}

void CLuaApiRegistry::AddFallbacks(std::span<const SLuaApiEntry> entries, std::string file)
{
	registrants.push_back({entries, std::move(file), true});
	gathered = false;
}

void CLuaApiRegistry::DeclareSyncedContract(std::span<const SLuaSyncedName> names, std::string file)
{
	contracts.push_back({names, std::move(file)});
	gathered = false;
}

// Works in three steps: held settles which registration owns each name in a table, places sorts
// the owners by section and place, and the result is copied into tables. Faulty entries are noted
// and passed over, so one call reports many faults together.
std::vector<std::string> CLuaApiRegistry::Gather()
{
	faults.clear();
	// Starting from empty tables makes a repeated Gather safe to run; otherwise the entries would
	// pile up.
	for (std::vector<SLuaApiEntry>& table : tables)
		table.clear();

	struct SHeld {
		const SLuaApiEntry* entry;
		const std::string* file;
		bool fallback;
	};
	// (table, name) -> the registration that holds it
	std::map<std::pair<std::size_t, std::string_view>, SHeld> held;
	// Fallbacks last, so that each meets the registration it gives way to.
	for (const bool fallbacks : {false, true}) {
		for (const SRegistrant& registrant : registrants) {
			if (registrant.fallback != fallbacks)
				continue;
			for (const SLuaApiEntry& entry : registrant.entries) {
				const std::size_t table = TableIndex(entry.table);
				const std::string what = std::string("the Lua function ") + entry.name + " of " + registrant.file;
				// Must come before the other tests, because their messages index tableNames with
				// this value.
				if (table >= std::size(tables)) {
					faults.push_back(what + " names no table");
					continue;
				}
				if (!LuaApiSectionDeclared(entry.table, entry.section)) {
					faults.push_back(what + " is in section " + std::to_string(static_cast<int>(entry.section)) +
					                 ", which the " + tableNames[table] + " table does not declare");
					continue;
				}
				if (entry.func == nullptr) {
					faults.push_back(what + " has no function");
					continue;
				}
				// emplace leaves an existing holder in place, so on a clash the iterator leads to
				// the earlier registration.
				const auto [it, inserted] = held.emplace(std::make_pair(table, std::string_view(entry.name)),
				                                         SHeld{&entry, &registrant.file, fallbacks});
				if (inserted)
					continue;
				const SHeld& first = it->second;
				// Two full registrations, or two fallbacks, of one name are a fault. A fallback
				// that meets a full registration is dropped without a word if section, place and
				// policy match; with place 4 against place 3 it is reported.
				if (!fallbacks || first.fallback) {
					faults.push_back(std::string("the Lua function ") + entry.name + " of the " + tableNames[table] +
					                 " table is registered twice: by " + *first.file + " and by " + registrant.file);
				} else if (first.entry->section != entry.section || first.entry->place != entry.place ||
				           first.entry->policy != entry.policy) {
					faults.push_back(what + " gives way to the one of " + *first.file +
					                 ", but differs from it in section, place or synced policy");
				}
			}
		}
	}

	// (table, section, place) -> the entry there
	std::map<std::tuple<std::size_t, ELuaApiSection, std::uint8_t>, const SHeld*> places;
	// held no longer changes here, so pointers to its values stay valid. If two names claim place
	// 5 of one section, the first in name order keeps it and the other is reported and left out.
	for (const auto& [key, entry] : held) {
		const auto [it, inserted] =
		    places.emplace(std::make_tuple(key.first, entry.entry->section, entry.entry->place), &entry);
		if (!inserted) {
			const SHeld& other = *it->second;
			faults.push_back(std::string("the Lua function ") + entry.entry->name + " of " + *entry.file +
			                 " takes place " + std::to_string(entry.entry->place) + " of section \"" +
			                 LuaApiSectionTitle(entry.entry->section) + "\" in the " + tableNames[key.first] +
			                 " table, which " + other.entry->name + " of " + *other.file + " holds");
		}
	}
	// the places' key order is the tables' order
	for (const auto& [key, entry] : places)
		tables[std::get<0>(key)].push_back(*entry->entry);

	Check();
	// Set even when there are faults: Table then throws from the stored list without gathering
	// again, until a new registration clears the flag.
	gathered = true;
	return faults;
}

// What synced states see is the same in every program: each name open to synced callers
// is declared, with its policy, by the one contract of the lower layer.
void CLuaApiRegistry::Check()
{
	std::map<std::string_view, const SLuaSyncedName*> declared;
	const std::string* contractFile = nullptr;
	for (const SContract& contract : contracts) {
		// Only the first contract counts; a further one is reported and its names are ignored.
		if (contractFile != nullptr) {
			faults.push_back("the synced contract is declared twice: by " + *contractFile + " and by " + contract.file);
			continue;
		}
		contractFile = &contract.file;
		for (const SLuaSyncedName& name : contract.names) {
			if (!declared.emplace(name.name, &name).second)
				faults.push_back(std::string("the synced contract of ") + contract.file + " declares " + name.name +
				                 " twice");
			else if (name.policy == EUnsyncedSyncedPolicy::Absent)
				faults.push_back(std::string("the synced contract of ") + contract.file + " declares " + name.name +
				                 " absent from synced states");
		}
	}
	const std::string contractName = (contractFile != nullptr)
	                                     ? "the synced contract of " + *contractFile
	                                     : std::string("the synced contract, which no file declares,");
	// Goes over the registrations, not the gathered tables, so a fallback that gave way is checked
	// as well.
	for (const SRegistrant& registrant : registrants) {
		for (const SLuaApiEntry& entry : registrant.entries) {
			if (entry.table != ELuaApiTable::UnsyncedCtrl && entry.table != ELuaApiTable::UnsyncedRead)
				continue;
			const auto hit = declared.find(entry.name);
			// The contract covers the control table only; a read function with a declared name
			// does not match it.
			const bool inContract = hit != declared.end() && entry.table == ELuaApiTable::UnsyncedCtrl;
			// An undeclared Absent function is the ordinary closed case. A declared one goes on:
			// if the contract says Refuses and the entry Absent, the last branch reports the
			// difference.
			if (entry.policy == EUnsyncedSyncedPolicy::Absent && !inContract)
				continue;
			const std::string what = std::string("the Lua function ") + entry.name + " of " + registrant.file;
			if (entry.table == ELuaApiTable::UnsyncedRead) {
				faults.push_back(what + " is a read function open to synced callers (" +
				                 LuaApiPolicyName(entry.policy) + ")");
			} else if (!inContract) {
				faults.push_back(what + " is open to synced callers (" + LuaApiPolicyName(entry.policy) + "), but " +
				                 contractName + " does not declare it");
			} else if (hit->second->policy != entry.policy) {
				faults.push_back(what + " gives synced callers " + LuaApiPolicyName(entry.policy) + ", but " +
				                 contractName + " declares " + LuaApiPolicyName(hit->second->policy));
			}
		}
	}
}

// The returned span points into a vector that the next Gather clears and refills, so fetch it
// again after a registration.
std::span<const SLuaApiEntry> CLuaApiRegistry::Table(ELuaApiTable table)
{
	if (!gathered) {
		for (const std::string& fault : Gather())
			LOG_L(L_FATAL, "[LuaApiRegistry] %s", fault.c_str());
	}
	// Tests the stored list, so later calls throw too, while the logging above happens once per
	// gathering.
	if (!faults.empty()) {
		std::string text;
		for (const std::string& fault : faults)
			text += (text.empty() ? "" : "\n") + fault;
		throw std::runtime_error(text);
	}
	return tables[TableIndex(table)];
}

std::span<const SLuaSyncedName> CLuaApiRegistry::SyncedContract()
{
	// Called for its check alone: it throws on any fault, a second contract included, so the front
	// contract below is the only one.
	Table(ELuaApiTable::UnsyncedCtrl);
	return contracts.empty() ? std::span<const SLuaSyncedName>() : contracts.front().names;
}

CLuaApiRegistry& LuaApiRegistry::Get()
{
	// Built on the first call, so code that registers during static initialisation finds it ready.
	static CLuaApiRegistry registry;
	return registry;
}
