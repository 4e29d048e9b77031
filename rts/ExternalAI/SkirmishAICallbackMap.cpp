/*
 * Gives a skirmish AI read access to map data, from whole-map arrays down to a test of a single
 * building site. Each entry point first resolves the AI's slot through MapSlotCallback, directly
 * or by way of a helper, and then checks that the map objects it needs exist. The two terrain maps
 * share one copying template and differ only in the value taken per square, while the three spot
 * queries share one analyzer lookup. Nothing is cached here.
 */
#include "ExternalAI/SkirmishAICallbackMap.h"

#include "ExternalAI/AICallback.h"
#include "ExternalAI/AICallbackThread.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Sim/Teams/ResourceHandler.h"
#include "Sim/Teams/ResourceMapAnalyzer.h"
#include "Sim/Units/CommandAI/BuildInfo.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/World/GameHelper.h"
#include "System/FileSystem/ArchiveScanner.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {
// Also asserts the calling thread, so entry points that begin here need no assertion of their own.
// Null means that the slot has no callback to answer for.
const CAICallback* MapSlotCallback(int skirmishAIId)
{
	AssertAICallbackThread();
	return skirmishAiCallback_GetLegacyCallback(skirmishAIId);
}

void WriteMapFloat3(float* out, const float3& v)
{
	// A caller may pass no output array; the result is then dropped.
	if (out == nullptr)
		return;
	out[0] = v.x;
	out[1] = v.y;
	out[2] = v.z;
}

/// The copy rule over the terrain-type squares, each square's value from its terrain type.
template <typename Value> int CopyTerrainTypeMap(int skirmishAIId, float* out, int maxSize, Value value)
{
	// value fills one square and returns false to end the copy early. That does not change the
	// returned count.
	if (MapSlotCallback(skirmishAIId) == nullptr || readMap == nullptr || mapInfo == nullptr)
		return 0;
	const int count = mapDims.hmapx * mapDims.hmapy;
	if (out == nullptr)
		return count;
	if (maxSize <= 0)
		return maxSize;
	// For a 2 by 3 square map the count is 6: a maximum of 4 writes and returns 4, while a maximum
	// of 10 writes and returns 6.
	const int copied = std::min(maxSize, count);
	const uint8_t* types = readMap->GetTypeMapSynced();
	for (int i = 0; i < copied; ++i) {
		// Without a type map every square counts as terrain type 0.
		const auto& type = mapInfo->terrainTypes[(types != nullptr) ? types[i] : 0];
		if (!value(type, out[i]))
			break;
	}
	return copied;
}

/// The resource's spot finder, run on first use; null for a bad slot or resource.
const CResourceMapAnalyzer* SpotAnalyzer(int skirmishAIId, int resourceId)
{
	if (MapSlotCallback(skirmishAIId) == nullptr)
		return nullptr;
	CResourceHandler* resources = CResourceHandler::GetInstance();
	return (resources != nullptr) ? resources->GetResourceMapAnalyzer(resourceId) : nullptr;
}

int ArchiveHashOf(const std::string& archiveName)
{
	if (archiveScanner == nullptr || archiveName.empty())
		return 0;
	sha512::raw_digest digest{};
	try {
		digest = archiveScanner->GetArchiveCompleteChecksumBytes(archiveName);
	} catch (const std::exception&) {
		// the loaded map's archive is always known; nothing may leave the C boundary regardless
		return 0;
	}
	// Takes the leading bytes as they lie in memory, so the number depends on the machine's byte
	// order: 01 00 00 00 reads as 1 on a little-endian one.
	int hash = 0;
	std::memcpy(&hash, digest.data(), sizeof(hash));
	return hash;
}
} // namespace

