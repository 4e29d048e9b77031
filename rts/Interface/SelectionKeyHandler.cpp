/*
 * Runs a select command by consuming its text from the left. Every step takes tokens and
 * delimiters off the same string, so the order of the reads is the grammar. DoSelection fills the
 * candidate list from the source, ApplyFilters removes what fails the filters, and Conclude adds
 * some or all of the rest to the selection. The candidate list is rebuilt for each command, while
 * selectNumber carries over so that repeated commands move on through the candidates.
 */
#include "Interface/SelectionKeyHandler.h"

#include "Interface/SelectedUnitsHandler.h"
#include "Interface/SelectionFilters.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Records/Setup/StartScriptNumbers.h"
#include "Rendering/Map/ViewGround.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <string_view>

namespace {
/// Words are told apart by their hash alone (case-sensitive).
constexpr int32_t SelectWord(std::string_view word)
{
	return StartScriptNumbers::HashKey(word);
}

/// Every own unit, or every unit for a spectator who may select all.
std::vector<CUnit*> BaseUnits()
{
	if (unitHandler == nullptr)
		return {};
	if (gu->spectatingFullSelect)
		return unitHandler->GetActiveUnits();
	return unitHandler->GetUnitsByTeamAndDef(gu->myTeam, 0);
}

/// Where the mouse ray meets the ground; one unit behind the camera when it misses.
float3 MouseGroundPos()
{
	const SSelectionRay ray = selectedUnitsHandler.CameraHooks().mouseRay();
	const float t = ViewGround::LineGroundCol(ray.pos, ray.pos + ray.dir * ray.length);
	return ray.pos + ray.dir * t;
}

float SquaredDistance(const float3& a, const float3& b)
{
	const float3 d = a - b;
	return d.x * d.x + d.y * d.y + d.z * d.z;
}

/// Removes the candidate at i by moving the last one into its place.
void RemoveAt(std::vector<CUnit*>& list, size_t i)
{
	list[i] = list.back();
	list.pop_back();
}
} // namespace

CSelectionKeyHandler& SelectionKeys()
{
	static CSelectionKeyHandler handler;
	return handler;
}

// The delimiter itself stays in the text: "AllMap+_Idle+" returns "AllMap" and leaves "+_Idle+".
// Without a delimiter the whole text is taken.
std::string CSelectionKeyHandler::ReadToken(std::string& text)
{
	const size_t end = text.find_first_of("_+");
	std::string token = text.substr(0, end);
	text.erase(0, (end == std::string::npos) ? text.size() : end);
	return token;
}

std::string CSelectionKeyHandler::ReadDelimiter(std::string& text)
{
	if (text.empty())
		return {};
	std::string d = text.substr(0, 1);
	text.erase(0, 1);
	return d;
}

void CSelectionKeyHandler::DoSelection(std::string s)
{
	selection.clear();
	const std::string source = ReadToken(s);
	switch (SelectWord(source)) {
	case SelectWord("AllMap"):
		selection = BaseUnits();
		break;
	case SelectWord("Visible"):
		for (CUnit* u : BaseUnits()) {
			if (selectedUnitsHandler.CameraHooks().inView(u->midPos, u->radius))
				selection.push_back(u);
		}
		break;
	case SelectWord("PrevSelection"):
		for (const int id : selectedUnitsHandler.selectedUnits) {
			if (CUnit* u = (unitHandler != nullptr) ? unitHandler->GetUnit(id) : nullptr; u != nullptr)
				selection.push_back(u);
		}
		break;
	case SelectWord("FromMouse"):
	case SelectWord("FromMouseC"): {
		const bool cylinder = (SelectWord(source) == SelectWord("FromMouseC"));
		ReadDelimiter(s);
		// Text that is not a number gives radius 0, and the strict comparison below then selects
		// nothing.
		const float radiusSq = static_cast<float>(std::pow(std::strtod(ReadToken(s).c_str(), nullptr), 2.0));
		float3 mouse = MouseGroundPos();
		// Setting both heights to zero turns the sphere around the mouse position into an upright
		// cylinder.
		if (cylinder)
			mouse.y = 0.0f;
		for (CUnit* u : BaseUnits()) {
			float3 p = u->pos;
			if (cylinder)
				p.y = 0.0f;
			if (SquaredDistance(p, mouse) < radiusSq)
				selection.push_back(u);
		}
		break;
	}
	default:
		LOG_L(L_WARNING, "Unknown source token %s", source.c_str());
		return;
	}
	// Takes the "+" after the source. An empty filter chain is therefore written "++", the second
	// "+" ending the loop in ApplyFilters at once.
	ReadDelimiter(s);
	if (!ApplyFilters(s))
		return;
	Conclude(s);
}

