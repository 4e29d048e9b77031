/*
 * Walks ranges of the service enum upwards to make and downwards to destroy, with a bitset
 * recording what stands, so that a repeated call does nothing twice. For each service, Build and
 * Kill choose between a replacement's callbacks and the switches in Make and Destroy, which mirror
 * each other case by case. Several cases publish a raw global that points into a member here; it
 * is set once the object exists and cleared before the object is freed. The window is the one
 * service whose making can fail, and that stops the range.
 */
#include "Game/View/ViewWorld.h"

#include "Game/Actions/ActionTargets.h"
#include "Game/Actions/PresentationTargets.h"
#include "Game/Camera.h"
#include "Game/CameraHandler.h"
#include "Game/Game.h"
#include "Game/GameControllerTextInput.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/EndGameBox.h"
#include "Interface/UI/GameSetupDrawer.h"
#include "Interface/UI/GuiHandler.h"
#include "Interface/UI/GuiHandlerPeers.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "Interface/UI/ResourceBar.h"
#include "Interface/UI/StartPosSelecter.h"
#include "Interface/UI/TooltipConsole.h"
#include "Game/View/InputLinePainter.h"
#include "Game/View/MouseGameHooks.h"
#include "Game/View/PanelGameHooks.h"
#include "Game/View/PlayerRosterDrawer.h"
#include "Game/View/ViewActionTargets.h"
#include "Game/View/ViewPresentationTargets.h"
#include "Game/View/WindowedLuaGameView.h"
#include "Game/View/WorldDrawer.h"
#include "Game/View/WorldDrawerPeers.h"
#include "LuaUnsynced/LuaUI.h"
#include "Map/MapInfo.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/SDLCalls.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/Textures/NamedTextures.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Rendering/Units/UnitDrawerData.h"
#include "Sim/Units/UnitDefHandler.h"
#include "System/Config/ConfigHandler.h"
#include "Rendering/Window/WindowManagerHelper.h"
#include "System/TarnelAssert.h"
#include "System/Threading/Threading.h"
#include "System/TimeProfiler.h"
#include "Interface/UIDocs/Backend.h"
#include "Interface/UIDocs/Lua/LuaUIDocs.h"

#include <SDL2/SDL.h>

#include <utility>

CViewWorld::CViewWorld(SViewWorldSpec worldSpec) : spec(std::move(worldSpec)) {}

CViewWorld::~CViewWorld()
{
	// Left to the members' own destructors, the objects would go without their globals being
	// cleared or the replacements' kill callbacks being run.
	KillApp();
}

bool CViewWorld::BuildApp(const SViewWindowRequest& request)
{
	// Make takes no arguments, so the request waits here until Build reaches the window.
	windowRequest = request;
	// The app tier ends just before the game tier: WorldDrawer is 7, so this builds 0 to 6, the
	// last being Actions. A service added ahead of WorldDrawer joins the tier by itself.
	return Build(AppTierFirst, EViewService(Index(GameTierFirst) - 1));
}

bool CViewWorld::Build(EViewService first, EViewService last)
{
	// Both ends are inclusive. Count is no service and has no bit in the set, so it is refused.
	TARNEL_ASSERT(first <= last && last < EViewService::Count);
	for (std::size_t i = Index(first); i <= Index(last); ++i) {
		const EViewService service = EViewService(i);
		if (built.test(i) || !spec.services.test(i))
			continue;
		// A replacement cannot fail, and one without a build callback still counts as built.
		bool made = true;
		if (const auto it = spec.replacements.find(service); it != spec.replacements.end()) {
			if (it->second.build)
				it->second.build();
		} else {
			made = Make(service);
		}
		// Half made is built: its kill takes what there is.
		built.set(i);
		// When the window fails in BuildApp, bit 0 is set and bits 1 to 6 stay clear, so a later
		// Kill reaches the window alone. Kill before trying again: a set bit makes Build pass the
		// window over.
		if (!made)
			return false;
	}
	return true;
}

// The built bit can outlast a window that was closed, so it is dropped when the global is null. A
// replacement does not go through that global, so its bit is left alone and a second call does
// nothing.
void CViewWorld::BuildEndGameBox(const std::vector<unsigned char>& winningAllyTeams)
{
	// The window deletes itself when it is closed; a later game end then shows a new one.
	if (IsBuilt(EViewService::EndGameBox) && !spec.replacements.contains(EViewService::EndGameBox) &&
	    CEndGameBox::endGameBox == nullptr)
		built.reset(Index(EViewService::EndGameBox));
	winners = winningAllyTeams;
	Build(EViewService::EndGameBox);
}

