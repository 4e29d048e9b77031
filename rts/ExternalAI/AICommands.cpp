/*
 * Turns the numbered topics of the skirmish AI interface, each with its own C record, into calls
 * on the AI's callback objects. The handler tries the engine topics first, such as drawing, paths,
 * groups, Lua and cheats, and treats the rest as unit orders, which a table maps to a record
 * layout and an internal command id. Raw commands go the other way round: id and parameters yield
 * a topic, a record is built for it, and the same handler runs it. Both directions must therefore
 * agree on topics, ids and parameter layouts. Results return as a code and as fields written back
 * into the caller's record.
 */
#include "ExternalAI/AICommands.h"

#include "ExternalAI/AICallback.h"
#include "ExternalAI/AICheats.h"
#include "ExternalAI/Interface/AISCommands.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "Records/Command.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {
// Names the layout of an order's record. It decides which struct is read from the raw pointer,
// which parameters are pushed and how many a raw command must bring, so a new kind needs a case in
// each switch over it.
enum class EOrder : unsigned char { None, Plain, Int, Bool, Pos, Area, Build, LoadList, Unload, Custom, Feature };

// The default value, kind None, marks a topic that is no unit order.
struct SOrder {
	EOrder kind = EOrder::None;
	// Not used for Build and Custom, whose id comes out of the record instead.
	int commandId = 0;
};

// These two bounds fix both the table's size and its index offset. A table with too few entries
// still compiles, the rest becoming None, while a shift in the middle would silently give topics
// the wrong order.
constexpr int FirstOrderTopic = COMMAND_UNIT_BUILD;
constexpr int LastOrderTopic = COMMAND_UNIT_RECLAIM_FEATURE;

// Indexed by topic - 35; topics 48, 56 and 79 to 81 are no orders.
constexpr std::array<SOrder, LastOrderTopic - FirstOrderTopic + 1> Orders = {{
    {EOrder::Build, 0},  {EOrder::Plain, 0},   {EOrder::Plain, 5},     {EOrder::Int, 6},    {EOrder::Int, 7},
    {EOrder::Int, 8},    {EOrder::Plain, 9},   {EOrder::Pos, 10},      {EOrder::Pos, 15},   {EOrder::Pos, 16},
    {EOrder::Int, 20},   {EOrder::Area, 20},   {EOrder::Int, 25},      {EOrder::None, 0},   {EOrder::Int, 36},
    {EOrder::Plain, 37}, {EOrder::Int, 40},    {EOrder::Int, 45},      {EOrder::Int, 50},   {EOrder::Pos, 55},
    {EOrder::Plain, 65}, {EOrder::None, 0},    {EOrder::LoadList, 75}, {EOrder::Area, 75},  {EOrder::Int, 76},
    {EOrder::Area, 80},  {EOrder::Unload, 81}, {EOrder::Bool, 85},     {EOrder::Int, 90},   {EOrder::Area, 90},
    {EOrder::Bool, 95},  {EOrder::Plain, 100}, {EOrder::Int, 105},     {EOrder::Pos, 105},  {EOrder::Area, 110},
    {EOrder::Bool, 115}, {EOrder::Int, 120},   {EOrder::Int, 125},     {EOrder::Area, 125}, {EOrder::Int, 130},
    {EOrder::Area, 130}, {EOrder::Int, 135},   {EOrder::Int, 145},     {EOrder::Custom, 0}, {EOrder::None, 0},
    {EOrder::None, 0},   {EOrder::None, 0},    {EOrder::Feature, 90},
}};

// Topics outside the table are answered like the gaps inside it, so callers need only test for
// None. Topic 45 reads index 10, an Int order with command id 20.
SOrder OrderOf(int topic)
{
	if (topic < FirstOrderTopic || topic > LastOrderTopic)
		return {};
	return Orders[static_cast<size_t>(topic - FirstOrderTopic)];
}

// Copies the record out byte by byte, so the caller's pointer needs no particular alignment. T
// must be trivially copyable and must be the struct the topic calls for, as nothing here can check
// it. Changes to the copy reach the AI only when they are written back.
template <typename T> T Read(const void* data)
{
	T value;
	std::memcpy(&value, data, sizeof(T));
	return value;
}

void PushPos(Command& c, const float* pos)
{
	c.PushParam(pos[0]);
	c.PushParam(pos[1]);
	c.PushParam(pos[2]);
}

