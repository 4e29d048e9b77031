// The game control and player actions: leaving, saving, desync dumps, ping and
// smoothing, speed and pause, the local player's team and view, alliances,
// direct control, the unsynced halves of "Give", "Destroy" and "Remove", and
// the interface's Lua environments.
#include "Game/Actions/ActionSupport.h"
#include "Game/Actions/ActionTargets.h"
#include "Game/Actions/UnsyncedActionExecutors.h"
#include "Game/Game.h"
#include "Game/GameCommands.h"
#include "Game/GameView.h"
#include "Game/Players/PlayerHandler.h"
#include "Game/Sync/DumpState.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Interface/UI/MouseHandler.h"
#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Map/ReadMap.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Net/Server/GameServer.h"
#include "Records/Setup/GameSetup.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Rendering/Map/ViewHeights.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/GlobalConfig.h"
#include "System/Log/ILog.h"
#include "System/Misc/TarnelTime.h"
#include "System/StringUtil.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace PlayerActions {
namespace {
	/// Whether the running command line is one that content sent (SendCommands).
	bool ContentRunsThis()
	{
		// Without a config handler the line counts as the person's own. The two save commands use
		// this to decide whether a file may be replaced.
		return configHandler != nullptr && configHandler->RunningContentCommands();
	}
} // namespace
using Actions::SendCommand;
using Actions::Switched;
using Actions::Words;

namespace {
	// Without a connection the packet is dropped silently, so the executors below can send without
	// checking and still report true.
	void Send(std::shared_ptr<const netcode::RawPacket> packet)
	{
		if (clientNet != nullptr)
			clientNet->Send(std::move(packet));
	}

	CBaseNetProtocol& Protocol()
	{
		return CBaseNetProtocol::Get();
	}

	// The player number travels as one byte in the messages below.
	uint8_t MyPlayer()
	{
		return static_cast<uint8_t>(gu->myPlayerNum);
	}

	/// Halves rounded away from zero, as the speed steps want.
	float SnapToInteger(float s, float fraction)
	{
		// The caller passes the part of s above the whole number below it. Repeated steps of 0.1
		// or 0.2 pick up float error, so 0.9 + 0.1 may miss 1 by a hair; a fraction within 0.01 of
		// a whole number is pulled onto it, while 1.1 stays as it is.
		return (fraction < 0.01f || fraction > 0.99f) ? std::round(s) : s;
	}

