// The terrain overlay views (line of sight, height, metal, path
// traversability and others) and the choice of what the path view shows.
#include "Game/Actions/ActionSupport.h"
#include "Game/Actions/PresentationActionExecutors.h"
#include "Game/Actions/PresentationTargets.h"
#include "Game/Actions/UnsyncedActionExecutors.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <string>
#include <vector>

namespace InfoTexActions {
using Actions::Switched;
using Actions::Words;

namespace {
	// One shared accessor, so the executors below reach the views through the same singleton and
	// keep no pointer of their own.
	IPresentationTargets& Targets()
	{
		return IPresentationTargets::Get();
	}

	// Common base of the commands that switch a view on or off: it holds no state and lends its
	// subclasses SetMode.
	class IShowInfoTexActionExecutor : public IUnsyncedActionExecutor {
	public:
		using IUnsyncedActionExecutor::IUnsyncedActionExecutor;

	protected:
		/// On when asked and off, off when asked and on; nothing otherwise.
		static void SetMode(std::string modeName, std::string args)
		{
			IPresentationTargets& targets = Targets();
			// The state is read from the targets each time, so a view changed by another command
			// is seen here. When active and wanted agree, neither branch runs: asking for "los"
			// off while "metal" is shown leaves "metal" alone.
			const bool active = (targets.GetInfoTexMode() == modeName);
			const bool wanted = Switched(active, args);
			if (wanted && !active)
				targets.SetInfoTexMode(modeName);
			else if (!wanted && active)
				targets.DisableCurrentInfoTexMode();
		}
	};

	/// A view of a fixed name.
	class ShowModeActionExecutor : public IShowInfoTexActionExecutor {
	public:
		// cheatRequired goes on to the base class. resetsPath is for the path view, whose subject
		// ShowPathType may have set earlier.
		ShowModeActionExecutor(const char* command, const char* description, const char* mode,
		                       bool cheatRequired = false, bool resetsPath = false)
		    : IShowInfoTexActionExecutor(command, description, cheatRequired), mode(mode), resetsPath(resetsPath)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// Passing -1 drops a MoveDef or UnitDef chosen with ShowPathType, as Automatic() does
			// further down. It happens before the switch and whether the view ends up on or off.
			// Without a path texture only this step is skipped.
			if (resetsPath && Targets().HasPathTexture())
				Targets().ShowMoveDef(-1);
			SetMode(mode, action.GetArgs());
			return true;
		}

	private:
		// Only the pointer is kept, so the text must outlive the executor. The registrations at
		// the end pass string literals, which do.
		const char* mode;
		bool resetsPath;
	};

