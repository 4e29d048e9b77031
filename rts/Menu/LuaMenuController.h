// The Lua menu's controller, a small form until the Lua menu exists: no menu
// archive can be configured, so it never activates and the shell falls back
// to the start script or the built-in menu. Global `luaMenuController`, made
// at start-up and deleted at shutdown; main thread only. Unsynced.
#pragma once

#include "Game/GameController.h"

#include <string>

class CLuaMenuController : public CGameController {
public:
	explicit CLuaMenuController(const std::string& menuName);

	/// Whether the menu became the active controller; never, so far.
	static bool ActivateInstance(const std::string& message);
	/// Mounts the configured menu archive again; there is none yet.
	void Reset() {}

	const std::string& GetMenuName() const { return menuArchive; }

private:
	std::string menuArchive;
};

extern CLuaMenuController* luaMenuController;
