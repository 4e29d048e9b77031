// The skirmish AI actions: handing a team to a new AI hosted here, ending or
// restarting an AI this machine hosts, and listing the game's AIs. Every
// refusal is a warning and the action's usage block; messages go out only
// after every check passed.
#include "ExternalAI/AILibraryManager.h"
#include "ExternalAI/SkirmishAIHandler.h"
#include "Game/Actions/ActionSupport.h"
#include "Game/Actions/PresentationActionExecutors.h"
#include "Game/Actions/UnsyncedActionExecutors.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"

#include <optional>
#include <string>
#include <vector>

namespace AIActions {
using Actions::Words;

namespace {
	/// A number that names a team which is not dead.
	std::optional<int> ValidTeam(const std::string& word)
	{
		bool failed = false;
		const int team = StringToInt<int>(word, &failed);
		// The order matters: the number is used to look up a team only after it has parsed and
		// ValidTeam has accepted it.
		if (failed || !teamHandler.ValidTeam(team) || teamHandler.Team(team)->isDead)
			return std::nullopt;
		return team;
	}

	void Send(std::shared_ptr<const netcode::RawPacket> packet)
	{
		// Without a connection the packet is dropped silently.
		if (clientNet != nullptr)
			clientNet->Send(std::move(packet));
	}

	// Checks run from the typed words through the team's rights and present AIs to the catalogue,
	// and each failure returns at once. Only when all have passed is a record handed to the AI
	// handler, so a refused command changes nothing in the roster.
	class AIControlActionExecutor : public IUnsyncedActionExecutor {
	public:
		AIControlActionExecutor()
		    : IUnsyncedActionExecutor("AIControl",
		                              "Creates a new instance of a Skirmish AI, to let it control a specific team")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			const std::vector<std::string> words = Words(action.GetArgs());
			if (words.size() < 2)
				return Refuse(
				    Format("/%s: missing mandatory arguments \"teamToControl\" and \"aiShortName\"", GetCommand()));
			const std::optional<int> team = ValidTeam(words[0]);
			if (!team)
				return Refuse(Format("Team to control: not a valid team number: \"%s\"", words[0]));
			const std::string& shortName = words[1];
			// Version and name may be left out: "2 RAI" gives an empty version for the catalogue
			// to resolve, and the AI is then named "RAI".
			const std::string version = (words.size() > 2) ? words[2] : "";
			const std::string name = (words.size() > 3) ? words[3] : "";
			if (!MayControl(*team)) {
				const CPlayer* me = playerHandler.Player(gu->myPlayerNum);
				LOG_L(
				    L_WARNING,
				    "Team to control: player %s is not allowed to let a Skirmish AI take over control of team %i (try "
				    "with /cheat)",
				    (me != nullptr) ? me->name.c_str() : "", *team);
				return Usage();
			}
			if (!skirmishAIHandler.GetSkirmishAIsInTeam(*team).empty()) {
				LOG_L(L_WARNING, "Team to control: there is already an AI controlling this team: %i", *team);
				return Usage();
			}
			// An AI still being created is looked up separately, so that repeating the command
			// cannot start a second one for the same team in the meantime.
			if (skirmishAIHandler.GetLocalSkirmishAIInCreation(*team) != nullptr) {
				LOG_L(L_WARNING, "Team to control: there is already an AI being created for team: %i", *team);
				return Usage();
			}
			AILibraryManager* libraries = AILibraryManager::GetInstance(true);
			const SkirmishAIKey resolved = (libraries != nullptr)
			                                   ? libraries->ResolveSkirmishAIKey(SkirmishAIKey(shortName, version))
			                                   : SkirmishAIKey();
			// A missing manager ends here too, because it yields an unspecified key. Below this
			// check libraries is therefore not null.
			if (resolved.IsUnspecified())
				return Refuse(Format("Skirmish AI: not a valid Skirmish AI: %s %s", shortName, version));
			const auto& infos = libraries->GetSkirmishAIInfos();
			const auto info = infos.find(resolved);
			if (info != infos.end() && info->second.IsLuaAI())
				return Refuse("Team to control: it is currently not supported to initialize Lua AIs mid-game");
			SkirmishAIData data;
			data.team = *team;
			data.name = name.empty() ? shortName : name;
			data.hostPlayer = gu->myPlayerNum;
			// The words are stored as typed, not as the resolved key; CSkirmishAIWrapper::PreInit
			// resolves the record's short name and version again.
			data.shortName = shortName;
			data.version = version;
			skirmishAIHandler.CreateLocalSkirmishAI(data);
			return true;
		}

