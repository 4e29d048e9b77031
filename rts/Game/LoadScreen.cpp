#include "Game/LoadScreen.h"

#include "ExternalAI/SkirmishAIHandler.h"
#include "Game/Game.h"
#include "Game/GameView.h"
#include "Game/Players/Player.h"
#include "Game/Players/PlayerHandler.h"
#include "Records/Setup/GlobalUnsynced.h"
#include "Interface/UI/MouseHandler.h"
#include "Map/MapInfo.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/NetProtocol.h"
#include "Rendering/Fonts/FontTexture.h"
#include "System/Threading/LoadLock.h"
#include "Sim/Path/IPathManager.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Exceptions.h"
#include "Interface/Save/LoadSaveHandler.h"
#include "System/Log/ILog.h"
#include "System/Platform/Watchdog.h"
#include "System/Sound/ISound.h"
#include "System/Sync/FPUCheck.h"
#include "System/Threading/Threading.h"

#include <chrono>
#include <sstream>
#include <utility>

CONFIG(int, LoadingMT)
    .defaultValue(0)
    .safemodeValue(0)
    .description("Experimental option to load the game in separate thread. Expect visual glitches, crashes and "
                 "deadlocks");

LOG_REGISTER_SECTION_GLOBAL("Load")

namespace {
constexpr int DrawIntervalMs = 20;

CLoadScreen::SPacing pacing;

tarnel_time Now()
{
	return pacing.now ? pacing.now() : tarnel_time::GetTime();
}

void SleepMs(int milliSecs)
{
	if (pacing.sleep)
		pacing.sleep(milliSecs);
	else
		tarnel_time::FromMilliSecs(milliSecs).sleep(true);
}

void log_flush()
{
	log_frontend_cleanup();
}

} // namespace

bool CLoadScreen::ShowLoadText(const std::string& text, bool replaceLast)
{
	CLoadScreen* screen = GetInstance();
	if (screen == nullptr)
		return false;
	screen->SetLoadMessage(text, replaceLast);
	return true;
}

void CLoadScreen::SetPacing(SPacing newPacing)
{
	pacing = std::move(newPacing);
}

CLoadScreen::CLoadScreen(std::string mapFileName_, std::string modFileName_, std::unique_ptr<ILoadSaveHandler> save)
    : saveFile(std::move(save)), mapFileName(std::move(mapFileName_)), modFileName(std::move(modFileName_))
{
}

CLoadScreen::~CLoadScreen()
{
	if (clientNet != nullptr)
		clientNet->keepUpdating.store(false);
	if (netHeartbeatThread.joinable())
		netHeartbeatThread.join();

	if (!gu->globalQuit.load()) {
		activeController = game;
		GameView().GameActivated();
	}
	if (activeController == this)
		activeController = nullptr;

	JoinLoadThread();
}

void CLoadScreen::CreateInstance(std::string mapFileName, std::string modFileName,
                                 std::unique_ptr<ILoadSaveHandler> saveFile)
{
	singleton = new CLoadScreen(std::move(mapFileName), std::move(modFileName), std::move(saveFile));
	singleton->Init();
}

void CLoadScreen::CreateDeleteInstance(std::string mapFileName, std::string modFileName,
                                       std::unique_ptr<ILoadSaveHandler> saveFile)
{
	singleton = new CLoadScreen(std::move(mapFileName), std::move(modFileName), std::move(saveFile));
	if (singleton->Init())
		return;
	DeleteInstance();
	FinishedLoading();
}

void CLoadScreen::DeleteInstance()
{
	CLoadScreen* screen = singleton;
	if (screen == nullptr)
		return;
	screen->Kill();
	singleton = nullptr;
	delete screen;
}

bool CLoadScreen::Init()
{
	activeController = this;
	skirmishAIHandler.LoadPreGame();

	int loadingMT = 0;
	std::istringstream(configHandler->GetString("LoadingMT")) >> loadingMT;
	mtLoading = (loadingMT > 0);

	if (clientNet != nullptr) {
		clientNet->keepUpdating.store(true);
		netHeartbeatThread = Threading::CreateNewThread([] { clientNet->UpdateLoop(); });
	}

	game = new CGame(mapFileName, modFileName, std::move(saveFile));

	// The intro handle joins the event bus, which the load thread uses without locks:
	// it is loaded (or freed again) before that thread starts.
	{
		const auto lock = CLoadLock::GetScopedLock();
		GameView().LoadIntro();
	}

	SwitchLocks(mtLoading);
	if (mtLoading && !StartLoadThread()) {
		mtLoading = false;
		SwitchLocks(false);
	}

	if (!mtLoading) {
		LOG_SL("Load", L_NOTICE, "[LoadScreen::%s] single-threaded", "Init");
		game->Load(mapFileName);
	}
	return mtLoading;
}

