// The debugging and diagnostic actions: debug overlays and the profiler view,
// GL debug output, sound switches, video capture, and four commands that
// crash, hang, throw or divide by zero so that the failure handling can be
// exercised.
#include "Game/Actions/ActionSupport.h"
#include "Game/Actions/PresentationActionExecutors.h"
#include "Game/Actions/PresentationTargets.h"
#include "Game/Actions/UnsyncedActionExecutors.h"
#include "Game/AppGraphics.h"
#include "Game/IVideoCapturing.h"
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "System/Config/ConfigHandler.h"
#include "System/Log/ILog.h"
#include "System/Misc/TarnelTime.h"
#include "Sound/IAudioChannel.h"
#include "System/Sound/ISound.h"
#include "System/StringUtil.h"
#include "System/TimeProfiler.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace DebugActions {
using Actions::LogSwitch;
using Actions::Switched;
using Actions::Words;

namespace {
	IPresentationTargets& Targets()
	{
		return IPresentationTargets::Get();
	}

	SPresentationState& State()
	{
		return Targets().Presentation();
	}

	/// The 32-bit djb2 hash over the bytes as signed values, for the keyword switches.
	constexpr uint32_t Djb2(std::string_view word)
	{
		// Unsigned arithmetic wraps modulo 2^32, so long words are well defined. The step through
		// signed char makes bytes from 0x80 up sign-extend alike whether plain char is signed or
		// not. The word "a" gives 5381 * 33 + 97 = 177670.
		uint32_t h = 5381;
		for (const char c : word)
			h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
		return h;
	}

	/// The keyword the word's hash selects; every hit is confirmed by comparing the word, so
	/// that a colliding word never passes for a keyword.
	template <size_t N> int MatchKeyword(const std::string& word, const std::pair<const char*, int> (&table)[N])
	{
		const uint32_t hash = Djb2(word);
		for (const auto& [keyword, value] : table) {
			if (Djb2(keyword) == hash && word == keyword)
				return value;
		}
		// Stands for "no match", so the tables may hold only values from 0 up.
		return -1;
	}

	// With no words, debug drawing and the profiler overlay flip together; "reset" and "sort" are
	// sub-commands, compared with their case. Any other first word is read as a truth value for
	// the drawing, and a second one for the overlay.
	class DebugActionExecutor : public IUnsyncedActionExecutor {
	public:
		DebugActionExecutor() : IUnsyncedActionExecutor("Debug", "Enable/Disable debug rendering mode") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			SPresentationState& s = State();
			const std::vector<std::string> words = Words(action.GetArgs());
			if (words.empty()) {
				// Both arguments are worked out from the old value before Apply writes, so the
				// overlay follows the new drawing state even if it had been set apart from it.
				Apply(!s.drawDebug, !s.drawDebug);
				return true;
			}
			if (words[0] == "reset") {
				// The overlay and the measuring go off before the profiler is reset and come back
				// only if debug drawing is on. The overlay is restored from drawDebug, not from
				// its old value: after "1 0" a "reset" shows it again.
				s.profilerOverlay = false;
				SetProfiling(false);
				Targets().ResetProfiler();
				SetProfiling(s.drawDebug);
				s.profilerOverlay = s.drawDebug;
				return true;
			}
			if (words[0] == "sort") {
				// The order falls back to 0 and counts as changed before the second word is looked
				// at, so an unknown name leaves the default order. "sort max" therefore adds two
				// to profilerSortChanges and ends at 3.
				s.profilerSortType = 0;
				s.profilerSortChanges += 1;
				if (words.size() < 2) {
					// A bare "sort" also brings the overlay back in line with the drawing flag,
					// which the form with a name leaves alone.
					Apply(s.drawDebug, s.drawDebug);
					return true;
				}
				static const std::pair<const char*, int> Sorts[] = {
				    {"default", 0}, {"abc", 0},     {"alphabetical", 0}, {"total", 1}, {"totaltime", 1}, {"cur", 2},
				    {"curr", 2},    {"current", 2}, {"currenttime", 2},  {"max", 3},   {"maxtime", 3},   {"lag", 4}};
				// Only the name of the order is lower-cased: "sort MAX" matches, while "Sort max"
				// never gets here and goes to the on/off rule below.
				const int type = MatchKeyword(StringToLower(words[1]), Sorts);
				if (type >= 0) {
					s.profilerSortType = type;
					s.profilerSortChanges += 1;
				}
				return true;
			}
			const bool state = Switched(false, words[0]);
			// The overlay is never on without the drawing: "1" turns on both, "1 0" the drawing
			// alone, and "0 1" neither.
			Apply(state, state && (words.size() < 2 || Switched(false, words[1])));
			return true;
		}

