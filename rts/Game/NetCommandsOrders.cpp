// The messages that turn into unit orders on every client (player orders to
// the network selection, AI and Lua orders to single units and batches),
// synced actions, transfers between an AI's teams, and the skirmish-AI table
// kept in step as AIs are announced, started, taken over and removed; and the
// active cheats of AIs, which their hosts send so that every client applies them.
#include "Game/NetCommands.h"

#include "ExternalAI/EngineOutHandler.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "Game/Game.h"
#include "Game/GameView.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Transport/UnpackPacket.h"
#include "Sim/Teams/TeamHandler.h"
#include "Records/Command.h"
#include "Sim/Units/CommandAI/NetSelections.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace NetCommands {
namespace {
	/// A batch may carry a zero-byte command 65535 times for many units; past this many
	/// orders it is refused rather than run.
	constexpr uint64_t MaxBatchOrders = uint64_t(1) << 20;
	/// The "each command carries its own" values of a batch's common fields.
	constexpr int32_t OwnID = 0;
	// As 255 is the marker, options that really are 255 cannot be given in common; they have to
	// stand in each command.
	constexpr uint8_t OwnOptions = 255;
	// The largest u16 serves as the marker, so a common count can be 0 to 65534.
	constexpr uint16_t OwnParamCount = 65535;

	// Turns a bad number into the exception the handlers already catch for short messages, so both
	// end the same way: one log line and the rest of the message dropped. Callers may use the
	// reference without a null test.
	CPlayer& PlayerOrThrow(int playerNum)
	{
		CPlayer* player = ValidPlayer(playerNum);
		if (player == nullptr)
			throw netcode::UnpackPacketException("Invalid player number");
		return *player;
	}

	// Checks the range only. A number within it may still belong to no unit, which is why Select
	// and AIShare also test the pointer they look up.
	bool UsableUnitID(int unitID)
	{
		return unitID >= 0 && unitID < unitHandler->MaxUnits();
	}

	/// Reads `count` float parameters into the command, once the message is known to hold them.
	void ReadParams(netcode::UnpackPacket& unpack, uint64_t count, Command& c)
	{
		// The 64-bit count matters: 1073741824 parameters of 4 bytes would wrap to 0 in 32 bits
		// and pass. Testing before the loop also means that no parameter is stored from a message
		// too short for its count.
		if (count * sizeof(float) > unpack.GetRemaining())
			throw netcode::UnpackPacketException("Unpack failure (vector)");
		for (uint64_t i = 0; i < count; ++i) {
			float param = 0.0f;
			unpack >> param;
			c.PushParam(param);
		}
	}

	// The order is given first and the AIs are told second. Sender and parameters are checked
	// before either, so a message that fails to unpack gives no order and adds no traffic.
	void CommandOrder(CGame& game, const PacketPtr& packet)
	{
		try {
			netcode::UnpackPacket unpack(packet, 3);
			uint8_t playerNum = 0, options = 0;
			int32_t id = 0, timeOut = 0;
			uint32_t numParams = 0;
			unpack >> playerNum;
			const CPlayer& player = PlayerOrThrow(playerNum);
			unpack >> id >> timeOut >> options >> numParams;
			Command c(id, options);
			// This message has no field for an AI's command id, so the order is marked with -1,
			// the same default AICommand uses.
			c.SetAiCommandID(-1);
			c.SetTimeOut(timeOut);
			ReadParams(unpack, numParams, c);
			selectedUnitsHandler.GiveCommandNet(c, playerNum);
			// then the AIs of the player's team learn what it ordered, as every client does
			const std::vector<int>* selection = netSelections.NetSelection(playerNum);
			// This condition limits only the notice to the AIs. By now the order itself has been
			// passed on, also for spectators and for an empty selection.
			if (!player.spectator && selection != nullptr && !selection->empty())
				CEngineOutHandler::GetInstance()->PlayerCommandGiven(*selection, c, playerNum, player.team);
			game.AddTraffic(playerNum, packet->data[0], static_cast<int>(packet->length));
		} catch (const netcode::UnpackPacketException& e) {
			LogException("NETMSG_COMMAND", e);
		}
	}

