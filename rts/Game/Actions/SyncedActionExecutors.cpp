/*
 * Carries out the chat commands that change the shared game state, such as cheats, giving or
 * killing units, reloading Lua scripts and taking over allied teams. Each command is an executor
 * that reads its argument text and, where needed, the issuing player's number from the
 * SyncedAction. The executors keep only settings fixed at construction; what they change lives in
 * globals such as gs, teamHandler and unitHandler. Every Execute returns true, even when the input
 * is refused or ignored, so problems show up only in the log, if at all. AddSyncedActionExecutors
 * creates all executors and registers them, except Take, which it returns to its caller.
 */
#include "Game/Actions/SyncedActionExecutors.h"

#include "Game/Game.h"
#include "Game/GameCommands.h"
#include "Game/GameHooks.h"
#include "Game/GameView.h"
#include "Game/InMapDraw.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaGaia.h"
#include "LuaSynced/LuaHandle.h"
#include "LuaSynced/LuaHandleSynced.h"
#include "LuaSynced/LuaRules.h"
#include "LuaUnsynced/LuaUnsyncedHandle.h"
#include "Sim/Projectiles/ExplosionGenerator.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/World/GlobalSynced.h"
#include "System/FileSystem/SimpleParser.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <algorithm>
#include <string>

namespace SyncedActions {
namespace {
	/// The cause Lua's game constants call "KilledByCheat".
	constexpr int KilledByCheat = -11;

	void LogSwitch(const char* subject, bool enabled)
	{
		LOG_L(L_NOTICE, "%s is %s!", subject, enabled ? "enabled" : "disabled");
	}

	// Works on a copy and returns it, so the caller must store the result; this lets settings
	// behind a getter and setter, such as no-cost, use the same helper as plain members of gs.
	bool Switched(bool value, const std::string& args, bool inverse = false)
	{
		InverseOrSetBool(value, args, inverse);
		return value;
	}

	/// The issuing player, or nullptr for the server's number and anything outside the table.
	const CPlayer* Issuer(const SyncedAction& action)
	{
		return playerHandler.IsValidPlayer(action.GetPlayerID()) ? playerHandler.Player(action.GetPlayerID()) : nullptr;
	}

	class CheatActionExecutor : public ISyncedActionExecutor {
	public:
		CheatActionExecutor()
		    : ISyncedActionExecutor(
		          "Cheat", "Enables/Disables cheating, which is required for a lot of other commands to be usable")
		{
		}
		bool Execute(const SyncedAction& action) const override
		{
			gs->cheatEnabled = Switched(gs->cheatEnabled, action.GetArgs());
			LogSwitch("Cheating", gs->cheatEnabled);
			return true;
		}
	};

	class NoHelpActionExecutor : public ISyncedActionExecutor {
	public:
		NoHelpActionExecutor() : ISyncedActionExecutor("NoHelp", "Enables/Disables widgets (LuaUI control)") {}
		bool Execute(const SyncedAction& action) const override
		{
			gs->noHelperAIs = Switched(gs->noHelperAIs, action.GetArgs());
			selectedUnitsHandler.PossibleCommandChange(nullptr);
			LogSwitch("LuaUI control", gs->noHelperAIs);
			return true;
		}
	};

	class NoSpecDrawActionExecutor : public ISyncedActionExecutor {
	public:
		NoSpecDrawActionExecutor()
		    : ISyncedActionExecutor("NoSpecDraw", "Allows/Disallows spectators to draw on the map")
		{
		}
		bool Execute(const SyncedAction& action) const override
		{
			// The drawer holds the setting, so without one there is nothing to switch. This is the
			// one caller that passes inverse as true.
			if (inMapDrawer != nullptr)
				inMapDrawer->SetSpecMapDrawingAllowed(
				    Switched(inMapDrawer->GetSpecMapDrawingAllowed(), action.GetArgs(), true));
			return true;
		}
	};

