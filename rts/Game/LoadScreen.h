// The controller while a game loads: it creates the game and runs its load,
// on the game-load thread "gameload" when LoadingMT is above 0 (the main
// loop drawing meanwhile) or else inside its own Init; it passes the load's
// progress texts to the loading screen's Lua handle, keeps the game link
// alive from the "heartbeat" thread, and once the game has loaded hands
// control to it and tells the server this player's name and path checksum.
// One instance at a time (`CLoadScreen::GetInstance`). SetLoadMessage is
// called from the load thread, the main thread and the path finders' workers;
// everything else runs on the main thread. Unsynced.
#pragma once

#include "Interface/GameController.h"
#include "System/Misc/TarnelTime.h"
#include "System/Threading/GameLoadThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ILoadSaveHandler;

class CLoadScreen : public CGameController {
public:
	/// What tests put in place of the clock and the sleep of the screen's pacing.
	struct SPacing {
		std::function<tarnel_time()> now;
		std::function<void(int milliSecs)> sleep;
	};

	/// Creates the load screen and starts loading; when the load already ended inside
	/// (single-threaded), deletes the load screen and sends the finishing messages.
	static void CreateDeleteInstance(std::string mapFileName, std::string modFileName,
	                                 std::unique_ptr<ILoadSaveHandler> saveFile);
	/// Creates the load screen and starts loading, nothing more.
	static void CreateInstance(std::string mapFileName, std::string modFileName,
	                           std::unique_ptr<ILoadSaveHandler> saveFile);
	/// Kills and deletes the load screen when one exists.
	static void DeleteInstance();
	static CLoadScreen* GetInstance() { return singleton; }
	/// Shows the text on the load screen up now (in the place of the last one with
	/// replaceLast); false when none is up. Any thread, as SetLoadMessage.
	static bool ShowLoadText(const std::string& text, bool replaceLast);

	/// The game was loaded (and the load screen deleted): the server learns who this is.
	static void FinishedLoading();

	/// The pacing's clock and sleep; empty members: the engine's.
	static void SetPacing(SPacing pacing);

	/// Whether the game loads on its own thread; the load already ended when false.
	bool Init();
	/// Stops the load: frees the intro handle, waits for the load thread, switches the locks off.
	void Kill();

	/// Queues a progress text; from the load thread or the main thread.
	void SetLoadMessage(const std::string& text, bool replaceLast = false);

	bool Update() override;
	bool Draw() override;
	int KeyPressed(int keyCode, int scanCode, bool isRepeat) override;
	int KeyReleased(int keyCode, int scanCode) override;
	void ResizeEvent() override;

	bool IsMultiThreaded() const { return mtLoading; }

private:
	struct SLoadMessage {
		std::string text;
		bool replaceLast;
	};

	CLoadScreen(std::string mapFileName, std::string modFileName, std::unique_ptr<ILoadSaveHandler> saveFile);
	~CLoadScreen() override;
	CLoadScreen(const CLoadScreen&) = delete;
	CLoadScreen& operator=(const CLoadScreen&) = delete;

	/// Clears the load slot's watchdog timer; pumps input only on the main thread.
	static void Unfreeze();
	static void SwitchLocks(bool threaded);
	/// Starts the load thread and waits for it to register; false when it could not start.
	bool StartLoadThread();
	void JoinLoadThread();

	static inline CLoadScreen* singleton = nullptr;

	std::unique_ptr<ILoadSaveHandler> saveFile;
	std::vector<SLoadMessage> loadMessages;
	std::string mapFileName;
	std::string modFileName;
	std::recursive_mutex mutex;
	std::thread netHeartbeatThread;
	CGameLoadThread gameLoadThread;
	/// Set when the load thread's body returned, however it ended.
	std::atomic<bool> loadThreadEnded{false};
	bool loadThreadJoined = true;
	bool mtLoading = true;
	tarnel_time lastDrawTime = tarnel_notime;
};
