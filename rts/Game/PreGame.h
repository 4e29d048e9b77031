// The controller between start-up and the game, a small form until games can
// load: it takes the shared client setup, becomes the active controller,
// records what it was asked to load (a start script, a replay or a saved
// game) and, having no game to start, ends the program at its first update.
// Global `pregame`; main thread only. Unsynced.
#pragma once

#include "Game/GameController.h"

#include <memory>
#include <string>

class ClientSetup;

class CPreGame : public CGameController {
public:
	enum class Task { None, LoadSetupScript, LoadDemoFile, LoadSaveFile };

	/// Makes itself the active controller.
	explicit CPreGame(std::shared_ptr<ClientSetup> setup);
	~CPreGame() override;
	CPreGame(const CPreGame&) = delete;
	CPreGame& operator=(const CPreGame&) = delete;

	/// What the game load would run on its own task; only recorded so far.
	void AsyncExecute(Task task, const std::string& argument);

	bool Update() override;
	bool Draw() override { return false; }

	Task GetTask() const { return task; }
	const std::string& GetTaskArgument() const { return taskArgument; }
	const ClientSetup& GetClientSetup() const { return *clientSetup; }

private:
	std::shared_ptr<ClientSetup> clientSetup;
	Task task = Task::None;
	std::string taskArgument;
};

/// The pre-game controller while one exists, else null.
extern CPreGame* pregame;
