#include "Game/View/WindowedGameView.h"

#include "Game/Actions/ActionTargets.h"
#include "Game/Actions/PresentationTargets.h"
#include "Game/Camera.h"
#include "Game/CameraHandler.h"
#include "Game/Game.h"
#include "Game/InMapDraw.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Game/SelectionCameraHooks.h"
#include "Game/View/WindowedLuaGameView.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/SelectedUnitsHandler.h"
#include "Interface/UI/CommandColors.h"
#include "Interface/UI/CursorIcons.h"
#include "Interface/UI/Console.h"
#include "Interface/UI/EndGameBox.h"
#include "Interface/UI/GameInputReceiver.h"
#include "Interface/UI/GameSetupDrawer.h"
#include "Interface/UI/GuiHandler.h"
#include "Interface/UI/InfoConsole.h"
#include "Interface/UI/InputReceiver.h"
#include "Interface/UI/KeyBindings.h"
#include "Interface/UI/MiniMap.h"
#include "Interface/UI/MouseHandler.h"
#include "Interface/UI/PanelDrawing.h"
#include "Game/UnitTracker.h"
#include "Game/View/DebugOverlayPeers.h"
#include "Game/View/MouseGameHooks.h"
#include "Game/View/PanelGameHooks.h"
#include "Game/View/PlayerRosterDrawer.h"
#include "Game/View/UniformFrameInputs.h"
#include "Game/View/ViewPresentationTargets.h"
#include "Game/View/WidgetTextsDrawer.h"
#include "Interface/UI/GuiHandlerPeers.h"
#include "Game/WordCompletion.h"
#include "LuaHosting/EventHandler.h"
#include "LuaSynced/LuaGaia.h"
#include "LuaSynced/LuaRules.h"
#include "Interface/Lua/LuaDebugExtra.h"
#include "LuaUnsynced/LuaIntro.h"
#include "LuaUnsynced/LuaMenu.h"
#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaUnsynced/LuaUI.h"
#include "Map/Ground.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Interface/CommandDrawer.h"
#include "Rendering/Common/ModelsDataUploader.h"
#include "Rendering/Env/CubeMapHandler.h"
#include "Rendering/Env/IWater.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GL/FBO.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GL/Shapes.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Fonts/glFont.h"
#include "Rendering/HUDDrawer.h"
#include "Rendering/IconHandler.h"
#include "Rendering/LineDrawer.h"
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"
#include "Rendering/Map/MapRenderer.h"
#include "Rendering/Path/IPathDrawer.h"
#include "Rendering/Common/ModelUniformsStorage.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/TeamHighlight.h"
#include "Rendering/Textures/NamedTextures.h"
#include "Rendering/UniformConstants.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Rendering/Units/UnitDrawerData.h"
#include "Game/View/WorldDrawer.h"
#include "Sim/Units/Unit.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Config/GlobalConfig.h"
#include "System/Sound/ISound.h"
#include "System/TimeProfiler.h"
#include "Interface/UIDocs/Backend.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {
/// How often a frame phase is written when TARNEL_PHASE_DUMP asks without a period.
constexpr unsigned int PhaseDumpEvery = 120;

CTimerSlot Timer(const char* name)
{
	return CTimerSlot(name);
}

void DumpPhase(const char* phase)
{
	DumpFramePhase(phase, PhaseDumpEvery);
}

/// What the world drawer needs of the camera and the game, copied as they stand: the
/// matrices are the camera's own, so the frame draws the same bits the camera would.
SViewFrame MakeViewFrame()
{
	SViewFrame frame;
	if (const CCamera* camera = CCamera::GetActive(); camera != nullptr) {
		frame.view = camera->viewMatrix;
		frame.proj = camera->projectionMatrix;
		frame.viewProj = camera->viewProjectionMatrix;
		frame.pos = camera->GetPos();
		frame.forward = camera->GetForward();
		frame.right = camera->GetRight();
		frame.up = camera->GetUp();
		frame.farPlane = camera->frustum.scales.w;
	}
	if (game != nullptr) {
		frame.drawMode = game->gameDrawMode;
		frame.hideInterface = game->hideInterface;
	}
	frame.globalReload = gu != nullptr && gu->globalReload.load();
	return frame;
}

} // namespace

