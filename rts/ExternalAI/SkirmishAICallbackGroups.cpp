/*
 * Gives a skirmish AI its team's unit groups, the local player's order preview and the map
 * markers, all drawn from aiHost. GroupsSlot turns the AI id into its callback, or null for
 * failure. Markers take two steps: getPoints or getLines stores the host's markers in a slot for
 * that AI, and the position, color and label getters then read the slot by index. Indices keep
 * their meaning until the next fetch of the same kind.
 */
#include "ExternalAI/SkirmishAICallbackGroups.h"

#include "ExternalAI/AICallback.h"
#include "ExternalAI/AICallbackThread.h"
#include "ExternalAI/AIHost.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {
constexpr size_t MaxMarkers = 16384;
constexpr size_t NumMarkerSlots = CSkirmishAIHandler::MaxSkirmishAIs;
/// Teams the marker filter names at most, the last entry ending it.
constexpr int MaxFilterTeams = 254;

/// By AI id: the markers of the slot's last fetch.
std::array<std::vector<SAIMapMarker>, NumMarkerSlots> AI_TMP_POINT_MARKERS;
// Kept apart from the points, so that fetching lines leaves the fetched points readable.
std::array<std::vector<SAIMapMarker>, NumMarkerSlots> AI_TMP_LINE_MARKERS;

// Callers must test the result for null before they index the marker arrays with the id.
const CAICallback* GroupsSlot(int skirmishAIId)
{
	AssertAICallbackThread();
	return skirmishAiCallback_GetLegacyCallback(skirmishAIId);
}

/// The preview order, for an AI that plays the local player's team.
std::optional<Command> Preview(int skirmishAIId)
{
	const CAICallback* ai = GroupsSlot(skirmishAIId);
	if (ai == nullptr || gu == nullptr || gu->myTeam != ai->GetMyTeam())
		return std::nullopt;
	return aiHost->OrderPreview();
}

/// The AI's team first, then every team whose ally team its ally team counts as allied.
std::vector<int> MarkerTeams(const CAICallback& ai)
{
	std::vector<int> teams{ai.GetMyTeam()};
	// Only team ids 0 to 253 are looked at, but the AI's own team is listed whatever its id. With
	// three teams, the AI on team 2 and team 0 its ally, the list is {2, 0, 2}.
	const int count = std::min(teamHandler.TeamCount(), MaxFilterTeams);
	for (int t = 0; t < count; ++t) {
		if (teamHandler.IsAlly(ai.GetMyAllyTeam(), teamHandler.AllyTeamOf(t)))
			teams.push_back(t);
	}
	// the AI's own team is named twice: its markers still come once
	std::sort(teams.begin() + 1, teams.end());
	return teams;
}

// Replaces the slot's content, so label pointers from the last fetch of this kind end here. An
// unknown AI id gives 0 and leaves the slots alone.
int FetchMarkers(int skirmishAIId, bool lines)
{
	const CAICallback* ai = GroupsSlot(skirmishAIId);
	if (ai == nullptr)
		return 0;
	auto& slot = (lines ? AI_TMP_LINE_MARKERS : AI_TMP_POINT_MARKERS)[static_cast<size_t>(skirmishAIId)];
	slot = aiHost->MapMarkers(lines, MarkerTeams(*ai), MaxMarkers);
	// Keeps the limit even if the host returns more than it was asked for.
	if (slot.size() > MaxMarkers)
		slot.resize(MaxMarkers);
	return static_cast<int>(slot.size());
}

// The sign is tested first because -1 cast to size_t is a huge number. Before the first fetch the
// slot is empty and any index gives null. The pointer leads into the slot and must not outlive the
// next fetch of the same kind.
const SAIMapMarker* FetchedMarker(int skirmishAIId, bool lines, int index)
{
	if (GroupsSlot(skirmishAIId) == nullptr || index < 0)
		return nullptr;
	const auto& slot = (lines ? AI_TMP_LINE_MARKERS : AI_TMP_POINT_MARKERS)[static_cast<size_t>(skirmishAIId)];
	return (static_cast<size_t>(index) < slot.size()) ? &slot[static_cast<size_t>(index)] : nullptr;
}

void WriteMarkerPos(float* out, const float3& v)
{
	if (out == nullptr)
		return;
	out[0] = v.x;
	out[1] = v.y;
	out[2] = v.z;
}

// Accepts a null marker, so callers pass FetchedMarker's result straight in; the output then keeps
// its old values. The array needs room for three shorts.
void WriteMarkerColor(short* out, const SAIMapMarker* marker)
{
	if (out == nullptr || marker == nullptr)
		return;
	for (size_t i = 0; i < 3; ++i)
		out[i] = static_cast<short>(marker->color[i]);
}
} // namespace