bool CLoadScreen::StartLoadThread()
{
	try {
		// The load thread takes the context with its first lock; it can only while
		// no other thread has it current.
		if (!CLoadLockMtx::SetMovesContext(true))
			throw opengl_error("the GL context could not be handed to the load thread");
		loadThreadEnded.store(false);
		loadThreadJoined = false;
		gameLoadThread = CGameLoadThread([this] {
			struct SEnded {
				std::atomic<bool>& ended;
				~SEnded() { ended.store(true); }
			} ended{loadThreadEnded};
			game->Load(mapFileName);
		});
	} catch (const opengl_error& ex) {
		CLoadLockMtx::SetMovesContext(false);
		loadThreadJoined = true;
		LOG_L(L_WARNING, "[LoadScreen::%s] offscreen GL context creation failed (error: \"%s\")", "Init", ex.what());
		return false;
	}
	// The load registers itself first; a load that ended at once never shows there.
	while (!Watchdog::HasThread(WDT_LOAD) && !loadThreadEnded.load())
		std::this_thread::yield();
	return true;
}

void CLoadScreen::JoinLoadThread()
{
	gameLoadThread.join();
	loadThreadJoined = true;
}

void CLoadScreen::SwitchLocks(bool threaded)
{
	const std::size_t form =
	    threaded ? tarnel::WrappedSync<CLoadLockMtx>::RealIndex : tarnel::WrappedSync<CLoadLockMtx>::NoopIndex;
	CLoadLock::loadLockImpl.SetActive(form);
	// glyphs are loaded on the thread that measures, the load thread included
	CFontTexture::sync.SetActive(form);
	GameView().SetThreadedLoad(threaded);
}

void CLoadScreen::Kill()
{
	// Killed already: the load thread was joined and the locks are off.
	if (mtLoading && loadThreadJoined)
		return;

	// The load thread is joined first: freeing the handle leaves the event bus, which
	// that thread may still be using when the program quits during a load.
	JoinLoadThread();
	SwitchLocks(false);
	// The load thread gave the context up with its last unlock; it stays here now.
	CLoadLockMtx::SetMovesContext(false);
	CLoadLockMtx::ContextHooks().makeCurrent(false);
	CLoadLockMtx::ContextHooks().contextArrived();
	// Freeing runs the handle's Shutdown call-in (once), with the context at hand.
	GameView().FreeIntro();
}

void CLoadScreen::Unfreeze()
{
	Watchdog::ClearTimer(WDT_LOAD);
	// The window system hands out its events on the main thread only; the main loop
	// pumps them for a load on its own thread.
	if (Threading::IsMainThread())
		GameView().PushInputEvents();
}

void CLoadScreen::SetLoadMessage(const std::string& text, bool replaceLast)
{
	Unfreeze();

	const std::scoped_lock lock(mutex);
	loadMessages.push_back({text, replaceLast});
	LOG_SL("Load", L_NOTICE, "[LoadScreen::%s] text=\"%s\"", "SetLoadMessage", text.c_str());
	log_flush();
	good_fpu_control_registers(text.c_str());

	// The main thread runs the load: the screen advances from here. A text of another
	// thread (a path finder's worker) waits for the next draw: GL is the main thread's.
	if (!mtLoading && Threading::IsMainThread()) {
		Update();
		Draw();
	}
}

bool CLoadScreen::Update()
{
	{
		const std::scoped_lock lock(mutex);
		for (const SLoadMessage& message : loadMessages) {
			good_fpu_control_registers(message.text.c_str());
			GameView().IntroLoadProgress(message.text, message.replaceLast);
		}
		loadMessages.clear();
	}

	if (game != nullptr && game->IsLoadDone()) {
		DeleteInstance();
		FinishedLoading();
		return true;
	}

	if (!mtLoading)
		Unfreeze();
	return true;
}

bool CLoadScreen::Draw()
{
	if (mtLoading) {
		const tarnel_time now = Now();
		// A clock that went back counts as long ago.
		const int64_t passed = (now - lastDrawTime).ToMilliSecsi();
		if (passed >= 0 && passed < DrawIntervalMs)
			SleepMs(static_cast<int>(DrawIntervalMs - passed));
		lastDrawTime = now;
	}

	return GameView().DrawLoadScreen(!mtLoading);
}

int CLoadScreen::KeyPressed(int keyCode, int scanCode, bool isRepeat)
{
	GameView().IntroKeyPressed(keyCode, scanCode, isRepeat);
	return 0;
}

int CLoadScreen::KeyReleased(int keyCode, int scanCode)
{
	GameView().IntroKeyReleased(keyCode, scanCode);
	return 0;
}

void CLoadScreen::ResizeEvent()
{
	GameView().IntroResized();
}

void CLoadScreen::FinishedLoading()
{
	if (gu->globalQuit.load())
		return;

	if (clientNet != nullptr) {
		const CPlayer* me = playerHandler.Player(gu->myPlayerNum);
		const std::string name = (me != nullptr) ? me->name : "";
		clientNet->Send(CBaseNetProtocol::Get().SendPlayerName(uint8_t(gu->myPlayerNum), name));
		clientNet->Send(
		    CBaseNetProtocol::Get().SendPathCheckSum(uint8_t(gu->myPlayerNum), pathManager->GetPathCheckSum()));
	}
	if (mouse != nullptr)
		mouse->ShowMouse();
	ISound::GetInstance()->CommitEffects((mapInfo != nullptr) ? mapInfo->efxprops.get() : nullptr);
}