bool CWindowedGameView::DrawWaitingScreen(const std::vector<SScreenText>& lines)
{
	// The font draws the lines once it exists; the frame is presented either way.
	(void)lines;
	return true;
}

void CWindowedGameView::SetThreadedLoad(bool threaded)
{
	// The font textures' lock will follow the load lock here.
	(void)threaded;
}

void CWindowedGameView::PushInputEvents()
{
	// The input handler's queued window events go out here.
}

bool CWindowedGameView::DrawLoadScreen(bool present)
{
	if (globalRendering == nullptr)
		return false;
	++globalRendering->drawFrame;
	if (luaIntro != nullptr) {
		// The loading screen draws every step afresh, over a cleared screen.
		constexpr unsigned int LoadPhaseDumpEvery = 20;
		luaIntro->Update();
		luaIntro->DrawGenesis();
		DumpFramePhase("L1-genesis", LoadPhaseDumpEvery);
		ClearScreen();
		DumpFramePhase("L2-cleared", LoadPhaseDumpEvery);
		luaIntro->DrawLoadScreen();
		DumpFramePhase("L3-loadscreen", LoadPhaseDumpEvery);
	}
	// A load on the main thread draws from inside its own steps, where no pass of the
	// main loop presents the frame.
	if (present)
		globalRendering->SwapBuffers(true, false);
	return true;
}

void CWindowedGameView::GameActivated()
{
	// The Lua menu learns that a game runs.
}

void CWindowedGameView::GameCreated()
{
	// The player roster's order, the interface's opacity and the command console's state;
	// the console keeps the load's lines for the log until the game starts.
	if (infoConsole != nullptr)
		infoConsole->SetGameStarting(true);
}

IMapDrawing* CWindowedGameView::LoadMapRendering()
{
	// The water's and the map's renderers; first the map's parameters they read.
	if (mapInfo != nullptr) {
		mapRenderingInst->Init();
		sunLightingInst->Init();
		waterRenderingInst->Init();
	}
	return &CMapRenderer::Drawing();
}

void CWindowedGameView::LoadIcons()
{
	// the load lock is held here, so the icon atlases may be drawn on the load thread
	icon::iconHandler.LoadIcons("gamedata/icontypes.lua");
}

void CWindowedGameView::PreLoadRendering()
{
	modelUniformsStorage.Init();
	transformsUploader.Init();
	modelUniformsUploader.Init();
	GL::Shapes::viewProjSource = [] {
		const CCamera* camera = CCamera::GetActive();
		return (camera != nullptr) ? camera->viewProjectionMatrix : CMatrix44f();
	};
	world.Build(EViewService::WorldDrawer);
}

void CWindowedGameView::LoadInMapDraw()
{
	// The map drawings' input reads the pointer's place on the minimap or the ground and the
	// held buttons; the press and move events come with the pointer there.
	if (inMapDrawer == nullptr)
		return;
	CInMapDraw::SHooks& hooks = inMapDrawer->hooks;
	hooks.miniMapPos = [](int, int) { return IActionTargets::Get().MinimapPositionUnderPointer(); };
	hooks.groundPos = [](int, int) { return IPresentationTargets::Get().WorldMapPositionUnderPointer(); };
	hooks.buttonHeld = [](int button) { return mouse != nullptr && mouse->ButtonPressed(button); };
}

void CWindowedGameView::PostLoadRendering()
{
	// the model drawers' image-based light, once the sky holds the sun
	cubeMapHandler.Init();
	if (CWorldDrawer* worldDrawer = world.WorldDrawer(); worldDrawer != nullptr)
		worldDrawer->InitPost();
}

CWindowedGameView::CWindowedGameView() = default;

CWindowedGameView::~CWindowedGameView() = default;

