// The windowed program's window and GL side of the shell, over the global
// rendering state: the only part of the shell that links the renderer, so
// the headless program, which runs without it, links no window, GL or SDL
// library. The window, the camera and the shaders are the game view's: its
// app tier, which this builds at start-up and kills at shutdown. It also starts
// and stops the sound front end, which only this program links. Main thread
// only. Unsynced.
#pragma once

#include "Game/AppGraphics.h"
#include "Interface/Menu/LuaMenuController.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

/// The game view's app tier (the window, the camera handler, the shader handler first):
/// built by the window step, false when no window could be made; killed at shutdown.
struct SViewAppTier {
	std::function<bool(const std::string& title, bool windowFlag, bool fullscreenFlag)> build;
	std::function<void()> kill;
};

class WindowedAppGraphics final : public IAppGraphics {
public:
	explicit WindowedAppGraphics(SViewAppTier appTier) : appTier(std::move(appTier)) {}

	bool InitWindow(const std::string& title, bool windowFlag, bool fullscreenFlag) override;
	void WaitWithSplash(const std::string& imageFile, const std::string& versionText,
	                    const std::function<bool()>& done) override;
	void PumpEvents() override;
	void BeginFrame() override;
	void SwapBuffers(bool drawn) override;
	/// The menus' toolkit over the view's geometry.
	void InitMenus() override;
	CGameController* ShowSelectMenu(std::shared_ptr<ClientSetup> setup, SMenuStartHooks hooks) override;
	void KillMenus() override;
	void CreateLuaMenu(const std::string& menuArchive) override;
	bool ActivateLuaMenu(const std::string& message) override;
	void ResetLuaMenu() override;
	void KillLuaMenu() override;
	std::string LuaMenuName() const override;
	void InitSound(bool reload, bool forceNull) override;
	void ShutdownSound(bool reload) override;
	bool ChangeSoundOutput(bool forceNull) override;
	bool GenFontConfig() override;
	void InitFonts() override;
	void CleanFonts() override;
	void SaveWindowState() override;
	void Kill() override;

	/// Lets a threaded load carry the context with the load lock (done by InitWindow).
	static void InstallLoadLockContextHooks();
	/// Gives the Lua GL draw modes the active camera's matrices (done by InitWindow).
	static void InstallLuaOpenGLHooks();

private:
	SViewAppTier appTier;
	/// The Lua menu's controller, from CreateLuaMenu to KillLuaMenu.
	std::unique_ptr<CLuaMenuController> luaMenu;
};