	void Select(CGame& game, const PacketPtr& packet)
	{
		try {
			netcode::UnpackPacket unpack(packet, 3);
			uint8_t playerNum = 0;
			unpack >> playerNum;
			const CPlayer& player = PlayerOrThrow(playerNum);
			// There is no count in the message: the ids fill what is left, 2 bytes each. With 7
			// bytes left this makes 3 ids, and the odd byte stays unread.
			std::vector<int16_t> ids(unpack.GetRemaining() / sizeof(int16_t));
			unpack >> ids;
			std::vector<int> kept;
			kept.reserve(ids.size());
			for (const int16_t id : ids) {
				// The range is tested before the lookup, since an int16 from the message can be
				// negative. Ids that are out of range, name no unit or belong to a team the player
				// cannot control are dropped one by one, without refusing the others.
				const CUnit* unit = UsableUnitID(id) ? unitHandler->GetUnit(id) : nullptr;
				if (unit != nullptr && player.CanControlTeam(unit->team))
					kept.push_back(id);
			}
			// Called even when nothing was kept, so the player's selection is then handed on as an
			// empty list.
			netSelections.NetSelect(kept, playerNum);
			game.AddTraffic(playerNum, packet->data[0], static_cast<int>(packet->length));
		} catch (const netcode::UnpackPacketException& e) {
			LogException("NETMSG_SELECT", e);
		}
	}

	void AICommand(CGame& game, const PacketPtr& packet)
	{
		// Stands before the try so that the arrival is noted even when the order is refused below;
		// AIShare and AICheat do the same.
		skirmishAIHandler.OrderArrived(*packet);
		const uint8_t msgID = packet->data[0];
		try {
			netcode::UnpackPacket unpack(packet, 3);
			uint8_t playerNum = 0, aiID = 0, team = 0, options = 0;
			int16_t unitID = 0;
			int32_t id = 0, aiCommandID = -1, timeOut = 0;
			uint32_t numParams = 0;
			unpack >> playerNum >> aiID >> team >> unitID;
			PlayerOrThrow(playerNum);
			// Must come before AINetOrder, which is given the number and not a unit.
			if (!UsableUnitID(unitID))
				throw netcode::UnpackPacketException("Invalid unit ID");
			unpack >> id >> timeOut >> options >> numParams;
			// The two message ids differ only in this field, which sits between the parameter
			// count and the parameters. Reading it for the plain variant would swallow the first
			// parameter; skipping it for the other would shift all of them by 4 bytes.
			if (msgID == NETMSG_AICOMMAND_ID)
				unpack >> aiCommandID;
			Command c(id, options);
			c.SetAiCommandID(aiCommandID);
			c.SetTimeOut(timeOut);
			ReadParams(unpack, numParams, c);
			netSelections.AINetOrder(unitID, team, playerNum, c);
			game.AddTraffic(playerNum, msgID, static_cast<int>(packet->length));
		} catch (const netcode::UnpackPacketException& e) {
			LogException("NETMSG_AICOMMAND*", e);
		}
	}

	// The defaults are the three markers, so a common part that is never filled in would mean that
	// each command carries all its own values.
	struct SBatchCommon {
		int32_t id = OwnID;
		uint8_t options = OwnOptions;
		uint16_t paramCount = OwnParamCount;
	};

	// Reads only the fields the common part leaves open, in the fixed order id, options, count,
	// then the parameters. With common id 10, options 255 and count 3, a command takes 1 byte of
	// options and 12 of parameters. With all three in common and a count of 0 it takes no bytes at
	// all.
	Command ReadBatchCommand(netcode::UnpackPacket& unpack, const SBatchCommon& common)
	{
		int32_t id = common.id;
		uint8_t options = common.options;
		uint16_t paramCount = common.paramCount;
		if (common.id == OwnID)
			unpack >> id;
		if (common.options == OwnOptions)
			unpack >> options;
		if (common.paramCount == OwnParamCount)
			unpack >> paramCount;
		Command c(id, options);
		c.SetAiCommandID(-1);
		// Batches carry no time-out, so the largest value stands in for one.
		c.SetTimeOut(INT_MAX);
		ReadParams(unpack, paramCount, c);
		return c;
	}

	/// A batch order goes to a unit of any team the player controls.
	void BatchOrder(const CPlayer& player, int unitID, const Command& c)
	{
		// The order is issued under the unit's present team, since a batch names no team. A
		// missing unit or one the player cannot control is skipped silently, and the rest of the
		// batch goes on.
		const CUnit* unit = unitHandler->GetUnit(unitID);
		if (unit != nullptr && player.CanControlTeam(unit->team))
			netSelections.AINetOrder(unitID, unit->team, player.playerNum, c);
	}