void CViewWorld::Kill(EViewService first, EViewService last)
{
	TARNEL_ASSERT(first <= last && last < EViewService::Count);
	// The index is compared before it is decremented, which lets the unsigned count reach 0 and
	// stop. With first and last both 0, i starts at 1, 1 > 0 passes and the body sees 0; the next
	// test, 0 > 0, ends the loop.
	for (std::size_t i = Index(last) + 1; i-- > Index(first);) {
		const EViewService service = EViewService(i);
		if (!built.test(i))
			continue;
		if (const auto it = spec.replacements.find(service); it != spec.replacements.end()) {
			if (it->second.kill)
				it->second.kill();
		} else {
			Destroy(service);
		}
		// Cleared after the kill, so IsBuilt still answers true while the service is being taken
		// down; from here on Build can make it anew.
		built.reset(i);
	}
}

bool CViewWorld::Make(EViewService service)
{
	switch (service) {
	case EViewService::Window:
		return MakeWindow();
	case EViewService::Camera:
		CCameraHandler::InitStatic(cameraHandler);
		break;
	case EViewService::Shaders:
		// Nothing asks for a program before this; one made on first use would be lost.
		TARNEL_ASSERT(CShaderHandler::gShaderHandler == nullptr);
		shaders = std::make_unique<CShaderHandler>();
		CShaderHandler::gShaderHandler = shaders.get();
		break;
	case EViewService::WorldDrawerPeers:
		worldPeers = std::make_unique<CGameWorldDrawerPeers>();
		break;
	case EViewService::Presentation:
		presentation = std::make_unique<CViewPresentationTargets>(*this);
		IPresentationTargets::Set(presentation.get());
		break;
	case EViewService::PlayerRoster:
		roster = std::make_unique<CPlayerRosterDrawer>();
		break;
	case EViewService::Actions:
		actions = std::make_unique<CViewActionTargets>();
		IActionTargets::Set(actions.get());
		break;
	case EViewService::WorldDrawer:
		// Fails for a spec that asks for the world drawer but leaves out or replaces its peers,
		// since worldPeers is then null.
		TARNEL_ASSERT(worldPeers != nullptr);
		worldDrawer = std::make_unique<CWorldDrawer>(*worldPeers);
		// The first half of the drawer's set-up; CWindowedGameView::PostLoadRendering calls
		// InitPost later.
		worldDrawer->InitPre();
		break;
	case EViewService::InputLine:
		MakeInputLine();
		break;
	case EViewService::PanelHooks:
		PanelGameHooks::Install();
		break;
	case EViewService::MiniMap:
		miniMap = std::make_unique<CMiniMap>(MouseGameHooks::MiniMap(), GuiHandlerMouseHooks());
		minimap = miniMap.get();
		break;
	case EViewService::CommandMenu:
		MakeCommandMenu();
		break;
	case EViewService::Tooltip:
		tooltip = std::make_unique<CTooltipConsole>(
		    STooltipConsoleHooks{[] { return (mouse != nullptr) ? mouse->GetCurrentTooltip() : std::string(); }});
		break;
	case EViewService::ResourceBar:
		// The lambda looks at commandMenu on each call, so it follows a menu that is gone or made
		// again. Without a menu the answer is false.
		resourceBar = std::make_unique<CResourceBar>(
		    SResourceBarHooks{[this] { return commandMenu != nullptr && commandMenu->outlineFonts; }});
		break;
	case EViewService::GameSetup:
		GameSetupDrawer::Enable(PanelGameHooks::Panels());
		break;
	case EViewService::Documents:
		RmlGui::Initialize();
		break;
	case EViewService::LuaUI:
		// The user interface's shock fronts come from where the player looks.
		CLuaUI::cameraPos = [] {
			const CCamera* camera = CCamera::GetActive();
			return (camera != nullptr) ? camera->GetPos() : float3();
		};
		// A game without an interface script plays on: the dead handle goes at once.
		if (!CLuaUI::LoadHandler(&RmlGui::LuaUIDocs(), WindowedLuaGameView()))
			CLuaUI::FreeHandler();
		// A handle that failed to load still leaves the service built, so Destroy later resets the
		// camera hook and frees once more.
		break;
	case EViewService::EndGameBox:
		// The receiver list holds the window, which deletes itself when it is closed.
		if (CEndGameBox::endGameBox == nullptr)
			new CEndGameBox(winners, PanelGameHooks::Panels());
		break;
	case EViewService::Count:
		break;
	}
	return true;
}

