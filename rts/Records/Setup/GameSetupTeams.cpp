#include "Records/Setup/GameSetup.h"

#include "Records/Setup/GameSetupScript.h"
#include "Records/Setup/StartScriptNumbers.h"
#include "Records/GlobalConstants.h"
#include "System/Log/ILog.h"
#include "System/TdfParser.h"

#include <algorithm>
#include <set>

using namespace GameSetupScript;

namespace {
/// The index k of a key written as prefix followed by k in decimal ("ally3"), or -1.
int NumberedKeyIndex(const std::string& key, const std::string& prefix)
{
	if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0)
		return -1;
	const std::string digits = key.substr(prefix.size());
	if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0'))
		return -1;
	if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
		return -1;
	return std::stoi(digits);
}

/// The indices below `count` of the keys prefix0, prefix1 ... present in the section. The
/// text may give any count; only present keys cost a step, so a huge count reads as fast.
std::set<int> PresentIndices(const Section* section, int count, std::initializer_list<const char*> prefixes)
{
	std::set<int> indices;
	if (section == nullptr)
		return indices;
	for (const auto& [key, value] : section->values) {
		for (const char* prefix : prefixes) {
			const int k = NumberedKeyIndex(key, prefix);
			if (k >= 0 && k < count)
				indices.insert(k);
		}
	}
	return indices;
}

/// The largest index below count missing from `present`, or -1 when none is missing.
int LastMissingIndex(const std::set<int>& present, int count)
{
	int k = count - 1;
	for (auto it = present.rbegin(); it != present.rend() && *it == k; ++it)
		--k;
	return k;
}
} // namespace

void CGameSetup::LoadTeams(const TdfParser& file)
{
	const Section* game = Sub(file.GetRootSection(), "game");
	teamStartingData.clear();
	teamRemap.clear();

	for (int j = 0; j < MAX_TEAMS; ++j) {
		const Section* section = Sub(game, "team" + std::to_string(j));
		if (section == nullptr)
			continue;

		TeamBase data;
		const uint8_t* defaultColor = TeamBase::teamDefaultColor[j % TeamBase::NumTeamColors];
		std::copy(defaultColor, defaultColor + 3, data.color);
		data.color[3] = 255;
		// In key order, so every client applies them alike.
		for (const auto& [key, value] : SortedValues(*section))
			data.SetValue(key, value);

		teamRemap[j] = static_cast<int>(teamStartingData.size());
		teamStartingData.push_back(std::move(data));
	}

	int numTeams = 0;
	if (file.GetValue(numTeams, "Game\\NumTeams") && static_cast<size_t>(numTeams) != teamStartingData.size())
		LOG_L(L_WARNING, "%llu teams in GameSetup script (NumTeams: %i)",
		      static_cast<unsigned long long>(teamStartingData.size()), numTeams);
}

void CGameSetup::LoadAllyTeams(const TdfParser& file)
{
	const Section* game = Sub(file.GetRootSection(), "game");
	allyStartingData.clear();
	allyteamRemap.clear();

	std::vector<const Section*> sections;
	std::vector<int> numbers;
	for (int j = 0; j < MAX_TEAMS; ++j) {
		const Section* section = Sub(game, "allyteam" + std::to_string(j));
		if (section == nullptr)
			continue;

		AllyTeam data;
		for (const auto& [key, value] : SortedValues(*section))
			data.SetValue(key, value);

		allyteamRemap[j] = static_cast<int>(allyStartingData.size());
		allyStartingData.push_back(std::move(data));
		sections.push_back(section);
		numbers.push_back(j);
	}

	const size_t n = allyStartingData.size();
	for (size_t i = 0; i < n; ++i) {
		AllyTeam& data = allyStartingData[i];
		data.allies.assign(n, false);
		data.allies[i] = true;

		const auto addAlly = [&](const std::string& text) {
			const int other = StartScriptNumbers::ToInt(text);
			const auto it = allyteamRemap.find(other);
			if (it == allyteamRemap.end()) {
				LOG_L(L_WARNING, "GameSetup: AllyTeam %i names ally team %i, which does not exist", numbers[i], other);
				return;
			}
			data.allies[it->second] = true;
		};

		// Below 1 means none. Every Ally key under the count is read; a missing one reads as 0.
		const int numAllies = StartScriptNumbers::ToInt(Get(sections[i], "numallies", "0"));
		const std::set<int> present = PresentIndices(sections[i], numAllies, {"ally"});
		for (const int k : present)
			addAlly(Get(sections[i], "ally" + std::to_string(k)));
		if (LastMissingIndex(present, numAllies) >= 0)
			addAlly("0");
	}

	int numAllyTeams = 0;
	if (file.GetValue(numAllyTeams, "GAME\\NumAllyTeams") && static_cast<size_t>(numAllyTeams) != n)
		LOG_L(L_WARNING, "Incorrect number of ally teams in GameSetup script");
}

void CGameSetup::LoadUnitRestrictions(const TdfParser& file)
{
	const Section* game = Sub(file.GetRootSection(), "game");
	const Section* restrict = Sub(game, "restrict");
	restrictedUnits.clear();

	const int count = Read<int>(Get(game, "numrestrictions", "0"));
	const std::set<int> present = PresentIndices(restrict, count, {"unit", "limit"});
	// An index with neither key maps the empty name to 0; only its last one can show.
	const int lastMissing = LastMissingIndex(present, count);
	const auto apply = [&](int k) {
		const int limit = Read<int>(Get(restrict, "limit" + std::to_string(k), "0"));
		restrictedUnits[Get(restrict, "unit" + std::to_string(k))] = limit;
	};

	bool missingApplied = (lastMissing < 0);
	for (const int k : present) {
		if (!missingApplied && lastMissing < k) {
			apply(lastMissing);
			missingApplied = true;
		}
		apply(k);
	}
	if (!missingApplied)
		apply(lastMissing);
}
