/*
 * Answers base-planning questions by reading the unit, team, definition and metal-map handlers and
 * copying the results into arrays or float triples the caller owns. The calls about a team first
 * turn the AI id into a team number and treat a negative one as failure; the definition and
 * metal-map queries ignore the AI id and begin with the thread assertion. Nothing is kept between
 * calls, so a size asked for in one call is measured afresh in the next. A capacity of 0 or less
 * is not handled alike everywhere: the build options answer 0, while the resource map hands the
 * capacity back.
 */
#include "ExternalAI/SkirmishAICallbackBuild.h"

#include "ExternalAI/AICallbackThread.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "Map/MetalMap.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/World/GameHelper.h"

#include <algorithm>
#include <vector>

namespace {
// These ids also serve as indices into resourceMake, so they must stay equal to that array's
// order.
constexpr int MetalId = 0;
constexpr int EnergyId = 1;

// Shared exit of the position calls. A null target drops the result instead of failing, so callers
// need no check of their own; otherwise the target must have room for three floats.
void Write(float* out, const float3& v)
{
	if (out == nullptr)
		return;
	out[0] = v.x;
	out[1] = v.y;
	out[2] = v.z;
}
} // namespace

int skirmishAiCallback_getTeamUnits(int skirmishAIId, int* unitIds, int unitIdsMaxSize)
{
	// A negative team means the AI id has no team, and it must not reach the comparison with the
	// units' teams below.
	const int team = skirmishAiCallback_Game_getMyTeam(skirmishAIId);
	if (team < 0 || unitIdsMaxSize <= 0)
		return 0;
	int count = 0;
	for (const CUnit* u : unitHandler->GetActiveUnits()) {
		// The limit applies even when unitIds is null, so a null array does not give the full
		// count: with 30 units of the team and a maximum of 10, the answer is 10. A result equal
		// to the maximum may therefore be incomplete.
		if (count >= unitIdsMaxSize)
			break;
		if (u->team != team)
			continue;
		if (unitIds != nullptr)
			unitIds[count] = u->id;
		++count;
	}
	return count;
}

int skirmishAiCallback_UnitDef_getBuildOptions(int, int unitDefId, int* unitDefIds, int unitDefIdsMaxSize)
{
	AssertAICallbackThread();
	const UnitDef* def = unitDefHandler->GetUnitDefByID(unitDefId);
	if (def == nullptr)
		return 0;
	const int count = static_cast<int>(def->buildOptions.size());
	// The size query comes before the capacity test, so a null array gets the full count even with
	// a capacity of 0.
	if (unitDefIds == nullptr)
		return count;
	if (unitDefIdsMaxSize <= 0)
		return 0;
	// the table is keyed by the option's place in the definition: its order, not the hash map's
	std::vector<int> positions;
	// Positions are collected and sorted first because the table's own iteration order may differ:
	// keys met as 3, 1, 2 are written as 1, 2, 3. The index in the output then follows the
	// definition's list.
	positions.reserve(def->buildOptions.size());
	for (const auto& [position, name] : def->buildOptions)
		positions.push_back(position);
	std::sort(positions.begin(), positions.end());
	int written = 0;
	for (const int position : positions) {
		if (written >= unitDefIdsMaxSize)
			break;
		// The dereference relies on the position having just been taken from this same table. A
		// name that resolves to no definition still uses its slot, as -1, so later options keep
		// their index and the total agrees with the size query.
		const UnitDef* option = unitDefHandler->GetUnitDefByName(*def->buildOptions.try_get(position));
		unitDefIds[written++] = (option != nullptr) ? option->id : -1;
	}
	return written;
}

float skirmishAiCallback_UnitDef_getExtractsResource(int, int unitDefId, int resourceId)
{
	AssertAICallbackThread();
	const UnitDef* def = unitDefHandler->GetUnitDefByID(unitDefId);
	// Testing def first keeps the field read from happening on a null definition; energy and
	// unknown resource ids share the 0 of a bad definition id.
	return (def != nullptr && resourceId == MetalId) ? def->extractsMetal : 0.0f;
}

float skirmishAiCallback_UnitDef_getResourceMake(int, int unitDefId, int resourceId)
{
	AssertAICallbackThread();
	const UnitDef* def = unitDefHandler->GetUnitDefByID(unitDefId);
	// The id test also guards the array index below: just 0 and 1 get through, so a negative id
	// never becomes a huge size_t.
	if (def == nullptr || (resourceId != MetalId && resourceId != EnergyId))
		return 0.0f;
	return def->resourceMake[static_cast<size_t>(resourceId)];
}

int skirmishAiCallback_Map_getResourceMapRaw(int, int resourceId, short* resources, int resourcesMaxSize)
{
	AssertAICallbackThread();
	if (resourceId != MetalId)
		return 0;
	const std::vector<uint8_t>& map = metalMap.GetDistributionMap();
	const int count = static_cast<int>(map.size());
	if (resources == nullptr || count == 0)
		return count;
	// The capacity goes back unchanged here, so -5 answers -5 and a caller can tell it from a
	// copied count.
	if (resourcesMaxSize <= 0)
		return resourcesMaxSize;
	// Copies the leading part when the array is short: 1000 slots for 4096 cells receive cells 0
	// to 999 and the answer is 1000. Widening from uint8_t keeps the values within 0 to 255, never
	// negative.
	const int copied = (resourcesMaxSize < count) ? resourcesMaxSize : count;
	for (int i = 0; i < copied; ++i)
		resources[i] = static_cast<short>(map[static_cast<size_t>(i)]);
	return copied;
}

void skirmishAiCallback_Map_getStartPos(int skirmishAIId, float* return_posF3_out)
{
	const int team = skirmishAiCallback_Game_getMyTeam(skirmishAIId);
	// The team is looked up in the handler just when it is not negative; otherwise a default
	// float3 is written, which the caller cannot tell from a real position by a separate status.
	Write(return_posF3_out, (team >= 0) ? teamHandler.Team(team)->startPos : float3());
}

// Collects the caller's inputs and leaves the search to ClosestBuildPos. The facing is wrapped
// into 0 to 3 first, because % keeps the sign in C++: -1 % 4 is -1, plus 4 is 3, and 3 % 4 is 3; a
// facing of 5 becomes 1, and -4 becomes 0.
void skirmishAiCallback_Map_findClosestBuildSite(int skirmishAIId, int unitDefId, float* pos_posF3, float searchRadius,
                                                 int minDist, int facing, float* return_posF3_out)
{
	const int team = skirmishAiCallback_Game_getMyTeam(skirmishAIId);
	const UnitDef* def = unitDefHandler->GetUnitDefByID(unitDefId);
	if (team < 0 || def == nullptr || pos_posF3 == nullptr) {
		// An x of -1 marks the failure. It is written before returning so that the caller does not
		// read whatever its array held earlier.
		Write(return_posF3_out, float3(-1.0f, 0.0f, 0.0f));
		return;
	}
	// Reads three floats, so pos_posF3 must point at three; the null case has already left above.
	const float3 middle(pos_posF3[0], pos_posF3[1], pos_posF3[2]);
	// unsynced: the search must change nothing that every client shares
	Write(return_posF3_out,
	      CGameHelper::ClosestBuildPos(team, def, middle, searchRadius, minDist, ((facing % 4) + 4) % 4, false));
}