	// Only tells the user which key opens the quit menu; it quits nothing.
	class QuitMessageActionExecutor : public IUnsyncedActionExecutor {
	public:
		QuitMessageActionExecutor()
		    : IUnsyncedActionExecutor("QuitMessage",
		                              "Deprecated, see /Quit instead (was used to quit the game immediately)")
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			// With no receiver in front, or with the quit box already there, the hint is pointless
			// and the action reports false.
			const CInputReceiver* front = GameView().FrontReceiver();
			if (front == nullptr || IActionTargets::Get().IsQuitBox(front))
				return false;
			const std::vector<std::string> keys = GameView().Hotkeys("quitmenu");
			LOG_L(L_NOTICE, "Press %s to access the quit menu", keys.empty() ? "<none>" : keys.front().c_str());
			return true;
		}
	};

	class QuitMenuActionExecutor : public IUnsyncedActionExecutor {
	public:
		QuitMenuActionExecutor() : IUnsyncedActionExecutor("QuitMenu", "Opens the quit-menu, if it is not already open")
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			// A quit box already in front is not opened a second time.
			const CInputReceiver* front = GameView().FrontReceiver();
			if (front == nullptr || IActionTargets::Get().IsQuitBox(front))
				return false;
			// The end-game window also keeps the quit box from opening.
			if (IActionTargets::Get().IsEndGameWindowShown())
				return false;
			IActionTargets::Get().OpenQuitBox();
			return true;
		}
	};

	class QuitActionExecutor : public IUnsyncedActionExecutor {
	public:
		QuitActionExecutor() : IUnsyncedActionExecutor("QuitForce", "Exits game to system") {}
		bool Execute(const UnsyncedAction&) const override
		{
			LOG_L(L_NOTICE, "[QuitAction] user exited to system");
			// Only raises a flag; nothing is closed or freed here.
			gu->globalQuit.store(true);
			return true;
		}
	};

	class ReloadActionExecutor : public IUnsyncedActionExecutor {
	public:
		ReloadActionExecutor() : IUnsyncedActionExecutor("ReloadForce", "Exits game to menu") {}
		bool Execute(const UnsyncedAction&) const override
		{
			LOG_L(L_NOTICE, "[ReloadAction] user exited to menu");
			// The setup is the game's own record; no script means back to the menu.
			const_cast<CGameSetup*>(gameSetup)->reloadScript.clear();
			// Raised after the script is cleared, so that code acting on the flag does not find
			// the old script still in place.
			gu->globalReload.store(true);
			return true;
		}
	};

	// One class serves both "Save" and "LuaSave"; the flag picks the command name and the file
	// ending.
	class SaveActionExecutor : public IUnsyncedActionExecutor {
	public:
		// The base class is built before the member, so the name is chosen from the parameter and
		// not from the field.
		explicit SaveActionExecutor(bool usesClassRegistry)
		    : IUnsyncedActionExecutor(
		          usesClassRegistry ? "Save" : "LuaSave",
		          "Save the game state to a specific file, add -y to overwrite when file is already "
		          "present"),
		      usesClassRegistry(usesClassRegistry)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			const std::vector<std::string> words = Words(action.GetArgs());
			// A file name and at most one option. A name with a space in it splits into more
			// words, so "my game -y" is refused for having three.
			if (words.empty() || words.size() > 2)
				return false;
			// The name comes from Lua and AIs as well as the user: it stays inside "Saves".
			const std::string& name = words[0];
			// The name is pasted between "Saves/" and the ending, so both kinds of slash are
			// refused on every platform. The test for ".." is a plain text search, so "a..b" is
			// refused too.
			if (name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) {
				LOG_L(L_WARNING, "/%s: the name \"%s\" may not hold \"/\", \"\\\" or \"..\"", GetCommand().c_str(),
				      EscapeForLog(name, 64).c_str());
				return true;
			}
			// Lines content runs never replace a save: the person's saves are not its to overwrite.
			const bool mayReplace = words.size() == 2 && !ContentRunsThis();
			// For "/Save battle -y" typed by the user this calls Save("Saves/battle.qsf", "-y").
			// The same line run by content passes an empty option instead. The second word goes on
			// as typed; its meaning is not checked here.
			if (game != nullptr)
				game->Save("Saves/" + name + (usesClassRegistry ? ".qsf" : ".qlsf"), mayReplace ? words[1] : "");
			return true;
		}

	private:
		bool usesClassRegistry;
	};

	// The default key list binds "savegame" (Ctrl+Shift+F8): one key, one save slot.
	class QuickSaveActionExecutor : public IUnsyncedActionExecutor {
	public:
		// Takes no name, so it needs none of the name checks that "Save" makes.
		QuickSaveActionExecutor()
		    : IUnsyncedActionExecutor("SaveGame", "Save the game state to Saves/QuickSave.qsf, replacing it")
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			// The person's key replaces the quick save; content's lines save only where none is.
			if (game != nullptr)
				game->Save("Saves/QuickSave.qsf", ContentRunsThis() ? "" : "-y");
			return true;
		}
	};

	// Takes one to four words: first, last, period and whether to dump floats.
	class DumpStateActionExecutor : public IUnsyncedActionExecutor {
	public:
		DumpStateActionExecutor() : IUnsyncedActionExecutor("DumpState", "dump game-state to file") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			const std::vector<std::string> words = Words(action.GetArgs());
			if (words.empty() || words.size() > 4) {
				LOG_L(L_WARNING, "/DumpState: wrong syntax");
				return true;
			}
			const int first = StringToInt<int>(words[0]);
			// A missing last repeats the first, and a missing period is 1. So "100" gives the
			// range 100 to 100, and "100 200 10" gives 100 to 200 with a period of 10.
			const int last = (words.size() >= 2) ? StringToInt<int>(words[1]) : first;
			const int period = (words.size() >= 3) ? StringToInt<int>(words[2]) : 1;
			// Only a fourth word can turn floats on; Switched starts from false, as there is no
			// earlier state to toggle.
			const bool floats = (words.size() == 4) && Switched(false, words[3]);
			DumpState(first, last, period, floats, std::nullopt, false);
			return true;
		}
	};

	// Like DumpState but with a range only: "500" dumps 500 to 500, "500 600" dumps 500 to 600.
	class DumpRNGActionExecutor : public IUnsyncedActionExecutor {
	public:
		DumpRNGActionExecutor() : IUnsyncedActionExecutor("DumpRNG", "dump SyncedRNG-state to file") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			const std::vector<std::string> words = Words(action.GetArgs());
			if (words.empty() || words.size() > 2) {
				LOG_L(L_WARNING, "/DumpRNG: wrong syntax");
				return true;
			}
			const int first = StringToInt<int>(words[0]);
			DumpRNG(first, (words.size() == 2) ? StringToInt<int>(words[1]) : first);
			return true;
		}
	};

	class NetPingActionExecutor : public IUnsyncedActionExecutor {
	public:
		NetPingActionExecutor() : IUnsyncedActionExecutor("NetPing", "Send a ping request to the server") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			// The tag is one byte in the packet, so only the low eight bits of the number are
			// kept: 300 becomes 44.
			const uint8_t tag = static_cast<uint8_t>(StringToInt<int>(action.GetArgs()) & 0xFF);
			// The local clock in milliseconds goes out with the request.
			const float now = static_cast<float>(tarnel_time::GetTime().ToMilliSecsi());
			Send(Protocol().SendPing(MyPlayer(), tag, now));
			return true;
		}
	};

	class NetMsgSmoothingActionExecutor : public IUnsyncedActionExecutor {
	public:
		NetMsgSmoothingActionExecutor()
		    : IUnsyncedActionExecutor("NetMsgSmoothing",
		                              "Toggles whether client will use net-message smoothing; better for unstable "
		                              "connections")
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			// Flips the value in memory and ignores any arguments; nothing is written to the
			// configuration here.
			globalConfig.useNetMessageSmoothingBuffer = !globalConfig.useNetMessageSmoothingBuffer;
			LOG_L(L_NOTICE, "net-message smoothing %s",
			      globalConfig.useNetMessageSmoothingBuffer ? "enabled" : "disabled");
			return true;
		}
	};

	class SpeedControlActionExecutor : public IUnsyncedActionExecutor {
	public:
		SpeedControlActionExecutor()
		    : IUnsyncedActionExecutor("SpeedControl",
		                              "Sets how server adjusts speed according to player's CPU load, 1: "
		                              "use average, 0: use highest")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// Needs a game server in this process, so a client that is only connected to another
			// machine gets false.
			if (gameServer == nullptr || game == nullptr)
				return false;
			// Either path leaves 0 or 1. With no argument 0 becomes 1 and anything else 0; with
			// one, "5" counts as 1 and "-1" as 0.
			if (action.GetArgs().empty())
				game->speedControl = (game->speedControl == 0) ? 1 : 0;
			else
				game->speedControl = (StringToInt<int>(action.GetArgs()) > 0) ? 1 : 0;
			// The server is given the new value after the game's own copy is set, so both hold the
			// same one.
			gameServer->UpdateSpeedControl(game->speedControl);
			return true;
		}
	};

	class PauseActionExecutor : public IUnsyncedActionExecutor {
	public:
		PauseActionExecutor()
		    : IUnsyncedActionExecutor("Pause", "Pause/Unpause the game", false,
		                              {{"", "Toggles the pause state"}, {"<on|off>", "Pauses or resumes the game"}})
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// Before play has started there is nothing to pause, and the action reports false.
			if (game == nullptr || !game->playing)
				return false;
			// The local state changes first and the packet carries the resulting state, not a
			// request to toggle. A second press at once starts from the changed value and so sends
			// the opposite.
			game->paused = Switched(game->paused, action.GetArgs());
			Send(Protocol().SendPause(MyPlayer(), game->paused ? 1 : 0));
			return true;
		}
	};

	class SpeedUpActionExecutor : public IUnsyncedActionExecutor {
	public:
		SpeedUpActionExecutor()
		    : IUnsyncedActionExecutor("SpeedUp", "Increases the simulation speed. The engine will try to simulate more "
		                                         "frames per second")
		{
		}
		// Sends an absolute speed worked out from the wanted factor and leaves that factor alone.
		// If it has not changed between two presses, both send the same speed.
		bool Execute(const UnsyncedAction&) const override
		{
			Send(Protocol().SendUserSpeed(MyPlayer(), Next(gs->wantedSpeedFactor)));
			return true;
		}
		// The step grows with the speed: 0.1 below 2, 0.2 below 5, 0.5 below 10 and 1 from there
		// on. So 1.0 goes to 1.1, 4.8 to 5.0, 5.0 to 5.5 and 10 to 11.
		static float Next(float s)
		{
			if (s < 5.0f) {
				s += (s < 2.0f) ? 0.1f : 0.2f;
				// Steps of 0.1 and 0.2 have no exact binary form, so the result is snapped. The
				// larger steps, 0.5 and 1, are exact and are returned without it.
				return SnapToInteger(s, s - std::trunc(s));
			}
			return s + ((s < 10.0f) ? 0.5f : 1.0f);
		}
	};

	class SlowDownActionExecutor : public IUnsyncedActionExecutor {
	public:
		SlowDownActionExecutor()
		    : IUnsyncedActionExecutor("SlowDown",
		                              "Decreases the simulation speed. The engine will try to simulate less "
		                              "frames per second")
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			Send(Protocol().SendUserSpeed(MyPlayer(), Next(gs->wantedSpeedFactor)));
			return true;
		}
		// Walks back down the steps of SpeedUp. A change to the limits or steps in one has to be
		// made in the other, or the two keys stop undoing each other.
		static float Next(float s)
		{
			static constexpr float Limits[] = {2.0f, 5.0f, 10.0f, std::numeric_limits<float>::max()};
			static constexpr float Steps[] = {0.1f, 0.2f, 0.5f, 1.0f};
			size_t i = 0;
			// The strict comparison gives a speed right on a limit the smaller step below it: 2.0
			// goes to 1.9, 5.0 to 4.8 and 10 to 9.5, while 11 goes to 10. Stopping at 3 keeps the
			// index inside both arrays.
			while (i < 3 && Limits[i] < s)
				++i;
			s -= Steps[i];
			return SnapToInteger(s, s - std::floor(s));
		}
	};

	// Sends the speed as typed. The minimum and maximum speeds are not applied here.
	class SetGamespeedActionExecutor : public IUnsyncedActionExecutor {
	public:
		SetGamespeedActionExecutor()
		    : IUnsyncedActionExecutor("SetSpeed",
		                              "Set the simulation speed to any positive value, bounded by the minimum "
		                              "and maximum game speed settings.")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			if (action.GetArgs().empty())
				return false;
			bool failed = false;
			const float speed = StringToInt<float>(action.GetArgs(), &failed);
			// Written as a negated "greater than" so that NaN is refused along with zero and
			// negative numbers, since any comparison with NaN is false.
			if (failed || !(speed > 0.0f))
				return false;
			Send(Protocol().SendUserSpeed(MyPlayer(), speed));
			return true;
		}
	};

	class ShareDialogActionExecutor : public IUnsyncedActionExecutor {
	public:
		ShareDialogActionExecutor()
		    : IUnsyncedActionExecutor("ShareDialog", "Opens the share dialog for sending units and resources to other "
		                                             "players")
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			// A spectator has nothing to share, so the dialog stays closed.
			if (gu->spectating)
				return false;
			// As with the quit menu, a share box already in front is not opened again.
			const CInputReceiver* front = GameView().FrontReceiver();
			if (front == nullptr || IActionTargets::Get().IsShareBox(front))
				return false;
			IActionTargets::Get().OpenShareBox();
			return true;
		}
	};

	// Only asks to join the team; the local team fields are left alone, unlike in SpecTeam below.
	class TeamActionExecutor : public IUnsyncedActionExecutor {
	public:
		TeamActionExecutor() : IUnsyncedActionExecutor("Team", "Lets the local user change to another team", true) {}
		bool Execute(const UnsyncedAction& action) const override
		{
			bool failed = false;
			const int team = StringToInt<int>(action.GetArgs(), &failed);
			// The check comes before the number is cut to one byte. Without it 256 would turn into
			// team 0.
			if (!failed && teamHandler.ValidTeam(team))
				Send(Protocol().SendJoinTeam(MyPlayer(), static_cast<uint8_t>(team)));
			else
				LOG_L(L_WARNING, "[%s] team %d does not exist", "Execute", team);
			return true;
		}
	};

	class SpectatorActionExecutor : public IUnsyncedActionExecutor {
	public:
		SpectatorActionExecutor()
		    : IUnsyncedActionExecutor("Spectator",
		                              "Lets the local user give up control over a team and start spectating")
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			// Someone who already spectates has no team to resign from.
			if (gu->spectating)
				return false;
			// Only the request is sent; the local spectating flag is not touched here.
			Send(Protocol().SendResign(MyPlayer()));
			return true;
		}
	};

	// Changes the followed team on this client alone: no packet is sent.
	class SpecTeamActionExecutor : public IUnsyncedActionExecutor {
	public:
		SpecTeamActionExecutor()
		    : IUnsyncedActionExecutor("SpecTeam", "Lets the local user specify the team to follow if he is a spectator")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			if (!gu->spectating)
				return false;
			bool failed = false;
			const int team = StringToInt<int>(action.GetArgs(), &failed);
			if (failed || !teamHandler.ValidTeam(team))
				return false;
			// Already following that team, so the updates and the event below are skipped, yet the
			// request counts as met.
			if (team == gu->myTeam)
				return true;
			// Both fields are set before UpdateTeams and PlayerChanged run, so that whatever reads
			// them from there sees the new team together with its own ally team.
			gu->myTeam = team;
			gu->myAllyTeam = teamHandler.AllyTeamOf(team);
			GameView().UpdateTeams();
			eventHandler.PlayerChanged(gu->myPlayerNum);
			// The copy is made only while full view is off, and after the ally team has changed.
			if (CViewHeights* heights = CViewHeights::Get(); !gu->spectatingFullView && heights != nullptr)
				heights->CopySyncedToUnsynced();
			LOG_L(L_NOTICE, "[SpecTeamAction] local client %d now spectating team %d and allyteam %d", gu->myPlayerNum,
			      gu->myTeam, gu->myAllyTeam);
			return true;
		}
	};

	class SpecFullViewActionExecutor : public IUnsyncedActionExecutor {
	public:
		SpecFullViewActionExecutor()
		    : IUnsyncedActionExecutor(
		          "SpecFullView",
		          "Sets or toggles LOS settings if the local user is a spectator. Fullview: See everything, otherwise "
		          "visibility is determined by the current team. Fullselect: Whether all units can be selected",
		          false,
		          {{"", "Toggles both Fullview and Fullselect from current values"},
		           {"0", "Not Fullview, Not Fullselect"},
		           {"1", "Fullview, Not Fullselect"},
		           {"2", "Not Fullview, Fullselect"},
		           {"3", "Fullview, Fullselect (default)"}})
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			if (!gu->spectating)
				return false;
			// Kept from before the change, since both the toggle and the height copy below depend
			// on it.
			const bool oldFullView = gu->spectatingFullView;
			if (action.GetArgs().empty()) {
				// Both settings take the opposite of the old full view, not each of its own value.
				// From full view without full select, both end up off.
				gu->spectatingFullView = gu->spectatingFullSelect = !oldFullView;
			} else {
				// The lowest bit is full view and the next one full select, so 2 gives select
				// without view. Higher bits are ignored: 7 acts like 3.
				const int mode = StringToInt<int>(action.GetArgs());
				gu->spectatingFullView = (mode & 1) != 0;
				gu->spectatingFullSelect = (mode & 2) != 0;
			}
			GameView().UpdateTeams();
			eventHandler.PlayerChanged(gu->myPlayerNum);
			// Needed only when full view goes from off to on. Going from 1 to 3 changes only the
			// selection and copies nothing.
			if (CViewHeights* heights = CViewHeights::Get();
			    !oldFullView && gu->spectatingFullView && heights != nullptr)
				heights->CopySyncedToUnsynced();
			return true;
		}
	};

	class AllyActionExecutor : public IUnsyncedActionExecutor {
	public:
		AllyActionExecutor()
		    : IUnsyncedActionExecutor("Ally",
		                              "Starts/Ends alliance of the local player's ally-team with another ally-team")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			if (gu->spectating)
				return false;
			// When the setup fixes the alliances, the request ends here with a warning and nothing
			// is sent.
			if (gameSetup->fixedAllies) {
				LOG_L(L_WARNING, "In-game alliances are not allowed");
				return true;
			}
			const std::vector<std::string> words = Words(action.GetArgs());
			// Both flags start as failed, so that too few words are caught by the same check as
			// words that are no numbers. Words after the second are ignored.
			bool failedA = true;
			bool failedS = true;
			const int allyTeam = (words.size() >= 2) ? StringToInt<int>(words[0], &failedA) : -1;
			const int state = (words.size() >= 2) ? StringToInt<int>(words[1], &failedS) : -1;
			// The ally team goes into one byte: a number past the ally teams would name another.
			if (failedA || failedS || !teamHandler.ValidAllyTeam(allyTeam) || (state != 0 && state != 1) ||
			    allyTeam == gu->myAllyTeam) {
				LOG_L(L_WARNING, "/%s: wrong parameters (usage: /%s <other team> [0|1])", GetCommand().c_str(),
				      GetCommand().c_str());
				return true;
			}
			// By now the ally team is valid and not the player's own, and the state is 0 or 1. "2
			// 1" asks for an alliance with ally team 2 and "2 0" ends it.
			Send(Protocol().SendSetAllied(MyPlayer(), static_cast<uint8_t>(allyTeam), static_cast<uint8_t>(state)));
			return true;
		}
	};

	class ControlUnitActionExecutor : public IUnsyncedActionExecutor {
	public:
		ControlUnitActionExecutor() : IUnsyncedActionExecutor("ControlUnit", "Start to first-person-control a unit") {}
		bool Execute(const UnsyncedAction&) const override
		{
			if (gu->spectating)
				return false;
			// The selection gets its command ahead of the direct-control request. Spectators have
			// been turned away before either is sent.
			selectedUnitsHandler.SendCommand(Command(0, 0));
			Send(Protocol().SendDirectControl(MyPlayer()));
			return true;
		}
	};

	// Makes sure the line sent on carries a position, filling in the one under the pointer if the
	// user gave none.
	class GiveActionExecutor : public IUnsyncedActionExecutor {
	public:
		GiveActionExecutor()
		    : IUnsyncedActionExecutor(
		          "Give",
		          "Places one or multiple units of a single or multiple types on the map, instantly; "
		          "by default to your own team",
		          true)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// An "@" means that the user gave the position, so the action goes on unchanged.
			if (action.GetArgs().find('@') != std::string::npos) {
				SendCommand(action.GetAction());
				return true;
			}
			const float3 pos = PointerMapPosition();
			char text[256];
			// Coordinates are rounded to whole numbers. With the arguments "2 tank" and the point
			// (1024.4, 80.6, 2048), the text after the command is "2 tank @1024,81,2048".
			std::snprintf(text, sizeof(text), "%s %s @%.0f,%.0f,%.0f", GetCommand().c_str(), action.GetArgs().c_str(),
			              pos.x, pos.y, pos.z);
			SendCommand(std::string(text));
			return true;
		}

	private:
		// Finds the map point meant by the pointer: the minimap first, then the ground along the
		// line of sight.
		static float3 PointerMapPosition()
		{
			// The minimap is asked only if the pointer can be over it: interface not hidden and
			// mouse inside the window. A missing game or mouse object does not rule it out.
			const bool pointerShows =
			    (game == nullptr || !game->hideInterface) && (mouse == nullptr || !mouse->outsideWindow);
			if (pointerShows) {
				// Over the minimap the point it stands for is wanted, not the terrain that lies
				// behind it on the screen.
				if (const std::optional<float3> onMinimap = IActionTargets::Get().MinimapPositionUnderPointer())
					return *onMinimap;
			}
			const float3 from = IActionTargets::Get().CameraPosition().value_or(float3());
			const float3 dir = (mouse != nullptr) ? mouse->cursorDir : float3(0.0f, 0.0f, 1.0f);
			// Follows the view direction for 30000 times its length. The result is used as a
			// multiple of the same direction, starting from the camera.
			const float dist = CGround::LineGroundCol(from, from + dir * 30000.0f, true);
			return from + dir * dist;
		}
	};

	/// "Destroy" and "Remove" send the selection; the synced side does the work.
	class BaseDestroyActionExecutor : public IUnsyncedActionExecutor {
	public:
		BaseDestroyActionExecutor(const char* command, const char* description)
		    : IUnsyncedActionExecutor(command, description, true)
		{
		}
		// Turns the selection into a line of unit ids, for example the command followed by " 12
		// 40" for units 12 and 40.
		bool Execute(const UnsyncedAction& action) const override
		{
			const SelectedUnitSet& selected = selectedUnitsHandler.SelectedUnits();
			// With nothing selected no line is sent, so the synced side never gets the bare
			// command from here.
			if (selected.empty())
				return false;
			// The command word is taken from the action, which lets "Destroy" and "Remove" share
			// this method.
			std::string line = action.GetCmd();
			for (const int id : selected)
				line += " " + std::to_string(id);
			SendCommand(line);
			return true;
		}
	};

	// Differs from RemoveActionExecutor only in its name and description.
	class DestroyActionExecutor : public BaseDestroyActionExecutor {
	public:
		DestroyActionExecutor()
		    : BaseDestroyActionExecutor("Destroy", "Destroys one or multiple units by unitID immediately")
		{
		}
	};

	class RemoveActionExecutor : public BaseDestroyActionExecutor {
	public:
		RemoveActionExecutor()
		    : BaseDestroyActionExecutor("Remove",
		                                "Removes one or multiple units by unitID immediately, bypassing death "
		                                "sequence")
		{
		}
	};

	class LuaUIActionExecutor : public IUnsyncedActionExecutor {
	public:
		LuaUIActionExecutor()
		    : IUnsyncedActionExecutor("LuaUI", "Allows one to reload or disable LuaUI, or alternatively to send a chat "
		                                       "message to LuaUI")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			IActionTargets& targets = IActionTargets::Get();
			// Without the interface handler there is nothing to load LuaUI into or to pass chat
			// to, so the action reports false.
			if (!targets.HasGuiHandler())
				return false;
			const std::string& args = action.GetArgs();
			// The keywords must match the whole argument text exactly. Anything else, an empty
			// text or "Reload" with a capital included, goes to LuaUI as chat. "reload" and
			// "enable" share one call and differ in its flag.
			if (args == "reload")
				targets.EnableLuaUI(false);
			else if (args == "enable")
				targets.EnableLuaUI(true);
			else if (args == "disable")
				targets.DisableLuaUI(true);
			else
				GameView().UIChatMessage(args);
			return true;
		}
	};

	// Understands the same three keywords as "LuaUI" but does not depend on the interface handler.
	class LuaMenuActionExecutor : public IUnsyncedActionExecutor {
	public:
		LuaMenuActionExecutor()
		    : IUnsyncedActionExecutor("LuaMenu",
		                              "Allows one to reload or disable LuaMenu, or alternatively to send a chat "
		                              "message to LuaMenu")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			IActionTargets& targets = IActionTargets::Get();
			const std::string& args = action.GetArgs();
			// As above, text that matches no keyword exactly is passed on as chat.
			if (args == "reload")
				targets.EnableLuaMenu(false);
			else if (args == "enable")
				targets.EnableLuaMenu(true);
			else if (args == "disable")
				targets.DisableLuaMenu();
			else
				targets.LuaMenuChat(args, 0);
			return true;
		}
	};

	class LuaGarbageCollectControlExecutor : public IUnsyncedActionExecutor {
	public:
		LuaGarbageCollectControlExecutor()
		    : IUnsyncedActionExecutor("LuaGCControl", "Toggle between 1/f and 30/s Lua garbage collection rate")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			if (game == nullptr)
				return true;
			// Subtracting from 1 swaps 0 and 1. That holds as long as the value is one of the two,
			// which is why the other branch turns any number into 0 or 1.
			if (action.GetArgs().empty())
				game->luaGCControl = 1 - game->luaGCControl;
			else
				game->luaGCControl = (StringToInt<int>(action.GetArgs()) > 0) ? 1 : 0;
			LOG_L(L_NOTICE, "Lua garbage collection rate: %s", (game->luaGCControl == 0) ? "1/f" : "30/s");
			return true;
		}
	};

	/// Sends the whole action to the server for the synced executor of the same name.
	class RedirectToSyncedActionExecutor : public IUnsyncedActionExecutor {
	public:
		// Takes a string, not a literal, because the description is put together from the command
		// name.
		explicit RedirectToSyncedActionExecutor(const std::string& command)
		    : IUnsyncedActionExecutor(command, "Redirects command /" + command + " to its synced processor")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// Sends the whole action, not just its arguments, so that the command name reaches the
			// synced side as well.
			SendCommand(action.GetAction());
			return true;
		}
	};
} // namespace
} // namespace PlayerActions