	// The mode is a number from 0 to 3, in which 1 stands for allied teams, 2 for enemy teams and
	// 3 for both, as the States texts show.
	class GodModeActionExecutor : public ISyncedActionExecutor {
	public:
		GodModeActionExecutor()
		    : ISyncedActionExecutor(
		          "GodMode",
		          "Enables/Disables god-mode, which allows all players (even spectators) to control all "
		          "units (even during replays, which will DESYNC them)",
		          true)
		{
		}
		bool Execute(const SyncedAction& action) const override
		{
			if (action.GetArgs().empty())
				gs->godMode = 3 - std::clamp(gs->godMode, 0, 3);
			else
				gs->godMode = std::clamp(StringToInt<int>(action.GetArgs()), 0, 3);
			GameView().UpdateTeams();
			CPlayer::UpdateControlledTeams();
			static constexpr const char* States[] = {
			    "[GodModeAction] god-mode disabled", "[GodModeAction] god-mode enabled (allied teams)",
			    "[GodModeAction] god-mode enabled (enemy teams)", "[GodModeAction] god-mode enabled (all teams)"};
			LOG_L(L_NOTICE, "%s", States[gs->godMode]);
			return true;
		}
	};

	// The argument picks an ally team, not a state: "1" toggles ally team 1. Each call inverts
	// what that team has at the moment, so the same command twice restores it.
	class GlobalLosActionExecutor : public ISyncedActionExecutor {
	public:
		GlobalLosActionExecutor()
		    : ISyncedActionExecutor(
		          "GlobalLOS",
		          "Enables/Disables global line-of-sight, which makes the whole map permanently visible "
		          "to everyone or to a specific allyteam",
		          true)
		{
		}
		bool Execute(const SyncedAction& action) const override
		{
			const unsigned numAllyTeams = static_cast<unsigned>(teamHandler.AllyTeamCount());
			if (action.GetArgs().empty()) {
				// Each ally team is flipped on its own, so mixed states stay mixed: on and off
				// become off and on.
				for (unsigned a = 0; a < numAllyTeams; ++a)
					Toggle(a);
				LOG_L(L_NOTICE, "[GlobalLosActionExecutor] global LOS toggled for all allyteams");
				return true;
			}
			// The cast to unsigned lets one comparison reject both ends: -1 becomes 4294967295,
			// which is not below numAllyTeams.
			const unsigned allyTeam = static_cast<unsigned>(StringToInt<int>(action.GetArgs()));
			if (allyTeam >= numAllyTeams) {
				LOG_L(L_NOTICE, "[GlobalLosActionExecutor] bad allyteam %u", allyTeam);
				return true;
			}
			Toggle(allyTeam);
			LOG_L(L_NOTICE, "[GlobalLosActionExecutor] global LOS toggled for allyteam %u", allyTeam);
			return true;
		}

	private:
		static void Toggle(unsigned allyTeam)
		{
			const int a = static_cast<int>(allyTeam);
			if (losHandler != nullptr)
				losHandler->SetGlobalLOS(a, !losHandler->HasGlobalLOS(a));
		}
	};

	class NoCostActionExecutor : public ISyncedActionExecutor {
	public:
		NoCostActionExecutor()
		    : ISyncedActionExecutor("NoCost",
		                            "Enables/Disables everything-for-free, which allows everyone to build everything "
		                            "for zero resource costs",
		                            true)
		{
		}
		bool Execute(const SyncedAction& action) const override
		{
			const bool noCost = Switched(unitDefHandler->GetNoCost(), action.GetArgs());
			unitDefHandler->SetNoCost(noCost);
			LogSwitch("Everything-for-free (no resource costs for building)", noCost);
			return true;
		}
	};

	class GiveActionExecutor : public ISyncedActionExecutor {
	public:
		GiveActionExecutor()
		    : ISyncedActionExecutor(
		          "Give",
		          "Places one or multiple units of a single or multiple types on the map, instantly; by "
		          "default belonging to your own team",
		          true)
		{
		}
		bool Execute(const SyncedAction& action) const override
		{
			const CPlayer* player = Issuer(action);
			// The loader is handed the issuer's team, so a missing player or an invalid team ends
			// the command before its arguments are even split into words.
			if (player == nullptr || !teamHandler.ValidTeam(player->team))
				return true;
			CUnitLoader::GetInstance()->ParseAndExecuteGiveUnitsCommand(CSimpleParser::Tokenize(action.GetArgs(), 0),
			                                                            player->team);
			return true;
		}
	};