void CWindowedGameView::LoadInterface(bool newGame)
{
	// In this order: the camera handler, the mouse's cursors, the selection, the action
	// executors, the command colours, the key bindings, the console history and word
	// completion, the tooltip, the command menu, the minimap, the resource bar and the
	// unit groups; a new game's start-position overlay; the interface's documents.
	if (camHandler != nullptr)
		camHandler->Init();
	if (mouse != nullptr) {
		mouse->SetGameHooks(MouseGameHooks::Mouse(), GuiHandlerMouseHooks());
		mouse->ReloadCursors();
	}
	selectedUnitsHandler.SetCameraHooks(SelectionCameraHooks());
	cmdColors.LoadConfigFromFile("cmdcolors.txt");
	world.Build(EViewService::InputLine, EViewService::ResourceBar);
	if (newGame)
		world.Build(EViewService::GameSetup);
	world.Build(EViewService::Documents);
}

void CWindowedGameView::LoadLuaUI()
{
	// The game built the rules' halves before this step, without the minimap this view has.
	const SLuaGameView gameView = WindowedLuaGameView();
	if (luaRules != nullptr)
		luaRules->SetGameView(gameView);
	if (luaGaia != nullptr)
		luaGaia->SetGameView(gameView);
	world.Build(EViewService::LuaUI);
}

void CWindowedGameView::StartCountdown(unsigned int milliseconds)
{
	GameSetupDrawer::StartCountdown(milliseconds);
}

void CWindowedGameView::GameSetupDone()
{
	GameSetupDrawer::Disable();
	// The game starts: the load's and the count-down's lines reach the scripts before the
	// start does, so that a script's own console can tell them from the game's; from here
	// on the console shows what comes.
	if (infoConsole != nullptr) {
		infoConsole->PushNewLinesToEventHandler();
		infoConsole->SetGameStarting(false);
	}
}

void CWindowedGameView::GameOver(const std::vector<unsigned char>& winningAllyTeams)
{
	world.BuildEndGameBox(winningAllyTeams);
}

void CWindowedGameView::SimFrame()
{
	// The unit groups' update; the buildings' ghosts whose places came back into sight go.
	if (CUnitDrawerData* data = CUnitDrawer::GetDrawerData(); data != nullptr)
		data->UpdateGhostedBuildings();
	std::vector<STeamHighlightPlayer> players;
	players.reserve(playerHandler.players.size());
	for (const CPlayer& p : playerHandler.players)
		players.push_back({p.team, p.active, p.spectator, p.ping});
	const STeamHighlightViewer viewer{gu != nullptr && gu->spectatingFullView, (gu != nullptr) ? gu->myAllyTeam : -1};
	if (gs != nullptr)
		CTeamHighlight::Update(gs->frameNum, players, viewer, globalConfig.teamHighlight, globalConfig.networkTimeout);
}

void CWindowedGameView::CollectGarbage()
{
	CInputReceiver::CollectGarbage();
}