namespace UnsyncedActions {
// Registers one group per call, so a caller has to ask for every group it wants. A new executor is
// not reachable until it is added to a case here.
void AddPlayerActionExecutors(UnsyncedGameCommands& commands, EPlayerGroup group)
{
	using namespace PlayerActions;
	switch (group) {
	case EPlayerGroup::Participants:
		Add<TeamActionExecutor>(commands);
		Add<SpectatorActionExecutor>(commands);
		Add<SpecTeamActionExecutor>(commands);
		Add<SpecFullViewActionExecutor>(commands);
		Add<AllyActionExecutor>(commands);
		return;
	case EPlayerGroup::Pause:
		Add<PauseActionExecutor>(commands);
		return;
	case EPlayerGroup::Network:
		Add<NetPingActionExecutor>(commands);
		Add<NetMsgSmoothingActionExecutor>(commands);
		Add<SpeedControlActionExecutor>(commands);
		return;
	case EPlayerGroup::Speed:
		Add<SpeedUpActionExecutor>(commands);
		Add<SlowDownActionExecutor>(commands);
		Add<SetGamespeedActionExecutor>(commands);
		Add<ControlUnitActionExecutor>(commands);
		return;
	case EPlayerGroup::Leaving:
		Add<ShareDialogActionExecutor>(commands);
		Add<QuitMessageActionExecutor>(commands);
		Add<QuitMenuActionExecutor>(commands);
		Add<QuitActionExecutor>(commands);
		Add<ReloadActionExecutor>(commands);
		return;
	case EPlayerGroup::Lua:
		Add<LuaUIActionExecutor>(commands);
		Add<LuaMenuActionExecutor>(commands);
		Add<LuaGarbageCollectControlExecutor>(commands);
		return;
	// These three pass cheatRequired as true to the base class; a new one for this group has to do
	// so itself, as the group adds no check.
	case EPlayerGroup::Cheats:
		Add<GiveActionExecutor>(commands);
		Add<DestroyActionExecutor>(commands);
		Add<RemoveActionExecutor>(commands);
		return;
	case EPlayerGroup::Dumps:
		Add<DumpStateActionExecutor>(commands);
		Add<DumpRNGActionExecutor>(commands);
		// The same class twice: true registers "Save" with the ending ".qsf", false "LuaSave" with
		// ".qlsf".
		Add<SaveActionExecutor>(commands, true);
		Add<SaveActionExecutor>(commands, false);
		Add<QuickSaveActionExecutor>(commands);
		return;
	}
}

// Registers the commands whose work is done on the synced side and hands the "Take" executor back
// to the caller.
IUnsyncedActionExecutor* AddRedirectActionExecutors(UnsyncedGameCommands& commands)
{
	using PlayerActions::RedirectToSyncedActionExecutor;
	Add<RedirectToSyncedActionExecutor>(commands, std::string("ATM"));
	Add<RedirectToSyncedActionExecutor>(commands, std::string("Resync"));
	// Allocated directly instead of through Add, to have the pointer to return.
	IUnsyncedActionExecutor* take = commands.AllocActionExecutor<RedirectToSyncedActionExecutor>(std::string("Take"));
	Add<RedirectToSyncedActionExecutor>(commands, std::string("LuaRules"));
	Add<RedirectToSyncedActionExecutor>(commands, std::string("LuaGaia"));
	return take;
}
} // namespace UnsyncedActions