/// The order's own parameters; false when the record lacks a position or list it needs.
bool PushOrderParams(const void* data, const SOrder& order, int maxUnits, Command& c)
{
	switch (order.kind) {
	case EOrder::Int:
		// Command parameters are floats, so ids and values are converted on the way in; a float
		// holds whole numbers exactly up to 16777216.
		c.PushParam(static_cast<float>(Read<SIntUnitCommand>(data).value));
		return true;
	case EOrder::Bool:
		c.PushParam(Read<SBoolUnitCommand>(data).value ? 1.0f : 0.0f);
		return true;
	// Features share one parameter with units by starting at maxUnits: with maxUnits 32000,
	// feature 12 is pushed as 32012.
	case EOrder::Feature:
		// added as integers: a float sum would lose the low digits of large ids
		c.PushParam(static_cast<float>(maxUnits + Read<SIntUnitCommand>(data).value));
		return true;
	case EOrder::Pos: {
		const auto cmd = Read<SPositionUnitCommand>(data);
		if (cmd.toPos_posF3 == nullptr)
			return false;
		PushPos(c, cmd.toPos_posF3);
		return true;
	}
	case EOrder::Area: {
		const auto cmd = Read<SAreaUnitCommand>(data);
		if (cmd.pos_posF3 == nullptr)
			return false;
		PushPos(c, cmd.pos_posF3);
		// The radius follows the position as the fourth parameter, where the raw path looks for it
		// too.
		c.PushParam(cmd.radius);
		return true;
	}
	case EOrder::Build: {
		const auto cmd = Read<SBuildUnitCommand>(data);
		// Position and facing are both optional for a build order. A missing position pushes
		// nothing and is no error, unlike in the other orders that carry one.
		if (cmd.buildPos_posF3 != nullptr)
			PushPos(c, cmd.buildPos_posF3);
		// A facing of -1 means none was given, so the command ends after the position.
		if (cmd.facing != -1)
			c.PushParam(static_cast<float>(cmd.facing));
		return true;
	}
	case EOrder::LoadList: {
		const auto cmd = Read<SLoadUnitsUnitCommand>(data);
		// An empty list may come with a null pointer; a negative size or a missing list with
		// entries is refused before the loop reads it.
		if (cmd.toLoadUnitIds_size < 0 || (cmd.toLoadUnitIds_size > 0 && cmd.toLoadUnitIds == nullptr))
			return false;
		for (int i = 0; i < cmd.toLoadUnitIds_size; ++i)
			c.PushParam(static_cast<float>(cmd.toLoadUnitIds[i]));
		return true;
	}
	case EOrder::Unload: {
		const auto cmd = Read<SUnloadUnitCommand>(data);
		if (cmd.toPos_posF3 == nullptr)
			return false;
		PushPos(c, cmd.toPos_posF3);
		// The unit to unload comes after the position, so it is the fourth parameter, p[3] in a
		// raw command.
		c.PushParam(static_cast<float>(cmd.toUnloadUnitId));
		return true;
	}
	case EOrder::Custom: {
		const auto cmd = Read<SCustomUnitCommand>(data);
		if (cmd.params_size < 0 || (cmd.params_size > 0 && cmd.params == nullptr))
			return false;
		// Custom parameters are already floats and go through unchanged and in order.
		for (int i = 0; i < cmd.params_size; ++i)
			c.PushParam(cmd.params[i]);
		return true;
	}
	case EOrder::Plain:
	case EOrder::None:
		return true;
	}
	return true;
}

// The return code names the resource that was tried, -2 for metal, -3 for energy and -4 for any
// other id. Whether the transfer happened is told by the record's executed field alone.
int SendResources(const CAICallback& ai, void* data)
{
	auto cmd = Read<SSendResourcesCommand>(data);
	// the metal and energy ids of the resource registry, which registers them first
	constexpr int MetalId = 0;
	constexpr int EnergyId = 1;
	int result = -4;
	// Cleared first, so an unknown resource id does not leave the caller's old value in place.
	cmd.executed = false;
	if (cmd.resourceId == MetalId) {
		cmd.executed = ai.SendResources(cmd.amount, 0.0f, cmd.receivingTeamId);
		result = -2;
	} else if (cmd.resourceId == EnergyId) {
		cmd.executed = ai.SendResources(0.0f, cmd.amount, cmd.receivingTeamId);
		result = -3;
	}
	// The whole record is written back for each resource id, since executed is an output.
	std::memcpy(data, &cmd, sizeof(cmd));
	return result;
}

float3 Pos(const float* p)
{
	return {p[0], p[1], p[2]};
}

/// The active cheats: refused while the AI does not cheat. While it does, each goes out as a
/// message when this game allows active cheats; a created unit's id is not known until every
/// client has made it, so a sent unit answers 0 as its id and the unit's creation event names it.
int CheatCommand(int skirmishAIId, int topic, void* data)
{
	// Null stands both for cheats that are switched off and for an AI without a cheating view, so
	// the cases below need one test only.
	const CAICheats* cheats = skirmishAiCallback_Cheats_isEnabled(skirmishAIId)
	                              ? skirmishAiCallback_GetCheats(skirmishAIId)
	                              : nullptr;
	switch (topic) {
	case COMMAND_CHEATS_SET_MY_INCOME_MULTIPLIER:
		if (cheats == nullptr)
			return -1;
		// The answer is not looked at: 0 says that the AI may cheat, not that a message went out.
		cheats->SetMyIncomeMultiplier(Read<SSetMyIncomeMultiplierCheatCommand>(data).factor);
		return 0;
	case COMMAND_CHEATS_GIVE_ME_RESOURCE: {
		if (cheats == nullptr)
			return -1;
		// the metal and energy ids of the resource registry, which registers them first
		const auto cmd = Read<SGiveMeResourceCheatCommand>(data);
		if (cmd.resourceId == 0)
			cheats->GiveMeMetal(cmd.amount);
		else if (cmd.resourceId == 1)
			cheats->GiveMeEnergy(cmd.amount);
		else
			return -2;
		return 0;
	}
	case COMMAND_CHEATS_GIVE_ME_NEW_UNIT: {
		// The record is written back in each case. Without cheats the id is -1 and the result -1;
		// with them the id is 0, and the result is 0 if the message was sent or -2 if it was
		// refused or had no position.
		auto cmd = Read<SGiveMeNewUnitCheatCommand>(data);
		int result = -1;
		cmd.ret_newUnitId = -1;
		if (cheats != nullptr) {
			// The null test must come first, because Pos reads three floats from the pointer.
			const bool sent = cmd.pos_posF3 != nullptr && cheats->CreateUnit(cmd.unitDefId, Pos(cmd.pos_posF3));
			cmd.ret_newUnitId = 0;
			result = sent ? 0 : -2;
		}
		std::memcpy(data, &cmd, sizeof(cmd));
		return result;
	}
	default:
		return -1;
	}
}