extern "C" {
int skirmishAiCallback_Map_getChecksum(int skirmishAIId)
{
	if (MapSlotCallback(skirmishAIId) == nullptr || readMap == nullptr)
		return 0;
	return static_cast<int>(readMap->GetMapChecksum());
}

int skirmishAiCallback_Map_getHash(int skirmishAIId)
{
	if (MapSlotCallback(skirmishAIId) == nullptr || mapInfo == nullptr)
		return 0;
	return ArchiveHashOf(mapInfo->map.name);
}

int skirmishAiCallback_Map_getHardnessModMap(int skirmishAIId, float* hardMods, int hardModsMaxSize)
{
	return CopyTerrainTypeMap(skirmishAIId, hardMods, hardModsMaxSize, [](const CMapInfo::TerrainType& t, float& out) {
		out = t.hardness;
		return true;
	});
}

int skirmishAiCallback_Map_getSpeedModMap(int skirmishAIId, int speedModClass, float* speedMods, int speedModsMaxSize)
{
	// Stays null for a class outside 0 to 3. The lambda below then refuses the first square, so
	// the array is left untouched.
	float CMapInfo::TerrainType::*speed = nullptr;
	switch (speedModClass) {
	case 0:
		speed = &CMapInfo::TerrainType::tankSpeed;
		break;
	case 1:
		speed = &CMapInfo::TerrainType::kbotSpeed;
		break;
	case 2:
		speed = &CMapInfo::TerrainType::hoverSpeed;
		break;
	case 3:
		speed = &CMapInfo::TerrainType::shipSpeed;
		break;
	default:
		break;
	}
	return CopyTerrainTypeMap(skirmishAIId, speedMods, speedModsMaxSize,
	                          [speed](const CMapInfo::TerrainType& t, float& out) {
		                          if (speed == nullptr)
			                          return false;
		                          out = t.*speed;
		                          return true;
	                          });
}

int skirmishAiCallback_Map_getResourceMapSpotsPositions(int skirmishAIId, int resourceId, float* spots,
                                                        int spotsMaxSize)
{
	const CResourceMapAnalyzer* analyzer = SpotAnalyzer(skirmishAIId, resourceId);
	if (analyzer == nullptr)
		return 0;
	const std::vector<float3>& found = analyzer->GetSpots();
	// Counts floats, not spots, and is capped while still a size_t, before the narrowing to int.
	const int count = static_cast<int>(std::min<size_t>(found.size() * 3, CResourceMapAnalyzer::MaxSpots * 3));
	if (spots == nullptr)
		return count;
	if (spotsMaxSize <= 0)
		return spotsMaxSize;
	const int copied = std::min(spotsMaxSize, count);
	// Dividing by 3 picks the spot and the remainder picks x, y or z. With two spots and a maximum
	// of 5, i = 4 gives spot 1 and its y, and the second z is left out.
	for (int i = 0; i < copied; ++i)
		spots[i] = found[static_cast<size_t>(i / 3)][i % 3];
	return copied;
}

float skirmishAiCallback_Map_getResourceMapSpotsAverageIncome(int skirmishAIId, int resourceId)
{
	const CResourceMapAnalyzer* analyzer = SpotAnalyzer(skirmishAIId, resourceId);
	return (analyzer != nullptr) ? analyzer->GetAverageIncome() : 0.0f;
}

void skirmishAiCallback_Map_getResourceMapSpotsNearest(int skirmishAIId, int resourceId, float* pos_posF3,
                                                       float* return_posF3_out)
{
	const CResourceMapAnalyzer* analyzer = SpotAnalyzer(skirmishAIId, resourceId);
	// The failure value is written out as well, so a caller that passes an output array never
	// reads back its old contents.
	if (analyzer == nullptr || pos_posF3 == nullptr) {
		WriteMapFloat3(return_posF3_out, float3(-1.0f, 0.0f, 0.0f));
		return;
	}
	const float3 pos(pos_posF3[0], pos_posF3[1], pos_posF3[2]);
	// The search is made for the team that the AI's slot is bound to.
	WriteMapFloat3(return_posF3_out, analyzer->GetNearestSpot(pos, skirmishAiCallback_Game_getMyTeam(skirmishAIId)));
}

bool skirmishAiCallback_Map_isPossibleToBuildAt(int skirmishAIId, int unitDefId, float* pos_posF3, int facing)
{
	// The callback is kept here, not just tested, because the site test below needs its ally team.
	const CAICallback* ai = MapSlotCallback(skirmishAIId);
	const UnitDef* def = (unitDefHandler != nullptr) ? unitDefHandler->GetUnitDefByID(unitDefId) : nullptr;
	if (ai == nullptr || def == nullptr || pos_posF3 == nullptr)
		return false;
	BuildInfo bi(def, float3(pos_posF3[0], pos_posF3[1], pos_posF3[2]), facing);
	// unsynced: the test must change nothing that every client shares
	bi.pos = CGameHelper::Pos2BuildPos(bi, false);
	CFeature* feature = nullptr;
	// The position must already be snapped to the build grid, as done above. Any answer other than
	// SQUARE_BLOCKED counts as possible; the feature is passed because the call takes one, and is
	// not looked at afterwards.
	return CGameHelper::TestUnitBuildSquare(bi, feature, ai->GetMyAllyTeam(), false) != CGameHelper::SQUARE_BLOCKED;
}
}
