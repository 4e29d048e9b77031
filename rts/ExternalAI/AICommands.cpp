#include "ExternalAI/AICommands.h"

#include "ExternalAI/AICallback.h"
#include "ExternalAI/Interface/AISCommands.h"
#include "ExternalAI/SkirmishAICallback.h"
#include "Sim/Units/CommandAI/Command.h"
#include "Sim/Units/UnitHandler.h"

#include <array>
#include <cstring>
#include <vector>

namespace {
enum class EOrder : unsigned char { None, Plain, Int, Bool, Pos, Area, Build, LoadList, Unload, Custom, Feature };

struct SOrder {
	EOrder kind = EOrder::None;
	int commandId = 0;
};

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

SOrder OrderOf(int topic)
{
	if (topic < FirstOrderTopic || topic > LastOrderTopic)
		return {};
	return Orders[static_cast<size_t>(topic - FirstOrderTopic)];
}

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
		c.PushParam(static_cast<float>(Read<SIntUnitCommand>(data).value));
		return true;
	case EOrder::Bool:
		c.PushParam(Read<SBoolUnitCommand>(data).value ? 1.0f : 0.0f);
		return true;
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
		c.PushParam(cmd.radius);
		return true;
	}
	case EOrder::Build: {
		const auto cmd = Read<SBuildUnitCommand>(data);
		if (cmd.buildPos_posF3 != nullptr)
			PushPos(c, cmd.buildPos_posF3);
		if (cmd.facing != -1)
			c.PushParam(static_cast<float>(cmd.facing));
		return true;
	}
	case EOrder::LoadList: {
		const auto cmd = Read<SLoadUnitsUnitCommand>(data);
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
		c.PushParam(static_cast<float>(cmd.toUnloadUnitId));
		return true;
	}
	case EOrder::Custom: {
		const auto cmd = Read<SCustomUnitCommand>(data);
		if (cmd.params_size < 0 || (cmd.params_size > 0 && cmd.params == nullptr))
			return false;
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

int SendResources(CAICallback& ai, void* data)
{
	auto cmd = Read<SSendResourcesCommand>(data);
	// the metal and energy ids of the resource registry, which registers them first
	constexpr int MetalId = 0;
	constexpr int EnergyId = 1;
	int result = -4;
	cmd.executed = false;
	if (cmd.resourceId == MetalId) {
		cmd.executed = ai.SendResources(cmd.amount, 0.0f, cmd.receivingTeamId);
		result = -2;
	} else if (cmd.resourceId == EnergyId) {
		cmd.executed = ai.SendResources(0.0f, cmd.amount, cmd.receivingTeamId);
		result = -3;
	}
	std::memcpy(data, &cmd, sizeof(cmd));
	return result;
}

/// Cheats that would change the game: refused while the AI does not cheat, and not offered
/// while it does, since no message carries them to the other clients.
int CheatCommand(int skirmishAIId, int topic, void* data)
{
	if (topic == COMMAND_CHEATS_GIVE_ME_NEW_UNIT) {
		auto cmd = Read<SGiveMeNewUnitCheatCommand>(data);
		cmd.ret_newUnitId = -1;
		std::memcpy(data, &cmd, sizeof(cmd));
	}
	(void)skirmishAIId;
	return -1;
}

int UnitOrder(CAICallback& ai, int aiCommandId, int topic, const void* data)
{
	Command c;
	if (!newCommand(data, topic, unitHandler->MaxUnits(), &c))
		return -1;
	c.SetAiCommandID(aiCommandId);
	const auto header = Read<SUnitCommandHeader>(data);
	// group orders reach no unit: AIs have no groups of their own here
	if (header.unitId < 0)
		return 0;
	return ai.GiveOrder(header.unitId, &c);
}

int IntParam(const float* p)
{
	return skirmishAiCallback_ToIntSaturating(p[0]);
}

/// The raw order's fewest parameters for its topic.
unsigned NeededParams(EOrder kind)
{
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

bool newCommand(const void* commandData, int commandTopic, int maxUnits, Command* command)
{
	const SOrder order = OrderOf(commandTopic);
	if (order.kind == EOrder::None || commandData == nullptr || command == nullptr)
		return false;
	const auto header = Read<SUnitCommandHeader>(commandData);
	Command c(toInternalUnitCommandTopic(commandTopic, commandData), static_cast<uint8_t>(header.options & 0xFF));
	c.SetAiCommandID(-1);
	c.SetTag(0);
	if (!PushOrderParams(commandData, order, maxUnits, c))
		return false;
	c.SetTimeOut(header.timeOut);
	*command = c;
	return true;
}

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
		return COMMAND_UNIT_CUSTOM;
	}
}