	// Works in two passes: the whole message is unpacked into unitIDs and commands first, and
	// orders are given only afterwards. A batch cut short or over the limit therefore gives no
	// orders at all, not some of them.
	void AICommands(CGame& game, const PacketPtr& packet)
	{
		try {
			netcode::UnpackPacket unpack(packet, 3);
			uint8_t playerNum = 0, aiID = 0, pairwise = 0;
			unpack >> playerNum;
			const CPlayer& player = PlayerOrThrow(playerNum);
			unpack >> aiID >> pairwise;
			// Batches carry the orders of a player's Lua code, never of an AI.
			if (aiID != ServerPlayer)
				throw netcode::UnpackPacketException("Invalid AI instance ID");
			SBatchCommon common;
			uint16_t unitCount = 0, commandCount = 0;
			unpack >> common.id >> common.options >> common.paramCount >> unitCount;
			// The claimed count is compared with the bytes really left before the vector is sized,
			// so a short message cannot ask for more ids than it holds.
			if (uint64_t(unitCount) * sizeof(int16_t) > unpack.GetRemaining())
				throw netcode::UnpackPacketException("Unpack failure (vector)");
			std::vector<int16_t> unitIDs(unitCount);
			unpack >> unitIDs >> commandCount;
			// With 3 units and 5 commands, pairwise makes 3 orders and the full product 15. The
			// product is taken in 64 bits, as 65535 * 65535 does not fit a 32-bit int. The limit
			// itself is still allowed: 1024 units with 1024 commands are exactly 1048576 orders.
			const uint64_t orders =
			    (pairwise != 0) ? std::min(unitCount, commandCount) : uint64_t(unitCount) * uint64_t(commandCount);
			if (orders > MaxBatchOrders)
				throw netcode::UnpackPacketException("Too many orders");

			std::vector<Command> commands;
			// The claimed command count is not trusted for the allocation: what remains of the
			// message bounds it. Commands that take no bytes can outnumber that, and the vector
			// then simply grows.
			commands.reserve(std::min<size_t>(commandCount, unpack.GetRemaining() + 1));
			for (uint16_t i = 0; i < commandCount; ++i)
				commands.push_back(ReadBatchCommand(unpack, common));

			if (pairwise != 0) {
				// Unit i gets command i; whatever the longer list has beyond the shorter one is
				// left unused.
				for (size_t i = 0; i < std::min(unitIDs.size(), commands.size()); ++i)
					BatchOrder(player, unitIDs[i], commands[i]);
			} else {
				// Commands form the outer loop, so all units get the first command before any gets
				// the second, and for a single unit the orders keep the sequence of the batch.
				for (const Command& c : commands) {
					for (const int16_t unitID : unitIDs)
						BatchOrder(player, unitID, c);
				}
			}
			game.AddTraffic(playerNum, packet->data[0], static_cast<int>(packet->length));
		} catch (const netcode::UnpackPacketException& e) {
			LogException("NETMSG_AICOMMANDS", e);
		}
	}

	/// An AI may give what its team holds, as a player may.
	float GivableAmount(float requested, float held)
	{
		// NaN and infinity are refused before the clamp, because comparisons with NaN would not
		// hold it within the range. With 300 held, a request for 500 gives 300, and one for -50
		// gives 0, which TransferResource does not move.
		if (!std::isfinite(requested))
			throw netcode::UnpackPacketException("Invalid resource amount");
		return std::min(std::max(requested, 0.0f), held);
	}

