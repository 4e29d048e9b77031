// The window and interface actions: fullscreen and borderless mode, vertical
// sync, input grabbing, the hardware cursor, screenshots, hiding the
// interface, its opacity, the game-information window, the command menu's
// layout, the command colours, the fonts and the terrain detail.
#include "Game/Actions/ActionSupport.h"
#include "Game/Actions/PresentationActionExecutors.h"
#include "Game/Actions/PresentationTargets.h"
#include "Game/Actions/UnsyncedActionExecutors.h"
#include "Game/Game.h"
#include "Game/GameView.h"
#include "Interface/UI/MouseHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/SimpleParser.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace WindowActions {
using Actions::LogSwitch;
using Actions::Switched;
using Actions::Words;

namespace {
	IPresentationTargets& Targets()
	{
		return IPresentationTargets::Get();
	}

	// Returns a reference, so an assignment through it changes the shared presentation state at
	// once, for all who read it.
	SPresentationState& State()
	{
		return Targets().Presentation();
	}

	// Without a config handler the write is skipped silently; a change already made in memory
	// still holds for the session.
	template <typename T> void Write(const char* key, const T& value)
	{
		if (configHandler != nullptr)
			configHandler->Set(key, value);
	}

	// One class serves several on/off commands: the member pointer picks the field of the
	// presentation state and the key names the setting saved with it.
	class WindowFlagActionExecutor : public IUnsyncedActionExecutor {
	public:
		WindowFlagActionExecutor(const char* command, const char* description, bool SPresentationState::*flag,
		                         const char* setting)
		    : IUnsyncedActionExecutor(command, description), flag(flag), setting(setting)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// The window follows the setting through its own observer.
			bool& value = State().*flag;
			// The current value goes in as the base and the result is stored through the
			// reference, so the state is already up to date when the setting is written.
			value = Switched(value, action.GetArgs());
			Write(setting, value);
			return true;
		}