	// Shared body of Destroy and Remove, which differ only in name, description and isDestroy. The
	// unit ids are handled one by one, and a bad one does not stop the rest.
	class BaseDestroyActionExecutor : public ISyncedActionExecutor {
	public:
		BaseDestroyActionExecutor(const char* command, const char* description, bool isDestroy)
		    : ISyncedActionExecutor(command, description, true), isDestroy(isDestroy)
		{
		}
		bool Execute(const SyncedAction& action) const override
		{
			const std::vector<std::string> words = CSimpleParser::Tokenize(action.GetArgs(), 0);
			if (words.empty()) {
				LOG_L(L_WARNING, "not enough arguments (\"/%s <unitID:int...>\")", GetCommand().c_str());
				return true;
			}
			LOG_L(L_NOTICE, "[%s] unitIDs: %s", GetCommand().c_str(), action.GetArgs().c_str());
			const unsigned maxUnits = static_cast<unsigned>(unitHandler->MaxUnits());
			for (const std::string& word : words) {
				const int id = StringToInt<int>(word);
				// The range test comes first, so GetUnit is not asked for an id outside 0 to
				// maxUnits - 1; a negative id turns into a huge unsigned number and fails the test
				// too.
				CUnit* unit = (static_cast<unsigned>(id) < maxUnits) ? unitHandler->GetUnit(id) : nullptr;
				if (unit == nullptr) {
					LOG_L(L_NOTICE, "[%s] Wrong unitID: %i", GetCommand().c_str(), id);
					continue;
				}
				// The third argument is what separates the two commands: false for Destroy, true
				// for Remove, which is to skip the death sequence.
				unit->KillUnit(nullptr, false, !isDestroy, KilledByCheat);
			}
			return true;
		}

	private:
		bool isDestroy;
	};

	class DestroyActionExecutor : public BaseDestroyActionExecutor {
	public:
		DestroyActionExecutor()
		    : BaseDestroyActionExecutor("Destroy", "Destroys one or multiple units by unitID immediately", true)
		{
		}
	};

	class RemoveActionExecutor : public BaseDestroyActionExecutor {
	public:
		RemoveActionExecutor()
		    : BaseDestroyActionExecutor(
		          "Remove", "Removes one or multiple units by unitID immediately, bypassing death sequence", false)
		{
		}
	};

	class NoSpectatorChatActionExecutor : public ISyncedActionExecutor {
	public:
		NoSpectatorChatActionExecutor()
		    : ISyncedActionExecutor("NoSpectatorChat", "Enables/Disables spectators to use the chat")
		{
		}
		bool Execute(const SyncedAction& action) const override
		{
			if (game == nullptr)
				return true;
			game->noSpectatorChat = Switched(game->noSpectatorChat, action.GetArgs());
			// The flag forbids chat while the message speaks of chat being allowed, hence the
			// negation: a true flag logs "Spectators chat is disabled!".
			LogSwitch("Spectators chat", !game->noSpectatorChat);
			return true;
		}
	};

	class ReloadCobActionExecutor : public ISyncedActionExecutor {
	public:
		ReloadCobActionExecutor() : ISyncedActionExecutor("ReloadCOB", "Reloads COB scripts", true) {}
		bool Execute(const SyncedAction& action) const override
		{
			if (game != nullptr)
				game->ReloadCOB(action.GetArgs(), action.GetPlayerID());
			return true;
		}
	};

	class ReloadCegsActionExecutor : public ISyncedActionExecutor {
	public:
		ReloadCegsActionExecutor() : ISyncedActionExecutor("ReloadCEGs", "Reloads CEG scripts", true) {}
		bool Execute(const SyncedAction& action) const override
		{
			explGenHandler.ReloadGenerators(action.GetArgs());
			return true;
		}
	};

	class DevLuaActionExecutor : public ISyncedActionExecutor {
	public:
		DevLuaActionExecutor()
		    : ISyncedActionExecutor("DevLua", "Enables/Disables Lua dev-mode (can cause desyncs if enabled)", true)
		{
		}
		bool Execute(const SyncedAction& action) const override
		{
			const bool devMode = Switched(CLuaHandle::GetDevMode(), action.GetArgs());
			CLuaHandle::SetDevMode(devMode);
			LogSwitch("Lua dev-mode (can cause desyncs if enabled)", devMode);
			return true;
		}
	};