	void AIShare(CGame&, const PacketPtr& packet)
	{
		skirmishAIHandler.OrderArrived(*packet);
		try {
			netcode::UnpackPacket unpack(packet, 3);
			uint8_t playerNum = 0, aiID = 0, fromTeam = 0, toTeam = 0;
			float metal = 0.0f, energy = 0.0f;
			unpack >> playerNum;
			PlayerOrThrow(playerNum);
			unpack >> aiID >> fromTeam >> toTeam >> metal >> energy;
			// Both numbers are checked before either is looked up, as the results are dereferenced
			// at once.
			if (!teamHandler.ValidTeam(fromTeam) || !teamHandler.ValidTeam(toTeam))
				throw netcode::UnpackPacketException("Invalid team number");
			CTeam& from = *teamHandler.Team(fromTeam);
			CTeam& to = *teamHandler.Team(toTeam);
			TransferResource(from, to, true, GivableAmount(metal, from.res.metal));
			TransferResource(from, to, false, GivableAmount(energy, from.res.energy));

			// As in Select, the ids fill the rest of the message; a share of resources alone
			// leaves none, and the loop does nothing.
			std::vector<int16_t> unitIDs(unpack.GetRemaining() / sizeof(int16_t));
			unpack >> unitIDs;
			for (const int16_t unitID : unitIDs) {
				CUnit* unit = UsableUnitID(unitID) ? unitHandler->GetUnit(unitID) : nullptr;
				if (unit == nullptr)
					throw netcode::UnpackPacketException("Invalid unit ID");
				// Units that are not the giving team's, or are still being built, are passed over
				// without an error and stay where they are.
				if (unit->team == fromTeam && !unit->beingBuilt)
					unit->ChangeTeam(toTeam, CUnit::ChangeGiven);
			}
		} catch (const netcode::UnpackPacketException& e) {
			LogException("NETMSG_AISHARE", e);
		}
	}

	// A NaN or infinity added to a team's resources would stay in every later sum, so it is
	// stopped here, on the way in.
	float FiniteOrThrow(float value)
	{
		if (!std::isfinite(value))
			throw netcode::UnpackPacketException("Invalid cheat value");
		return value;
	}

	/// The AI's host decided that the cheat may act (it hosts the only player's game) and the
	/// server that nobody else plays; here only what every client can check alike is checked.
	void AICheat(CGame& game, const PacketPtr& packet)
	{
		skirmishAIHandler.OrderArrived(*packet);
		try {
			if (packet->length != AICheatLength)
				throw netcode::UnpackPacketException("Invalid length");
			netcode::UnpackPacket unpack(packet, 3);
			uint8_t playerNum = 0, aiID = 0, team = 0, kind = 0;
			float amount = 0.0f;
			int32_t unitDefID = 0;
			float3 pos;
			unpack >> playerNum >> aiID >> team >> kind >> amount >> unitDefID >> pos.x >> pos.y >> pos.z;
			PlayerOrThrow(playerNum);
			const SkirmishAIData* ai = skirmishAIHandler.GetSkirmishAI(aiID);
			// The sender must be the host of the AI it speaks for; a free AI number and one hosted
			// by another player are refused alike.
			if (ai == nullptr || ai->hostPlayer != playerNum)
				throw netcode::UnpackPacketException("Invalid AI instance ID");
			// The message's team has to agree with the one in the AI table, so a cheat acts only
			// on the AI's own team.
			if (ai->team != team || !teamHandler.ValidTeam(team))
				throw netcode::UnpackPacketException("Invalid team number");
			CTeam& aiTeam = *teamHandler.Team(team);
			switch (kind) {
			case AICHEAT_INCOME_MULTIPLIER:
				aiTeam.incomeMultiplier = std::max(FiniteOrThrow(amount), 0.0f);
				break;
			case AICHEAT_GIVE_METAL: aiTeam.res.metal += FiniteOrThrow(amount); break;
			case AICHEAT_GIVE_ENERGY: aiTeam.res.energy += FiniteOrThrow(amount); break;
			case AICHEAT_CREATE_UNIT: {
				// Definition numbers run from 1 up to and including NumUnitDefs: with 200
				// definitions, 200 is accepted and 0 or 201 is not. The sign is tested first, so
				// the cast never sees a negative number.
				const UnitDef* def = (unitDefID >= 1 && static_cast<unsigned>(unitDefID) <= unitDefHandler->NumUnitDefs())
				                         ? unitDefHandler->GetUnitDefByID(unitDefID)
				                         : nullptr;
				if (def == nullptr)
					throw netcode::UnpackPacketException("Invalid unit definition");
				// The coordinates are checked before ClampInBounds, because clamping relies on
				// comparisons, and those are false for NaN.
				for (const float c : {pos.x, pos.y, pos.z})
					FiniteOrThrow(c);
				pos.ClampInBounds();
				UnitLoadParams params;
				params.unitDef = def;
				params.pos = pos;
				params.teamID = team;
				CUnitLoader::GetInstance()->LoadUnit(params);
			} break;
			default: throw netcode::UnpackPacketException("Invalid cheat");
			}
			game.AddTraffic(playerNum, packet->data[0], static_cast<int>(packet->length));
		} catch (const netcode::UnpackPacketException& e) {
			LogException("NETMSG_AICHEAT", e);
		}
	}

