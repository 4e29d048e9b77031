// The selection, control-group, mouse, camera and tracking actions, and the
// command menu's gather mode.
#include "Game/Actions/ActionSupport.h"
#include "Game/Actions/ActionTargets.h"
#include "Game/Actions/PresentationActionExecutors.h"
#include "Game/Actions/PresentationTargets.h"
#include "Game/Actions/UnsyncedActionExecutors.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "System/Log/ILog.h"

#include <string>
#include <vector>

namespace SelectionActions {
using Actions::Switched;
using Actions::Words;

namespace {
	// Asks for the instance at each call, so no executor here keeps a reference to it between
	// commands.
	IPresentationTargets& Targets()
	{
		return IPresentationTargets::Get();
	}

	// Passes the raw argument text on unparsed and reports the command as handled whatever the
	// target does with it; SelectUnits and SelectCycle below work the same way.
	class SelectActionExecutor : public IUnsyncedActionExecutor {
	public:
		SelectActionExecutor() : IUnsyncedActionExecutor("Select", "<chat command description: Select>") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			Targets().DoSelection(action.GetArgs());
			return true;
		}
	};

	class SelectUnitsActionExecutor : public IUnsyncedActionExecutor {
	public:
		SelectUnitsActionExecutor() : IUnsyncedActionExecutor("SelectUnits", "<chat command description: SelectUnits>")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			Targets().SelectUnits(action.GetArgs());
			return true;
		}
	};

	class SelectCycleActionExecutor : public IUnsyncedActionExecutor {
	public:
		SelectCycleActionExecutor() : IUnsyncedActionExecutor("SelectCycle", "<chat command description: SelectCycle>")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			Targets().SelectCycle(action.GetArgs());
			return true;
		}
	};

	class DeselectActionExecutor : public IUnsyncedActionExecutor {
	public:
		DeselectActionExecutor() : IUnsyncedActionExecutor("Deselect", "Deselects all currently selected units") {}
		bool Execute(const UnsyncedAction&) const override
		{
			selectedUnitsHandler.ClearSelected();
			return true;
		}
	};

	class CancelCommandActionExecutor : public IUnsyncedActionExecutor {
	public:
		CancelCommandActionExecutor()
		    : IUnsyncedActionExecutor("CancelCommand", "Cancels the active command (build/order mode)")
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			// Without a GUI handler there is no command to cancel; returning false reports the
			// action as not handled, so the key's further actions can run.
			if (!IActionTargets::Get().HasGuiHandler())
				return false;
			Targets().CancelActiveCommand();
			return true;
		}
	};

	// Parses the text form of the group command: one word is either "unset" or a bare group
	// number, two or three words are a subcommand, a number and an optional extra. The
	// subcommand's name is not checked here; GroupCommand reports an unknown one through its error
	// flag.
	class GroupActionExecutor : public IUnsyncedActionExecutor {
	public:
		GroupActionExecutor()
		    : IUnsyncedActionExecutor(
		          "Group", "Manage control groups", false,
		          {{"<n>", "Select group <n>, also focuses on second call (deprecated)"},
		           {"select <n>", "Select group <n>"},
		           {"focus <n> [smoothness]", "Focus camera on group <n> with optional camera smoothness"},
		           {"set <n>", "Set current selected units as group <n>"},
		           {"add <n>", "Add current selected units to group <n> (does not change selection)"},
		           {"unset", "Deassign control group for currently selected units"},
		           {"selectadd <n>", "Add members from group <n> to currently selected units"},
		           {"selectclear <n>", "Remove members from group <n> from currently selected units"},
		           {"selecttoggle <n>", "Toggle members from group <n> from currently selected units"}})
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// A held key sends repeats; ignoring them keeps one press from counting as the second
			// call that focuses the camera.
			if (action.IsRepeat())
				return false;
			const std::vector<std::string> words = Words(action.GetArgs());
			if (words.empty() || words.size() > 3)
				return Fail("wrong syntax");
			// Handled before the number is parsed, because "unset" takes no group and would
			// otherwise fail as a non-number. With a second word, as in "unset 3", it is passed on
			// as an ordinary subcommand.
			if (words.size() == 1 && words[0] == "unset") {
				Targets().ClearGroupOfSelected();
				return true;
			}
			// A bare number leaves the subcommand empty: "3" gives "" and "3", while "focus 3 0.5"
			// gives "focus" and "3".
			const std::string subCommand = (words.size() == 1) ? std::string() : words[0];
			const std::string& number = (words.size() == 1) ? words[0] : words[1];
			bool failed = false;
			const int group = StringToInt<int>(number, &failed);
			if (failed)
				return Fail("wrong syntax");
			if (group < 0 || group > 9)
				return Fail("groupId must be single digit number");
			// The min keeps the start iterator within the vector: for one word it is begin + 1,
			// which equals end, so the list is empty; for "focus 3 0.5" the list holds just "0.5".
			const std::vector<std::string> further(words.begin() + std::min<size_t>(words.size(), 2), words.end());
			bool error = false;
			const bool result = Targets().GroupCommand(group, subCommand, further, error);
			if (error)
				return Fail("subcommand " + subCommand + " not found");
			return result;
		}

	private:
		bool Fail(const std::string& why) const
		{
			LOG_L(L_WARNING, "/%s error: %s", GetCommand().c_str(), why.c_str());
			return false;
		}
	};

	// Key form of the group command, one instance per number. It reads no arguments from the
	// action; what a press means is left to GroupKeyCommand, and repeats are dropped so that a
	// held key acts once.
	class GroupIDActionExecutor : public IUnsyncedActionExecutor {
	public:
		explicit GroupIDActionExecutor(int groupId)
		    : IUnsyncedActionExecutor("Group" + std::to_string(groupId),
		                              "Allows modifying the members of group " + std::to_string(groupId)),
		      groupId(groupId)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			if (action.IsRepeat())
				return false;
			return Targets().GroupKeyCommand(groupId);
		}

	private:
		int groupId;
	};

	// Toggles on release rather than on press: Execute only arms the flag and ExecuteRelease
	// spends it. Both return false, so the key's other actions can run as well.
	class MouseStateActionExecutor : public IUnsyncedActionExecutor {
	public:
		MouseStateActionExecutor() : IUnsyncedActionExecutor("MouseState", "Toggles mousestate") {}
		bool Execute(const UnsyncedAction&) const override
		{
			pressed = true;
			return false;
		}
		bool ExecuteRelease(const UnsyncedAction&) const override
		{
			// A release reads the modifiers anew: Shift+Backspace let go of Shift first
			// releases plain Backspace. Only the release of this action's own press
			// toggles, or the camera-mode key would lock the pointer in the scroll mode.
			if (!pressed)
				return false;
			// Cleared before the toggle, so a second release without a new press does nothing.
			pressed = false;
			Targets().ToggleMiddleClickScroll();
			return false;
		}

	private:
		// Mutable because both methods are const, while the flag must last from the press to the
		// release.
		mutable bool pressed = false;
	};

	class MouseCancelSelectionRectangleActionExecutor : public IUnsyncedActionExecutor {
	public:
		MouseCancelSelectionRectangleActionExecutor() : IUnsyncedActionExecutor("MouseCancelSelectionRectangle", "") {}
		bool Execute(const UnsyncedAction&) const override
		{
			Targets().CancelSelectionRectangle();
			return true;
		}
	};

	class MouseActionExecutor : public IUnsyncedActionExecutor {
	public:
		explicit MouseActionExecutor(int button)
		    : IUnsyncedActionExecutor("Mouse" + std::to_string(button),
		                              "Simulates a press of mouse-button " + std::to_string(button)),
		      button(button)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// A repeat must not press the button again, yet it still returns true, so a held key
			// stays handled by this action.
			if (!action.IsRepeat())
				Targets().MousePress(button);
			return true;
		}
		bool ExecuteRelease(const UnsyncedAction&) const override
		{
			// The wheel "buttons" have no release.
			if (button != 4 && button != 5)
				Targets().MouseRelease(button);
			return false;
		}

	private:
		int button;
	};

	// Maps a key's press and release to one camera flag, set to true on the press and to false on
	// the release. A repeat just sets it to true again.
	class CameraMoveActionExecutor : public IUnsyncedActionExecutor {
	public:
		// moveState is the position in the Moves table in AddSelectionActionExecutors. States 0 to
		// 5 are directions and report the key as handled; 6 ("Fast") and up do not.
		CameraMoveActionExecutor(int moveState, const std::string& suffix)
		    : IUnsyncedActionExecutor("Move" + suffix, "Moves the camera " + suffix + " a bit"), moveState(moveState),
		      handledResult(moveState < 6)
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			Targets().SetCameraMove(moveState, true);
			return handledResult;
		}
		bool ExecuteRelease(const UnsyncedAction&) const override
		{
			Targets().SetCameraMove(moveState, false);
			return false;
		}

	private:
		int moveState;
		/// The modifiers (fast, slow, tilt, reset, rotate) let the key's further actions run.
		bool handledResult;
	};

	// Averages the positions of the selected units that can be found: units at x = 100 and x = 300
	// move the camera to x = 200.
	class ViewSelectionActionExecutor : public IUnsyncedActionExecutor {
	public:
		ViewSelectionActionExecutor()
		    : IUnsyncedActionExecutor("ViewSelection", "Moves the camera to the center of the currently selected units")
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			const SelectedUnitSet& selected = selectedUnitsHandler.SelectedUnits();
			float3 sum;
			size_t count = 0;
			for (const int id : selected) {
				// An id without a unit is left out of both sum and count, so it does not pull the
				// centre off; dividing by selected.size() would.
				if (const CUnit* unit = unitHandler->GetUnit(id)) {
					sum += float3(unit->pos);
					++count;
				}
			}
			// With nothing to average, this avoids a division by zero and reports the action as
			// not handled.
			if (count == 0)
				return false;
			Targets().MoveCameraTo(sum / static_cast<float>(count), 0.6f);
			return true;
		}
	};

	class LastMessagePositionActionExecutor : public IUnsyncedActionExecutor {
	public:
		LastMessagePositionActionExecutor()
		    : IUnsyncedActionExecutor("LastMsgPos", "Moves the camera to show the position of the last message")
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			Targets().MoveCameraTo(Targets().LastMessagePosition(), 0.6f);
			return true;
		}
	};

	class TrackActionExecutor : public IUnsyncedActionExecutor {
	public:
		TrackActionExecutor()
		    : IUnsyncedActionExecutor(
		          "Track", "Start/stop following the selected unit(s) with the camera", false,
		          {{"", "Toggles tracking"}, {"<on|off>", "Set tracking <on|off> <unitID unitID ...>"}})
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			const std::vector<std::string> words = Words(action.GetArgs());
			// The present state is the starting value: no words flips it, and a first word goes
			// through Switched.
			bool enable = Targets().IsTracking();
			if (words.empty())
				enable = !enable;
			else
				enable = Switched(enable, words[0]);
			if (!enable) {
				Targets().DisableTracking();
				return true;
			}
			std::vector<int> ids;
			// Starts at 1 because word 0 was the switch: "on 12 15" gives the ids 12 and 15, and a
			// plain toggle gives an empty list.
			for (size_t i = 1; i < words.size(); ++i)
				ids.push_back(StringToInt<int>(words[i]));
			Targets().Track(ids);
			return true;
		}
	};

	class TrackModeActionExecutor : public IUnsyncedActionExecutor {
	public:
		TrackModeActionExecutor()
		    : IUnsyncedActionExecutor("TrackMode", "Shift through different ways of following selected unit(s)")
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			Targets().IncTrackMode();
			return true;
		}
	};

	class GatherModeActionExecutor : public IUnsyncedActionExecutor {
	public:
		GatherModeActionExecutor() : IUnsyncedActionExecutor("GatherMode", "Enter/Leave gather-wait command mode") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			// GatherMode is asked for only when a GUI handler exists, and a null pointer from it
			// is handled the same way as a missing handler. The new value is written straight
			// through the pointer.
			bool* gatherMode = IActionTargets::Get().HasGuiHandler() ? Targets().GatherMode() : nullptr;
			if (gatherMode == nullptr)
				return false;
			*gatherMode = Switched(*gatherMode, action.GetArgs());
			Actions::LogSwitch("Gather-Mode", *gatherMode);
			return true;
		}
	};
} // namespace
} // namespace SelectionActions