bool CViewWorld::MakeWindow()
{
	CGlobalRendering::InitStatic(window);
	// The choice of full screen has to come before the creation below, which is given just the
	// title.
	window->SetFullScreen(windowRequest.windowFlag, windowRequest.fullscreenFlag);

	// On Linux a new thread inherits its creator's name, so threads the driver starts while the
	// context is made can be told apart by this one.
	Threading::SetThreadName("gpu-driver");
	if (!window->CreateWindowAndContext(windowRequest.title.c_str())) {
		// The GL set-up below needs a context, so it is skipped. The window object itself stays
		// for Destroy to free.
		sdlCalls.Quit();
		return false;
	}
	Threading::SetThreadName("unknown");
	if (configHandler->Get<bool>("BlockCompositing"))
		WindowManagerHelper::BlockCompositing(window->sdlWindow);

	window->PostInit();
	window->UpdateGLConfigs();
	window->UpdateGLGeometry();
	window->InitGLState();
	return true;
}

void CViewWorld::Destroy(EViewService service)
{
	switch (service) {
	case EViewService::Window:
		CGlobalRendering::KillStatic(window);
		break;
	case EViewService::Camera:
		CCameraHandler::KillStatic(cameraHandler);
		break;
	case EViewService::Shaders:
		// The shared objects release their programs through the handler first.
		CGlobalRendering::ReleaseSharedObjects();
		// A handler that someone else has installed since is left in place.
		if (CShaderHandler::gShaderHandler == shaders.get())
			CShaderHandler::gShaderHandler = nullptr;
		shaders.reset();
		break;
	case EViewService::WorldDrawerPeers:
		worldPeers.reset();
		break;
	case EViewService::Presentation:
		// Taken out before the object is freed, and just when the installed targets are still
		// these.
		if (&IPresentationTargets::Get() == presentation.get())
			IPresentationTargets::Set(nullptr);
		presentation.reset();
		break;
	case EViewService::PlayerRoster:
		roster.reset();
		break;
	case EViewService::Actions:
		if (&IActionTargets::Get() == actions.get())
			IActionTargets::Set(nullptr);
		actions.reset();
		break;
	case EViewService::WorldDrawer:
		// CWindowedGameView::KillRendering calls the drawer's own Kill, with a view frame, before
		// this frees it.
		worldDrawer.reset();
		break;
	case EViewService::InputLine: {
		// The line outlives the game; what it calls goes with the interface.
		GameControllerTextInput::SHooks& hooks = gameTextInput.hooks;
		if (hooks.painter == inputLinePainter.get())
			hooks.painter = nullptr;
		hooks.startTextInput = nullptr;
		hooks.stopTextInput = nullptr;
		hooks.setTextInputRect = nullptr;
		hooks.viewSize = nullptr;
		inputLinePainter.reset();
		break;
	}
	case EViewService::PanelHooks:
		PanelGameHooks::Reset();
		break;
	case EViewService::MiniMap:
		// The global goes first, so that nothing reaches a minimap half torn down.
		minimap = nullptr;
		miniMap.reset();
		break;
	case EViewService::CommandMenu:
		guihandler = nullptr;
		// The menu was built on a reference to the peers, so it goes before them.
		commandMenu.reset();
		menuPeers.reset();
		break;
	case EViewService::Tooltip:
		tooltip.reset();
		break;
	case EViewService::ResourceBar:
		resourceBar.reset();
		break;
	case EViewService::GameSetup:
		// GameSetupDone may have disabled the overlay already when play began. Deleting a null
		// selector does nothing.
		GameSetupDrawer::Disable();
		delete CStartPosSelecter::selector;
		break;
	case EViewService::Documents:
		RmlGui::Shutdown();
		break;
	case EViewService::LuaUI:
		// A callable that returns the origin replaces the hook, so a late call still gets a value.
		CLuaUI::cameraPos = [] { return float3(); };
		CLuaUI::FreeHandler();
		break;
	case EViewService::EndGameBox:
		// Null once the player has closed the window, and the delete then does nothing.
		delete CEndGameBox::endGameBox;
		break;
	case EViewService::Count:
		break;
	}
}