	// Derives from the plain base since it has nothing to switch: the arguments are ignored and
	// the mode is set whatever view is on.
	class ShowStandardActionExecutor : public IUnsyncedActionExecutor {
	public:
		ShowStandardActionExecutor()
		    : IUnsyncedActionExecutor("ShowStandard", "Disable rendering of all auxiliary map overlays")
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			Targets().SetInfoTexMode("");
			return true;
		}
	};

	// Takes the view's name from the user instead of the constructor. It can therefore reach
	// "heat", "flow" and "pathcost" too, and is registered as needing cheats like their own
	// commands.
	class ShowInfoTexActionExecutor : public IShowInfoTexActionExecutor {
	public:
		ShowInfoTexActionExecutor()
		    : IShowInfoTexActionExecutor("ShowInfoTex", "Enable rendering of an arbitrary info texture view", true)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// The first word is the mode, the second the wanted state; further words are ignored.
			const std::vector<std::string> words = Words(action.GetArgs());
			if (words.empty()) {
				CommandError("missing mandatory argument \"mode\"", true, true);
				return true;
			}
			// Checked before SetMode, which passes its name on without a check. The typed name
			// goes through EscapeForLog before it is put in the message.
			if (!Targets().HasInfoTexMode(words[0])) {
				CommandError("infotex mode does not exist '" + EscapeForLog(words[0], 64) + "'", false, true);
				return true;
			}
			// With one word the state is an empty string, the same as a fixed view command gets
			// when typed without arguments.
			SetMode(words[0], (words.size() >= 2) ? words[1] : std::string());
			return true;
		}

	private:
		// The usage line is only for a missing argument; the list of modes helps with an unknown
		// name as well.
		void CommandError(const std::string& message, bool showUsage, bool showModes) const
		{
			LOG_L(L_WARNING, "/%s error: %s", GetCommand().c_str(), message.c_str());
			if (showUsage)
				LOG_L(L_NOTICE, "usage:   /%s <mode> [on/off/1/0]", GetCommand().c_str());
			if (!showModes)
				return;
			// The separator goes in front of each name except the first, giving for example "los,
			// metal".
			std::string modes;
			for (const std::string& m : Targets().GetInfoTexModes())
				modes += (modes.empty() ? "" : ", ") + m;
			LOG_L(L_NOTICE, "modes:   %s", modes.c_str());
		}
	};

	// Ignores its arguments, unlike ShowLOS, which reads a wanted state from them.
	class ToggleLOSActionExecutor : public IShowInfoTexActionExecutor {
	public:
		ToggleLOSActionExecutor()
		    : IShowInfoTexActionExecutor("ToggleLOS", "Toggle rendering of the auxiliary LOS-map overlay", false)
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			Targets().ToggleInfoTexMode("los");
			return true;
		}
	};

	// Toggles the view named by the whole argument text.
	class ToggleInfoActionExecutor : public IUnsyncedActionExecutor {
	public:
		ToggleInfoActionExecutor() : IUnsyncedActionExecutor("ToggleInfo", "Toggles current info texture view") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			// The views that need cheats through their own commands need them here too.
			static const char* const CheatViews[] = {"heat", "flow", "pathcost"};
			// This list has to match the views registered with cheatRequired in
			// AddInfoTexActionExecutors. A cheat view added there but not here could be opened
			// through this command without cheats.
			for (const char* view : CheatViews) {
				if (action.GetArgs() == view && !gs->cheatEnabled) {
					LOG_L(L_WARNING, "Chat command /%s (%s) cannot be executed (cheats required)!",
					      GetCommand().c_str(), "unsynced");
					return true;
				}
			}
			Targets().ToggleInfoTexMode(action.GetArgs());
			return true;
		}
	};

	// Looks the argument up as a MoveDef name, then as a MoveDef number, then as a UnitDef name,
	// and points the path view at the first match.
	class ShowPathTypeActionExecutor : public IUnsyncedActionExecutor {
	public:
		ShowPathTypeActionExecutor()
		    : IUnsyncedActionExecutor("ShowPathType",
		                              "Shows path traversability for a given MoveDefName, MoveDefID or UnitDefName")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			IPresentationTargets& targets = Targets();
			// Without a path texture there is nothing to point at a MoveDef, so the command ends
			// quietly.
			if (!targets.HasPathTexture())
				return true;
			const std::string& args = action.GetArgs();
			if (args.empty())
				return Automatic();
			bool failed = false;
			// A failed conversion is no error here, since the text may still be a name; it only
			// rules out the lookup by number.
			const int index = StringToInt<int>(args, &failed);
			const MoveDef* byName = moveDefHandler.GetMoveDefByName(args);
			// The cast turns a negative number into a huge one, so one comparison checks both
			// ends: -1 becomes 4294967295 and is refused.
			const MoveDef* byIndex = (!failed && static_cast<unsigned>(index) < moveDefHandler.GetNumMoveDefs())
			                             ? moveDefHandler.GetMoveDefByPathType(static_cast<unsigned>(index))
			                             : nullptr;
			// A name wins over a number, so a MoveDef that is named "3" is found before the one
			// with index 3.
			const MoveDef* moveDef = (byName != nullptr) ? byName : byIndex;
			if (moveDef != nullptr) {
				targets.ShowMoveDef(moveDef->pathType);
				LOG_L(L_NOTICE, "Showing PathView for MoveDef: %s", moveDef->name.c_str());
			} else if (const UnitDef* unitDef =
			               (unitDefHandler != nullptr) ? unitDefHandler->GetUnitDefByName(args) : nullptr) {
				targets.ShowUnitDef(unitDef->id);
				LOG_L(L_NOTICE, "Showing BuildView for UnitDef: %s", unitDef->name.c_str());
			} else {
				// A name that matches nothing ends like an empty argument: back to automatic,
				// returning before the path view could be switched on.
				return Automatic();
			}
			// Toggled only if another view is showing, so that a second ShowPathType with a
			// different name changes the subject and leaves the path view up.
			if (targets.GetInfoTexMode() != "path")
				targets.ToggleInfoTexMode("path");
			return true;
		}

	private:
		// Leaves the current view as it is and changes only what the path view follows. It returns
		// true so that Execute can hand the result straight back.
		static bool Automatic()
		{
			Targets().ShowMoveDef(-1);
			LOG_L(L_NOTICE, "Switching back to automatic PathView");
			return true;
		}
	};
} // namespace
} // namespace InfoTexActions

namespace UnsyncedActions {
// The names given here are the ones SetMode compares with the current mode. The optional flags are
// cheatRequired, then resetsPath.
void AddInfoTexActionExecutors(UnsyncedGameCommands& commands)
{
	using namespace InfoTexActions;
	Add<ShowStandardActionExecutor>(commands);
	Add<ShowModeActionExecutor>(commands, "ShowElevation", "Enable rendering of the auxiliary height-map overlay",
	                            "height");
	Add<ShowInfoTexActionExecutor>(commands);
	Add<ShowModeActionExecutor>(commands, "ShowLOS", "Enable rendering of the auxiliary LOS-map overlay", "los");
	Add<ShowModeActionExecutor>(commands, "ShowMetalMap", "Enable rendering of the auxiliary metal-map overlay",
	                            "metal");
	// Needs no cheats, and is the one view here that resets the path choice.
	Add<ShowModeActionExecutor>(commands, "ShowPathTraversability",
	                            "Enable rendering of the path traversability-map overlay", "path", false, true);
	Add<ShowModeActionExecutor>(commands, "ShowPathHeat", "Enable/Disable rendering of the path heat-map overlay",
	                            "heat", true);
	Add<ShowModeActionExecutor>(commands, "ShowPathFlow", "Enable/Disable rendering of the path flow-map overlay",
	                            "flow", true);
	Add<ShowModeActionExecutor>(commands, "ShowPathCost", "Enable rendering of the path cost-map overlay", "pathcost",
	                            true);
	Add<ToggleLOSActionExecutor>(commands);
	Add<ToggleInfoActionExecutor>(commands);
	Add<ShowPathTypeActionExecutor>(commands);
}
} // namespace UnsyncedActions