void CWindowedGameView::UpdateInterface(bool newOrForced)
{
	// The camera controller, the line stipple and the icons come before the named
	// textures; on a new frame the info textures; then the Lua stacks, LuaUI's requests,
	// the chat prompt, the consoles, the fonts, the mouse, the command menu and the
	// command drawer.
	if (globalRendering != nullptr)
		lineDrawer.UpdateLineStipple(globalRendering->lastFrameTime, cmdColors.StippleSpeed());
	// Lua names the queues to show anew each update.
	CommandDrawer::GetInstance()->ClearLuaQueuedUnits();
	icon::iconHandler.Update();
	CNamedTextures::Update();
	if (infoConsole != nullptr) {
		infoConsole->PushNewLinesToEventHandler();
		infoConsole->Update();
	}
	PanelGameHooks::FollowPresentation(world.Presentation().Presentation());
	if (!newOrForced)
		return;
	if (camHandler != nullptr && gu != nullptr) {
		CPlayer* player =
		    playerHandler.IsValidPlayer(gu->myPlayerNum) ? playerHandler.Player(gu->myPlayerNum) : nullptr;
		camHandler->UpdateController(player, gu->fpsMode);
	}
	if (mouse != nullptr) {
		mouse->Update();
		mouse->UpdateCursors();
	}
	if (infoTextureHandler != nullptr && gu != nullptr) {
		SInfoTextureViewer viewer{gu->myAllyTeam, gu->spectatingFullView};
		// the first in the set's order is the first selected unit
		if (const SelectedUnitSet& selection = selectedUnitsHandler.SelectedUnits(); !selection.empty())
			viewer.firstSelectedUnit = *selection.begin();
		AddMenuCommand(guihandler, viewer);
		infoTextureHandler->Update(viewer);
	}
	if (pathDrawer != nullptr)
		pathDrawer->SetArmedBuild(MenuArmedBuild(guihandler));
	if (guihandler != nullptr)
		guihandler->Update();
	if (const CCamera* camera = CCamera::GetActive(); camera != nullptr) {
		// the height map is the simulation's: read here, on the main thread, never by the sound thread
		const float3 pos = camera->GetPos();
		const float ground = (readMap != nullptr) ? CGround::GetHeightAboveWater(pos.x, pos.z, true) : 0.0f;
		ISound::GetInstance()->UpdateListener(pos, camera->GetForward(), camera->GetUp(), ground);
	}
}

void CWindowedGameView::UpdateDrawing(bool newSimFrame)
{
	// The unit tracker, the camera, the shadows, the world drawer, the model uploaders,
	// the cursor's direction and the uniform constants; after a new simulation frame the
	// buildings' ghosts and the team highlight, which follow what the frame changed.
	if (game != nullptr && globalRendering != nullptr)
		TakeOverDrawState(game->drawState, *globalRendering);
	TakeOverPresentation(IPresentationTargets::Get().Presentation());
	world.Presentation().FollowGroundDrawer();
	if (unitTracker.Enabled())
		unitTracker.SetCam();
	if (CCamera* camera = CCamera::GetActive(); camera != nullptr)
		camera->Update();
	shadowHandler.Update();
	if (CWorldDrawer* worldDrawer = world.WorldDrawer(); worldDrawer != nullptr)
		worldDrawer->Update(newSimFrame);
	transformsUploader.Update();
	modelUniformsUploader.Update();
	UniformConstants& uniformConstants = UniformConstants::GetInstance();
	uniformConstants.SetFrameInputs(GatherUniformFrameInputs());
	uniformConstants.UpdateMatrices();
	uniformConstants.UpdateParams();
}

void CWindowedGameView::BeginFrame()
{
	// The interface documents' update comes first, then the frame's uniform constants.
	RmlGui::Update();
	UniformConstants::GetInstance().Bind();
	if (globalRendering != nullptr)
		globalRendering->SetGLTimeStamp(0);
}

void CWindowedGameView::DrawGenesis()
{
	static const CTimerSlot genesisTimer = Timer("Draw::DrawGenesis");
	const ScopedTimer timer(genesisTimer);
	eventHandler.DrawGenesis();
}

void CWindowedGameView::DrawWorld()
{
	// The team highlight, the minimap's update and the world drawer's lighting textures.
	CTeamHighlight::Enable(static_cast<std::uint32_t>(tarnel_time::GetTime().ToMilliSecsi()));
	CWorldDrawer* worldDrawer = world.WorldDrawer();
	if (worldDrawer != nullptr)
		worldDrawer->GenerateIBLTextures();
	if (CMiniMap* miniMap = world.MiniMap(); miniMap != nullptr) {
		static const CTimerSlot minimapTimer = Timer("Update::MiniMap");
		const ScopedTimer minimapUpdate(minimapTimer);
		miniMap->Update();
	}
	if (FBO::IsSupported())
		FBO::Unbind();
	if (globalRendering != nullptr)
		globalRendering->LoadViewport();
	if (worldDrawer != nullptr) {
		// the frame is copied from the camera after its full update, which loads its matrices
		if (CCamera* camera = CCamera::GetActive(); camera != nullptr)
			camera->Update();
		worldDrawer->Draw(MakeViewFrame());
		worldDrawer->ResetMVPMatrices();
	}
	// The world's overlays drew and emptied the frame's cursor icons; a frame whose world
	// pass did not reach them lets them go here, so that they never pile up.
	cursorIcons.Clear();
	DumpPhase("1-world");
}

