#include "Game/WindowedAppGraphics.h"

#include "Game/Camera.h"
#include "Game/MainEventHandler.h"
#include "Game/SplashPainterGL.h"
#include "Game/SplashScreen.h"
#include "Game/View/WindowedLuaGameView.h"
#include "Interface/UI/InfoConsole.h"
#include "Interface/UI/MiniMap.h"
#include "Records/Keys/KeyInput.h"
#include "Interface/UI/MouseHandler.h"
#include "Interface/Input/InputHandler.h"
#include "Interface/Input/SDLKeyboard.h"
#include "Interface/Lua/LuaInputReceiver.h"
#include "LuaUnsynced/LuaIntro.h"
#include "LuaUnsynced/LuaMatTextureEngine.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "Interface/Menu/LuaMenuController.h"
#include "Interface/Menu/SelectMenu.h"
#include "Interface/Menu/agui/Gui.h"
#include "Rendering/Fonts/FtLibraryHandler.h"
#include "Rendering/Fonts/glFont.h"
#include "System/Threading/LoadLock.h"
#include "Rendering/GL/OffscreenEGL.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Textures/Bitmap.h"
#include "Rendering/Textures/NamedTextures.h"
#include "System/Config/ConfigHandler.h"
#include "System/Sound/ISound.h"
#include "Rendering/Window/WindowManagerHelper.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <utility>

namespace {
CSDLKeyboard sdlKeyboard;
InputHandlerToken mainHandlerToken;

/// The mouse source first, then the shell's own handler, as later layers expect.
void InstallInputHandlers()
{
	if (mainHandlerToken.IsSet())
		return;
	KeyInput::SetKeyboard(&sdlKeyboard);
	CMouseHandler::InitStatic();
	mainHandlerToken = input.AddHandler(MainEventHandler::Handle);
}
} // namespace

bool WindowedAppGraphics::InitWindow(const std::string& title, bool windowFlag, bool fullscreenFlag)
{
	// the window, the camera handler, the shader handler, then the rest of the view's app tier
	if (!appTier.build(title, windowFlag, fullscreenFlag))
		return false;
	InstallLoadLockContextHooks();
	InstallLuaOpenGLHooks();
	LuaOpenGL::Init();
	// before the file system and the fonts, whose images live in it
	CBitmap::InitPool(configHandler->Get<unsigned>("TextureMemPoolSize"));
	CNamedTextures::Init();
	return true;
}

void WindowedAppGraphics::InstallLuaOpenGLHooks()
{
	SLuaOpenGLWorldHooks hooks;
	hooks.namedMatrix = [](int kind, float* out) {
		const CCamera* cam = CCamera::GetActive();
		const CMatrix44f* m = nullptr;
		if (cam != nullptr) {
			const CMatrix44f* byKind[8] = {nullptr,
			                               &cam->viewMatrix,
			                               &cam->viewMatrixInverse,
			                               &cam->projectionMatrix,
			                               &cam->projectionMatrixInverse,
			                               &cam->viewProjectionMatrix,
			                               &cam->viewProjectionMatrixInverse,
			                               &cam->billboardMatrix};
			m = kind >= 0 && kind < 8 ? byKind[kind] : nullptr;
		}
		if (m == nullptr)
			return false;
		std::copy(m->m, m->m + 16, out);
		return true;
	};
	// Lua's minimap modes draw in the minimap's pixels; they are placed where it stands on
	// the screen only when its picture is drawn there: its cached picture is drawn into its
	// own texture, a slaved one where the Lua drawing it puts it, and a dual screen's in a
	// viewport of its own.
	hooks.miniMapGeometry = [](int* rect) {
		if (minimap == nullptr)
			return false;
		rect[0] = minimap->pos.x;
		rect[1] = minimap->pos.y;
		rect[2] = minimap->size.x;
		rect[3] = minimap->size.y;
		const bool dual = globalRendering != nullptr && globalRendering->dualScreenMode;
		return !minimap->GetSlaveMode() && !minimap->renderToTexture && !dual;
	};
	hooks.miniMapSlaveState = [] { return (minimap == nullptr) ? -1 : (minimap->GetSlaveMode() ? 1 : 0); };
	hooks.setMiniMapSlave = [](bool slave) {
		if (minimap != nullptr)
			minimap->SetSlaveMode(slave);
	};
	hooks.setMiniMapGeometry = [](int posX, int posY, int sizeX, int sizeY) {
		if (minimap != nullptr)
			minimap->SetGeometry(posX, posY, sizeX, sizeY);
	};
	hooks.drawMiniMap = [](bool normalized) {
		if (minimap != nullptr)
			minimap->DrawForReal(normalized, false, true);
	};
	InstallHooks(hooks);
	LuaMatTextureEngine::Install();
}

void WindowedAppGraphics::InstallLoadLockContextHooks()
{
	// A threaded load takes the one context along with the load lock.
	CLoadLockMtx::InstallContextHooks({
	    .makeCurrent = [](bool release) { return OffscreenEGL::MakeCurrent(release); },
	    .contextArrived =
	        [] {
		        if (globalRendering != nullptr)
			        globalRendering->ToggleMultisampling();
	        },
	});
}

void WindowedAppGraphics::WaitWithSplash(const std::string& imageFile, const std::string& versionText,
                                         const std::function<bool()>& done)
{
	CSplashPainterGL painter;
	Splash::Show(painter, imageFile, versionText, done);
}

void WindowedAppGraphics::PumpEvents()
{
	InstallInputHandlers();
	input.PushEvents();
}

