/*
 * Builds a table of named unit tests and answers lookups in it. Find creates the table on its
 * first call and hands out pointers to the filters it owns. A user of a filter calls Prepare, then
 * SetParam for each index below numArgs, then ShouldIncludeUnit for each unit. Parameters and
 * gathered data live in the shared filter object, so the next use of the same name overwrites
 * them. Simple tests are lambdas wrapped in one class and numeric thresholds share another; the
 * rest have their own classes because they parse or store something more.
 */
#include "Interface/SelectionFilters.h"

#include "Interface/Groups/GroupHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace SelectionFilters {
namespace {
	using Test = std::function<bool(const CUnit*)>;

	/// A filter without parameters.
	class CPlain : public Filter {
	public:
		explicit CPlain(Test test) : Filter(0), test(std::move(test)) {}
		bool ShouldIncludeUnit(const CUnit* unit) const override { return test(unit); }

	private:
		Test test;
	};

	/// value < what the unit has, for a decimal value (no number reads as 0).
	class CBelow : public Filter {
	public:
		CBelow(std::function<float(const CUnit*)> of, double scale) : Filter(1), of(std::move(of)), scale(scale) {}
		void SetParam(int, const std::string& v) override
		{
			// The scale is applied in double before narrowing. For RelativeHealth the text "50"
			// becomes about 0.5, so a unit with 600 of 1000 health passes and one with 400 does
			// not.
			value = static_cast<float>(std::strtod(v.c_str(), nullptr) * scale);
		}
		bool ShouldIncludeUnit(const CUnit* unit) const override { return value < of(unit); }

	private:
		std::function<float(const CUnit*)> of;
		double scale;
		float value = 0.0f;
	};

	// Points at the live queue inside the command AI, not at a copy; null when the unit has no
	// command AI.
	const CCommandQueue* Queue(const CUnit* u)
	{
		return (u->commandAI != nullptr) ? &u->commandAI->commandQue : nullptr;
	}

	// Only the command at the front counts; an empty or absent queue gives false.
	bool FirstIs(const CUnit* u, int id)
	{
		const auto* q = Queue(u);
		return q != nullptr && !q->empty() && q->front().GetID() == id;
	}

	bool Patrolling(const CUnit* u)
	{
		const auto* q = Queue(u);
		if (q == nullptr)
			return false;
		// Looks at no more than the first four commands, and the minimum keeps the range inside
		// shorter queues. Move, move, patrol matches; a patrol in fifth place does not.
		const size_t n = std::min<size_t>(q->size(), 4);
		return std::any_of(q->begin(), q->begin() + static_cast<long>(n),
		                   [](const Command& c) { return c.GetID() == CMD_PATROL; });
	}

	// Matches by unit type, not by unit: whatever shares a definition with a currently selected
	// unit passes. The types are gathered in Prepare, so the selection must still be intact at
	// that point.
	class CInPrevSel : public Filter {
	public:
		CInPrevSel() : Filter(0) {}
		void Prepare() override
		{
			// Without this, types from an earlier use of the shared object would still match.
			defIDs.clear();
			for (const int id : selectedUnitsHandler.selectedUnits) {
				const CUnit* u = (unitHandler != nullptr) ? unitHandler->GetUnit(id) : nullptr;
				if (u != nullptr && u->unitDef != nullptr)
					defIDs.insert(u->unitDef->id);
			}
		}
		bool ShouldIncludeUnit(const CUnit* unit) const override { return defIDs.count(unit->unitDef->id) != 0; }

	private:
		std::set<int> defIDs;
	};

	// A case-sensitive substring search in the human-readable name. An empty text is found in
	// every name and so lets all units through.
	class CNameContain : public Filter {
	public:
		CNameContain() : Filter(1) {}
		void SetParam(int, const std::string& v) override { text = v; }
		bool ShouldIncludeUnit(const CUnit* unit) const override
		{
			return unit->unitDef->humanName.find(text) != std::string::npos;
		}

