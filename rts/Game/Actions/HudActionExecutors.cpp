// The heads-up displays, panels, map markers, the minimap's sub-commands and
// the unit icons' distances and scales.
#include "Game/Actions/ActionSupport.h"
#include "Game/Actions/ActionTargets.h"
#include "Game/Actions/PresentationActionExecutors.h"
#include "Game/Actions/PresentationTargets.h"
#include "Game/Actions/UnsyncedActionExecutors.h"
#include "Game/Game.h"
#include "Game/InMapDraw.h"
#include "Game/InMapDrawModel.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/GlobalConfig.h"
#include "System/Log/ILog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace HudActions {
using Actions::LogSwitch;
using Actions::Switched;
using Actions::Words;

namespace {
	SPresentationState& State()
	{
		return IPresentationTargets::Get().Presentation();
	}

	// Without a config handler the setting is skipped silently; the executors have already changed
	// the live value by then, so the command still works for the session.
	template <typename T> void Write(const char* key, const T& value)
	{
		if (configHandler != nullptr)
			configHandler->Set(key, value);
	}

	/// "Clock", "FPS" and "Speed": one of the game's flags, kept in the settings.
	class IndicatorActionExecutor : public IUnsyncedActionExecutor {
	public:
		IndicatorActionExecutor(const char* command, const char* description, bool CGame::*flag, const char* setting,
		                        const char* label)
		    : IUnsyncedActionExecutor(command, description), flag(flag), setting(setting), label(label)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// Without a game there is no flag to switch. The command still counts as handled, and
			// nothing is saved or logged.
			if (game == nullptr)
				return true;
			// A reference into the game, so the assignment below changes the live flag. The member
			// pointer is applied at each run, which keeps the executor valid when the game object
			// is replaced.
			bool& value = game->*flag;
			value = Switched(value, action.GetArgs());
			// Stored as the number 1 or 0, not as a bool.
			Write(setting, value ? 1 : 0);
			LogSwitch(label, value);
			return true;
		}