	void SyncedAction(CGame& game, const PacketPtr& packet)
	{
		try {
			const CommandMessage msg(packet);
			// The action's handlers look the sender up; the server relays its own commands as 255.
			if (msg.GetPlayerID() != ChatMessage::SERVER_PLAYER)
				PlayerOrThrow(msg.GetPlayerID());
			game.ActionReceived(msg.GetAction(), msg.GetPlayerID());
		} catch (const netcode::UnpackPacketException& e) {
			LogException("NETMSG_CCOMMAND", e);
		}
	}

	// All clients enter the new AI in their tables, but only its host starts it. The order counts:
	// checks, table entry, team leader, controlled teams, event, and the start last, when the AI's
	// entry is in place.
	void AICreated(CGame&, const PacketPtr& packet)
	{
		try {
			// The fields start at offset 2 here, one byte earlier than in the order messages
			// above.
			netcode::UnpackPacket unpack(packet, 2);
			uint8_t hostNum = 0, aiID = 0, team = 0;
			std::string name;
			unpack >> hostNum >> aiID >> team >> name;
			PlayerOrThrow(hostNum);
			if (!teamHandler.ValidTeam(team))
				throw netcode::UnpackPacketException("Invalid team number");
			if (aiID >= CSkirmishAIHandler::MaxSkirmishAIs)
				throw netcode::UnpackPacketException("Invalid AI instance ID");

			const bool local = (hostNum == gu->myPlayerNum);
			if (local) {
				// The host has its own, fuller data waiting from when it asked for the AI. Without
				// such an entry for the team there is nothing to start, and the message has no
				// effect here.
				const SkirmishAIData* prepared = skirmishAIHandler.GetLocalSkirmishAIInCreation(team);
				if (prepared == nullptr)
					return;
				if (!skirmishAIHandler.IsActiveSkirmishAI(aiID)) {
					SkirmishAIData ai = *prepared;
					// The server's word on where it runs, whatever was prepared.
					ai.team = team;
					ai.hostPlayer = hostNum;
					GameView().AddWord(ai.name);
					skirmishAIHandler.AddSkirmishAI(ai, aiID);
				}
			} else {
				// Other clients get an entry built from the message alone: name, team and host,
				// with "n/a" for the short name, which the message does not carry.
				SkirmishAIData ai;
				ai.team = team;
				ai.name = name;
				ai.hostPlayer = hostNum;
				ai.status = SKIRMAISTATE_CONSTRUCTED;
				ai.shortName = "n/a";
				GameView().AddWord(ai.name);
				skirmishAIHandler.AddSkirmishAI(ai, aiID);
			}
			CTeam& aiTeam = *teamHandler.Team(team);
			// -1 marks a team without a leader, the value AIStateChanged sets when the last
			// controller goes. A leader already there is kept.
			if (aiTeam.leader == -1)
				aiTeam.leader = hostNum;
			CPlayer::UpdateControlledTeams();
			eventHandler.PlayerChanged(hostNum);
			if (local) {
				LOG_L(L_NOTICE, "[Game::%s] local skirmish AI being created for team %i ...", Caller, int(team));
				CEngineOutHandler::GetInstance()->CreateSkirmishAI(aiID, false);
			}
		} catch (const netcode::UnpackPacketException& e) {
			LogException("NETMSG_AI_CREATED", e);
		}
	}

	enum class EAIChange { None, Create, Remove, TookOver };

	/// What a new state means for the AI; a local engine AI that reloads or dies is stopped here.
	EAIChange AIChange(int newState, int oldState, bool local, bool luaAI, size_t aiID)
	{
		// Only the host runs the AI, and a Lua AI does not go through CEngineOutHandler. Both
		// states then fall to the default below, so the table entry stays until the AI is reported
		// dead.
		if (local && !luaAI) {
			if (newState == SKIRMAISTATE_RELOADING || newState == SKIRMAISTATE_DYING)
				CEngineOutHandler::GetInstance()->DestroySkirmishAI(aiID);
		}
		// The same new state can mean two things: RELOADING to DEAD is Create on the host and None
		// elsewhere, while DYING to DEAD is Remove on all clients.
		switch (newState) {
		case SKIRMAISTATE_DEAD:
			// Dead after a reload: the host starts it again; elsewhere it stays in the table.
			if (oldState == SKIRMAISTATE_RELOADING)
				return local ? EAIChange::Create : EAIChange::None;
			return EAIChange::Remove;
		case SKIRMAISTATE_ALIVE:
			return EAIChange::TookOver;
		default:
			return EAIChange::None;
		}
	}