	private:
		// Names a field, not an object: it is applied to the state fetched on each execution, so
		// no address of the state is kept.
		bool SPresentationState::*flag;
		// Only the pointer is stored, so the text must outlive the executor; the registrations
		// below pass string literals.
		const char* setting;
	};

	class VSyncActionExecutor : public IUnsyncedActionExecutor {
	public:
		VSyncActionExecutor() : IUnsyncedActionExecutor("VSync", "Enables/Disables vertical-sync (Graphics setting)") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			// Only an empty argument toggles. Any other text is parsed as a number, so "0" sets
			// interval 0 instead of switching to the opposite mode.
			if (action.GetArgs().empty())
				Targets().ToggleVSync();
			else
				Targets().SetVSyncInterval(StringToInt<int>(action.GetArgs()));
			return true;
		}
	};

	class GrabInputActionExecutor : public IUnsyncedActionExecutor {
	public:
		GrabInputActionExecutor()
		    : IUnsyncedActionExecutor("GrabInput",
		                              "Prevents/Enables the mouse from leaving the game window (windowed mode "
		                              "only)")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// With the pointer outside the window the command is refused before anything changes,
			// even when an explicit value was given. A missing mouse handler does not block it.
			if (mouse != nullptr && mouse->outsideWindow)
				return false;
			bool& grabbing = State().inputGrabbing;
			if (!action.GetArgs().empty()) {
				// The base is a constant, not the current grab, so the outcome depends on the
				// argument alone.
				const bool wanted = Switched(false, action.GetArgs());
				// Compared before the assignment, since afterwards both would be equal. Example:
				// grabbing is off and "0" arrives, so wanted is false, changed is false and
				// nothing is logged.
				const bool changed = (wanted != grabbing);
				grabbing = wanted;
				if (changed)
					LogSwitch("Input grabbing", grabbing);
				return true;
			}
			// A bare command flips the state, which is a change every time, so this path logs
			// without a comparison.
			grabbing = !grabbing;
			LogSwitch("Input grabbing", grabbing);
			return true;
		}
	};

	class HardwareCursorActionExecutor : public IUnsyncedActionExecutor {
	public:
		HardwareCursorActionExecutor()
		    : IUnsyncedActionExecutor("HardwareCursor", "Enables/Disables hardware mouse-cursor support")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// No toggle: an empty argument switches the hardware cursor off.
			const bool enable = Switched(false, action.GetArgs().empty() ? std::string("0") : action.GetArgs());
			// The current cursor mode is not read here. The one computed value goes to the cursor,
			// the setting and the log, so the three agree.
			Targets().ToggleHardwareCursor(enable);
			Write("HardwareCursor", enable);
			LogSwitch("Hardware mouse-cursor", enable);
			return true;
		}
	};

	class ScreenShotActionExecutor : public IUnsyncedActionExecutor {
	public:
		ScreenShotActionExecutor() : IUnsyncedActionExecutor("ScreenShot", "Take a screen-shot of the current view") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			const std::vector<std::string> words = Words(action.GetArgs());
			if (words.empty()) {
				Targets().TakeScreenshot("", 80);
				return true;
			}
			// The second word is optional and defaults to 80, as in the call without arguments;
			// words after it are ignored.
			const int quality = (words.size() >= 2) ? StringToInt<int>(words[1]) : 80;
			LOG_L(L_WARNING, "/%s: quality = %d", GetCommand().c_str(), quality);
			// The log line above shows the number as typed, while the clamp applies only here: 150
			// is logged as 150 and used as 99, and 0 is used as 1.
			Targets().TakeScreenshot(words[0], std::clamp(quality, 1, 99));
			return true;
		}
	};

	class HideInterfaceActionExecutor : public IUnsyncedActionExecutor {
	public:
		HideInterfaceActionExecutor() : IUnsyncedActionExecutor("HideInterface", "Hide/Show the GUI controlls") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			// Before a game exists there is nothing to hide; the command then changes nothing and
			// still returns true.
			if (game != nullptr)
				game->hideInterface = Switched(game->hideInterface, action.GetArgs());
			return true;
		}
	};

	// The sign of the step gives the direction, so one class covers both commands; arguments are
	// ignored.
	class GUIOpacityActionExecutor : public IUnsyncedActionExecutor {
	public:
		GUIOpacityActionExecutor(const char* command, const char* description, float step)
		    : IUnsyncedActionExecutor(command, description), step(step)
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			// The setting is written only when the view returns a value, and it is that returned
			// opacity which is saved, not the step.
			if (const std::optional<float> alpha = GameView().StepGuiOpacity(step))
				Write("GuiOpacity", *alpha);
			return true;
		}

	private:
		float step;
	};

	class GameInfoActionExecutor : public IUnsyncedActionExecutor {
	public:
		GameInfoActionExecutor() : IUnsyncedActionExecutor("GameInfo", "Enables/Disables game-info panel rendering") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			// A held key does not make the window flicker.
			if (!action.IsRepeat())
				State().gameInfoShown = !State().gameInfoShown;
			return true;
		}
	};

	// Counterpart of the toggle above, working on the same flag. The press does nothing; the
	// window closes on release, and both handlers return false.
	class GameInfoCloseActionExecutor : public IUnsyncedActionExecutor {
	public:
		GameInfoCloseActionExecutor() : IUnsyncedActionExecutor("GameInfoClose", "Closes game info") {}
		bool Execute(const UnsyncedAction&) const override { return false; }
		bool ExecuteRelease(const UnsyncedAction&) const override
		{
			// Clears the flag instead of flipping it, so a release with the window already closed
			// leaves it closed.
			State().gameInfoShown = false;
			return false;
		}
	};

	class CtrlPanelActionExecutor : public IUnsyncedActionExecutor {
	public:
		CtrlPanelActionExecutor() : IUnsyncedActionExecutor("CtrlPanel", "Reloads GUI config") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			// The whole argument is taken as one file name, spaces included.
			Targets().ReloadCtrlPanel(action.GetArgs().empty() ? "ctrlpanel.txt" : action.GetArgs());
			return true;
		}
	};

	class CmdColorsActionExecutor : public IUnsyncedActionExecutor {
	public:
		CmdColorsActionExecutor() : IUnsyncedActionExecutor("CmdColors", "Reloads cmdcolors.txt") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			const std::string file = action.GetArgs().empty() ? "cmdcolors.txt" : action.GetArgs();
			Targets().ReloadCmdColors(file);
			// The name may be typed text, so it is escaped before it reaches the log.
			LOG_L(L_NOTICE, "Reloaded cmdcolors from file: %s", EscapeForLog(file, 256).c_str());
			return true;
		}
	};

	class FontActionExecutor : public IUnsyncedActionExecutor {
	public:
		FontActionExecutor() : IUnsyncedActionExecutor("Font", "Reloads default or custom fonts") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			std::vector<std::string> parts = CSimpleParser::Tokenize(action.GetArgs(), 1);
			// Guarantees that both indexes below exist: missing parts become empty strings, so a
			// bare command passes two empty names.
			parts.resize(2);
			// Cuts trailing blanks off the second name. For "b.ttf" followed by two spaces the
			// last non-blank index is 4, so erasing from 5 leaves "b.ttf"; a name of blanks only
			// becomes empty.
			const size_t end = parts[1].find_last_not_of(" \t\r\n");
			parts[1].erase((end == std::string::npos) ? 0 : end + 1);
			Targets().LoadCustomFonts(parts[0], parts[1]);
			return true;
		}
	};

	class ViewRadiusActionExecutor : public IUnsyncedActionExecutor {
	public:
		ViewRadiusActionExecutor(const char* command, const char* description, int step)
		    : IUnsyncedActionExecutor(command, description), step(step)
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			// Without a ground drawer the command does nothing. Otherwise the step is added to the
			// current detail, so 40 becomes 41 or 39.
			if (const SGroundDrawerState* drawer = Targets().GroundDrawer())
				Targets().SetGroundDetail(drawer->detail + step);
			return true;
		}

	private:
		int step;
	};
} // namespace
} // namespace WindowActions