	private:
		std::string text;
	};

	// Compares the whole definition name. The select command collects a plain "IdMatches" itself,
	// so there this filter is reached through "Not".
	class CIdMatches : public Filter {
	public:
		CIdMatches() : Filter(1) {}
		void SetParam(int, const std::string& v) override { name = v; }
		bool ShouldIncludeUnit(const CUnit* unit) const override { return unit->unitDef->name == name; }

	private:
		std::string name;
	};

	/// Looks the name up without registering it: an unknown name matches no unit (registering
	/// it would hand out a category bit the simulation has not seen).
	class CCategory : public Filter {
	public:
		CCategory() : Filter(1) {}
		void SetParam(int, const std::string& v) override
		{
			std::string name = v;
			// For a blank name the search yields npos and the erase empties the string; the next
			// line then adds 1 to npos, which wraps to 0 and is harmless on an empty string.
			name.erase(0, name.find_first_not_of(" \t\r\n"));
			name.erase(name.find_last_not_of(" \t\r\n") + 1);
			// The unsigned char parameter matters: std::tolower is undefined for negative char
			// values.
			std::transform(name.begin(), name.end(), name.begin(),
			               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
			// Drops the mask of the previous use, so that an unknown or blank name matches
			// nothing.
			mask.reset();
			const CCategoryHandler* handler = CCategoryHandler::Instance();
			for (int bit = 0; bit < CCategoryHandler::MaxCategories && handler != nullptr && !name.empty(); ++bit) {
				const std::vector<std::string> names = handler->GetCategoryNames(1u << bit);
				if (names.size() == 1 && names[0] == name)
					mask = 1u << bit;
			}
		}
		bool ShouldIncludeUnit(const CUnit* unit) const override
		{
			// Compares the whole category value with the single bit found, so a unit with further
			// category bits set does not match.
			return mask.has_value() && static_cast<unsigned int>(unit->category) == *mask;
		}

	private:
		std::optional<unsigned int> mask;
	};

	class CInGroup : public Filter {
	public:
		CInGroup() : Filter(1) {}
		void SetParam(int, const std::string& v) override
		{
			// Text that is not a number reads as 0 and so means group 0.
			group = static_cast<int>(std::strtol(v.c_str(), nullptr, 10));
		}
		bool ShouldIncludeUnit(const CUnit* unit) const override
		{
			// The group is looked up in the handler of the local player's team, whichever team the
			// unit belongs to; -1 stands when that team has no handler.
			int of = -1;
			if (gu->myTeam >= 0 && gu->myTeam < static_cast<int>(uiGroupHandlers.size()))
				of = uiGroupHandlers[gu->myTeam].GroupOf(unit->id);
			return of == group;
		}

	private:
		int group = -1;
	};

	// Parameter 0 is the name to look up, parameter 1 the value to compare with. A value that
	// starts with a number is compared as a number, any other as text. "1" thus matches a float
	// 1.0 or a true bool, but not the string "1".
	class CRulesParamEquals : public Filter {
	public:
		CRulesParamEquals() : Filter(2) {}
		void SetParam(int index, const std::string& v) override
		{
			if (index == 0) {
				name = v;
				return;
			}
			char* end = nullptr;
			const float f = std::strtof(v.c_str(), &end);
			// strtof leaves end at the start when it could read no number at all.
			if (end == v.c_str()) {
				text = v;
			} else {
				// text decides which comparison is made, so a text left from an earlier use must
				// go before the number can count.
				text.reset();
				value = f;
			}
		}
		bool ShouldIncludeUnit(const CUnit* unit) const override
		{
			const auto it = unit->modParams.find(name);
			if (it == unit->modParams.end())
				return false;
			const auto& param = it->second.value;
			if (text.has_value())
				return std::holds_alternative<std::string>(param) && std::get<std::string>(param) == *text;
			if (std::holds_alternative<float>(param))
				return std::get<float>(param) == value;
			if (std::holds_alternative<bool>(param))
				return (std::get<bool>(param) ? 1.0f : 0.0f) == value;
			return false;
		}