void CWindowedGameView::DrawScreen(const CGame& game)
{
	static const CTimerSlot screenTimer = Timer("Draw::Screen");
	const ScopedTimer timer(screenTimer);
	// The units' screen icons first, when they are interface markers.
	if (const CUnitDrawerData* data = CUnitDrawer::GetDrawerData(); data != nullptr && data->iconsAsUI) {
		if (const CUnitDrawer* drawer = CUnitDrawer::GetDrawer(); drawer != nullptr)
			drawer->DrawUnitIconsScreen();
	}
	eventHandler.DrawScreenEffects();
	// The HUD and the AIs' debug drawing; then the receivers (the minimap alone while the
	// interface is hidden on a second screen).
	DrawFirstPersonHUD();
	DebugOverlayPeers::DrawAIDebugOverlay();
	if (!game.hideInterface) {
		DumpPhase("2a-engine-receivers");
		{
			static const CTimerSlot luaTimer = Timer("Draw::Screen::LuaUI");
			const ScopedTimer lua(luaTimer);
			eventHandler.DrawScreen();
		}
		static const CTimerSlot receiversTimer = Timer("Draw::Screen::Receivers");
		const ScopedTimer receivers(receiversTimer);
		const PanelDrawing::ScopedUnitSquare unitSquare;
		CInputReceiver::DrawReceivers();
	}
	// The chat input line.
	game.DrawInputText();
	DumpPhase("2-receivers");
	if (!game.hideInterface) {
		// The clock, draw rate and speed, then the player roster; both follow the command
		// menu's outline choice.
		if (smallFont != nullptr) {
			const bool outline = guihandler != nullptr && guihandler->outlineFonts;
			WidgetTextsDrawer::Draw(*smallFont, game.InterfaceWidgetTexts(), outline);
		}
		world.PlayerRoster().Draw();
		DumpPhase("3-widgets");
	}
	// The interface's documents.
	{
		static const CTimerSlot documentsTimer = Timer("Draw::Screen::Documents");
		const ScopedTimer documents(documentsTimer);
		RmlGui::RenderFrame();
	}
	DumpPhase("4-rml");
	// The mouse cursor.
	if (mouse != nullptr)
		mouse->DrawCursor();
	DumpPhase("5-cursor");
	eventHandler.DrawScreenPost();
	DumpPhase("6-screenpost");
}

void CWindowedGameView::DrawFirstPersonHUD()
{
	const CCamera* camera = CCamera::GetActive();
	if (gu == nullptr || camera == nullptr || !playerHandler.IsValidPlayer(gu->myPlayerNum))
		return;
	const FPSUnitController& control = playerHandler.Player(gu->myPlayerNum)->fpsController;
	HUDDrawer* hud = HUDDrawer::GetInstance();
	hud->enabled = IPresentationTargets::Get().Presentation().fpsHudDraw;
	HUDDrawer::SView view;
	view.cameraPos = camera->GetPos();
	view.forward = camera->GetForward();
	view.right = camera->GetRight();
	view.up = camera->GetUp();
	view.projection = camera->projectionMatrix;
	view.view = camera->viewMatrix;
	view.freeFire = control.secondaryButton;
	view.targetDist = control.aimTargetDistance;
	view.aspectRatio = (globalRendering != nullptr) ? globalRendering->aspectRatio : 1.0f;
	hud->Draw(control.controlledUnit, view);
}

void CWindowedGameView::EndFrame()
{
	// The depth test back on and the team highlight off for the next frame.
	CTeamHighlight::Disable();
	if (globalRendering != nullptr)
		globalRendering->SetGLTimeStamp(7);
}