// Counterpart of Read: puts a changed copy back into the caller's record, which must have room for
// a whole T.
template <typename T> void Write(void* data, const T& value)
{
	std::memcpy(data, &value, sizeof(T));
}

/// The colour's three shorts and the alpha over `divisor`.
AIColor Color(const short* rgb, short alpha, float divisor)
{
	// The float divisor makes these real divisions, not integer ones: 128 over 256 gives 0.5.
	// Callers pass 255 or 256 depending on the topic, so a full 255 becomes 1.0 or about 0.996.
	return {rgb[0] / divisor, rgb[1] / divisor, rgb[2] / divisor, alpha / divisor};
}

float3 Color3(const short* rgb, float divisor)
{
	return {rgb[0] / divisor, rgb[1] / divisor, rgb[2] / divisor};
}

/// Offered to the cheating view first while the AI cheats, then to the AI's own view.
bool LegacyCommand(int skirmishAIId, const CAICallback& ai, int legacyId, void* record)
{
	// The switch is read on each call, so turning cheats on or off takes effect with the next
	// command. A record the cheating view does not handle falls through to the AI's own view.
	if (skirmishAiCallback_Cheats_isEnabled(skirmishAIId)) {
		const CAICheats* cheats = skirmishAiCallback_GetCheats(skirmishAIId);
		if (cheats != nullptr && cheats->HandleCommand(legacyId, record))
			return true;
	}
	return ai.HandleCommand(legacyId, record);
}

/// A unit definition an AI names by id for drawing or creating; null outside 1 to the last id.
const UnitDef* NamedUnitDef(int unitDefId)
{
	// The lower bound is tested before the cast, since a negative id would turn into a large
	// unsigned number.
	if (unitDefId < 1 || static_cast<unsigned>(unitDefId) > unitDefHandler->NumUnitDefs())
		return nullptr;
	return unitDefHandler->GetUnitDefByID(unitDefId);
}

/// The reply's first characters, at most the output's room, and a NUL after them.
void CopyLuaReply(const std::optional<std::string>& reply, char* out)
{
	// An AI may pass no output buffer; the call into Lua has been made by then and only its reply
	// is dropped.
	if (out == nullptr)
		return;
	// No reply and an empty one look the same to the AI: an empty string.
	if (!reply) {
		out[0] = '\0';
		return;
	}
	const size_t n = std::min<size_t>(reply->size(), SKIRMISH_AI_LUA_OUTPUT_MAX);
	// a bounded copy: the reply's own NUL ends it early
	const size_t end = std::find(reply->data(), reply->data() + n, '\0') - reply->data();
	// Copies up to the first NUL and clears the rest, n + 1 bytes in all. For a reply of four
	// characters with a NUL as the third, n is 4 and end is 2: two characters are copied and three
	// zeros follow.
	std::memcpy(out, reply->data(), end);
	std::fill(out + end, out + n + 1, '\0');
}

// Serves the unit and the feature ray, whose records differ in the name of the hit field. The
// branches must be constexpr, as each names a field that the other record type does not have.
template <typename T> int TraceRayCommand(int skirmishAIId, const CAICallback& ai, int legacyId, void* data)
{
	auto cmd = Read<T>(data);
	if (cmd.rayPos_posF3 == nullptr || cmd.rayDir_posF3 == nullptr)
		return -1;
	SAITraceRayRecord ray{Pos(cmd.rayPos_posF3), Pos(cmd.rayDir_posF3), cmd.rayLen, cmd.srcUnitId, -1, cmd.flags};
	if constexpr (std::is_same_v<T, STraceRayCommand>)
		ray.hitId = cmd.ret_hitUnitId;
	else
		ray.hitId = cmd.ret_hitFeatureId;
	// The views write length and hit id into this record. Both were filled from the caller's
	// values, so what a view leaves alone goes back unchanged.
	LegacyCommand(skirmishAIId, ai, legacyId, &ray);
	cmd.rayLen = ray.length;
	if constexpr (std::is_same_v<T, STraceRayCommand>)
		cmd.ret_hitUnitId = ray.hitId;
	else
		cmd.ret_hitFeatureId = ray.hitId;
	Write(data, cmd);
	return 0;
}