namespace UnsyncedActions {
// Registers one group of actions per call, so a caller needing them all must pass each group
// value. A value outside the cases below registers nothing.
void AddSelectionActionExecutors(UnsyncedGameCommands& commands, ESelectionGroup group)
{
	using namespace SelectionActions;
	switch (group) {
	case ESelectionGroup::Select:
		Add<SelectActionExecutor>(commands);
		Add<SelectUnitsActionExecutor>(commands);
		Add<SelectCycleActionExecutor>(commands);
		Add<DeselectActionExecutor>(commands);
		Add<CancelCommandActionExecutor>(commands);
		return;
	case ESelectionGroup::Mouse: {
		for (int button = 1; button <= 5; ++button)
			Add<MouseActionExecutor>(commands, button);
		Add<MouseCancelSelectionRectangleActionExecutor>(commands);
		Add<ViewSelectionActionExecutor>(commands);
		// The order is a contract: the index becomes moveState, and the six directions must come
		// first because CameraMoveActionExecutor treats values below 6 as handled.
		static const char* const Moves[] = {"Forward", "Back", "Left", "Right", "Up",    "Down",
		                                    "Fast",    "Slow", "Tilt", "Reset", "Rotate"};
		// The bound must match the table's length; index 0 registers "MoveForward" and index 10
		// "MoveRotate".
		for (int m = 0; m < 11; ++m)
			Add<CameraMoveActionExecutor>(commands, m, std::string(Moves[m]));
		Add<MouseStateActionExecutor>(commands);
		return;
	}
	case ESelectionGroup::Groups:
		Add<GroupActionExecutor>(commands);
		for (int g = 0; g <= 9; ++g)
			Add<GroupIDActionExecutor>(commands, g);
		Add<LastMessagePositionActionExecutor>(commands);
		return;
	case ESelectionGroup::Track:
		Add<TrackActionExecutor>(commands);
		Add<TrackModeActionExecutor>(commands);
		return;
	case ESelectionGroup::Gather:
		Add<GatherModeActionExecutor>(commands);
		return;
	}
}
} // namespace UnsyncedActions
