// What the application shell asks of the window and the GL context: made at
// start-up, driven once a loop pass, given up at shutdown. The windowed
// program hands Run the renderer's (WindowedAppGraphics.h, the only part of
// the shell that links the renderer); the headless program runs with the one
// here, which has no window and draws nothing. Main thread only. Unsynced.
#pragma once

#include "Interface/Menu/MenuStarts.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class CGameController;
class ClientSetup;

class IAppGraphics {
public:
	virtual ~IAppGraphics() = default;

	/// Start-up's window steps: full screen or not (the flags win over the
	/// "Fullscreen" setting, windowed over full screen), the window and its
	/// context, the GL state. False when there is no window.
	virtual bool InitWindow(const std::string& title, bool windowFlag, bool fullscreenFlag) = 0;
	/// Runs while the file system starts on its own thread, until `done` is
	/// true: the splash screen with the image (none: empty) and the version.
	virtual void WaitWithSplash(const std::string& imageFile, const std::string& versionText,
	                            const std::function<bool()>& done) = 0;
	/// The window events that arrived since the last pass.
	virtual void PumpEvents() = 0;
	/// Before the controller runs: window requests of other threads, frame timer.
	virtual void BeginFrame() = 0;
	/// Presents the frame when one was drawn.
	virtual void SwapBuffers(bool drawn) = 0;
	/// The font-database command: builds it, printing its messages; false when it fails
	/// or the program has no font library.
	virtual bool GenFontConfig() = 0;
	/// Start-up, once the file system is up: the font library, its database and
	/// the default fonts. Throws content_error when a default font cannot be loaded.
	virtual void InitFonts() = 0;
	/// Start-up, after the unsynced globals: the built-in menus' toolkit.
	virtual void InitMenus() {}
	/// The built-in menu for the setup, owned by the toolkit; null when the
	/// program has no menu to show (the headless one).
	virtual CGameController* ShowSelectMenu(std::shared_ptr<ClientSetup> /*setup*/, SMenuStartHooks /*hooks*/)
	{
		return nullptr;
	}
	/// Shutdown, before the fonts: whatever the toolkit still shows, then the toolkit.
	virtual void KillMenus() {}
	/// Whether the program shows menus at all; the headless one has none.
	virtual bool HasMenus() const { return true; }
	/// Start-up, after the menus' toolkit: the Lua menu of that archive (empty: none
	/// named). Throws content_error when the archive cannot be mounted.
	virtual void CreateLuaMenu(const std::string& /*menuArchive*/) {}
	/// The Lua menu shown, with a message for it (empty: none); false without one.
	virtual bool ActivateLuaMenu(const std::string& /*message*/) { return false; }
	/// The reload: the Lua menu forgets the game it started.
	virtual void ResetLuaMenu() {}
	/// Shutdown, once no controller runs: the Lua menu.
	virtual void KillLuaMenu() {}
	/// The Lua menu's archive; empty without a Lua menu.
	virtual std::string LuaMenuName() const { return {}; }

	/// The sound front end, which only the windowed program links: its start (a reload
	/// builds the channels anew), its stop, and the output switch, true when null sound is
	/// in force afterwards. Without it nothing starts and the output stays silent.
	virtual void InitSound(bool /*reload*/, bool /*forceNull*/) {}
	virtual void ShutdownSound(bool /*reload*/) {}
	virtual bool ChangeSoundOutput(bool /*forceNull*/) { return true; }

	/// The running program's front end, which the pre-game returns to; null outside one.
	static IAppGraphics* GetInstance() { return instance; }
	/// Installed by the application for its lifetime; the caller keeps ownership.
	static void SetInstance(IAppGraphics* graphics) { instance = graphics; }
	/// Shutdown: the default fonts are released and the font registry emptied.
	virtual void CleanFonts() = 0;
	/// Shutdown, before the game objects go: the window's place is saved.
	virtual void SaveWindowState() = 0;
	/// Shutdown, after them: the window and the context are destroyed.
	virtual void Kill() = 0;

private:
	static inline IAppGraphics* instance = nullptr;
};

class HeadlessAppGraphics final : public IAppGraphics {
public:
	/// A pass that drew nothing sleeps `idleSleep`, so an idle loop does not spin.
	explicit HeadlessAppGraphics(std::chrono::microseconds idleSleep = std::chrono::milliseconds(1))
	    : idleSleep(idleSleep)
	{
	}

	bool InitWindow(const std::string& /*title*/, bool /*windowFlag*/, bool /*fullscreenFlag*/) override
	{
		return true;
	}
	/// No splash: waits, clearing the main thread's watchdog timer about every 100 ms.
	void WaitWithSplash(const std::string& imageFile, const std::string& versionText,
	                    const std::function<bool()>& done) override;
	void PumpEvents() override {}
	void BeginFrame() override {}
	void SwapBuffers(bool drawn) override;
	bool GenFontConfig() override { return false; }
	void InitFonts() override {}
	void CleanFonts() override {}
	void SaveWindowState() override {}
	void Kill() override {}
	bool HasMenus() const override { return false; }

private:
	std::chrono::microseconds idleSleep;
};