	class EditDefsActionExecutor : public ISyncedActionExecutor {
	public:
		EditDefsActionExecutor()
		    : ISyncedActionExecutor("EditDefs",
		                            "Allows/Disallows editing of unit-, feature- and weapon-defs through Lua", true)
		{
		}
		bool Execute(const SyncedAction& action) const override
		{
			gs->editDefsEnabled = Switched(gs->editDefsEnabled, action.GetArgs());
			LogSwitch("Unit-, Feature- & Weapon-Def editing", gs->editDefsEnabled);
			return true;
		}
	};

	/// "LuaRules" and "LuaGaia": one behaviour over two environments.
	class LuaSplitActionExecutor : public ISyncedActionExecutor {
	public:
		using Handle = CSplitLuaHandle* (*)();
		using Load = bool (*)(bool);
		using Free = bool (*)();

		LuaSplitActionExecutor(const char* name, const char* description, bool gaia)
		    : ISyncedActionExecutor(name, description), gaia(gaia)
		{
		}
		// The known words must match the whole argument text exactly; anything else is treated as
		// a chat message for the scripts. Loading, disabling and switching call-ins go through
		// Allowed, while reloadunsynced and chat messages do not.
		bool Execute(const SyncedAction& action) const override
		{
			// With Lua Gaia not in use, every LuaGaia command is dropped silently, chat messages
			// included.
			if (gaia && !gs->useLuaGaia)
				return true;
			const std::string& args = action.GetArgs();
			const char* name = GetCommand().c_str();
			if (args == "reload" || args == "enable") {
				if (!Allowed(action))
					return true;
				if (args == "enable" && Current() != nullptr) {
					LOG_L(L_WARNING, "%s is already loaded", name);
					return true;
				}
				// A reload reads the game and its minimap as the handle it replaces did.
				const SLuaGameView view = (Current() != nullptr) ? Current()->GetGameView() : GameHooks::LuaGameView();
				// The old handle goes before the new one is loaded, which is why its view had to
				// be taken first.
				FreeIt();
				// A failed load is followed by a free, so that no half-loaded handle stays behind;
				// the check of Current() below then decides which message is logged.
				if (!LoadIt(view))
					FreeIt();
				if (Current() != nullptr)
					LOG_L(L_NOTICE, "%s loaded", name);
				else
					LOG_L(L_ERROR, "%s loading failed", name);
				return true;
			}
			if (args == "disable") {
				if (Allowed(action)) {
					FreeIt();
					LOG_L(L_NOTICE, "%s disabled", name);
				}
				return true;
			}
			if (args == "scallins" || args == "ucallins") {
				if (Allowed(action))
					ToggleCallIns(args == "scallins");
				return true;
			}
			CSplitLuaHandle* handle = Current();
			if (handle == nullptr) {
				LOG_L(L_NOTICE, "%s is not loaded", name);
				return true;
			}
			// Only the unsynced half is rebuilt; the synced half is left as it is, and Allowed is
			// not asked.
			if (args == "reloadunsynced") {
				handle->FreeUnsynced();
				if (handle->LoadUnsynced())
					LOG_L(L_NOTICE, "unsynced %s loaded", name);
				else
					LOG_L(L_ERROR, "loading unsynced %s failed", name);
				return true;
			}
			// The synced half sees the message first and can keep it by returning true; otherwise
			// the unsynced half gets it, if there is one.
			if (!handle->GetSyncedHandle().GotChatMsg(args, action.GetPlayerID())) {
				if (CUnsyncedLuaHandle* unsynced = handle->GetUnsyncedHandle())
					unsynced->GotChatMsg(args, action.GetPlayerID());
			}
			return true;
		}

	private:
		// Reads the global anew at each call, as loading and freeing change it. The casts give
		// both branches the common base type, and a null pointer stays null.
		CSplitLuaHandle* Current() const
		{
			return gaia ? static_cast<CSplitLuaHandle*>(luaGaia) : static_cast<CSplitLuaHandle*>(luaRules);
		}
		bool LoadIt(const SLuaGameView& view) const
		{
			return gaia ? CLuaGaia::LoadHandler(false, LuaUnsyncedHalf::Make, view)
			            : CLuaRules::LoadHandler(false, LuaUnsyncedHalf::Make, view);
		}
		void FreeIt() const { gaia ? CLuaGaia::FreeHandler() : CLuaRules::FreeHandler(); }