void CWindowedGameView::ResizeView()
{
	// The minimap's geometry; the water is made again for the new view size.
	if (CMiniMap* miniMap = world.MiniMap(); miniMap != nullptr)
		miniMap->UpdateGeometry();
	if (IWater::water != nullptr) {
		const int mode = IWater::water->GetID();
		IWater::water.reset();
		IWater::SetWater(mode);
	}
}

bool CWindowedGameView::DocumentsKeyPressed(int keyCode, int scanCode, bool isRepeat)
{
	return RmlGui::ProcessKeyPressed(keyCode, scanCode, isRepeat);
}

bool CWindowedGameView::DocumentsKeyReleased(int keyCode, int scanCode)
{
	return RmlGui::ProcessKeyReleased(keyCode, scanCode);
}

bool CWindowedGameView::TextInput(const std::string& utf8Text)
{
	// The interface's documents take text before Lua and the chat line.
	return RmlGui::ProcessTextInput(utf8Text);
}

bool CWindowedGameView::ConsoleAction(const Action& action)
{
	// The console's receivers (the key bindings' commands), then the camera's own commands
	// (modes, overview, saved views); it ignores the rest.
	if (gameCommandConsole.ExecuteAction(action))
		return true;
	return camHandler != nullptr && camHandler->PushAction(action);
}

std::optional<bool> CWindowedGameView::MenuChatAction(const std::string& line)
{
	// The menu's Lua may run beside the game; without it nobody is asked.
	if (luaMenu == nullptr)
		return std::nullopt;
	return luaMenu->GotChatMsg(line, 0);
}

void CWindowedGameView::AddWord(const std::string& word)
{
	// Players who join and AIs made during the game become completable names.
	wordCompletion.AddWord(word, false, false, false);
}

void CWindowedGameView::RemoveWord(const std::string& word)
{
	wordCompletion.RemoveWord(word);
}

void CWindowedGameView::KillDocuments()
{
	world.Kill(EViewService::Documents);
}

void CWindowedGameView::KillLuaUI()
{
	world.Kill(EViewService::LuaUI);
}

void CWindowedGameView::KillLuaGL()
{
	// The Lua GL library's objects.
}

void CWindowedGameView::KillMisc()
{
	world.Kill(EViewService::EndGameBox);
}

void CWindowedGameView::KillRendering()
{
	// The icons and the world drawer first.
	icon::iconHandler.Kill();
	if (CWorldDrawer* worldDrawer = world.WorldDrawer(); worldDrawer != nullptr)
		worldDrawer->Kill(MakeViewFrame());
	world.Kill(EViewService::WorldDrawer);
	cubeMapHandler.Free();
	DebugCubeMapTexture::FreeInstance();
	CTeamHighlight::Reset();
	GL::Shapes::viewProjSource = nullptr;
	transformsUploader.Kill();
	modelUniformsUploader.Kill();
	modelUniformsStorage.Kill();
}

void CWindowedGameView::KillInterface()
{
	// The camera handler, then the interface's range, the last made first: the start
	// overlay, the resource bar, the tooltip, the command menu, the minimap, the panels'
	// hooks and the chat line's painter.
	if (camHandler != nullptr)
		camHandler->Kill();
	world.Kill(EViewService::InputLine, EViewService::GameSetup);
}

void CWindowedGameView::LoadKeyBindings()
{
	keyBindings.Init();
	keyBindings.LoadDefaults();
	keyBindings.Load(CKeyBindings::DEFAULT_FILENAME);
}

void CWindowedGameView::LoadIntro()
{
	const SLuaIntroScreenMode screenMode{[] { LuaOpenGL::EnableCommon(LuaOpenGL::DRAW_SCREEN); },
	                                     [] { LuaOpenGL::DisableCommon(LuaOpenGL::DRAW_SCREEN); }};
	if (!CLuaIntro::LoadHandler(screenMode, WindowedLuaGameView()))
		CLuaIntro::FreeHandler();
}

void CWindowedGameView::FreeIntro()
{
	CLuaIntro::FreeHandler();
}

