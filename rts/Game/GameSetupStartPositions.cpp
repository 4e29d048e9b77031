#include "Records/Setup/GameSetup.h"

#include "LuaHosting/MapParser.h"
#include "System/Exceptions.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"

#include <numeric>
#include <xxhash.h>

void CGameSetup::LoadStartPositions(bool withoutMap, std::optional<uint64_t> shuffleStream)
{
	if (withoutMap && (startPosType == 0 || startPosType == 1))
		throw content_error("You need the map to use the map's start-positions");

	const int numTeams = static_cast<int>(teamStartingData.size());
	std::vector<int> startNums(static_cast<size_t>(numTeams));
	std::iota(startNums.begin(), startNums.end(), 0);

	if (startPosType == 1 && numTeams >= 2) {
		// Seeded from the script, but on a stream of the generator's own address: the
		// shuffle differs between runs; only the host's server draws it.
		CGlobalUnsyncedRNG rng;
		const uint64_t seed = static_cast<uint32_t>(XXH3_64bits_withSeed(setupText.data(), setupText.size(), 1234567));
		if (shuffleStream.has_value())
			rng.pcg.Seed(seed, *shuffleStream);
		else
			rng.SetSeed(seed, false);
		for (int i = numTeams; i >= 2; --i)
			std::swap(startNums[i - 1], startNums[rng.NextInt(static_cast<uint32_t>(i))]);
	}

	for (int j = 0; j < numTeams; ++j)
		teamStartingData[j].teamStartNum = startNums[j];

	if (startPosType == 2 || startPosType == 3)
		return;

	LoadStartPositionsFromMap(numTeams, [this](MapParser& parser, int team) {
		// The map sets x and z where it has them; the rest stays as the script gave it.
		float3 pos = teamStartingData[team].startPos;
		if (!parser.GetStartPos(teamStartingData[team].teamStartNum, pos)) {
			LOG_L(L_WARNING, "%s", parser.GetErrorLog().c_str());
			return false;
		}
		teamStartingData[team].startPos = pos;
		return true;
	});
}

void CGameSetup::LoadStartPositionsFromMap(int numTeams, const std::function<bool(MapParser&, int)>& callback) const
{
	MapParser parser(MapFileName());
	if (!parser.IsValid())
		throw content_error("MapInfo: " + parser.GetErrorLog());

	for (int team = 0; team < numTeams; ++team) {
		if (!callback(parser, team))
			break;
	}
}