		// Needs cheats on and the first game frame reached; frameNum is -1 until then. With both
		// missing, the cheat warning is the one logged.
		bool Allowed(const SyncedAction& action) const
		{
			if (gs->cheatEnabled && gs->frameNum != -1)
				return true;
			if (!gs->cheatEnabled)
				LOG_L(L_WARNING, "synced %s scripts require cheating to %s", action.GetCmd().c_str(),
				      action.GetArgs().c_str());
			else
				LOG_L(L_WARNING, "cannot execute /%s %s before first gameframe", action.GetCmd().c_str(),
				      action.GetArgs().c_str());
			return false;
		}

		// The event handler's client list is itself the on/off state, so there is no flag to keep
		// in step. The handle stays loaded; it is merely taken off the list or put back on it.
		void ToggleCallIns(bool syncedPart) const
		{
			CSplitLuaHandle* handle = Current();
			if (handle == nullptr) {
				LOG_L(L_NOTICE, "%s is not loaded", GetCommand().c_str());
				return;
			}
			// Both halves are cast to CEventClient because the list is searched by that pointer,
			// and the base part's address may differ from the handle's own.
			CEventClient* part = syncedPart ? static_cast<CEventClient*>(&handle->GetSyncedHandle())
			                                : static_cast<CEventClient*>(handle->GetUnsyncedHandle());
			if (part == nullptr)
				return;
			const auto& clients = eventHandler.GetClients();
			// Saved before the list changes, because the message below needs the earlier state: if
			// it was subscribed, the call-ins have just been disabled.
			const bool subscribed = std::find(clients.begin(), clients.end(), part) != clients.end();
			if (subscribed)
				eventHandler.RemoveClient(part);
			else
				eventHandler.AddClient(part);
			LOG_L(L_NOTICE, "%s %s callins %s", GetCommand().c_str(), syncedPart ? "synced" : "unsynced",
			      subscribed ? "disabled" : "enabled");
		}

		bool gaia;
	};

	class DesyncActionExecutor : public ISyncedActionExecutor {
	public:
		DesyncActionExecutor()
		    : ISyncedActionExecutor("Desync",
		                            "Allows creating an artificial desync of the local client with the rest of the "
		                            "participating hosts",
		                            true)
		{
		}
		bool Execute(const SyncedAction& action) const override
		{
			// Player number 255 is replaced by 0, so player 0's client is then the one that
			// diverges.
			const int player = (action.GetPlayerID() == 255) ? 0 : action.GetPlayerID();
			// Looks from the highest id down, changes the first unit found and stops; with no
			// units nothing is changed.
			for (int id = unitHandler->MaxUnits() - 1; id >= 0; --id) {
				CUnit* unit = unitHandler->GetUnit(id);
				if (unit == nullptr)
					continue;
				// Every client adds 1 here; the next statement adds 1 more on the chosen player's
				// client and takes 1 off elsewhere. From x = 100 that client ends at 102, while
				// the others are back at 100.
				unit->midPos.x += 1.0f;
				// The one deliberate read of the local player: its client goes one way, all others the other.
				unit->midPos.x += (gu->myPlayerNum == player) ? 1.0f : -1.0f;
				break;
			}
			LOG_L(L_ERROR, "Desyncing in frame %d.", gs->frameNum);
			return true;
		}
	};

	class AtmActionExecutor : public ISyncedActionExecutor {
	public:
		AtmActionExecutor()
		    : ISyncedActionExecutor(
		          "Atm", "Gives the specified amount (default 1000) of each resource to the issuing player's team",
		          true)
		{
		}
		bool Execute(const SyncedAction& action) const override
		{
			const CPlayer* player = Issuer(action);
			if (player == nullptr || !teamHandler.ValidTeam(player->team))
				return true;
			// No argument gives 1000, and negative amounts become 0, so the command cannot drain a
			// team: "-500" adds nothing.
			const int amount = action.GetArgs().empty() ? 1000 : std::max(0, StringToInt<int>(action.GetArgs()));
			const float each = static_cast<float>(amount);
			teamHandler.Team(player->team)->AddResources(SResourcePack(each, each), true);
			return true;
		}
	};

