/*
 * Turns the start script's team and ally-team sections into dense lists. Section numbers may have
 * gaps, so each reader also fills a map from section number to list index. LoadTeamSetup reads the
 * general options, runs both readers and only then translates each team's ally-team number,
 * because that needs the finished ally-team map.
 */
#include "Game/Setup/GameSetup.h"

#include "Game/Setup/StartScriptNumbers.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/TdfParser.h"

#include <algorithm>
#include <map>

CGameSetup::CGameSetup() = default;
CGameSetup::~CGameSetup() = default;

namespace {
/// Team and ally-team sections are numbered 0 to 254: numbers travel as bytes, and gaia
/// takes the number after the last team.
constexpr int MaxTeamSections = 255;

/// The section's values in key order, so every client applies them alike.
std::map<std::string, std::string> SortedValues(const TdfParser& file, const std::string& section)
{
	const auto& values = file.GetAllValues(section);
	return std::map<std::string, std::string>(values.begin(), values.end());
}
} // namespace

void CGameSetup::LoadTeamSetup(const TdfParser& file)
{
	file.GetDef(maxUnitsPerTeam, "32000", "GAME\\MODOPTIONS\\MaxUnits");
	file.GetDef(useLuaGaia, "1", "GAME\\MODOPTIONS\\LuaGaia");
	unsigned int posType = 0;
	file.GetDef(posType, "0", "GAME\\StartPosType");
	// Larger values are clamped, so 7 becomes 3.
	startPosType = static_cast<int>(std::min(posType, 3u));

	LoadTeams(file);
	LoadAllyTeams(file);

	for (TeamBase& team : teamStartingData) {
		// Until here teamAllyteam holds the section number as written. With only ALLYTEAM2 and
		// ALLYTEAM5 present, a team that names 5 gets index 1, and one that names 3 throws.
		const auto it = allyteamRemap.find(team.teamAllyteam);
		if (it == allyteamRemap.end())
			throw content_error("invalid Team.Allyteam in GameSetup script");
		team.teamAllyteam = it->second;
	}
}

void CGameSetup::LoadTeams(const TdfParser& file)
{
	teamStartingData.clear();
	teamRemap.clear();

	for (int j = 0; j < MaxTeamSections; ++j) {
		const std::string section = "GAME\\TEAM" + std::to_string(j);
		if (!file.SectionExist(section))
			continue;

		TeamBase data;
		// The default colours repeat once the table is used up. They are set before the script's
		// values are applied, so that the script can override them.
		const uint8_t* defaultColor = TeamBase::teamDefaultColor[j % TeamBase::NumTeamColors];
		std::copy(defaultColor, defaultColor + 3, data.color);
		data.color[3] = 255;
		for (const auto& [key, value] : SortedValues(file, section))
			data.SetValue(key, value);
		// With only TEAM0 and TEAM3 present, the second gets start number 1, and teamRemap maps 3
		// to 1.
		data.teamStartNum = static_cast<int>(teamStartingData.size());

		teamRemap[j] = static_cast<int>(teamStartingData.size());
		teamStartingData.push_back(std::move(data));
	}

	int numTeams = 0;
	// A differing count is only logged; the sections found decide.
	if (file.GetValue(numTeams, "Game\\NumTeams") && static_cast<size_t>(numTeams) != teamStartingData.size())
		LOG_L(L_WARNING, "%llu teams in GameSetup script (NumTeams: %i)",
		      static_cast<unsigned long long>(teamStartingData.size()), numTeams);
}

void CGameSetup::LoadAllyTeams(const TdfParser& file)
{
	allyStartingData.clear();
	allyteamRemap.clear();

	std::vector<int> sectionNumbers;
	for (int j = 0; j < MaxTeamSections; ++j) {
		const std::string section = "GAME\\ALLYTEAM" + std::to_string(j);
		if (!file.SectionExist(section))
			continue;

		AllyTeam data;
		for (const auto& [key, value] : SortedValues(file, section))
			data.SetValue(key, value);

		allyteamRemap[j] = static_cast<int>(allyStartingData.size());
		allyStartingData.push_back(std::move(data));
		sectionNumbers.push_back(j);
	}

	// A second pass is needed because an ally may have a higher section number than the team that
	// lists it, and the bit lists need the final count.
	const size_t n = allyStartingData.size();
	for (size_t i = 0; i < n; ++i) {
		AllyTeam& data = allyStartingData[i];
		data.allies.assign(n, false);
		data.allies[i] = true;

		const std::string section = "GAME\\ALLYTEAM" + std::to_string(sectionNumbers[i]) + "\\";
		// No ally team has more allies than there are ally-team sections: a larger count
		// only names keys that cannot add anything.
		const int numAllies =
		    std::min(StartScriptNumbers::ToInt(file.SGetValueDef("0", section + "NumAllies")), MaxTeamSections);
		// A negative count runs no rounds.
		for (int k = 0; k < numAllies; ++k) {
			// A missing or unreadable key reads as 0 and so names section 0, if there is one.
			const int other = StartScriptNumbers::ToInt(file.SGetValueDef("0", section + "Ally" + std::to_string(k)));
			// An ally number without a section names nobody.
			const auto it = allyteamRemap.find(other);
			// The bit is set in this team's list only; an alliance is mutual only if the other
			// section lists it too.
			if (it != allyteamRemap.end())
				data.allies[it->second] = true;
		}
	}

	int numAllyTeams = 0;
	if (file.GetValue(numAllyTeams, "GAME\\NumAllyTeams") && static_cast<size_t>(numAllyTeams) != n)
		LOG_L(L_WARNING, "Incorrect number of ally teams in GameSetup script");
}
