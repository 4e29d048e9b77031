// The controller that hosts LuaMenu, the menu Lua environment loaded from a
// menu archive: what the user sees before and between games when a menu
// archive is configured. It mounts the archive, runs the event bus once a
// frame and draws (throttled while the window is hidden or LuaMenu refuses).
// One instance, owned by the windowed program's shell, made at start-up and
// deleted at shutdown; inert without an archive. Main thread only. Unsynced.
#pragma once

#include "Interface/GameController.h"
#include "System/Misc/TarnelTime.h"

#include <cstdint>
#include <string>

struct SLuaGameView;

/// What the controller asks of the window side; the windowed program hands them in when
/// it builds the controller, elsewhere the defaults draw nothing and the window counts
/// as shown.
struct SLuaMenuWindow {
	bool (*windowShown)() = [] { return true; };
	/// The frame's start: the draw-frame counter and the cleared 2D screen.
	void (*beginFrame)() = [] {};
	void (*showMouse)() = [] {};
	int (*keyPressed)(int keyCode, int scanCode, bool isRepeat) = [](int, int, bool) { return 0; };
	int (*keyReleased)(int keyCode, int scanCode) = [](int, int) { return 0; };
	/// The message console's new lines to the event bus, which reach the menu as console-line call-ins.
	void (*pushConsoleLines)() = [] {};
	/// The mouse handler's update and its cursors' animation.
	void (*updateMouse)() = [] {};
	/// Asks the mouse for the current tooltip, which runs the receivers' hit tests under the cursor.
	void (*askTooltip)() = [] {};
	/// What LuaMenu reads of a game and its minimap; null: no game.
	SLuaGameView (*luaGameView)() = nullptr;
};

class CLuaMenuController : public CGameController {
public:
	using Clock = tarnel_time (*)();

	/// The `menu` flag's archive; empty reads DefaultLuaMenu. With an archive it
	/// is mounted and LuaMenu loaded (a failed load is freed at once). Throws the
	/// file system's content_error when the archive cannot be mapped.
	explicit CLuaMenuController(const std::string& menuArchive, const SLuaMenuWindow& window = {},
	                            Clock clock = &tarnel_time::GetTime);
	/// Frees LuaMenu.
	~CLuaMenuController() override;

	/// Mounts the menu archive with its dependencies; false when none is configured.
	bool Reset();
	/// Makes this the active controller and tells LuaMenu; false without a LuaMenu handle.
	bool Activate(const std::string& message);
	/// Activate on `controller`; false when it is null or has no menu archive.
	static bool ActivateInstance(CLuaMenuController* controller, const std::string& message);

	/// Garbage, the event bus's Update and requests LuaMenu made of itself; always true.
	bool Update() override;
	/// False (after a 10 ms sleep) while drawing is refused, except once every 31 seconds.
	bool Draw() override;
	int KeyPressed(int keyCode, int scanCode, bool isRepeat) override;
	int KeyReleased(int keyCode, int scanCode) override;
	bool TextInput(const std::string& utf8Text) override;
	bool TextEditing(const std::string& utf8Text, unsigned int start, unsigned int length) override;
	void ResizeEvent() override;

	const std::string& GetMenuName() const { return menuArchive; }

	/// The draw-frame counter's successor: after its largest value comes 1, never 0.
	static std::uint32_t NextDrawFrame(std::uint32_t frame) { return frame == UINT32_MAX ? 1 : frame + 1; }

private:
	std::string menuArchive;
	const SLuaMenuWindow window;
	Clock clock;
	tarnel_time lastDrawFrameTime;
};

