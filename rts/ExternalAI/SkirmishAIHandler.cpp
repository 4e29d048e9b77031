/*
 * Keeps the skirmish AI roster in step with saved games, the network and the AIs hosted here. A
 * load replaces the roster and rebuilds what is not saved. LoadPreGame collects the Lua AI names
 * and then completes the records already present, while later additions complete themselves.
 * Starting an AI hands over to the engine-out handler, whose failure comes back as a kill reason.
 * Orders leave through SendOrder, which holds a copy until OrderArrived sees the same bytes.
 */
#include "ExternalAI/SkirmishAIHandler.h"

#include "ExternalAI/AILibraryManager.h"
#include "ExternalAI/LuaAIImplHandler.h"
#include "ExternalAI/SkirmishAILibraryInfo.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/Option.h"
#include "Net/Transport/RawPacket.h"
#include "System/creg/ISerializer.h"

#include <algorithm>
#include <string_view>

CR_BIND(CSkirmishAIHandler)
CR_REG_METADATA(CSkirmishAIHandler,
                (CR_MEMBER(ais), CR_IGNORED(currentAIId), CR_IGNORED(localKillReasons), CR_MEMBER(knownToAll),
                 CR_MEMBER(active), CR_IGNORED(localAIsInCreation), CR_IGNORED(localLibraryKeys),
                 CR_IGNORED(luaAIShortNames), CR_IGNORED(gameInitialized), CR_MEMBER_ADDED(ordersInFlight)))

void CSkirmishAIHandler::SerializeSkirmishAIHandler(creg::ISerializer* s)
{
	if (!s->IsWriting()) {
		// The game's Lua AIs and whether the load screen ran are this process's own.
		std::set<std::string> luaNames = std::move(luaAIShortNames);
		const bool initialized = gameInitialized;
		ResetState();
		luaAIShortNames = std::move(luaNames);
		gameInitialized = initialized;
	}
	s->SerializeObjectInstance(this, &creg_class);
	if (s->IsWriting())
		return;
	// The three vectors are parallel, indexed by AI id, so unequal sizes would make later lookups
	// run out of range.
	if (ais.size() > MaxSkirmishAIs || active.size() != ais.size() || knownToAll.size() != ais.size()) {
		// Counted before the reset empties the roster, or the message would report 0.
		const std::size_t n = ais.size();
		ResetState();
		throw content_error("the saved skirmish AI roster holds " + std::to_string(n) + " records");
	}
	// Not saved, so it is rebuilt at the roster's size with no AI asked to stop.
	localKillReasons.assign(ais.size(), -1);
	for (std::size_t id = 0; id < ais.size(); ++id) {
		// A freed id holds an empty record, whose team is not checked.
		if (!active[id])
			continue;
		if (!IsValidTeamNumber(ais[id].team)) {
			const int team = ais[id].team;
			ResetState();
			throw content_error("the saved skirmish AI " + std::to_string(id) + " plays team " + std::to_string(team));
		}
		ais[id].isLuaAI = IsLuaAI(ais[id]);
	}
}

namespace {
/// Copies held at once: a server that drops every order (helper AIs barred) relays none
/// back, and the oldest then go unanswered for good.
constexpr std::size_t MaxOrdersInFlight = 4096;
} // namespace

void CSkirmishAIHandler::SendOrder(const std::shared_ptr<const netcode::RawPacket>& packet)
{
	if (clientNet == nullptr || packet == nullptr)
		return;
	// At 4096 copies the oldest goes before the new one is added, so the list never grows past
	// that.
	if (ordersInFlight.size() >= MaxOrdersInFlight)
		ordersInFlight.erase(ordersInFlight.begin());
	ordersInFlight.emplace_back(reinterpret_cast<const char*>(packet->data), packet->length);
	clientNet->Send(packet);
}

void CSkirmishAIHandler::OrderArrived(const netcode::RawPacket& packet)
{
	const std::string_view bytes(reinterpret_cast<const char*>(packet.data), packet.length);
	// Matching is on the whole message. With A, B and C in flight, the arrival of B drops A and B
	// and leaves C; of two identical orders the older is matched.
	const auto it = std::find(ordersInFlight.begin(), ordersInFlight.end(), bytes);
	if (it != ordersInFlight.end())
		ordersInFlight.erase(ordersInFlight.begin(), it + 1);
}

