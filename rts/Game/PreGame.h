// The controller between the choice to play and the game's load: it opens the
// client end of the game link (in-process when hosting, else UDP), runs one
// background task at a time (hosting from a start script, a replay or a saved
// game on the "pregame" thread; unpacking the received game data on an unnamed
// one), answers the server's messages and hands over to the load screen once
// it knows its player number. Global `pregame`. Construction, Update, Draw,
// keys and deletion on the main thread; while a task runs the main thread
// leaves the link, the setup and the player table to it. Unsynced, though the
// game-data task writes the synced globals inside the synced-code marker.
#pragma once

#include "Interface/GameController.h"
#include "Game/GameView.h"
#include "Net/Protocol/GameData.h"
#include "Net/Transport/RawPacket.h"
#include "System/Misc/TarnelTime.h"

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

class ClientSetup;
class CGameSetup;
class ILoadSaveHandler;

/// What tests and the fuzz program put in place of the link and the task threads.
struct SPreGameSeams {
	/// Messages come from here instead of the link (which still sends); null: the link.
	std::function<std::shared_ptr<const netcode::RawPacket>()> receive;
	/// Tasks run at once on the calling thread instead of a new one.
	bool inlineTasks = false;
	/// What the pre-game sends the server on receiving its player number goes here instead
	/// of the link; null: the link.
	std::function<void(std::shared_ptr<const netcode::RawPacket>)> send;
};

class CPreGame : public CGameController {
public:
	using Task = void (CPreGame::*)(const std::string&);

	/// One line of the waiting screen.
	using SDrawLine = SScreenText;

	/// Opens the link and becomes the active controller.
	explicit CPreGame(std::shared_ptr<ClientSetup> setup, SPreGameSeams seams = {});
	/// Waits for a running task.
	~CPreGame() override;
	CPreGame(const CPreGame&) = delete;
	CPreGame& operator=(const CPreGame&) = delete;

	/// Runs `task` with the argument on a new thread named "pregame".
	void AsyncExecute(Task task, const std::string& argument);
	/// False when no task is pending; collects a finished one (re-throwing what it threw).
	bool HasPendingAsyncTask();

	/// The hosting tasks.
	void LoadSetupScript(const std::string& script);
	void LoadDemoFile(const std::string& demo);
	void LoadSaveFile(const std::string& save);

	bool Update() override;
	/// Draws nothing without a window (and then reports no frame).
	bool Draw() override;
	int KeyPressed(int keyCode, int scanCode, bool isRepeat) override;

	/// The waiting screen's lines in drawing order.
	std::vector<SDrawLine> GetDrawLines() const;

	/// A recorded start script made servable from this replay: map, game and replay named,
	/// the host's addresses dropped, the players marked as coming from the replay and the
	/// speed limits lifted. Throws content_error for a text the start-script reader rejects.
	static std::string RewriteDemoScript(const std::string& recorded, const std::string& mapName,
	                                     const std::string& modName, const std::string& demoPath);

	const std::shared_ptr<GameData>& GetGameData() const { return gameData; }
	const std::string& GetModArchive() const { return modArchive; }
	bool GetWantDemo() const { return wantDemo; }

	/// The checksum reports sent to the host with the player number.
	static const char* GetMapChecksumMsg();
	static const char* GetModChecksumMsg();
	/// What everyone is told of an archive of this client that differs from the host's.
	static std::string DifferingArchiveText(const std::string& playerName, const std::string& archive,
	                                        const GameData::Checksum& mine, const GameData::Checksum& host);

private:
	/// How a task ended; only the saved-game task can end other than done.
	enum class ETaskOutcome { Done, UnusableSave };

	void StartTask(std::function<ETaskOutcome()> body, bool named);
	/// Collects a finished task; false while it runs.
	bool CollectTask();
	/// Handles the outcome of the collected task; true when this controller is gone.
	bool HandleTaskOutcome();
	/// Returns to the Lua menu with the message, deleting this controller; false without a menu.
	bool ReturnToMenu(const std::string& message);

	void UpdateClientNet();
	/// One message; true when this controller is gone.
	bool HandleMessage(const std::shared_ptr<const netcode::RawPacket>& packet);
	void ReceivePlayerNumber(const std::shared_ptr<const netcode::RawPacket>& packet);
	void AddNewPlayer(const std::shared_ptr<const netcode::RawPacket>& packet);
	/// True when this controller is gone.
	void ServerMessage(const std::shared_ptr<const netcode::RawPacket>& packet);
	bool ServerQuit(const std::shared_ptr<const netcode::RawPacket>& packet);

	void GameDataReceived(std::shared_ptr<const netcode::RawPacket> packet);
	void CheckPlayersTeams() const;
	void CompareChecksums();
	void StartClientRecording();
	static void WriteChecksumReports(const GameData::Checksum& mapServer, const GameData::Checksum& mapClient,
	                                 const GameData::Checksum& modServer, const GameData::Checksum& modClient);

	void AddMapArchivesToVFS(const CGameSetup* setup);
	void AddModArchivesToVFS(const CGameSetup* setup);

	void StartServer(const std::string& setupScript);
	void ReadDataFromDemo(const std::string& demoPath);
	void StartServerForDemo(const std::string& demoPath);

	std::shared_ptr<GameData> gameData;
	std::shared_ptr<ClientSetup> clientSetup;
	std::future<ETaskOutcome> asyncTask;
	/// Set by the running task, carried out through its future.
	ETaskOutcome taskOutcome = ETaskOutcome::Done;
	/// The outcome of the last collected task, until handled.
	ETaskOutcome collectedOutcome = ETaskOutcome::Done;
	std::string modArchive;
	/// The server said the game is over: the quit that follows ends this start normally.
	bool gameOverHeard = false;
	struct SDifferingArchive {
		std::string archive;
		GameData::Checksum mine;
		GameData::Checksum host;
	};
	/// Found by the game-data task; everyone hears of them once this client has its name.
	std::vector<SDifferingArchive> differingArchives;
	/// Created by the saved-game task, handed to the load screen.
	std::unique_ptr<ILoadSaveHandler> saveFile;
	tarnel_time connectTimer;
	bool wantDemo = true;
	SPreGameSeams seams;
};

/// The pre-game controller while one exists, else null.
extern CPreGame* pregame;