		/// The team's leader, a game of fewer than two players, or an allied team that has no
		/// leader (or any, with cheats).
		static bool MayControl(int team)
		{
			// The team must already have passed ValidTeam, as target is used without a null check.
			const CTeam* target = teamHandler.Team(team);
			if (target->leader == gu->myPlayerNum || playerHandler.NumPlayers() < 2)
				return true;
			const CPlayer* me = playerHandler.Player(gu->myPlayerNum);
			// A player without a valid team has no ally team to compare, so the answer is no
			// before AllyTeamOf is asked.
			if (me == nullptr || !teamHandler.ValidTeam(me->team))
				return false;
			const bool allied = teamHandler.IsAlly(teamHandler.AllyTeamOf(me->team), teamHandler.AllyTeamOf(team));
			// With two or more players, an allied team without a leader may be taken, one led by
			// somebody else only with cheats, and an enemy team led by somebody else not even
			// then.
			return allied && (target->leader == -1 || gs->cheatEnabled);
		}

	private:
		static std::string Format(const char* format, const std::string& a, const std::string& b = "")
		{
			// Both arguments are passed whatever the format uses, since printf ignores surplus
			// ones; a format may thus hold one or two %s but no more. Text beyond 511 characters
			// is cut off.
			char text[512];
			std::snprintf(text, sizeof(text), format, a.c_str(), b.c_str());
			return text;
		}
		bool Refuse(const std::string& message) const
		{
			// The message contains words the player typed, so it goes through "%s"; a percent sign
			// in it would otherwise be read as a format.
			LOG_L(L_WARNING, "%s", message.c_str());
			return Usage();
		}
		bool Usage() const
		{
			LOG_L(L_NOTICE, "description: Let a Skirmish AI take over control of a team.");
			LOG_L(L_NOTICE, "usage:   /%s teamToControl aiShortName [aiVersion] [name] [options...]",
			      GetCommand().c_str());
			LOG_L(L_NOTICE, "example: /%s 1 RAI 0.601 my_RAI_Friend difficulty=2 aggressiveness=3",
			      GetCommand().c_str());
			// A refusal returns the same true as a success, so the log lines are its only sign.
			return true;
		}
	};

	// One class serves both commands, as their checks are the same; isKill picks the texts, the
	// optional receiver and the final step.
	class AIKillReloadActionExecutor : public IUnsyncedActionExecutor {
	public:
		explicit AIKillReloadActionExecutor(bool isKill)
		    : IUnsyncedActionExecutor(isKill ? "AIKill" : "AIReload",
		                              std::string(isKill ? "Kills" : "Reloads") +
		                                  " the Skirmish AI controlling a specified team"),
		      isKill(isKill), word(isKill ? "kill" : "reload")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			const char* w = word.c_str();
			const std::vector<std::string> words = Words(action.GetArgs());
			if (words.empty()) {
				LOG_L(L_WARNING, "/%s: missing mandatory argument \"teamTo%s\"", GetCommand().c_str(), w);
				return Usage();
			}
			const std::optional<int> team = ValidTeam(words[0]);
			if (!team) {
				LOG_L(L_WARNING, "Team to %s: not a valid team number: \"%s\"", w, words[0].c_str());
				return Usage();
			}
			// Stays empty for a reload, where a second word is ignored, and for a kill without
			// one. A second word that names no living team refuses the whole command rather than
			// killing without a receiver.
			std::optional<int> receiver;
			if (isKill && words.size() >= 2) {
				receiver = ValidTeam(words[1]);
				if (!receiver) {
					LOG_L(L_WARNING, "Team to receive units: not a valid team number: \"%s\"", words[1].c_str());
					return Usage();
				}
			}
			if (skirmishAIHandler.GetSkirmishAIsInTeam(*team).empty()) {
				LOG_L(L_WARNING, "Team to %s: not a Skirmish AI team: %i", w, *team);
				return Usage();
			}
			// Asked again for this host only, so that a team without an AI and a team whose AI
			// runs elsewhere get different warnings.
			const std::vector<size_t> local = skirmishAIHandler.GetSkirmishAIsInTeam(*team, gu->myPlayerNum);
			if (local.empty()) {
				LOG_L(L_WARNING, "Team to %s: not a local Skirmish AI team: %i", w, *team);
				return Usage();
			}
			// When several AIs hosted here share the team, only the first is acted on.
			const size_t id = local.front();
			const SkirmishAIData* ai = skirmishAIHandler.GetSkirmishAI(id);
			if (ai != nullptr && ai->isLuaAI) {
				LOG_L(L_WARNING, "Team to %s: it is not yet supported to %s Lua AIs", w, w);
				return Usage();
			}
			const uint8_t me = static_cast<uint8_t>(gu->myPlayerNum);
			CBaseNetProtocol& protocol = CBaseNetProtocol::Get();
			// Three outcomes. A reload announces the new state of the AI. A kill with a receiver
			// sends the giveaway message instead of setting a kill flag here: "/AIKill 2 1" names
			// team 1 as receiver and team 2 as giver. A plain kill sets the flag in this machine's
			// handler, and only if the AI is hosted by this player.
			if (!isKill)
				Send(protocol.SendAIStateChanged(me, static_cast<uint8_t>(id), SKIRMAISTATE_RELOADING));
			else if (receiver)
				Send(protocol.SendGiveAwayEverything(me, static_cast<uint8_t>(*receiver), static_cast<uint8_t>(*team)));
			else if (ai != nullptr && ai->hostPlayer == gu->myPlayerNum)
				skirmishAIHandler.SetLocalKillFlag(id, 3);
			LOG_L(L_NOTICE, "Skirmish AI controlling team %i is being %sed ...", *team, w);
			return true;
		}