namespace UnsyncedActions {
void AddWindowActionExecutors(UnsyncedGameCommands& commands, EWindowGroup group)
{
	using namespace WindowActions;
	// Adds one run per call, and the order of the lines inside a case is the order in the
	// registry. Each case returns, so no run falls through into the next.
	switch (group) {
	case EWindowGroup::GameInfo:
		Add<GameInfoActionExecutor>(commands);
		Add<GameInfoCloseActionExecutor>(commands);
		Add<HideInterfaceActionExecutor>(commands);
		Add<HardwareCursorActionExecutor>(commands);
		// The first text is the command's name and the last the key its value is saved under; they
		// match here but are independent arguments.
		Add<WindowFlagActionExecutor>(commands, "Fullscreen", "Switches fullscreen mode",
		                              &SPresentationState::fullScreen, "Fullscreen");
		Add<WindowFlagActionExecutor>(commands, "WindowBorderless", "Switches borderless/decorated mode",
		                              &SPresentationState::borderless, "WindowBorderless");
		Add<ViewRadiusActionExecutor>(commands, "IncreaseViewRadius", "Increase terrain tessellation level", 1);
		Add<ViewRadiusActionExecutor>(commands, "DecreaseViewRadius",
		                              "Decrease the view radius (higher performance, uglier view)", -1);
		return;
	case EWindowGroup::Opacity:
		Add<GUIOpacityActionExecutor>(commands, "IncGUIOpacity",
		                              "Increases the the opacity(see-through-ness) of GUI elements", 0.1f);
		Add<GUIOpacityActionExecutor>(commands, "DecGUIOpacity",
		                              "Decreases the the opacity(see-through-ness) of GUI elements", -0.1f);
		Add<ScreenShotActionExecutor>(commands);
		Add<GrabInputActionExecutor>(commands);
		return;
	case EWindowGroup::Reloads:
		Add<CmdColorsActionExecutor>(commands);
		Add<CtrlPanelActionExecutor>(commands);
		Add<FontActionExecutor>(commands);
		Add<VSyncActionExecutor>(commands);
		return;
	}
}
} // namespace UnsyncedActions