bool CSelectionKeyHandler::ApplyFilters(std::string& s)
{
	std::set<std::string> wantedNames;
	// Ends even when the closing "+" is absent: an exhausted text yields an empty word, which no
	// filter is named, and the function returns false.
	while (true) {
		if (ReadDelimiter(s) == "+")
			break;
		std::string word = ReadToken(s);
		bool negate = false;
		if (word == "Not") {
			negate = true;
			ReadDelimiter(s);
			word = ReadToken(s);
		} else if (word == "IdMatches") {
			// Names are only collected here and applied together after the loop, so several
			// IdMatches widen the choice, while the other filters each narrow it.
			ReadDelimiter(s);
			wantedNames.insert(ReadToken(s));
			continue;
		}
		SelectionFilters::Filter* filter = SelectionFilters::Find(word);
		if (filter == nullptr) {
			LOG_L(L_WARNING, "[%s] unknown token in filter \"%s\"", "DoSelection", word.c_str());
			return false;
		}
		filter->Prepare();
		for (int i = 0; i < filter->numArgs; ++i) {
			ReadDelimiter(s);
			filter->SetParam(i, ReadToken(s));
		}
		for (size_t i = 0; i < selection.size();) {
			// Without "Not" a unit goes when the filter rejects it, with "Not" when the filter
			// accepts it.
			if (filter->ShouldIncludeUnit(selection[i]) == negate)
				RemoveAt(selection, i);
			else
				++i;
		}
	}
	if (!wantedNames.empty()) {
		for (size_t i = 0; i < selection.size();) {
			if (wantedNames.count(selection[i]->unitDef->name) == 0)
				RemoveAt(selection, i);
			else
				++i;
		}
	}
	return true;
}

// With 5 candidates, selectNumber 3 and n 4, it adds the indices 3, 4, 0 and 1. selectNumber
// becomes 7, which is past the list, so the next call with those candidates starts at 0.
void CSelectionKeyHandler::SelectNumber(long long n)
{
	const long long count = static_cast<long long>(selection.size());
	if (selectNumber < 0 || selectNumber >= count)
		selectNumber = 0;
	// adding a candidate twice changes nothing, so a count past the list adds each once
	const long long adds = std::min(n, count);
	for (long long i = 0; i < adds; ++i)
		selectedUnitsHandler.AddUnit(selection[(selectNumber + i) % count]);
	const long long next = static_cast<long long>(selectNumber) + n;
	selectNumber =
	    static_cast<int>(std::clamp<long long>(next, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

void CSelectionKeyHandler::Conclude(std::string& s)
{
	ReadDelimiter(s);
	std::string word = ReadToken(s);
	// The old selection is cleared only now, after the source and the filters that read it are
	// done.
	if (word == "ClearSelection") {
		selectedUnitsHandler.ClearSelected();
		ReadDelimiter(s);
		word = ReadToken(s);
	}
	const int count = static_cast<int>(selection.size());
	switch (SelectWord(word)) {
	case SelectWord("SelectAll"):
		for (CUnit* u : selection)
			selectedUnitsHandler.AddUnit(u);
		return;
	case SelectWord("SelectOne"): {
		if (count == 0)
			return;
		// Steps before it picks: with 3 candidates and selectNumber 0, successive commands pick 1,
		// 2 and then 0.
		selectNumber = (selectNumber + 1 < 0 || selectNumber + 1 >= count) ? 0 : selectNumber + 1;
		CUnit* u = selection[selectNumber];
		selectedUnitsHandler.AddUnit(u);
		selectedUnitsHandler.CameraHooks().focusUnit(u->pos);
		return;
	}
	case SelectWord("SelectNum"): {
		ReadDelimiter(s);
		const long long n = std::strtoll(ReadToken(s).c_str(), nullptr, 10);
		if (count == 0)
			return;
		// Zero or a negative number adds nothing but moves the start: -2 turns a selectNumber of 3
		// into 1.
		if (n < 1) {
			if (selectNumber < 0 || selectNumber >= count)
				selectNumber = 0;
			selectNumber = static_cast<int>(std::max<long long>(selectNumber + n, std::numeric_limits<int>::min()));
			return;
		}
		SelectNumber(n);
		return;
	}
	case SelectWord("SelectPart"): {
		ReadDelimiter(s);
		const float part = static_cast<float>(std::strtod(ReadToken(s).c_str(), nullptr) * 0.009999999776482582);
		if (count == 0)
			return;
		// The parameter is a percentage and the cast drops the fraction: 50 percent of 7
		// candidates is 3.5, so 3 are added. A share below one candidate adds none.
		const float wanted = static_cast<float>(count) * part;
		// Converting a non-finite or far too large float to an integer is undefined, hence the
		// check and the clamp before the cast.
		const long long n = std::isfinite(wanted) ? static_cast<long long>(std::clamp(wanted, -2e9f, 2e9f)) : 0;
		if (n < 1) {
			if (selectNumber < 0 || selectNumber >= count)
				selectNumber = 0;
			selectNumber = static_cast<int>(std::max<long long>(selectNumber + n, std::numeric_limits<int>::min()));
			return;
		}
		SelectNumber(n);
		return;
	}
	case SelectWord("SelectClosestToCursor"): {
		if (count == 0)
			return;
		const float3 mouse = MouseGroundPos();
		CUnit* best = nullptr;
		float bestSq = std::numeric_limits<float>::infinity();
		for (CUnit* u : selection) {
			const float d = SquaredDistance(u->pos, mouse);
			// The null test makes the first candidate win whatever its distance, so best is set
			// before AddUnit.
			if (best == nullptr || d < bestSq) {
				best = u;
				bestSq = d;
			}
		}
		selectedUnitsHandler.AddUnit(best);
		return;
	}
	default:
		break;
	}
	// A leading ClearSelection has already taken effect when this is reached.
	LOG_L(L_WARNING, "[%s] unknown token in conclusion \"%s\"", "DoSelection", word.c_str());
}