void CWindowedGameView::IntroLoadProgress(const std::string& text, bool replaceLast)
{
	if (luaIntro != nullptr)
		luaIntro->LoadProgress(text, replaceLast);
}

void CWindowedGameView::IntroKeyPressed(int keyCode, int scanCode, bool isRepeat)
{
	if (luaIntro != nullptr)
		luaIntro->KeyPress(keyCode, scanCode, isRepeat);
}

void CWindowedGameView::IntroKeyReleased(int keyCode, int scanCode)
{
	if (luaIntro != nullptr)
		luaIntro->KeyRelease(keyCode, scanCode);
}

void CWindowedGameView::IntroResized()
{
	if (luaIntro != nullptr)
		luaIntro->ViewResize();
}

void CWindowedGameView::UpdateTeams()
{
	CLuaUI::UpdateTeams();
}

void CWindowedGameView::RunQueuedAction()
{
	CLuaUI::RunQueuedAction();
}

std::optional<bool> CWindowedGameView::UIChatMessage(const std::string& line)
{
	if (luaUI == nullptr)
		return std::nullopt;
	return luaUI->GotChatMsg(line, 0);
}

void CWindowedGameView::ShockFront(const float3& pos, float power, float areaOfEffect)
{
	if (luaUI != nullptr)
		luaUI->ShockFront(pos, power, areaOfEffect);
}

void CWindowedGameView::Cob2LuaBatch(const LuaHashString& name, const std::vector<CCobDeferredCallin>& callins)
{
	if (luaUI != nullptr)
		luaUI->Cob2LuaBatch(name, callins);
}

std::vector<std::string> CWindowedGameView::ConsoleCommands() const
{
	std::vector<std::string> names;
	for (const auto& [name, receiver] : gameCommandConsole.GetCommandMap())
		names.push_back(name);
	return names;
}

void CWindowedGameView::BindGameKeys(IGameInputHost* host)
{
	gameKeys = (host != nullptr) ? std::make_unique<CGameInputReceiver>(*host) : nullptr;
}

bool CWindowedGameView::GameKeyPressed(int keyCode, int scanCode, bool isRepeat)
{
	return gameKeys != nullptr && gameKeys->KeyPressed(keyCode, scanCode, isRepeat);
}

bool CWindowedGameView::GameKeyReleased(int keyCode, int scanCode)
{
	return gameKeys != nullptr && gameKeys->KeyReleased(keyCode, scanCode);
}

const std::vector<Action>& CWindowedGameView::GameKeyActions() const
{
	static const std::vector<Action> none;
	return (gameKeys != nullptr) ? gameKeys->GetLastActionList() : none;
}

const CInputReceiver* CWindowedGameView::FrontReceiver() const
{
	const auto& receivers = CInputReceiver::GetReceivers();
	return receivers.empty() ? nullptr : receivers.front();
}

std::vector<std::string> CWindowedGameView::Hotkeys(const std::string& action) const
{
	return keyBindings.GetHotkeys(action);
}

std::optional<float> CWindowedGameView::StepGuiOpacity(float step)
{
	CInputReceiver::guiAlpha = std::clamp(CInputReceiver::guiAlpha + step, 0.0f, 1.0f);
	return CInputReceiver::guiAlpha;
}

void CWindowedGameView::ReleaseEmulatedInput()
{
	// Nobody is left to hear the releases of what Lua held down.
	LuaDebugExtra::ClearEmulatedInput(false);
}

void CWindowedGameView::KillKeyBindings()
{
	keyBindings.Kill();
}

std::optional<bool> CWindowedGameView::MenuChatMessage(const std::string& line, int playerNum)
{
	if (luaMenu == nullptr)
		return std::nullopt;
	return luaMenu->GotChatMsg(line, playerNum);
}

void CWindowedGameView::EnableLuaMenu(bool enableCommand)
{
	const SLuaGameView gameView = WindowedLuaGameView();
	CLuaMenu::Enable(enableCommand, &gameView);
}

void CWindowedGameView::DisableLuaMenu()
{
	CLuaMenu::Disable();
}