/// Topics 83 to 94: the debug drawer's record with only the topic's own fields set.
int DebugDrawCommand(int skirmishAIId, const CAICallback& ai, int topic, void* data)
{
	SAIDebugDrawRecord record;
	switch (topic) {
	case COMMAND_DEBUG_DRAWER_GRAPH_SET_POS: {
		const auto cmd = Read<SSetPositionGraphDrawerDebugCommand>(data);
		// The modes do not follow the order of this switch: adding a point is 0 and deleting
		// points is 1, although both cases come after position and size.
		record.mode = 2, record.x = cmd.x, record.y = cmd.y;
		break;
	}
	case COMMAND_DEBUG_DRAWER_GRAPH_SET_SIZE: {
		const auto cmd = Read<SSetSizeGraphDrawerDebugCommand>(data);
		record.mode = 3, record.w = cmd.w, record.h = cmd.h;
		break;
	}
	case COMMAND_DEBUG_DRAWER_GRAPH_LINE_ADD_POINT: {
		const auto cmd = Read<SAddPointLineGraphDrawerDebugCommand>(data);
		record.mode = 0, record.lineId = cmd.lineId, record.x = cmd.x, record.y = cmd.y;
		break;
	}
	case COMMAND_DEBUG_DRAWER_GRAPH_LINE_DELETE_POINTS: {
		const auto cmd = Read<SDeletePointsLineGraphDrawerDebugCommand>(data);
		record.mode = 1, record.lineId = cmd.lineId, record.numPoints = cmd.numPoints;
		break;
	}
	case COMMAND_DEBUG_DRAWER_GRAPH_LINE_SET_COLOR: {
		const auto cmd = Read<SSetColorLineGraphDrawerDebugCommand>(data);
		// The colour is read through this pointer at once, so a missing one ends the topic before
		// the drawer is called.
		if (cmd.color_colorS3 == nullptr)
			return -1;
		record.mode = 4, record.lineId = cmd.lineId, record.color = Color3(cmd.color_colorS3, 256.0f);
		break;
	}
	case COMMAND_DEBUG_DRAWER_GRAPH_LINE_SET_LABEL: {
		const auto cmd = Read<SSetLabelLineGraphDrawerDebugCommand>(data);
		if (cmd.label == nullptr)
			return -1;
		record.mode = 5, record.lineId = cmd.lineId, record.label = cmd.label;
		break;
	}
	case COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_ADD: {
		const auto cmd = Read<SAddOverlayTextureDrawerDebugCommand>(data);
		record.mode = 6, record.texData = cmd.texData;
		// The record keeps sizes as floats, while the texture topics give them in another type,
		// hence the casts here and in the update case.
		record.w = static_cast<float>(cmd.w), record.h = static_cast<float>(cmd.h);
		break;
	}
	case COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_UPDATE: {
		const auto cmd = Read<SUpdateOverlayTextureDrawerDebugCommand>(data);
		record.mode = 7, record.texHandle = cmd.overlayTextureId, record.texData = cmd.texData;
		record.x = static_cast<float>(cmd.x), record.y = static_cast<float>(cmd.y);
		record.w = static_cast<float>(cmd.w), record.h = static_cast<float>(cmd.h);
		break;
	}
	case COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_DELETE:
		record.mode = 8, record.texHandle = Read<SDeleteOverlayTextureDrawerDebugCommand>(data).overlayTextureId;
		break;
	case COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_SET_POS: {
		const auto cmd = Read<SSetPositionOverlayTextureDrawerDebugCommand>(data);
		record.mode = 9, record.texHandle = cmd.overlayTextureId, record.x = cmd.x, record.y = cmd.y;
		break;
	}
	case COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_SET_SIZE: {
		const auto cmd = Read<SSetSizeOverlayTextureDrawerDebugCommand>(data);
		record.mode = 10, record.texHandle = cmd.overlayTextureId, record.w = cmd.w, record.h = cmd.h;
		break;
	}
	case COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_SET_LABEL: {
		const auto cmd = Read<SSetLabelOverlayTextureDrawerDebugCommand>(data);
		if (cmd.label == nullptr)
			return -1;
		record.mode = 11, record.texHandle = cmd.overlayTextureId, record.label = cmd.label;
		break;
	}
	default:
		return -1;
	}
	// All drawer topics share the one command id 11, and the mode tells them apart.
	LegacyCommand(skirmishAIId, ai, 11, &record);
	// Adding a texture is the one drawer topic with an output: the handle left in the record is
	// what the AI must name in later updates, moves and deletions.
	if (topic == COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_ADD) {
		auto cmd = Read<SAddOverlayTextureDrawerDebugCommand>(data);
		cmd.ret_overlayTextureId = record.texHandle;
		Write(data, cmd);
	}
	return 0;
}