	void AIStateChanged(CGame&, const PacketPtr& packet)
	{
		const int playerNum = Field<uint8_t>(*packet, 1);
		const size_t aiID = Field<uint8_t>(*packet, 2);
		const int newState = Field<uint8_t>(*packet, 3);
		if (ValidPlayer(playerNum) == nullptr) {
			LOG_L(L_ERROR, "[Game::%s][NETMSG_AI_STATE_CHANGED] invalid player-number %i", Caller, playerNum);
			return;
		}
		SkirmishAIData* ai = skirmishAIHandler.GetSkirmishAI(aiID);
		// An AI that is not in the table, for instance one removed earlier, is ignored without a
		// log line.
		if (ai == nullptr)
			return;
		// Has to be read before the new state is stored below. Otherwise a reload would look like
		// DEAD to DEAD, and the AI would be removed instead of started again.
		const int oldState = ai->status;
		const int team = ai->team;
		const bool local = (ai->hostPlayer == gu->myPlayerNum);
		const bool validTeam = teamHandler.ValidTeam(team);
		// Counted while this AI is still in the table, so a result of 1 on removal means that it
		// was the team's only controller, and the team is left without a leader. An invalid team
		// gives 0 and is never looked up.
		const int controllers = validTeam ? playerHandler.NumActivePlayersInTeam(team) +
		                                        static_cast<int>(skirmishAIHandler.GetSkirmishAIsInTeam(team).size())
		                                  : 0;
		ai->status = newState;
		const char* where = local ? "local" : "remote";
		const std::string name = Escaped(ai->name);

		switch (AIChange(newState, oldState, local, ai->isLuaAI, aiID)) {
		case EAIChange::Create:
			LOG_L(L_NOTICE, "[Game::%s] %s skirmish AI \"%s\" being created for team %i", Caller, "local", name.c_str(),
			      team);
			CEngineOutHandler::GetInstance()->CreateSkirmishAI(aiID, false);
			break;
		case EAIChange::Remove:
			if (controllers == 1 && validTeam)
				teamHandler.Team(team)->leader = -1;
			LOG_L(L_NOTICE, "[Game::%s] %s skirmish AI \"%s\" (ID: %i) being removed from team %i", Caller, where,
			      name.c_str(), int(aiID), team);
			// The word is taken out first because ai points to the entry that the next call
			// removes. Controlled teams are worked out after the removal and before the event, so
			// listeners do not see teams this AI still holds.
			GameView().RemoveWord(ai->name);
			skirmishAIHandler.RemoveSkirmishAI(aiID);
			CPlayer::UpdateControlledTeams();
			eventHandler.PlayerChanged(playerNum);
			break;
		case EAIChange::TookOver:
			// Other clients do not know a remote AI's library.
			LOG_L(L_NOTICE,
			      "[Game::%s] %s skirmish AI \"%s\" (ID: %i, Short-Name: \"%s\", Version: \"%s\") took over control of "
			      "team %i",
			      Caller, where, local ? name.c_str() : "n/a", int(aiID),
			      local ? Escaped(ai->shortName).c_str() : "n/a", local ? Escaped(ai->version).c_str() : "n/a", team);
			break;
		case EAIChange::None:
			break;
		}
	}
} // namespace

void AddOrderHandlers(HandlerTable& table)
{
	table[NETMSG_COMMAND] = &CommandOrder;
	table[NETMSG_SELECT] = &Select;
	table[NETMSG_AICOMMAND] = &AICommand;
	// Both ids share one handler, which tells them apart by the first byte of the message.
	table[NETMSG_AICOMMAND_ID] = &AICommand;
	table[NETMSG_AICOMMANDS] = &AICommands;
	table[NETMSG_AISHARE] = &AIShare;
	table[NETMSG_AICHEAT] = &AICheat;
	table[NETMSG_CCOMMAND] = &SyncedAction;
	table[NETMSG_AI_CREATED] = &AICreated;
	table[NETMSG_AI_STATE_CHANGED] = &AIStateChanged;
}
} // namespace NetCommands
