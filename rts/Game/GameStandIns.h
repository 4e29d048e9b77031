// What the pre-game, the load screen and the game's load steps call of the
// subsystems that do not exist yet (interface, drawing, sound, the loading
// screen's Lua handle, Lua GL, key input, skirmish AIs, actions): each call is
// a named no-op, so the steps keep their written order and the subsystem that
// lands replaces the name by its own call. A test may watch the calls through
// the observer. Any thread (the load thread calls them too); the observer is
// set while nothing loads. Unsynced.
#pragma once

#include "System/Threading/WrappedSync.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace GameStandIns {
/// Called with the subsystem call's name; null: nobody watches.
using Observer = std::function<void(const std::string& call)>;
void SetObserver(Observer observer);

/// A subsystem call that does nothing yet.
void Call(const char* name);

/// The waiting screen's text, in the font's drawing order: text, x, y, size, centred.
template <typename Line> void DrawTextLines(const std::vector<Line>& lines)
{
	Call("font::Begin");
	for (const Line& line : lines)
		Call(line.centred ? "font::glPrint(centred)" : "font::glPrint");
	Call("font::End");
}

namespace RmlGui {
	/// Whether the RmlUi documents took the typed text; none exist yet, so only a taker
	/// set by the window's user interface (or a test) can.
	bool ProcessTextInput(const std::string& text);
	void SetTextInputTaker(std::function<bool(const std::string& text)> taker);
} // namespace RmlGui

namespace KeyInput {
	constexpr int ShiftMask = 0x3;
	/// Whether a modifier of the mask is held.
	bool GetKeyModState(int mask);
	/// The window's events say which modifiers are held (and tests do).
	void SetKeyModState(int mask);
} // namespace KeyInput
} // namespace GameStandIns

/// The loading screen's Lua handle. This form loads nothing: a handle exists only when
/// someone put one in `luaIntro` (a test), and freeing it only forgets it.
class CLuaIntro {
public:
	virtual ~CLuaIntro() = default;

	/// True when a handle exists.
	static bool LoadHandler();
	static void FreeHandler();

	virtual void LoadProgress(const std::string& /*message*/, bool /*replaceLast*/) {}
	virtual void Update() {}
	virtual void DrawGenesis() {}
	virtual void DrawLoadScreen() {}
	virtual void KeyPress(int /*key*/, int /*scanCode*/, bool /*isRepeat*/) {}
	virtual void KeyRelease(int /*key*/, int /*scanCode*/) {}
	virtual void ViewResize() {}
	virtual void Shutdown() {}
};

extern CLuaIntro* luaIntro;

/// The font lock, switched like the load lock while a game loads on its own thread.
class CFontTexture {
public:
	static inline tarnel::WrappedSync<std::recursive_mutex> sync;
};