/// The topics that are no unit order; nullopt for a topic this does not handle.
std::optional<int> EngineCommand(int skirmishAIId, const CAICallback& ai, int topic, void* data)
{
	// Required pointers are tested before use and a missing one gives -1. Where a topic has
	// outputs, the local copy is changed and then written back with Write.
	switch (topic) {
	case COMMAND_DRAWER_POINT_ADD: {
		const auto cmd = Read<SAddPointDrawCommand>(data);
		if (cmd.pos_posF3 == nullptr)
			return -1;
		SAIMapPointRecord record{Pos(cmd.pos_posF3), cmd.label};
		// The three map drawing topics pass the view's answer on, so -1 can also mean that the
		// drawing was refused.
		return LegacyCommand(skirmishAIId, ai, 1, &record) ? 0 : -1;
	}
	case COMMAND_DRAWER_LINE_ADD: {
		const auto cmd = Read<SAddLineDrawCommand>(data);
		if (cmd.posFrom_posF3 == nullptr || cmd.posTo_posF3 == nullptr)
			return -1;
		SAIMapLineRecord record{Pos(cmd.posFrom_posF3), Pos(cmd.posTo_posF3)};
		return LegacyCommand(skirmishAIId, ai, 2, &record) ? 0 : -1;
	}
	case COMMAND_DRAWER_POINT_REMOVE: {
		const auto cmd = Read<SRemovePointDrawCommand>(data);
		if (cmd.pos_posF3 == nullptr)
			return -1;
		SAIMapEraseRecord record{Pos(cmd.pos_posF3)};
		return LegacyCommand(skirmishAIId, ai, 3, &record) ? 0 : -1;
	}
	case COMMAND_SEND_START_POS: {
		const auto cmd = Read<SSendStartPosCommand>(data);
		if (cmd.pos_posF3 == nullptr)
			return -1;
		return ai.SendStartPos(cmd.ready, Pos(cmd.pos_posF3)) ? 0 : -1;
	}
	case COMMAND_SEND_TEXT_MESSAGE: {
		const auto cmd = Read<SSendTextMessageCommand>(data);
		ai.SendTextMsg(cmd.text, cmd.zone);
		return 0;
	}
	case COMMAND_SET_LAST_POS_MESSAGE: {
		const auto cmd = Read<SSetLastPosMessageCommand>(data);
		if (cmd.pos_posF3 == nullptr)
			return -1;
		ai.SetLastMsgPos(Pos(cmd.pos_posF3));
		return 0;
	}
	case COMMAND_SEND_RESOURCES:
		return SendResources(ai, data);
	case COMMAND_SEND_UNITS: {
		auto cmd = Read<SSendUnitsCommand>(data);
		cmd.ret_sentUnits = 0;
		// A size of 0 is valid even with a null pointer and gives an empty vector. Bad input still
		// has 0 sent units written back before -1 is returned.
		const bool valid = cmd.unitIds_size >= 0 && (cmd.unitIds_size == 0 || cmd.unitIds != nullptr);
		if (valid) {
			const std::vector<int> ids(cmd.unitIds, cmd.unitIds + cmd.unitIds_size);
			cmd.ret_sentUnits = ai.SendUnits(ids, cmd.receivingTeamId);
		}
		Write(data, cmd);
		return valid ? 0 : -1;
	}
	case COMMAND_GROUP_CREATE:
		// This record is written without being read, as the new group's id is all that is put into
		// it.
		Write(data, SCreateGroupCommand{ai.CreateGroup()});
		return 0;
	case COMMAND_GROUP_ERASE:
		ai.EraseGroup(Read<SEraseGroupCommand>(data).groupId);
		return 0;
	case COMMAND_PATH_INIT: {
		auto cmd = Read<SInitPathCommand>(data);
		if (cmd.start_posF3 == nullptr || cmd.end_posF3 == nullptr)
			return -1;
		cmd.ret_pathId = ai.InitPath(Pos(cmd.start_posF3), Pos(cmd.end_posF3), cmd.pathType, cmd.goalRadius);
		Write(data, cmd);
		return 0;
	}
	case COMMAND_PATH_GET_APPROXIMATE_LENGTH: {
		auto cmd = Read<SGetApproximateLengthPathCommand>(data);
		if (cmd.start_posF3 == nullptr || cmd.end_posF3 == nullptr)
			return -1;
		cmd.ret_approximatePathLength =
		    ai.GetPathLength(Pos(cmd.start_posF3), Pos(cmd.end_posF3), cmd.pathType, cmd.goalRadius);
		Write(data, cmd);
		return 0;
	}
	case COMMAND_PATH_GET_NEXT_WAYPOINT: {
		const auto cmd = Read<SGetNextWaypointPathCommand>(data);
		if (cmd.ret_nextWaypoint_posF3_out == nullptr)
			return -1;
		const float3 next = ai.GetNextWaypoint(cmd.pathId);
		// The waypoint leaves through the caller's own pointer as three packed floats, so the
		// record itself needs no write-back.
		const float xyz[3] = {next.x, next.y, next.z};
		std::memcpy(cmd.ret_nextWaypoint_posF3_out, xyz, sizeof(xyz));
		return 0;
	}
	case COMMAND_PATH_FREE:
		ai.FreePath(Read<SFreePathCommand>(data).pathId);
		return 0;
	case COMMAND_CALL_LUA_RULES:
	case COMMAND_CALL_LUA_UI: {
		// both records have the same layout
		const auto cmd = Read<SCallLuaRulesCommand>(data);
		if (cmd.inSize < 0 || (cmd.inSize > 0 && cmd.inData == nullptr))
			return -1;
		const auto reply = (topic == COMMAND_CALL_LUA_RULES) ? ai.CallLuaRules(cmd.inData, cmd.inSize)
		                                                     : ai.CallLuaUI(cmd.inData, cmd.inSize);
		CopyLuaReply(reply, cmd.ret_outData);
		return 0;
	}
	case COMMAND_DRAWER_ADD_NOTIFICATION: {
		const auto cmd = Read<SAddNotificationDrawerCommand>(data);
		if (cmd.pos_posF3 == nullptr || cmd.color_colorS3 == nullptr)
			return -1;
		ai.AddNotification(Pos(cmd.pos_posF3), Color3(cmd.color_colorS3, 256.0f), cmd.alpha / 256.0f);
		return 0;
	}
	case COMMAND_DRAWER_DRAW_UNIT: {
		const auto cmd = Read<SDrawUnitDrawerCommand>(data);
		const UnitDef* def = NamedUnitDef(cmd.toDrawUnitDefId);
		if (def == nullptr || cmd.pos_posF3 == nullptr)
			return -1;
		// The callback draws by definition name, so the id had to be resolved and range checked
		// first.
		ai.DrawUnit(def->name, Pos(cmd.pos_posF3), cmd.rotation, cmd.lifeTime, cmd.teamId, cmd.transparent,
		            cmd.drawBorder, cmd.facing);
		return 0;
	}
	case COMMAND_DRAWER_PATH_START:
	case COMMAND_DRAWER_PATH_DRAW_LINE:
	case COMMAND_DRAWER_PATH_BREAK: {
		// the three records have the same layout
		const auto cmd = Read<SStartPathDrawerCommand>(data);
		if (cmd.pos_posF3 == nullptr || cmd.color_colorS3 == nullptr)
			return -1;
		// The path drawer's colours are divided by 255, unlike the notification, figure and graph
		// colours, which are divided by 256.
		const AIColor color = Color(cmd.color_colorS3, cmd.alpha, 255.0f);
		if (topic == COMMAND_DRAWER_PATH_START)
			ai.LineDrawerStartPath(Pos(cmd.pos_posF3), color);
		else if (topic == COMMAND_DRAWER_PATH_DRAW_LINE)
			ai.LineDrawerDrawLine(Pos(cmd.pos_posF3), color);
		else
			ai.LineDrawerBreak(Pos(cmd.pos_posF3), color);
		return 0;
	}
	case COMMAND_DRAWER_PATH_DRAW_LINE_AND_ICON: {
		const auto cmd = Read<SDrawLineAndIconPathDrawerCommand>(data);
		if (cmd.endPos_posF3 == nullptr || cmd.color_colorS3 == nullptr)
			return -1;
		ai.LineDrawerDrawLineAndIcon(cmd.cmdId, Pos(cmd.endPos_posF3), Color(cmd.color_colorS3, cmd.alpha, 255.0f));
		return 0;
	}
	case COMMAND_DRAWER_PATH_DRAW_ICON_AT_LAST_POS:
		ai.LineDrawerDrawIconAtLastPos(Read<SDrawIconAtLastPosPathDrawerCommand>(data).cmdId);
		return 0;
	case COMMAND_DRAWER_PATH_RESTART:
		// keeping the colour or not, the drawer restarts alike
		(void)Read<SRestartPathDrawerCommand>(data).sameColor;
		ai.LineDrawerRestart();
		return 0;
	case COMMAND_DRAWER_FIGURE_CREATE_SPLINE: {
		auto cmd = Read<SCreateSplineFigureDrawerCommand>(data);
		if (cmd.pos1_posF3 == nullptr || cmd.pos2_posF3 == nullptr || cmd.pos3_posF3 == nullptr ||
		    cmd.pos4_posF3 == nullptr)
			return -1;
		// The new group id goes into its own field; the figureGroupId that was passed in stays as
		// the AI set it.
		cmd.ret_newFigureGroupId =
		    ai.CreateSplineFigure(Pos(cmd.pos1_posF3), Pos(cmd.pos2_posF3), Pos(cmd.pos3_posF3), Pos(cmd.pos4_posF3),
		                          cmd.width, cmd.arrow ? 1 : 0, cmd.lifeTime, cmd.figureGroupId);
		Write(data, cmd);
		return 0;
	}
	case COMMAND_DRAWER_FIGURE_CREATE_LINE: {
		auto cmd = Read<SCreateLineFigureDrawerCommand>(data);
		if (cmd.pos1_posF3 == nullptr || cmd.pos2_posF3 == nullptr)
			return -1;
		cmd.ret_newFigureGroupId = ai.CreateLineFigure(Pos(cmd.pos1_posF3), Pos(cmd.pos2_posF3), cmd.width,
		                                               cmd.arrow ? 1 : 0, cmd.lifeTime, cmd.figureGroupId);
		Write(data, cmd);
		return 0;
	}
	case COMMAND_DRAWER_FIGURE_SET_COLOR: {
		const auto cmd = Read<SSetColorFigureDrawerCommand>(data);
		if (cmd.color_colorS3 == nullptr)
			return -1;
		const AIColor c = Color(cmd.color_colorS3, cmd.alpha, 256.0f);
		ai.SetFigureColor(cmd.figureGroupId, c[0], c[1], c[2], c[3]);
		return 0;
	}
	case COMMAND_DRAWER_FIGURE_DELETE:
		ai.DeleteFigureGroup(Read<SDeleteFigureDrawerCommand>(data).figureGroupId);
		return 0;
	case COMMAND_TRACE_RAY:
		// The ids 8 and 12 choose between units and features, and they are the two the cheating
		// view answers without visibility rules.
		return TraceRayCommand<STraceRayCommand>(skirmishAIId, ai, 8, data);
	case COMMAND_TRACE_RAY_FEATURE:
		return TraceRayCommand<STraceRayFeatureCommand>(skirmishAIId, ai, 12, data);
	case COMMAND_PAUSE: {
		const auto cmd = Read<SPauseCommand>(data);
		SAIPauseRecord record{cmd.enable, cmd.reason};
		LegacyCommand(skirmishAIId, ai, 9, &record);
		return 0;
	}
	case COMMAND_CHEATS_SET_MY_INCOME_MULTIPLIER:
	case COMMAND_CHEATS_GIVE_ME_RESOURCE:
	case COMMAND_CHEATS_GIVE_ME_NEW_UNIT:
		return CheatCommand(skirmishAIId, topic, data);
	default:
		break;
	}
	// Tested after the switch as a range, so the drawer's topic numbers must stay contiguous.
	// Anything else leaves as nullopt, which tells the handler to try the order table.
	if (topic >= COMMAND_DEBUG_DRAWER_GRAPH_SET_POS && topic <= COMMAND_DEBUG_DRAWER_OVERLAYTEXTURE_SET_LABEL)
		return DebugDrawCommand(skirmishAIId, ai, topic, data);
	return std::nullopt;
}