	private:
		std::string name;
		std::optional<std::string> text;
		float value = 0.0f;
	};

	using Registry = std::vector<std::pair<std::string, std::unique_ptr<Filter>>>;

	Registry MakeRegistry()
	{
		Registry r;
		auto plain = [&r](const char* name, Test test) {
			r.emplace_back(name, std::make_unique<CPlain>(std::move(test)));
		};
		plain("Builder", [](const CUnit* u) { return u->unitDef->IsBuilderUnit(); });
		plain("Buildoptions", [](const CUnit* u) { return !u->unitDef->buildOptions.empty(); });
		plain("Resurrect", [](const CUnit* u) { return u->unitDef->canResurrect; });
		plain("Stealth", [](const CUnit* u) { return u->unitDef->stealth; });
		plain("Cloak", [](const CUnit* u) { return u->unitDef->canCloak; });
		plain("Cloaked", [](const CUnit* u) { return u->isCloaked; });
		plain("Building", [](const CUnit* u) { return u->unitDef->IsBuildingUnit(); });
		plain("Transport", [](const CUnit* u) { return u->unitDef->IsTransportUnit(); });
		plain("Aircraft", [](const CUnit* u) { return u->unitDef->IsAirUnit(); });
		plain("Weapons", [](const CUnit* u) { return !u->weapons.empty(); });
		// A unit without a command AI counts as idle too.
		plain("Idle", [](const CUnit* u) { return Queue(u) == nullptr || Queue(u)->empty(); });
		plain("Waiting", [](const CUnit* u) { return FirstIs(u, CMD_WAIT); });
		plain("Guarding", [](const CUnit* u) { return FirstIs(u, CMD_GUARD); });
		plain("Patrolling", Patrolling);
		plain("InHotkeyGroup", [](const CUnit* u) { return GetUnitGroup(u) != nullptr; });
		plain("Radar", [](const CUnit* u) { return u->radarRadius > 0 || u->sonarRadius > 0; });
		plain("Jammer", [](const CUnit* u) { return u->jammerRadius > 0; });
		plain("ManualFireUnit", [](const CUnit* u) { return u->unitDef->canManualFire; });
		r.emplace_back("WeaponRange", std::make_unique<CBelow>([](const CUnit* u) { return u->maxRange; }, 1.0));
		r.emplace_back("AbsoluteHealth", std::make_unique<CBelow>([](const CUnit* u) { return u->health; }, 1.0));
		r.emplace_back("RelativeHealth",
		               std::make_unique<CBelow>([](const CUnit* u) { return u->health / u->maxHealth; },
		                                        static_cast<double>(0.01f)));
		r.emplace_back("InPrevSel", std::make_unique<CInPrevSel>());
		r.emplace_back("NameContain", std::make_unique<CNameContain>());
		r.emplace_back("IdMatches", std::make_unique<CIdMatches>());
		r.emplace_back("Category", std::make_unique<CCategory>());
		r.emplace_back("InGroup", std::make_unique<CInGroup>());
		r.emplace_back("RulesParamEquals", std::make_unique<CRulesParamEquals>());
		// Find does a binary search, so the table must be sorted by the same comparison of names.
		std::sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
		return r;
	}
} // namespace

Filter* Find(const std::string& name)
{
	static const Registry registry = MakeRegistry();
	// The search gives the first name not less than the wanted one, which still has to be checked
	// for equality: "Build" lands on "Builder" and is rejected.
	const auto it = std::lower_bound(registry.begin(), registry.end(), name,
	                                 [](const auto& entry, const std::string& n) { return entry.first < n; });
	return (it != registry.end() && it->first == name) ? it->second.get() : nullptr;
}
} // namespace SelectionFilters