	private:
		static void SetProfiling(bool enabled) { CTimeProfiler::GetInstance().enabled.store(enabled); }
		// The one place that writes both flags together. Profiling follows the drawing flag, not
		// the overlay, so times are still gathered while the overlay is hidden.
		static void Apply(bool state, bool overlay)
		{
			SPresentationState& s = State();
			s.drawDebug = state;
			s.profilerOverlay = overlay;
			SetProfiling(s.drawDebug);
		}
	};

	class DebugGLActionExecutor : public IUnsyncedActionExecutor {
	public:
		DebugGLActionExecutor() : IUnsyncedActionExecutor("DebugGL", "Enable/Disable OpenGL debug-context output") {}
		bool Execute(const UnsyncedAction& action) const override
		{
			SPresentationState& s = State();
			const std::vector<std::string> words = Words(action.GetArgs());
			bool wanted = !s.glDebug;
			if (!words.empty()) {
				// 0 and 1 are plain off and on. From 2 up the number is a set of bits: 2 is the
				// switch itself, 4 the report groups and 8 the stack traces. So 10 (8 + 2) turns
				// output on with stack traces and without groups, while 4 turns it off and the
				// groups on.
				const int flags = StringToInt<int>(words[0]);
				if (flags > 1) {
					wanted = (flags & 2) != 0;
					if (configHandler != nullptr) {
						configHandler->Set("DebugGLReportGroups", (flags & 4) != 0, true);
						configHandler->Set("DebugGLStacktraces", (flags & 8) != 0, true);
					}
				} else {
					wanted = (flags & 1) != 0;
				}
			}
			// Missing words count as 0. The cast to unsigned comes before the remainders below, so
			// a negative number still gives an index in range: -1 becomes 4294967295, and % 7
			// makes that 3, where signed arithmetic would have left -1.
			const auto index = [&words](size_t i) {
				return static_cast<unsigned>((i < words.size()) ? StringToInt<int>(words[i]) : 0);
			};
			s.glDebug = wanted;
			// The call carries only the three indices; whether output is wanted travels in
			// glDebug, which is why the flag is written first. The remainders bound them to 0..6,
			// 0..9 and 0..3.
			Targets().ToggleGLDebugOutput(index(1) % 7, index(2) % 10, index(3) % 4);
			return true;
		}
	};

	class DebugInfoActionExecutor : public IUnsyncedActionExecutor {
	public:
		DebugInfoActionExecutor()
		    : IUnsyncedActionExecutor("DebugInfo",
		                              "Print debug info to the chat/log-file about either sound, profiling, or "
		                              "command-descriptions")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			// This table hides the Words function inside the method. The whole argument text is
			// compared, case included, so "Sound" or "sound now" ends in the warning.
			static const std::pair<const char*, int> Words[] = {{"sound", 0}, {"profiling", 1}, {"cmddescrs", 2}};
			switch (MatchKeyword(action.GetArgs(), Words)) {
			case 0:
				if (ISound* sound = ISound::GetInstance())
					sound->PrintDebugInfo();
				return true;
			case 1:
				CTimeProfiler::GetInstance().PrintProfilingInfo();
				return true;
			case 2:
				commandDescriptionCache.Dump(true);
				return true;
			default:
				LOG_L(L_WARNING,
				      "[DbgInfoAction::%s] unknown argument \"%s\" (use \"sound\", \"profiling\", or \"cmddescrs\")",
				      "Execute", EscapeForLog(action.GetArgs(), 64).c_str());
				return true;
			}
		}
	};

	class SoundChannelEnableActionExecutor : public IUnsyncedActionExecutor {
	public:
		SoundChannelEnableActionExecutor()
		    : IUnsyncedActionExecutor("SoundChannelEnable",
		                              "Enable/Disable specific sound channels: UnitReply, General, "
		                              "Battle, UserInterface, Music")
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			const std::vector<std::string> words = Words(action.GetArgs());
			if (words.size() < 2) {
				LOG_L(L_WARNING, "/%s: wrong syntax (which is '/%s channelName 0/1')", GetCommand().c_str(),
				      GetCommand().c_str());
				return true;
			}
			const bool enable = Switched(false, words[1]);
			// Stays null for an unknown name, and also if the matching channel pointer is itself
			// null. One check below covers both, so Enable is never called through a null pointer.
			// The names are compared with their case: "music" is refused.
			IAudioChannel* channel = nullptr;
			if (words[0] == "UnitReply")
				channel = Channels::UnitReply;
			else if (words[0] == "General")
				channel = Channels::General;
			else if (words[0] == "Battle")
				channel = Channels::Battle;
			else if (words[0] == "UserInterface")
				channel = Channels::UserInterface;
			else if (words[0] == "Music")
				channel = Channels::BGMusic;
			if (channel == nullptr) {
				LOG_L(L_WARNING, "/%s: wrong channel name \"%s\"", GetCommand().c_str(),
				      EscapeForLog(words[0], 64).c_str());
				return true;
			}
			channel->Enable(enable);
			return true;
		}
	};

	class MuteActionExecutor : public IUnsyncedActionExecutor {
	public:
		MuteActionExecutor() : IUnsyncedActionExecutor("MuteSound", "Mute/Unmute the current sound system") {}
		bool Execute(const UnsyncedAction&) const override
		{
			ISound* sound = ISound::GetInstance();
			// The message shows what Mute returned; without a sound system Mute is not called and
			// "disabled" is logged.
			LogSwitch("Mute", (sound != nullptr) && sound->Mute());
			return true;
		}
	};

	class SoundActionExecutor : public IUnsyncedActionExecutor {
	public:
		SoundActionExecutor()
		    : IUnsyncedActionExecutor("SoundDevice",
		                              "Switch the sound output system (currently only OpenAL / NullAudio)")
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			// The sound front end is the windowed program's: without it the output stays as it is.
			IAppGraphics* graphics = IAppGraphics::GetInstance();
			// The result is inverted for the message: true from ChangeSoundOutput logs "disabled".
			// Without graphics the call is skipped, and "disabled" is logged as well.
			LogSwitch("Sound", (graphics != nullptr) && !graphics->ChangeSoundOutput(false));
			return true;
		}
	};

	class CreateVideoActionExecutor : public IUnsyncedActionExecutor {
	public:
		CreateVideoActionExecutor()
		    : IUnsyncedActionExecutor("CreateVideo", "Start/Stop capturing a video of the game in progress")
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			IVideoCapturing* capturing = IVideoCapturing::GetInstance();
			IVideoCapturing::SetCapturing(!capturing->capturing);
			// Read back after the call, so the message tells the state that resulted, not the one
			// asked for.
			LogSwitch("Video capturing", capturing->capturing);
			return true;
		}
	};

	// One class serves the plain bool switches of SPresentationState. The member pointer names the
	// flag and is applied to the current state at each run, so no address into the state is kept
	// between commands.
	class SimpleDebugActionExecutor : public IUnsyncedActionExecutor {
	public:
		/// `toggles`: the argument is ignored and the flag flips; else the on/off rule.
		SimpleDebugActionExecutor(const char* command, const char* description, bool SPresentationState::*flag,
		                          const char* label, bool toggles)
		    : IUnsyncedActionExecutor(command, description), flag(flag), label(label), toggles(toggles)
		{
		}
		bool Execute(const UnsyncedAction& action) const override
		{
			bool& value = State().*flag;
			// With `toggles` set, "DebugPath 1" given twice ends where it began; without it,
			// "DebugColVol 1" given twice stays on.
			value = toggles ? !value : Switched(value, action.GetArgs());
			if (label != nullptr)
				LogSwitch(label, value);
			// The sky depends on this one flag, so it is rebuilt for it alone, and only after the
			// new value is in place.
			if (flag == &SPresentationState::drawDebugCubeMap)
				Targets().RebuildSky();
			return true;
		}

	private:
		bool SPresentationState::*flag;
		// Null for commands that switch without a message. Only the pointer is kept, so the text
		// must outlive the executor, as the string literals passed at registration do.
		const char* label;
		bool toggles;
	};

	class CrashActionExecutor : public IUnsyncedActionExecutor {
	public:
		CrashActionExecutor()
		    : IUnsyncedActionExecutor("Crash",
		                              "Invoke an artificial crash through a NULL-pointer dereference (SIGSEGV)", true)
		{
		}
		// std::abort raises SIGABRT and does not return, so the method needs no return value.
		bool Execute(const UnsyncedAction&) const override { std::abort(); }
	};

	class HangActionExecutor : public IUnsyncedActionExecutor {
	public:
		HangActionExecutor() : IUnsyncedActionExecutor("Hang", "Invoke an artificial hang", true) {}
		bool Execute(const UnsyncedAction& action) const override
		{
			const tarnel_time start = tarnel_time::GetTime();
			// Clamped before the conversion: a huge wait must not overflow the nanoseconds.
			const float seconds =
			    action.GetArgs().empty() ? 20.0f : std::min(StringToInt<float>(action.GetArgs()), MaxWaitSeconds);
			// Written as a negation so that NaN leaves here too: every ordered comparison with NaN
			// is false, and std::min above passes a NaN in its first argument through.
			if (!(seconds > 0.0f))
				return true;
			// Computed in double and held in 64 bits: the default 20 seconds are already
			// 20,000,000,000 ns, too many for 32 bits, and the longest wait, 86400 seconds, is
			// 8.64e13 ns.
			const int64_t waitNs = static_cast<int64_t>(static_cast<double>(seconds) * 1000.0 * 1000000.0);
			// A positive wait shorter than one nanosecond is cut to 0 by the conversion.
			if (waitNs <= 0)
				return true;
			// A function-local static: the timer's name is registered once, on the first run that
			// really waits, and before any ScopedTimer uses its hash.
			static const uint32_t timer = [] {
				CTimeProfiler::RegisterTimer("HangAction::Execute");
				return TimerNameHash("HangAction::Execute");
			}();
			// Spins without sleeping, so the calling thread is blocked for the whole time. Each
			// pass opens and closes a scoped timer, which books the wait under the name registered
			// above.
			while ((tarnel_time::GetTime() - start).ToNanoSecsi() < waitNs) {
				const ScopedTimer scoped(timer);
			}
			return true;
		}

	private:
		/// A day: past the hang detection's reach anyway, and far from the clock's range.
		static constexpr float MaxWaitSeconds = 86400.0f;
	};

	class ExceptionActionExecutor : public IUnsyncedActionExecutor {
	public:
		ExceptionActionExecutor()
		    : IUnsyncedActionExecutor("Exception", "Invoke an artificial crash by throwing an std::runtime_error", true)
		{
		}
		// Nothing here catches it: the exception leaves Execute and reaches whoever ran the
		// command.
		bool Execute(const UnsyncedAction&) const override { throw std::runtime_error("Exception test"); }
	};

	class DivByZeroActionExecutor : public IUnsyncedActionExecutor {
	public:
		DivByZeroActionExecutor()
		    : IUnsyncedActionExecutor("DivByZero", "Invoke an artificial crash by performing a division-by-zero", true)
		{
		}
		bool Execute(const UnsyncedAction&) const override
		{
			// Volatile: the division runs at run time, never folded into a constant.
			volatile float zero = 0.0f;
			// With IEEE 754 floats this gives infinity and stops the program only if
			// floating-point exceptions are unmasked. Otherwise the result is logged and the
			// command ends normally.
			const float quotient = 1.0f / zero;
			LOG_L(L_NOTICE, "Result: %f", quotient);
			return true;
		}
	};
} // namespace
} // namespace DebugActions