void CViewWorld::MakeInputLine()
{
	GameControllerTextInput::SHooks& hooks = gameTextInput.hooks;
	hooks.startTextInput = [] { SDL_StartTextInput(); };
	hooks.stopTextInput = [] { SDL_StopTextInput(); };
	hooks.setTextInputRect = [](int x, int y, int w, int h) {
		SDL_Rect rect{x, y, w, h};
		SDL_SetTextInputRect(&rect);
	};
	hooks.viewSize = [] {
		return (globalRendering != nullptr) ? std::pair{globalRendering->viewSizeX, globalRendering->viewSizeY}
		                                    : std::pair{0, 0};
	};
	// Without the game's font (a failed font load was logged) the line is typed unseen.
	if (font != nullptr)
		inputLinePainter =
		    std::make_unique<CInputLinePainter>(*font, [] { return tarnel_time::GetTime().ToMilliSecsf(); });
	// Null when there was no font, which Destroy's comparison of the two pointers also copes with.
	hooks.painter = inputLinePainter.get();
	gameTextInput.ViewResize();
}

void CViewWorld::MakeCommandMenu()
{
	SGuiHandlerGameHooks hooks;
	hooks.luaUIDocs = &RmlGui::LuaUIDocs();
	hooks.luaUIGameView = &WindowedLuaGameView;
	// The list is returned by reference, so the empty fallback has to be static; a local one would
	// dangle.
	hooks.lastActionList = []() -> const std::vector<Action>& {
		static const std::vector<Action> none;
		return (game != nullptr) ? game->GetLastActionList() : none;
	};
	hooks.processAction = [](const Action& action) {
		if (game != nullptr)
			game->ProcessAction(action, false);
	};
	hooks.isGuiHidden = [] { return game != nullptr && game->hideInterface; };
	hooks.cameraPos = [] {
		const CCamera* camera = CCamera::GetActive();
		return (camera != nullptr) ? camera->GetPos() : float3();
	};
	// The same value that MakeViewFrame hands the world drawer as its far plane.
	hooks.viewRange = [] {
		const CCamera* camera = CCamera::GetActive();
		return (camera != nullptr) ? camera->frustum.scales.w : 0.0f;
	};
	hooks.projectToWindow = [](const float3& pos) {
		const CCamera* camera = CCamera::GetActive();
		return (camera != nullptr) ? camera->CalcViewPortCoordinates(pos) : float3(0.0f, 0.0f, 2.0f);
	};
	// Texture 0 stands for no image: nothing is bound, the earlier binding stays and the caller
	// gets false.
	hooks.bindUnitDefImage = [](int unitDefID) {
		CUnitDrawerData* data = CUnitDrawer::GetDrawerData();
		const UnitDef* def = (unitDefHandler != nullptr) ? unitDefHandler->GetUnitDefByID(unitDefID) : nullptr;
		const unsigned int texture = (data != nullptr && def != nullptr) ? data->GetUnitDefImage(def) : 0;
		if (texture != 0)
			glBindTexture(GL_TEXTURE_2D, texture);
		return texture != 0;
	};
	hooks.bindNamedTexture = [](const std::string& name) { return CNamedTextures::Bind(name); };
	hooks.showUnitBuildSquare = [](const BuildInfo& build, const std::vector<Command>& overlapping) {
		const CUnitDrawer* drawer = CUnitDrawer::GetDrawer();
		return drawer == nullptr || drawer->ShowUnitBuildSquare(build, overlapping);
	};
	hooks.drawBuildGhost = [](const BuildInfo& build) {
		if (const CUnitDrawer* drawer = CUnitDrawer::GetDrawer(); drawer != nullptr && gu != nullptr)
			drawer->DrawBuildIcons({{build.pos, build.CreateCommandID(), gu->myTeam, build.buildFacing}});
	};
	// Made first because the menu below keeps working through these peers.
	menuPeers = std::make_unique<CGuiHandlerPeers>(std::move(hooks));
	const bool autoShowMetal = mapInfo != nullptr && mapInfo->gui.autoShowMetal;
	// Starts at 0, so a query that writes nothing counts as having no stencil. Needs the window's
	// GL context to be current.
	GLint stencilBits = 0;
	glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
	commandMenu = std::make_unique<CGuiHandler>(*menuPeers, autoShowMetal, stencilBits > 0);
	// Published last, so code that tests guihandler for null does not meet a half-made menu.
	guihandler = commandMenu.get();
}