// Builds the command before looking at the unit id, so a malformed record gives -1 even when it is
// addressed to a group.
int UnitOrder(const CAICallback& ai, int aiCommandId, int topic, const void* data)
{
	Command c;
	if (!newCommand(data, topic, unitHandler->MaxUnits(), &c))
		return -1;
	// Must follow newCommand, which sets this id to -1.
	c.SetAiCommandID(aiCommandId);
	const auto header = Read<SUnitCommandHeader>(data);
	// group orders reach no unit: AIs have no groups of their own here
	if (header.unitId < 0)
		return 0;
	return ai.GiveOrder(header.unitId, &c);
}

// A plain cast of a float outside the range of int is undefined in C++, and raw parameters can
// hold any float, hence the saturating conversion.
int IntParam(const float* p)
{
	return skirmishAiCallback_ToIntSaturating(p[0]);
}

/// The raw order's fewest parameters for its topic.
unsigned NeededParams(EOrder kind)
{
	// These counts guard the direct reads of p in the raw path: Unload reads p[3] and so needs
	// four. Area needs only three because its radius may be left out, and the kinds under default
	// check the count themselves or read no parameter.
	switch (kind) {
	case EOrder::Int:
	case EOrder::Bool:
	case EOrder::Feature:
	case EOrder::LoadList:
		return 1;
	case EOrder::Pos:
	case EOrder::Area:
		return 3;
	case EOrder::Unload:
		return 4;
	default:
		return 0;
	}
}
} // namespace