	private:
		bool Usage() const
		{
			if (isKill) {
				LOG_L(L_NOTICE,
				      "description: Kill a Skirmish AI controlling a team. The team itself will remain alive "
				      "unless a second argument is given, which specifies an active team that will receive all "
				      "the units of the AI team.");
				LOG_L(L_NOTICE, "usage:   /%s teamToKill [teamToReceiveUnits]", GetCommand().c_str());
			} else {
				LOG_L(
				    L_NOTICE,
				    "description: Reload a Skirmish AI controlling a team.The team itself will remain alive during the "
				    "process.");
				LOG_L(L_NOTICE, "usage:   /%s teamToReload", GetCommand().c_str());
			}
			return true;
		}

		bool isKill;
		// Either "kill" or "reload", set into the messages with endings added there, as in
		// "killed" and "reloaded".
		std::string word;
	};

	class AIListActionExecutor : public IUnsyncedActionExecutor {
	public:
		AIListActionExecutor() : IUnsyncedActionExecutor("AIList", "Prints a list of all currently active Skirmish AIs")
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			std::vector<size_t> ids;
			// The id is the index in the roster, which may have gaps; empty slots are skipped, so
			// the printed numbers need not be consecutive.
			for (size_t id = 0; id < skirmishAIHandler.ais.size(); ++id) {
				if (skirmishAIHandler.GetSkirmishAI(id) != nullptr)
					ids.push_back(id);
			}
			if (ids.empty()) {
				LOG_L(L_NOTICE, "<There are no active Skirmish AIs in this game>");
				// Unlike the other two actions, this one can return false: it does so when there
				// is nothing to list.
				return false;
			}
			LOG_L(L_NOTICE, "%s | %s | %s | %s | %s | %s", "ID", "Team", "Local", "Lua", "Name",
			      "(Hosting player name) or (Short name & Version)");
			for (const size_t id : ids) {
				// Dereferenced without a check because the loop above kept only ids that have a
				// record.
				const SkirmishAIData& ai = *skirmishAIHandler.GetSkirmishAI(id);
				const bool isLocal = (ai.hostPlayer == gu->myPlayerNum);
				// The hosting player's number may not be valid; the row is then printed with an
				// empty host name.
				const CPlayer* host =
				    playerHandler.IsValidPlayer(ai.hostPlayer) ? playerHandler.Player(ai.hostPlayer) : nullptr;
				// An AI hosted here shows its key, such as "(Key:)  RAI 0.601"; for others the
				// hosting player is named instead.
				const std::string where = isLocal ? "(Key:)  " + ai.shortName + " " + ai.version
				                                  : "(Host:) " + ((host != nullptr) ? host->name : std::string());
				LOG_L(L_NOTICE, "%i | %i | %s | %s | %s | %s", static_cast<int>(id), ai.team, isLocal ? "yes" : "no ",
				      ai.isLuaAI ? "yes" : "no ", ai.name.c_str(), where.c_str());
			}
			return true;
		}
	};
} // namespace
} // namespace AIActions

namespace UnsyncedActions {
void AddAIActionExecutors(UnsyncedGameCommands& commands)
{
	using namespace AIActions;
	// The flag chooses the command: true registers AIKill, false AIReload.
	Add<AIKillReloadActionExecutor>(commands, true);
	Add<AIKillReloadActionExecutor>(commands, false);
	Add<AIControlActionExecutor>(commands);
	Add<AIListActionExecutor>(commands);
}
} // namespace UnsyncedActions