	// Checks the issuer first, then walks all teams: an allied team without an active player is
	// handed over whole, while one with a player still in the game is left alone.
	class TakeActionExecutor : public ISyncedActionExecutor {
	public:
		TakeActionExecutor()
		    : ISyncedActionExecutor("Take",
		                            "Transfers all units of allied teams without any active players to the team of the "
		                            "issuing player")
		{
		}
		bool Execute(const SyncedAction& action) const override
		{
			const CPlayer* player = Issuer(action);
			if (player == nullptr || !teamHandler.ValidTeam(player->team))
				return true;
			// A spectator can carry a valid team number too, so the team test above does not stop
			// one; cheats lift this ban.
			if (player->spectator && !gs->cheatEnabled)
				return true;
			if (game == nullptr || !game->playing)
				return true;
			const int team = player->team;
			for (int k = 0; k < teamHandler.TeamCount(); ++k) {
				if (!teamHandler.IsAlly(teamHandler.AllyTeamOf(k), teamHandler.AllyTeamOf(team)))
					continue;
				// Also passes over a playing issuer's own team, as the issuer counts as its active
				// player.
				if (HasActivePlayer(k))
					continue;
				teamHandler.Team(k)->GiveEverythingTo(static_cast<unsigned>(team));
			}
			return true;
		}

	private:
		// All three conditions must hold for the same player, so a team left with only spectators
		// or inactive players counts as having none.
		static bool HasActivePlayer(int team)
		{
			for (int p = 0; p < playerHandler.NumPlayers(); ++p) {
				const CPlayer* other = playerHandler.Player(p);
				if (other->active && !other->spectator && other->team == team)
					return true;
			}
			return false;
		}
	};

	class SkipActionExecutor : public ISyncedActionExecutor {
	public:
		SkipActionExecutor() : ISyncedActionExecutor("Skip", "Fast-forwards to a given frame, or stops fast-forwarding")
		{
		}
		bool Execute(const SyncedAction& action) const override
		{
			const std::string& args = action.GetArgs();
			// A prefix test, since a frame number may follow: "start 500" is read from position 6
			// and gives 500.
			if (args.rfind("start", 0) == 0) {
				// "start" alone has no frame: nothing is read past the end.
				const int frame = (args.size() > 6) ? StringToInt<int>(args.substr(6)) : 0;
				if (game != nullptr)
					game->StartSkip(frame);
				LOG_L(L_NOTICE, "Skipping to frame %i", frame);
				return true;
			}
			if (args == "end") {
				if (game != nullptr)
					game->EndSkip();
				LOG_L(L_NOTICE, "Skip finished");
				return true;
			}
			LOG_L(L_WARNING, "/%s: wrong syntax", GetCommand().c_str());
			return true;
		}
	};

	template <class Executor, typename... Args> void Add(SyncedGameCommands& commands, Args&&... args)
	{
		commands.AddActionExecutor(commands.AllocActionExecutor<Executor>(std::forward<Args>(args)...));
	}
} // namespace
} // namespace SyncedActions

// Returns the Take executor without having registered it, so the caller has to deal with that
// pointer if the command is to be reachable. The other executors are registered here.
ISyncedActionExecutor* AddSyncedActionExecutors(SyncedGameCommands& commands)
{
	using namespace SyncedActions;
	Add<CheatActionExecutor>(commands);
	Add<NoHelpActionExecutor>(commands);
	Add<NoSpecDrawActionExecutor>(commands);
	Add<GodModeActionExecutor>(commands);
	Add<GlobalLosActionExecutor>(commands);
	Add<NoCostActionExecutor>(commands);
	Add<GiveActionExecutor>(commands);
	Add<DestroyActionExecutor>(commands);
	Add<RemoveActionExecutor>(commands);
	Add<NoSpectatorChatActionExecutor>(commands);
	Add<ReloadCobActionExecutor>(commands);
	Add<ReloadCegsActionExecutor>(commands);
	Add<DevLuaActionExecutor>(commands);
	Add<EditDefsActionExecutor>(commands);
	Add<LuaSplitActionExecutor>(
	    commands, "LuaRules", "Allows reloading or disabling LuaRules, and to send a chat message to LuaRules scripts",
	    false);
	Add<LuaSplitActionExecutor>(commands, "LuaGaia",
	                            "Allows reloading or disabling LuaGaia, and to send a chat message to LuaGaia scripts",
	                            true);
	Add<DesyncActionExecutor>(commands);
	Add<AtmActionExecutor>(commands);
	// Calls AllocActionExecutor directly, because Add would also register the executor.
	ISyncedActionExecutor* take = commands.AllocActionExecutor<TakeActionExecutor>();
	Add<SkipActionExecutor>(commands);
	return take;
}