// Builds the command in a local and assigns it at the very end, so the caller's command is
// untouched when false is returned. The record behind commandData must begin with the common
// header and match the topic.
bool newCommand(const void* commandData, int commandTopic, int maxUnits, Command* command)
{
	const SOrder order = OrderOf(commandTopic);
	if (order.kind == EOrder::None || commandData == nullptr || command == nullptr)
		return false;
	const auto header = Read<SUnitCommandHeader>(commandData);
	// Only the low byte of the options is kept: 0x120 becomes 0x20.
	Command c(toInternalUnitCommandTopic(commandTopic, commandData), static_cast<uint8_t>(header.options & 0xFF));
	c.SetAiCommandID(-1);
	c.SetTag(0);
	if (!PushOrderParams(commandData, order, maxUnits, c))
		return false;
	c.SetTimeOut(header.timeOut);
	*command = c;
	return true;
}

// For a build order the internal id is the negated definition id, so definition 57 becomes -57.
// The failure value -1 is also what definition 1 yields, so callers must check topic and data
// themselves, as newCommand does.
int toInternalUnitCommandTopic(int commandTopic, const void* commandData)
{
	const SOrder order = OrderOf(commandTopic);
	switch (order.kind) {
	case EOrder::None:
		return -1;
	case EOrder::Build:
		return (commandData != nullptr) ? -Read<SBuildUnitCommand>(commandData).toBuildUnitDefId : -1;
	case EOrder::Custom:
		return (commandData != nullptr) ? Read<SCustomUnitCommand>(commandData).cmdId : -1;
	default:
		return order.commandId;
	}
}

// The reverse of the order table. Where two topics share an id, the number of parameters decides,
// and for id 90 also the first value. A change to the table must be repeated here, or raw commands
// would be read with the wrong layout.
int extractAICommandTopic(const Command* command, int maxUnits)
{
	const int id = command->GetID();
	const unsigned n = command->GetNumParams();
	if (id < 0)
		return COMMAND_UNIT_BUILD;
	switch (id) {
	case 0:
		return 36;
	case 5:
		return 37;
	case 6:
		return 38;
	case 7:
		return 39;
	case 8:
		return 40;
	case 9:
		return 41;
	case 10:
		return 42;
	case 15:
		return 43;
	case 16:
		return 44;
	// Fewer than three parameters cannot hold a position, so they name a target; three or more are
	// an area. The ids 75, 105 and 125 are split at the same count.
	case 20:
		return (n < 3) ? 45 : 46;
	case 25:
		return 47;
	case 36:
		return 49;
	case 37:
		return 50;
	case 40:
		return 51;
	case 45:
		return 52;
	case 50:
		return 53;
	case 55:
		return 54;
	case 65:
		return 55;
	case 75:
		return (n < 3) ? 57 : 58;
	case 76:
		return 59;
	case 80:
		return 60;
	case 81:
		return 61;
	case 85:
		return 62;
	case 90: {
		// With these counts the first parameter is a target id. Below maxUnits it is a unit,
		// otherwise a feature: with maxUnits 32000, 150 gives topic 63 and 32012 gives topic 82.
		if (n == 0 || n == 1 || n == 2 || n == 5) {
			const float first = (n > 0) ? command->GetParam(0) : 0.0f;
			return (static_cast<float>(maxUnits) > first) ? 63 : 82;
		}
		return 64;
	}
	case 95:
		return 65;
	case 100:
		return 66;
	case 105:
		return (n < 3) ? 67 : 68;
	case 110:
		return 69;
	case 115:
		return 70;
	case 120:
		return 71;
	case 125:
		return (n <= 2) ? 72 : 73;
	case 130:
		return (n == 0 || n == 1 || n == 2 || n == 5) ? 74 : 75;
	case 135:
		return 76;
	case 145:
		return 77;
	default:
		// An id not listed goes on as a custom order, which carries its id and parameters
		// unchanged.
		return COMMAND_UNIT_CUSTOM;
	}
}

