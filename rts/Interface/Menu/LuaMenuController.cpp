/*
 * Maps the menu archive, loads LuaMenu from it, then passes frames, keys and text to the event bus
 * and the window hooks. The archive name decides everything at construction: if it is empty after
 * the setting is read, nothing is mapped or loaded. Activate makes the controller the active one;
 * Update and Draw then run separately, and Draw may refuse a frame.
 */
#include "Interface/Menu/LuaMenuController.h"

#include "LuaHosting/EventHandler.h"
#include "LuaUnsynced/LuaMenu.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Log/ILog.h"

CONFIG(std::string, DefaultLuaMenu)
    .defaultValue("")
    .description("Sets the default menu to be used when tarnel is started.");

namespace {
/// Just under 31 seconds: a refused or hidden menu still draws a frame that often.
constexpr tarnel_time MaxRefusedTime = tarnel_time::FromNanoSecs(30'999'999'999);

/// The menu archive mapped under the VFS lock, with the lock and the log name
/// given back however the mapping ends.
class ScopedMenuMapping {
public:
	// Takes the lock before changing the name, so the name is changed only while the lock is held.
	explicit ScopedMenuMapping(CVFSHandler& vfs) : vfs(vfs)
	{
		CVFSHandler::GrabLock();
		vfs.vfsName = "LuaMenuVFS";
	}
	~ScopedMenuMapping()
	{
		// The name goes back before the lock is released, the reverse of the constructor's order.
		vfs.vfsName = "TarnelVFS";
		CVFSHandler::FreeLock();
	}
	// A copy would free the lock a second time.
	ScopedMenuMapping(const ScopedMenuMapping&) = delete;
	ScopedMenuMapping& operator=(const ScopedMenuMapping&) = delete;

private:
	CVFSHandler& vfs;
};
} // namespace

CLuaMenuController::CLuaMenuController(const std::string& menuArchive_, const SLuaMenuWindow& window_, Clock clock_)
    : menuArchive(menuArchive_), window(window_), clock(clock_), lastDrawFrameTime(clock())
{
	if (menuArchive.empty())
		menuArchive = configHandler->GetString("DefaultLuaMenu");
	if (menuArchive.empty())
		return;
	// The archive must be mapped before LoadHandler runs, as the menu is loaded from it.
	Reset();
	if (!CLuaMenu::LoadHandler((window.luaGameView != nullptr) ? window.luaGameView() : SLuaGameView()))
		CLuaMenu::FreeHandler();
}

CLuaMenuController::~CLuaMenuController()
{
	CLuaMenu::FreeHandler();
}

bool CLuaMenuController::Reset()
{
	if (menuArchive.empty())
		return false;
	LOG_L(L_NOTICE, "[LuaMenuController::%s] using menu archive \"%s\"", "Reset", menuArchive.c_str());
	if (CVFSHandler* vfs = CVFSHandler::GetGlobalInstance(); vfs != nullptr) {
		const ScopedMenuMapping mapping(*vfs);
		vfs->AddArchiveWithDeps(menuArchive, false);
	}
	return true;
}

bool CLuaMenuController::Activate(const std::string& message)
{
	LOG_L(L_NOTICE, "[LuaMenuController::%s(msg=\"%s\")] luaMenu=%p", "Activate", message.c_str(),
	      static_cast<const void*>(luaMenu));
	// Checked before activeController changes, so a failed activation leaves the current
	// controller in place.
	if (luaMenu == nullptr)
		return false;
	activeController = this;
	window.showMouse();
	luaMenu->ActivateMenu(message);
	return true;
}

bool CLuaMenuController::ActivateInstance(CLuaMenuController* controller, const std::string& message)
{
	if (controller == nullptr || controller->menuArchive.empty())
		return false;
	return controller->Activate(message);
}

bool CLuaMenuController::Update()
{
	// Outside every call-in of the menu: what it asked of itself meanwhile happens now.
	CLuaMenu::RunQueuedAction();
	eventHandler.CollectGarbage(false);
	window.pushConsoleLines();
	window.updateMouse();
	eventHandler.Update();
	// the text is not wanted, only the hit tests the question runs
	window.askTooltip();
	return true;
}

bool CLuaMenuController::Draw()
{
	// A handle freed while this controller runs refuses nothing.
	const bool shown = window.windowShown();
	// AllowDraw is asked only while the window is shown and a menu handle exists.
	const bool allowed = shown && (luaMenu == nullptr || luaMenu->AllowDraw());
	// Refused 5 seconds after the last frame, this sleeps 10 ms and returns false; at 31 seconds
	// the limit is passed and a frame is drawn despite the refusal.
	if (!allowed && clock() - lastDrawFrameTime <= MaxRefusedTime) {
		tarnel_time::FromMilliSecs(10).sleep(true);
		return false;
	}
	window.beginFrame();
	eventHandler.DrawGenesis();
	eventHandler.DrawScreen();
	eventHandler.DrawScreenPost();
	// Only drawn frames move this time, so refusals add up towards the limit.
	lastDrawFrameTime = clock();
	return true;
}

int CLuaMenuController::KeyPressed(int keyCode, int scanCode, bool isRepeat)
{
	// The hook's result is dropped; the controller reports 0 either way.
	window.keyPressed(keyCode, scanCode, isRepeat);
	return 0;
}

int CLuaMenuController::KeyReleased(int keyCode, int scanCode)
{
	window.keyReleased(keyCode, scanCode);
	return 0;
}

bool CLuaMenuController::TextInput(const std::string& utf8Text)
{
	eventHandler.TextInput(utf8Text);
	return false;
}

bool CLuaMenuController::TextEditing(const std::string& utf8Text, unsigned int start, unsigned int length)
{
	eventHandler.TextEditing(utf8Text, start, length);
	return false;
}

void CLuaMenuController::ResizeEvent()
{
	eventHandler.ViewResize();
}