	private:
		bool CGame::*flag;
		const char* setting;
		const char* label;
	};

	// Takes up to three words: size, alpha and move scale. Those left out keep their values, and
	// with no words at all the size changes sign.
	class CrossActionExecutor : public IUnsyncedActionExecutor {
	public:
		CrossActionExecutor()
		    : IUnsyncedActionExecutor("Cross",
		                              "Allows one to exchange and modify the appearance of the cross/mouse-pointer "
		                              "in first-person-control view")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			SPresentationState& s = State();
			const std::vector<std::string> words = Words(action.GetArgs());
			if (words.empty()) {
				// Flipping the sign keeps the magnitude for the next call: 10 becomes -10 and then
				// 10 again. Anything from -1 to 0 becomes 1 instead, so a size of 0 does not stay
				// stuck at 0. A size of 0.5 goes to -0.5 and then to 1.
				s.crossSize = (s.crossSize > 0.0f || s.crossSize < -1.0f) ? -s.crossSize : 1.0f;
			} else {
				s.crossSize = StringToInt<float>(words[0]);
				if (words.size() >= 2) {
					s.crossAlpha = StringToInt<float>(words[1]);
					Write("CrossAlpha", s.crossAlpha);
				}
				if (words.size() >= 3) {
					s.crossMoveScale = StringToInt<float>(words[2]);
					Write("CrossMoveScale", s.crossMoveScale);
				}
			}
			// Saved on both paths, as the size changes with or without words; alpha and move scale
			// are saved only where they were given.
			Write("CrossSize", s.crossSize);
			return true;
		}
	};

	class TeamHighlightActionExecutor : public IUnsyncedActionExecutor {
	public:
		TeamHighlightActionExecutor()
		    : IUnsyncedActionExecutor("TeamHighlight", "Enables/Disables uncontrolled team blinking")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// In 64 bits: the absolute value of the smallest int does not fit an int.
			const long long read =
			    action.GetArgs().empty() ? globalConfig.teamHighlight + 1LL : StringToInt<int>(action.GetArgs());
			// The remainder of the absolute value lies in 0..2, which the index into Names below
			// relies on. A bare call steps through the modes: 2 + 1 = 3 wraps to 0. A typed -4
			// becomes 4 and then 1.
			globalConfig.teamHighlight = static_cast<int>(std::llabs(read) % 3);
			static const char* const Names[] = {"Disabled", "Players only", "Players and spectators"};
			LOG_L(L_NOTICE, "Team highlighting: %s", Names[globalConfig.teamHighlight]);
			Write("TeamHighlight", globalConfig.teamHighlight);
			return true;
		}
	};

	// The code is 0 for a hidden roster and 1 to 5 for the order it is sorted in, so one number
	// holds both whether it shows and how.
	class InfoActionExecutor : public IUnsyncedActionExecutor {
	public:
		InfoActionExecutor() : IUnsyncedActionExecutor("Info", "Shows/Hides the player roster") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			int& code = State().rosterSortCode;
			const std::string& args = action.GetArgs();
			if (args.empty()) {
				// A bare call goes between hidden and order 1. The order in use before is not
				// remembered: from 4 it goes to 0, and then to 1.
				code = (code == 0) ? 1 : 0;
			} else {
				const int number = StringToInt<int>(args);
				if (number > 0) {
					// A number above 5 is ignored and the old code stays, though it is logged and
					// saved again below. Without this bound the index into Names would run past
					// its end.
					if (number <= 5)
						code = number;
				} else {
					// Reached for text, for "0" and for negative numbers, and only the first
					// character counts: "ping" and "P" both give 5, while "0" and "-2" fall to the
					// default and hide the roster. The cast to unsigned char is needed because
					// std::tolower is undefined for negative values other than EOF.
					switch (std::tolower(static_cast<unsigned char>(args[0]))) {
					case 'a':
						code = 1;
						break;
					case 't':
						code = 2;
						break;
					case 'n':
						code = 3;
						break;
					case 'c':
						code = 4;
						break;
					case 'p':
						code = 5;
						break;
					default:
						code = 0;
						break;
					}
				}
			}
			// The first entry only fills index 0, so that the codes index directly; it is never
			// printed, since code 0 logs nothing.
			static const char* const Names[] = {"", "Allies", "TeamID", "Name", "CPU Usage", "Ping"};
			if (code != 0)
				LOG_L(L_NOTICE, "Sorting roster by %s", Names[code]);
			Write("ShowPlayerInfo", code);
			return true;
		}
	};

	/// A panel's flag switched by the on/off rule; not handled while the panel does not exist.
	class PanelActionExecutor : public IUnsyncedActionExecutor {
	public:
		using Flag = bool* (*)();
		// Leaves the command open without cheats; the overload below lets the registration decide.
		PanelActionExecutor(const char* command, const char* description, Flag flag)
		    : IUnsyncedActionExecutor(command, description, false), flag(flag)
		{
		}
		PanelActionExecutor(const char* command, const char* description, Flag flag, bool cheatRequired)
		    : IUnsyncedActionExecutor(command, description, cheatRequired), flag(flag)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// Asked for at each run rather than once at construction, so a panel created or
			// removed later is noticed. The pointer is used at once and not kept.
			bool* value = flag();
			if (value == nullptr)
				return false;
			*value = Switched(*value, action.GetArgs());
			return true;
		}

	private:
		// A plain function pointer, so the lambdas given at registration cannot capture anything
		// and must find their flag through globals.
		Flag flag;
	};

	class EndGraphActionExecutor : public IUnsyncedActionExecutor {
	public:
		EndGraphActionExecutor()
		    : IUnsyncedActionExecutor("EndGraph", "Enables/Disables the statistics graphs shown at the end of the game")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			int& mode = State().endGraphMode;
			// A bare call steps 0, 1, 2 and back to 0. A typed number is clamped, not wrapped: 7
			// gives 2 and -1 gives 0. Either way the index into Names is in range. The mode is not
			// written to the settings.
			mode = action.GetArgs().empty() ? (mode + 1) % 3 : std::clamp(StringToInt<int>(action.GetArgs()), 0, 2);
			static const char* const Names[] = {"disabled", "enabled, causes quit", "enabled, causes reload"};
			LOG_L(L_NOTICE, "EndGame Graph %s", Names[mode]);
			return true;
		}
	};

	class MapMarksActionExecutor : public IUnsyncedActionExecutor {
	public:
		MapMarksActionExecutor() : IUnsyncedActionExecutor("MapMarks", "Enables/Disables map marks rendering") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			bool& draw = State().drawMapMarks;
			draw = Switched(draw, action.GetArgs());
			LogSwitch("map marks rendering", draw);
			return true;
		}
	};

	class ClearMapMarksActionExecutor : public IUnsyncedActionExecutor {
	public:
		ClearMapMarksActionExecutor() : IUnsyncedActionExecutor("ClearMapMarks", "Remove all map marks drawn so far") {}
		bool Execute(const UnsyncedAction&) const override
		{
			// Marks are cleared in two places: through the presentation targets, and in the model
			// where there is one. A missing model does not keep the first from being cleared.
			IPresentationTargets::Get().EraseAllMapMarks();
			if (inMapDrawerModel != nullptr)
				inMapDrawerModel->EraseAll();
			return true;
		}
	};

	// A mode held by a key: Execute turns it on at the press and ExecuteRelease turns it off. The
	// state's drawingMode and the drawer's drawingActive are two copies of one fact, so each place
	// that changes one must change the other.
	class EnableDrawInMapActionExecutor : public IUnsyncedActionExecutor {
	public:
		EnableDrawInMapActionExecutor() : IUnsyncedActionExecutor("DrawInMap", "Enables drawing on the map") {}
		bool Execute(const UnsyncedAction&) const override
		{
			State().drawingMode = true;
			if (inMapDrawer != nullptr)
				inMapDrawer->drawingActive = true;
			// Handed over now, not at the frame's end: a double click in the same frame asks
			// a label and ends the mode, the input line then takes the key's release, and a
			// switch still waiting would turn the mode back on for good.
			(void)State();
			return true;
		}
		bool ExecuteRelease(const UnsyncedAction&) const override
		{
			// The same pair of writes as at the press, undone. DrawLabel does this too, since the
			// release may go to the input line and never arrive here.
			State().drawingMode = false;
			if (inMapDrawer != nullptr)
				inMapDrawer->drawingActive = false;
			return false;
		}
	};

	class DrawLabelActionExecutor : public IUnsyncedActionExecutor {
	public:
		DrawLabelActionExecutor()
		    : IUnsyncedActionExecutor("DrawLabel", "Draws a label on the map at the current mouse-pointer position")
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			// The minimap's answer wins when there is one. The world position is asked for in both
			// cases, because the argument of value_or is evaluated before the call.
			const float3 pos = IActionTargets::Get().MinimapPositionUnderPointer().value_or(
			    IPresentationTargets::Get().WorldMapPositionUnderPointer());
			// A negative x marks a pointer that is not over the map. The check comes before the
			// drawing mode is ended, so a miss leaves the mode as it was.
			if (pos.x < 0.0f) {
				LOG_L(L_WARNING, "/DrawLabel: move mouse over the map");
				return true;
			}
			// Ended before the prompt opens: the prompt's input line takes the key's release, and
			// the mode would otherwise stay on after the label.
			State().drawingMode = false;
			if (inMapDrawer != nullptr)
				inMapDrawer->drawingActive = false;
			IPresentationTargets::Get().PromptLabel(pos);
			return true;
		}
	};

	class MiniMapActionExecutor : public IUnsyncedActionExecutor {
	public:
		// The list in the braces is descriptive text only and parses nothing. A new sub-command
		// needs an entry here as well as handling behind MinimapConfigCommand.
		MiniMapActionExecutor()
		    : IUnsyncedActionExecutor(
		          "MiniMap", "Various subcommands to control the minimap", false,
		          {{"fullproxy [0|1]", "Enable (1) or disable (0) full proxy mode. No argument toggles."},
		           {"icons [0|1]", "Enable (1) or disable (0) unit icons. No argument toggles."},
		           {"unitexp <float>", "Set unit size exponent (float)."},
		           {"unitsize <float>", "Set base unit size (float, min 0.0)."},
		           {"drawcommands [<int>]", "Set draw commands level (int >= 0). No argument toggles between 0 and 1."},
		           {"drawprojectiles [0|1]", "Enable (1) or disable (0) drawing projectiles. No argument toggles."},
		           {"drawpings [0|1]",
		            "Enable (1) or disable (0) drawing pings. No argument toggles. Disabling clears pings."},
		           {"simplecolors [0|1]", "Enable (1) or disable (0) simple minimap colors. No argument toggles."},
		           {"geo <geometry>", "Set minimap geometry (not available in dualscreen mode)."},
		           {"geometry <geometry>", "Set minimap geometry (not available in dualscreen mode)."},
		           {"min [0|1]",
		            "Minimize (1) or restore (0) minimap (not available in dualscreen mode). No argument toggles."},
		           {"minimize [0|1]",
		            "Minimize (1) or restore (0) minimap (not available in dualscreen mode). No argument toggles."},
		           {"max [0|1]",
		            "Maximize (1) or restore (0) minimap (not available in dualscreen mode). No argument toggles."},
		           {"maximize [0|1]",
		            "Maximize (1) or restore (0) minimap (not available in dualscreen mode). No argument toggles."},
		           {"maxspect [0|1]", "Maximize (1) or restore (0) minimap with aspect ratio (not available in "
		                              "dualscreen mode). No argument toggles."},
		           {"mouseevents [0|1]", "Enable (1) or disable (0) mouse interaction. No argument toggles."}})
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			IPresentationTargets& targets = IPresentationTargets::Get();
			// False reports the command as not handled, unlike a bad sub-command, which still
			// returns true below.
			if (!targets.HasMinimap())
				return false;
			// The argument text goes on whole and unchecked; the sub-command is picked out by the
			// targets.
			targets.MinimapConfigCommand(action.GetArgs());
			return true;
		}
	};

	class DistIconActionExecutor : public IUnsyncedActionExecutor {
	public:
		DistIconActionExecutor()
		    : IUnsyncedActionExecutor("DistIcon",
		                              "Set the distance between units and camera, at which they turn into icons "
		                              "(Graphic setting)")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// There is no toggle for a distance, so an empty argument is refused and nothing
			// changes.
			if (action.GetArgs().empty()) {
				LOG_L(L_WARNING, "/%s: wrong syntax", GetCommand().c_str());
				return true;
			}
			const int dist = StringToInt<int>(action.GetArgs());
			SPresentationState& s = State();
			// The distance and its scaled square must change together. Typing 200 gives iconDist
			// 200 and iconDistSq 200 * 200 * 750 = 30,000,000. Squaring drops the sign, so -200
			// gives the same iconDistSq.
			s.iconDist = static_cast<float>(dist);
			// In float: d * d * 750 overflows an int from d = 1,692 on.
			s.iconDistSq = s.iconDist * s.iconDist * 750.0f;
			Write("UnitIconDist", dist);
			LOG_L(L_NOTICE, "Set UnitIconDist to %i", dist);
			return true;
		}
	};

	/// "IconScaleUI", "IconFadeStart", "IconFadeVanish": a clamped value, written as typed.
	class IconValueActionExecutor : public IUnsyncedActionExecutor {
	public:
		IconValueActionExecutor(const char* command, const char* description, float SPresentationState::*value,
		                        const char* setting, float low, float high)
		    : IUnsyncedActionExecutor(command, description), value(value), setting(setting), low(low), high(high)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			float& current = State().*value;
			// A bare call only reports the value in use; it neither toggles nor saves.
			if (action.GetArgs().empty()) {
				LOG_L(L_NOTICE, "%s is %f", setting, current);
				return true;
			}
			const float typed = StringToInt<float>(action.GetArgs());
			// The limits apply to the live value alone. "IconScaleUI 50" draws with 10 but saves
			// and logs 50, so whoever reads the setting back gets the number without the limits.
			current = std::clamp(typed, low, high);
			Write(setting, typed);
			LOG_L(L_NOTICE, "Set %s to %f", setting, typed);
			return true;
		}

	private:
		float SPresentationState::*value;
		const char* setting;
		// Must not be greater than `high`, as std::clamp is undefined for a reversed range.
		float low;
		float high;
	};

	// Works like IndicatorActionExecutor, but on a flag of the presentation state. That state
	// comes as a reference, so there is no missing object to check for.
	class IconFlagActionExecutor : public IUnsyncedActionExecutor {
	public:
		IconFlagActionExecutor(const char* command, const char* description, bool SPresentationState::*flag,
		                       const char* setting, const char* label)
		    : IUnsyncedActionExecutor(command, description), flag(flag), setting(setting), label(label)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			bool& value = State().*flag;
			value = Switched(value, action.GetArgs());
			Write(setting, value ? 1 : 0);
			LogSwitch(label, value);
			return true;
		}

	private:
		bool SPresentationState::*flag;
		const char* setting;
		const char* label;
	};
} // namespace
} // namespace HudActions