namespace UnsyncedActions {
// Registers the commands of one group per call, so a caller has to ask for each group it wants. A
// new executor does nothing until it is added to a case here.
void AddDebugActionExecutors(UnsyncedGameCommands& commands, EDebugGroup group)
{
	using namespace DebugActions;
	using S = SPresentationState;
	// There is no default label, so a compiler that checks enum switches can point out a group
	// added without a case.
	switch (group) {
	case EDebugGroup::Overlays:
		Add<DebugActionExecutor>(commands);
		// The null label makes this switch silent, and the final true makes it ignore its argument
		// and flip.
		Add<SimpleDebugActionExecutor>(commands, "DebugCubeMap", "Use debug cubemap texture instead of the sky",
		                               &S::drawDebugCubeMap, nullptr, true);
		Add<SimpleDebugActionExecutor>(commands, "DebugQuadField",
		                               "Draw quadfield sectors around GuiTraceRay and selected units",
		                               &S::quadFieldOverlay, "quadfield debug", true);
		return;
	case EDebugGroup::Output:
		Add<DebugGLActionExecutor>(commands);
		Add<SimpleDebugActionExecutor>(commands, "DebugGLErrors", "Enable/Disable OpenGL debug-errors",
		                               &S::glDebugErrors, "GL debug-errors", true);
		// The final false selects the on/off rule: an argument sets the flag and an empty one
		// toggles it. The commands beside it that end in true always flip.
		Add<SimpleDebugActionExecutor>(commands, "DebugColVol", "Enable/Disable drawing of collision volumes",
		                               &S::debugColVol, nullptr, false);
		Add<SimpleDebugActionExecutor>(commands, "DebugVisibility", "Enable/Disable drawing of visible terrain",
		                               &S::debugVisibility, nullptr, false);
		Add<SimpleDebugActionExecutor>(commands, "DebugPath", "Enable/Disable drawing of pathfinder debug-data",
		                               &S::debugPath, "path-debug rendering mode", true);
		Add<SimpleDebugActionExecutor>(commands, "DebugTraceRay", "Enable/Disable drawing of traceray debug-data",
		                               &S::drawDebugTraceRay, "traceray debug rendering mode", true);
		Add<SimpleDebugActionExecutor>(commands, "DebugShadowFrustum", "Enable/Disable drawing of shadow frustum shape",
		                               &S::shadowFrustumDebug, "shadow frustum debug rendering mode", false);
		Add<MuteActionExecutor>(commands);
		Add<SoundActionExecutor>(commands);
		Add<SoundChannelEnableActionExecutor>(commands);
		Add<CreateVideoActionExecutor>(commands);
		return;
	case EDebugGroup::AIDrawing:
		Add<SimpleDebugActionExecutor>(commands, "DebugDrawAI", "Enables/Disables debug drawing for AIs",
		                               &S::debugDrawAI, "SkirmishAI debug drawing", false);
		return;
	case EDebugGroup::Failures:
		// The executors of this group pass true as the third argument of their base constructor,
		// the cheat requirement, so that they do not run in an ordinary game.
		Add<CrashActionExecutor>(commands);
		Add<HangActionExecutor>(commands);
		Add<ExceptionActionExecutor>(commands);
		Add<DivByZeroActionExecutor>(commands);
		return;
	case EDebugGroup::Info:
		Add<DebugInfoActionExecutor>(commands);
		return;
	}
}
} // namespace UnsyncedActions