// Entry point for every topic, also used by the raw path below. A result of -1 covers an unknown
// AI, a missing record, an unknown topic and a caught exception alike, so the code alone does not
// tell which it was.
int skirmishAiCallback_Engine_handleCommand(int skirmishAIId, int toId, int commandId, int commandTopic,
                                            void* commandData)
{
	(void)toId;
	const CAICallback* ai = skirmishAiCallback_GetLegacyCallback(skirmishAIId);
	if (ai == nullptr)
		return -1;
	// finishing a drawn path is the one topic without a record
	if (commandTopic == COMMAND_DRAWER_PATH_FINISH) {
		ai->LineDrawerFinishPath();
		return 0;
	}
	if (commandData == nullptr)
		return -1;
	// nothing may unwind into the plug-in's C code
	try {
		// An empty optional means the topic is no engine command, whereas a result of 0 or a
		// negative code is final and ends the call.
		if (const std::optional<int> result = EngineCommand(skirmishAIId, *ai, commandTopic, commandData))
			return *result;
		// Without this test an unknown topic would reach UnitOrder; it ends there with -1 too, but
		// here before a command is built.
		if (OrderOf(commandTopic).kind == EOrder::None)
			return -1;
		return UnitOrder(*ai, commandId, commandTopic, commandData);
	} catch (const std::exception& e) {
		// The exception ends here as a log entry and a plain -1, for example when memory for a
		// copied list cannot be had.
		LOG_L(L_ERROR, "[%s] AI %d, topic %d: %s", __func__, skirmishAIId, commandTopic, e.what());
		return -1;
	}
}

// Translates a raw command into the record of its topic and runs it through the handler, so both
// ways of ordering share one set of checks. A raw id -57 with 100, 0, 200, 2 becomes topic 35 with
// definition 57, that position and facing 2, and ends as command -57 with the same four
// parameters.
int skirmishAiCallback_Engine_executeCommand(int skirmishAIId, int unitId, int groupId, void* commandData)
{
	if (commandData == nullptr)
		return -1;
	const auto raw = Read<SSkirmishAIRawCommand>(commandData);
	const float* p = raw.params;
	// A null parameter pointer counts as no parameters, whatever number the record claims.
	const unsigned n = (p != nullptr) ? raw.numParams : 0;

	// the topic reads the count, and for reclaim the first parameter
	const int maxUnits = unitHandler->MaxUnits();
	Command counted(raw.id);
	for (unsigned i = 0; i < n; ++i)
		counted.PushParam(p[i]);
	const int topic = extractAICommandTopic(&counted, maxUnits);
	const SOrder order = OrderOf(topic);
	// Must come before the switch, whose cases read p without checking the count again. It also
	// refuses a target order without parameters, for which p may be null.
	if (n < NeededParams(order.kind))
		return -1;

	const SUnitCommandHeader header{unitId, groupId, static_cast<short>(raw.options), raw.timeOut};
	switch (order.kind) {
	case EOrder::Build: {
		// The id is negated to a definition id here and negated back when the command is built. No
		// position and a facing of -1 are the defaults that push nothing.
		SBuildUnitCommand cmd{header, -raw.id, nullptr, -1};
		if (n > 2)
			cmd.buildPos_posF3 = const_cast<float*>(p);
		if (n > 3)
			cmd.facing = IntParam(p + 3);
		return skirmishAiCallback_Engine_handleCommand(skirmishAIId, -1, -1, topic, &cmd);
	}
	case EOrder::Int: {
		SIntUnitCommand cmd{header, IntParam(p)};
		return skirmishAiCallback_Engine_handleCommand(skirmishAIId, -1, -1, topic, &cmd);
	}
	case EOrder::Feature: {
		// Takes off the offset that PushOrderParams adds again: with maxUnits 32000, 32012 becomes
		// feature 12 and is pushed as 32012. The subtraction is done on integers.
		SIntUnitCommand cmd{header, IntParam(p) - maxUnits};
		return skirmishAiCallback_Engine_handleCommand(skirmishAIId, -1, -1, topic, &cmd);
	}
	case EOrder::Bool: {
		SBoolUnitCommand cmd{header, p[0] != 0.0f};
		return skirmishAiCallback_Engine_handleCommand(skirmishAIId, -1, -1, topic, &cmd);
	}
	case EOrder::Pos: {
		// The record points into the caller's array and nothing is copied here. The const_cast
		// only fits the record's type; the order code just reads the position.
		SPositionUnitCommand cmd{header, const_cast<float*>(p)};
		return skirmishAiCallback_Engine_handleCommand(skirmishAIId, -1, -1, topic, &cmd);
	}
	case EOrder::Area: {
		// An area given without a radius gets 0, which is then pushed as a fourth parameter.
		SAreaUnitCommand cmd{header, const_cast<float*>(p), (n > 3) ? p[3] : 0.0f};
		return skirmishAiCallback_Engine_handleCommand(skirmishAIId, -1, -1, topic, &cmd);
	}
	case EOrder::Unload: {
		SUnloadUnitCommand cmd{header, const_cast<float*>(p), IntParam(p + 3)};
		return skirmishAiCallback_Engine_handleCommand(skirmishAIId, -1, -1, topic, &cmd);
	}
	case EOrder::LoadList: {
		// The record wants ints, so the floats are converted into a vector. It must outlive the
		// call below, during which the ids are pushed into the command.
		std::vector<int> ids(n);
		for (unsigned i = 0; i < n; ++i)
			ids[i] = IntParam(p + i);
		SLoadUnitsUnitCommand cmd{header, ids.data(), static_cast<int>(n)};
		return skirmishAiCallback_Engine_handleCommand(skirmishAIId, -1, -1, topic, &cmd);
	}
	case EOrder::Custom: {
		SCustomUnitCommand cmd{header, raw.id, p, static_cast<int>(n)};
		return skirmishAiCallback_Engine_handleCommand(skirmishAIId, -1, -1, topic, &cmd);
	}
	case EOrder::Plain:
	case EOrder::None:
		break;
	}
	// Orders without parameters need the header alone, so this one record serves them all and the
	// topic picks the command: raw id 65 gives topic 55 and comes out as command 65.
	SStopUnitCommand cmd{header};
	return skirmishAiCallback_Engine_handleCommand(skirmishAIId, -1, -1, topic, &cmd);
}