namespace UnsyncedActions {
// Registers one group per call. The executors that serve several commands get their differences
// here: the member to change, the key to save under and the text to log.
void AddHudActionExecutors(UnsyncedGameCommands& commands, EHudGroup group)
{
	using namespace HudActions;
	switch (group) {
	case EHudGroup::Markers:
		Add<EnableDrawInMapActionExecutor>(commands);
		Add<DrawLabelActionExecutor>(commands);
		return;
	case EHudGroup::Indicators:
		Add<IndicatorActionExecutor>(commands, "Clock", "Shows a small digital clock indicating the local time",
		                             &CGame::showClock, "ShowClock", "small digital clock");
		Add<CrossActionExecutor>(commands);
		Add<IndicatorActionExecutor>(commands, "FPS", "Shows/Hides the frames-per-second indicator", &CGame::showFPS,
		                             "ShowFPS", "frames-per-second indicator");
		Add<IndicatorActionExecutor>(commands, "Speed", "Shows/Hides the simulation speed indicator", &CGame::showSpeed,
		                             "ShowSpeed", "simulation speed indicator");
		Add<TeamHighlightActionExecutor>(commands);
		Add<InfoActionExecutor>(commands);
		return;
	case EHudGroup::Panels:
		// The unary plus turns the captureless lambda into the plain function pointer that
		// PanelActionExecutor takes, rather than leaving a closure type to be passed on. The
		// pointer it returns may be null, and the command then reports itself as not handled.
		Add<PanelActionExecutor>(
		    commands, "ResBar", "Shows/Hides team resource storage indicator bar",
		    +[] { return IPresentationTargets::Get().ResourceBarEnabled(); });
		Add<PanelActionExecutor>(
		    commands, "ToolTip",
		    "Enables/Disables the general tool-tips, displayed when hovering over units. features or the map",
		    +[] { return IPresentationTargets::Get().ToolTipEnabled(); });
		// The address of a state member is never null, so this command is always handled.
		Add<PanelActionExecutor>(
		    commands, "Console", "Enables/Disables the in-game console", +[] { return &State().consoleEnabled; });
		Add<EndGraphActionExecutor>(commands);
		Add<PanelActionExecutor>(
		    commands, "FPSHud", "Enables/Disables HUD (GUI interface) shown in first-person-control mode",
		    +[] { return &State().fpsHudDraw; });
		return;
	case EHudGroup::MapMarks:
		Add<MapMarksActionExecutor>(commands);
		// The model's own flag is used while a model exists, else the one in the state; the choice
		// is made anew at each run. The conditional needs both sides to be a bool pointer. The
		// closing true picks the constructor with the cheat requirement.
		Add<PanelActionExecutor>(
		    commands, "AllMapMarks", "Show/Hide all map marks drawn so far",
		    +[] { return (inMapDrawerModel != nullptr) ? &inMapDrawerModel->showAllMarks : &State().showAllMapMarks; },
		    true);
		Add<ClearMapMarksActionExecutor>(commands);
		return;
	case EHudGroup::MiniMap:
		Add<MiniMapActionExecutor>(commands);
		return;
	case EHudGroup::Icons:
		Add<DistIconActionExecutor>(commands);
		Add<IconFlagActionExecutor>(
		    commands, "IconsAsUI",
		    "Set whether unit icons are drawn as an UI element (true) or old LOD-like style (false, default).",
		    &SPresentationState::iconsAsUI, "UnitIconsAsUI", "Draw unit icons as UI: ");
		Add<IconValueActionExecutor>(commands, "IconScaleUI", "Set the multiplier for the size of the UI unit icons",
		                             &SPresentationState::iconScale, "UnitIconScaleUI", 0.1f, 10.0f);
		// Both fade distances are limited to 1..10000, each on its own; neither command looks at
		// the other's value.
		Add<IconValueActionExecutor>(commands, "IconFadeStart",
		                             "Set the distance where unit icons became completely opaque at",
		                             &SPresentationState::iconFadeStart, "UnitIconFadeStart", 1.0f, 10000.0f);
		Add<IconValueActionExecutor>(commands, "IconFadeVanish", "Set the distance where unit icons fade out at",
		                             &SPresentationState::iconFadeVanish, "UnitIconFadeVanish", 1.0f, 10000.0f);
		Add<IconFlagActionExecutor>(commands, "IconsHideWithUI", "Set whether unit icons are hidden when UI is hidden.",
		                            &SPresentationState::iconsHideWithUI, "UnitIconsHideWithUI",
		                            "Hide unit icons with UI: ");
		return;
	}
}
} // namespace UnsyncedActions