void WindowedAppGraphics::BeginFrame()
{
	globalRendering->UpdateWindow();
	globalRendering->UpdateTimer();
	// every font's new glyphs reach its texture once a pass, menus included
	CFontTexture::Update();
	// A menu that started a game removed itself: it goes before it could see more input.
	if (agui::gui != nullptr)
		agui::gui->Clean();
}

void WindowedAppGraphics::InitMenus()
{
	agui::Gui::UpdateScreenGeometry(globalRendering->viewSizeX, globalRendering->viewSizeY, globalRendering->viewPosX,
	                                globalRendering->viewWindowOffsetY);
	agui::gui = new agui::Gui();
}

CGameController* WindowedAppGraphics::ShowSelectMenu(std::shared_ptr<ClientSetup> setup, SMenuStartHooks hooks)
{
	// The toolkit owns the menu from here and deletes it once it removed itself.
	return new SelectMenu(std::move(setup), std::move(hooks));
}

void WindowedAppGraphics::KillMenus()
{
	if (agui::gui == nullptr)
		return;
	// Whatever is still shown (a menu left through the window's close button) goes now.
	agui::gui->RmAllElements();
	agui::gui->Clean();
	agui::Gui* toolkit = std::exchange(agui::gui, nullptr);
	delete toolkit;
}

void WindowedAppGraphics::SwapBuffers(bool drawn)
{
	globalRendering->SwapBuffers(drawn, false);
}

void WindowedAppGraphics::SaveWindowState()
{
	if (globalRendering == nullptr)
		return;
	globalRendering->ReadWindowPosAndSize();
	globalRendering->SaveWindowPosAndSize();
}

bool WindowedAppGraphics::GenFontConfig()
{
	FtLibraryHandlerProxy::InitFtLibrary();
	return FtLibraryHandlerProxy::InitFontconfig(true);
}

void WindowedAppGraphics::InitFonts()
{
	FtLibraryHandlerProxy::InitFtLibrary();
	FtLibraryHandlerProxy::InitFontconfig(false);
	CFontTexture::InitFonts();
	CglFont::LoadConfigFonts();
	// After the fonts: the console wraps with the small one from its first line.
	if (infoConsole == nullptr)
		CInfoConsole::InitStatic();
}

void WindowedAppGraphics::CleanFonts()
{
	CInfoConsole::KillStatic();
	font.reset();
	smallFont.reset();
	CFontTexture::KillFonts();
}

void WindowedAppGraphics::Kill()
{
	// the named textures' GL names go while the context is still there
	CNamedTextures::Kill(true);
	mainHandlerToken.Reset();
	CMouseHandler::KillStatic();
	KeyInput::SetKeyboard(nullptr);
	CLoadLockMtx::ResetContextHooks();
	LuaOpenGL::Free();
	InstallHooks(SLuaOpenGLWorldHooks{});
	LuaMatTextureEngine::Uninstall();
	// the kept icon's pixels live in the bitmap pool, which goes below
	WindowManagerHelper::SetIconSurface((globalRendering != nullptr) ? globalRendering->sdlWindow : nullptr, nullptr);
	// the view's app tier, the shaders, the camera handler and the window last
	appTier.kill();
	// every object holding bitmaps is gone with the window
	CBitmap::KillPool();
}

void WindowedAppGraphics::CreateLuaMenu(const std::string& menuArchive)
{
	// The old menu's handle goes before the new one loads its own.
	luaMenu.reset();
	SLuaMenuWindow window;
	window.windowShown = [] { return globalRendering->active; };
	window.beginFrame = [] {
		globalRendering->drawFrame = CLuaMenuController::NextDrawFrame(globalRendering->drawFrame);
		ClearScreen();
	};
	window.showMouse = [] {
		if (mouse != nullptr)
			mouse->ShowMouse();
	};
	window.keyPressed = [](int keyCode, int scanCode, bool isRepeat) {
		return int(CLuaInputReceiver::GetInstance()->KeyPressed(keyCode, scanCode, isRepeat));
	};
	window.keyReleased = [](int keyCode, int scanCode) {
		return int(CLuaInputReceiver::GetInstance()->KeyReleased(keyCode, scanCode));
	};
	window.pushConsoleLines = [] {
		if (infoConsole != nullptr)
			infoConsole->PushNewLinesToEventHandler();
	};
	window.updateMouse = [] {
		if (mouse != nullptr) {
			mouse->Update();
			mouse->UpdateCursors();
		}
	};
	window.askTooltip = [] {
		if (mouse != nullptr)
			static_cast<void>(mouse->GetCurrentTooltip());
	};
	window.luaGameView = &WindowedLuaGameView;
	luaMenu = std::make_unique<CLuaMenuController>(menuArchive, window);
}

bool WindowedAppGraphics::ActivateLuaMenu(const std::string& message)
{
	return CLuaMenuController::ActivateInstance(luaMenu.get(), message);
}

void WindowedAppGraphics::ResetLuaMenu()
{
	if (luaMenu != nullptr)
		luaMenu->Reset();
}

void WindowedAppGraphics::KillLuaMenu()
{
	luaMenu.reset();
}

std::string WindowedAppGraphics::LuaMenuName() const
{
	return (luaMenu != nullptr) ? luaMenu->GetMenuName() : std::string();
}

void WindowedAppGraphics::InitSound(bool reload, bool forceNull)
{
	ISound::Initialize(reload, forceNull);
}

void WindowedAppGraphics::ShutdownSound(bool reload)
{
	ISound::Shutdown(reload);
}

bool WindowedAppGraphics::ChangeSoundOutput(bool forceNull)
{
	return ISound::ChangeOutput(forceNull);
}