void CSkirmishAIHandler::CreateLocalSkirmishAI(size_t id, bool savedGame)
{
	if (!IsActiveSkirmishAI(id))
		return;
	ais[id].isLuaAI = IsLuaAI(ais[id]);
	CEngineOutHandler::GetInstance()->CreateSkirmishAI(id, savedGame);
	// Creation reports its failure through the kill flag; an AI stopped for another reason does
	// not end the load.
	if (ais[id].isLuaAI || GetLocalKillFlag(id) != SkirmishAIKillReasonLoadFailed)
		return;
	const SkirmishAIData& ai = ais[id];
	const std::string named = "\"" + ai.shortName + (ai.version.empty() ? "" : " " + ai.version) + "\" of team " +
	                          std::to_string(ai.team);
	if (GetLocalSkirmishAILibraryKey(id).IsUnspecified())
		throw content_error("the skirmish AI " + named +
		                    " is not installed (--list-skirmish-ais lists the installed ones)");
	throw content_error("the skirmish AI " + named + " did not load (its log lines above say why)");
}

SkirmishAIKey CSkirmishAIHandler::GetLocalSkirmishAILibraryKey(size_t id)
{
	const auto known = localLibraryKeys.find(id);
	if (known != localLibraryKeys.end())
		return known->second;
	const SkirmishAIData* data = GetSkirmishAI(id);
	if (data == nullptr)
		return {};
	// names only: what the setup or a message says is resolved against the installed AIs
	const SkirmishAIKey key =
	    AILibraryManager::GetInstance(true)->ResolveSkirmishAIKey(SkirmishAIKey(data->shortName, data->version));
	// Only a successful lookup is kept, so an unresolved name is looked up again on the next call.
	if (!key.IsUnspecified())
		localLibraryKeys[id] = key;
	return key;
}

bool CSkirmishAIHandler::IsLocalSkirmishAI(size_t id) const
{
	return IsActiveSkirmishAI(id) && gu != nullptr && ais[id].hostPlayer == gu->myPlayerNum;
}

void CSkirmishAIHandler::SetLocalKillFlag(size_t id, int reason)
{
	// Also keeps the dying message from being sent twice for one AI.
	if (id >= localKillReasons.size() || localKillReasons[id] != -1)
		return;
	localKillReasons[id] = reason;
	if (!ais[id].isLuaAI)
		CEngineOutHandler::GetInstance()->BlockSkirmishAIEvents(id);
	if (clientNet != nullptr && gu != nullptr) {
		clientNet->Send(CBaseNetProtocol::Get().SendAIStateChanged(static_cast<uint8_t>(gu->myPlayerNum),
		                                                           static_cast<uint8_t>(id), SKIRMAISTATE_DYING));
	}
}

void CSkirmishAIHandler::LoadPreGame()
{
	if (gameInitialized)
		return;
	try {
		for (const auto& items : CLuaAIImplHandler::GetInstance().LoadInfoItems()) {
			for (const InfoItem& item : items) {
				if (item.key == "shortName")
					luaAIShortNames.insert(item.stringValue);
			}
		}
	} catch (const content_error& e) {
		// the game's list is broken: its AIs play as native ones, which no library answers
		LOG_L(L_ERROR, "[%s] LuaAI.lua: %s", __func__, e.what());
	}
	// Must be set before the loop, as CompleteSkirmishAI returns at once while it is false.
	gameInitialized = true;
	for (size_t id = 0; id < ais.size(); ++id)
		CompleteSkirmishAI(id);
}

void CSkirmishAIHandler::CompleteSkirmishAI(size_t id)
{
	if (!gameInitialized || !IsActiveSkirmishAI(id))
		return;
	ais[id].isLuaAI = IsLuaAI(ais[id]);
	if (!ais[id].isLuaAI)
		CompleteWithDefaultOptionValues(id);
}

void CSkirmishAIHandler::CompleteWithDefaultOptionValues(size_t id)
{
	// Other hosts' AIs are left alone, since their libraries need not be installed here.
	if (!gameInitialized || !IsLocalSkirmishAI(id))
		return;
	const SkirmishAIKey key = GetLocalSkirmishAILibraryKey(id);
	if (key.IsUnspecified())
		return;
	const auto& infos = AILibraryManager::GetInstance(true)->GetSkirmishAIInfos();
	const auto info = infos.find(key);
	if (info == infos.end())
		return;
	SkirmishAIData& ai = ais[id];
	for (const Option& option : info->second.GetOptions()) {
		if (option.type == OptionType::None || option.type == OptionType::Section)
			continue;
		// A value already in the record wins: with a=1 set and library defaults a=0 and b=2, the
		// AI gets a=1 and b=2.
		if (ai.options.find(option.key) != ai.options.end())
			continue;
		// The key list and the value map grow together, so each default added is in both.
		ai.optionKeys.push_back(option.key);
		ai.options[option.key] = option_getDefString(option);
	}
}
