// The loading screen's Lua handle, a small form: it loads nothing, so a handle
// exists only when someone put one in `luaIntro` (a test), and freeing it only
// forgets it. The load screen hands it the load's progress texts and keys;
// the game's view draws it. Main thread only. Unsynced.
#pragma once

#include <string>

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

/// Null while no loading screen handle exists.
inline CLuaIntro* luaIntro = nullptr;

inline bool CLuaIntro::LoadHandler()
{
	return luaIntro != nullptr;
}

inline void CLuaIntro::FreeHandler()
{
	luaIntro = nullptr;
}