extern "C" {
int skirmishAiCallback_Unit_getGroup(int skirmishAIId, int unitId)
{
	const CAICallback* ai = GroupsSlot(skirmishAIId);
	if (ai == nullptr || unitId < 0 || unitId >= unitHandler->MaxUnits())
		return -1;
	const CUnit* unit = unitHandler->GetUnit(unitId);
	// An allied unit gives -1 as well: only the AI's own team counts.
	if (unit == nullptr || unit->team != ai->GetMyTeam())
		return -1;
	return aiHost->UnitGroup(ai->GetMyTeam(), unitId);
}

int skirmishAiCallback_getGroups(int skirmishAIId, int* groupIds, int groupIdsMaxSize)
{
	const CAICallback* ai = GroupsSlot(skirmishAIId);
	if (ai == nullptr)
		return 0;
	// Group ids run from 0 to the count minus one. With 10 groups, a null array returns 10, a size
	// of 4 writes 0, 1, 2, 3 and returns 4, and a size of -3 returns -3 with nothing written.
	const int count = std::max(0, aiHost->NumGroups(ai->GetMyTeam()));
	if (groupIds == nullptr)
		return count;
	if (groupIdsMaxSize <= 0)
		return groupIdsMaxSize;
	const int copied = std::min(groupIdsMaxSize, count);
	for (int i = 0; i < copied; ++i)
		groupIds[i] = i;
	return copied;
}

// The ids are ignored here and in the six SupportedCommand functions, so even an unknown AI gets
// these fixed answers.
int skirmishAiCallback_Group_getSupportedCommands(int, int)
{
	return 0;
}
int skirmishAiCallback_Group_SupportedCommand_getId(int, int, int)
{
	return -1;
}
const char* skirmishAiCallback_Group_SupportedCommand_getName(int, int, int)
{
	return nullptr;
}
const char* skirmishAiCallback_Group_SupportedCommand_getToolTip(int, int, int)
{
	return nullptr;
}
bool skirmishAiCallback_Group_SupportedCommand_isShowUnique(int, int, int)
{
	return false;
}
bool skirmishAiCallback_Group_SupportedCommand_isDisabled(int, int, int)
{
	return false;
}
int skirmishAiCallback_Group_SupportedCommand_getParams(int, int, int, const char**, int)
{
	return 0;
}

// The group id is ignored. Each preview getter asks the host anew, so values read one after
// another can belong to different orders if the preview changes in between.
int skirmishAiCallback_Group_OrderPreview_getId(int skirmishAIId, int)
{
	const std::optional<Command> c = Preview(skirmishAIId);
	return c ? c->GetID() : -1;
}
short skirmishAiCallback_Group_OrderPreview_getOptions(int skirmishAIId, int)
{
	const std::optional<Command> c = Preview(skirmishAIId);
	return c ? static_cast<short>(c->GetOpts()) : 0;
}
int skirmishAiCallback_Group_OrderPreview_getTag(int skirmishAIId, int)
{
	const std::optional<Command> c = Preview(skirmishAIId);
	return c ? static_cast<int>(c->GetTag()) : 0;
}
int skirmishAiCallback_Group_OrderPreview_getTimeOut(int skirmishAIId, int)
{
	const std::optional<Command> c = Preview(skirmishAIId);
	return c ? c->GetTimeOut() : -1;
}
int skirmishAiCallback_Group_OrderPreview_getParams(int skirmishAIId, int, float* params, int paramsMaxSize)
{
	const std::optional<Command> c = Preview(skirmishAIId);
	if (!c)
		return 0;
	const int count = static_cast<int>(c->GetNumParams());
	if (params == nullptr)
		return count;
	if (paramsMaxSize <= 0)
		return paramsMaxSize;
	// With 4 parameters and room for 3, the first three are copied and 3 is returned.
	const int copied = std::min(paramsMaxSize, count);
	for (int i = 0; i < copied; ++i)
		params[i] = c->GetParam(static_cast<unsigned>(i));
	return copied;
}
bool skirmishAiCallback_Group_isSelected(int skirmishAIId, int groupId)
{
	const CAICallback* ai = GroupsSlot(skirmishAIId);
	if (ai == nullptr || gu == nullptr || gu->myTeam != ai->GetMyTeam())
		return false;
	return aiHost->IsGroupSelected(ai->GetMyTeam(), groupId);
}

int skirmishAiCallback_Map_getPoints(int skirmishAIId, bool)
{
	return FetchMarkers(skirmishAIId, false);
}
void skirmishAiCallback_Map_Point_getPosition(int skirmishAIId, int pointId, float* return_posF3_out)
{
	if (const SAIMapMarker* m = FetchedMarker(skirmishAIId, false, pointId))
		WriteMarkerPos(return_posF3_out, m->pos);
}
void skirmishAiCallback_Map_Point_getColor(int skirmishAIId, int pointId, short* return_colorS3_out)
{
	WriteMarkerColor(return_colorS3_out, FetchedMarker(skirmishAIId, false, pointId));
}
const char* skirmishAiCallback_Map_Point_getLabel(int skirmishAIId, int pointId)
{
	const SAIMapMarker* m = FetchedMarker(skirmishAIId, false, pointId);
	// The text lives in the slot and must be copied before this AI's next getPoints. Null means a
	// bad index or AI id; a marker without text gives an empty string.
	return (m != nullptr) ? m->label.c_str() : nullptr;
}
int skirmishAiCallback_Map_getLines(int skirmishAIId, bool)
{
	return FetchMarkers(skirmishAIId, true);
}
void skirmishAiCallback_Map_Line_getFirstPosition(int skirmishAIId, int lineId, float* return_posF3_out)
{
	if (const SAIMapMarker* m = FetchedMarker(skirmishAIId, true, lineId))
		WriteMarkerPos(return_posF3_out, m->pos);
}
// A bad line id leaves the output unwritten, so the caller can't tell it from success.
void skirmishAiCallback_Map_Line_getSecondPosition(int skirmishAIId, int lineId, float* return_posF3_out)
{
	if (const SAIMapMarker* m = FetchedMarker(skirmishAIId, true, lineId))
		WriteMarkerPos(return_posF3_out, m->pos2);
}
void skirmishAiCallback_Map_Line_getColor(int skirmishAIId, int lineId, short* return_colorS3_out)
{
	WriteMarkerColor(return_colorS3_out, FetchedMarker(skirmishAIId, true, lineId));
}
}