int skirmishAiCallback_Engine_handleCommand(int skirmishAIId, int toId, int commandId, int commandTopic,
                                            void* commandData)
{
	(void)toId;
	CAICallback* ai = skirmishAiCallback_GetLegacyCallback(skirmishAIId);
	if (ai == nullptr || commandData == nullptr)
		return -1;
	switch (commandTopic) {
	case COMMAND_SEND_RESOURCES:
		return SendResources(*ai, commandData);
	case COMMAND_CHEATS_SET_MY_INCOME_MULTIPLIER:
	case COMMAND_CHEATS_GIVE_ME_RESOURCE:
	case COMMAND_CHEATS_GIVE_ME_NEW_UNIT:
		return CheatCommand(skirmishAIId, commandTopic, commandData);
	default:
		break;
	}
	if (OrderOf(commandTopic).kind == EOrder::None)
		return -1;
	return UnitOrder(*ai, commandId, commandTopic, commandData);
}

int skirmishAiCallback_Engine_executeCommand(int skirmishAIId, int unitId, int groupId, void* commandData)
{
	if (commandData == nullptr)
		return -1;
	const auto raw = Read<SSkirmishAIRawCommand>(commandData);
	const float* p = raw.params;
	const unsigned n = (p != nullptr) ? raw.numParams : 0;

	// the topic reads the count, and for reclaim the first parameter
	const int maxUnits = unitHandler->MaxUnits();
	Command counted(raw.id);
	for (unsigned i = 0; i < n; ++i)
		counted.PushParam(p[i]);
	const int topic = extractAICommandTopic(&counted, maxUnits);
	const SOrder order = OrderOf(topic);
	if (n < NeededParams(order.kind))
		return -1;

	const SUnitCommandHeader header{unitId, groupId, static_cast<short>(raw.options), raw.timeOut};
	switch (order.kind) {
	case EOrder::Build: {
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
		SIntUnitCommand cmd{header, IntParam(p) - maxUnits};
		return skirmishAiCallback_Engine_handleCommand(skirmishAIId, -1, -1, topic, &cmd);
	}
	case EOrder::Bool: {
		SBoolUnitCommand cmd{header, p[0] != 0.0f};
		return skirmishAiCallback_Engine_handleCommand(skirmishAIId, -1, -1, topic, &cmd);
	}
	case EOrder::Pos: {
		SPositionUnitCommand cmd{header, const_cast<float*>(p)};
		return skirmishAiCallback_Engine_handleCommand(skirmishAIId, -1, -1, topic, &cmd);
	}
	case EOrder::Area: {
		SAreaUnitCommand cmd{header, const_cast<float*>(p), (n > 3) ? p[3] : 0.0f};
		return skirmishAiCallback_Engine_handleCommand(skirmishAIId, -1, -1, topic, &cmd);
	}
	case EOrder::Unload: {
		SUnloadUnitCommand cmd{header, const_cast<float*>(p), IntParam(p + 3)};
		return skirmishAiCallback_Engine_handleCommand(skirmishAIId, -1, -1, topic, &cmd);
	}
	case EOrder::LoadList: {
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
	SStopUnitCommand cmd{header};
	return skirmishAiCallback_Engine_handleCommand(skirmishAIId, -1, -1, topic, &cmd);
}
