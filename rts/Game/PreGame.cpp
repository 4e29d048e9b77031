#include "Game/PreGame.h"

#include "Game/Setup/ClientSetup.h"
#include "System/Log/ILog.h"

#include <utility>

CPreGame* pregame = nullptr;

namespace {
const char* TaskName(CPreGame::Task task)
{
	switch (task) {
	case CPreGame::Task::LoadSetupScript:
		return "LoadSetupScript";
	case CPreGame::Task::LoadDemoFile:
		return "LoadDemoFile";
	case CPreGame::Task::LoadSaveFile:
		return "LoadSaveFile";
	case CPreGame::Task::None:
		break;
	}
	return "none";
}
} // namespace

CPreGame::CPreGame(std::shared_ptr<ClientSetup> setup) : clientSetup(std::move(setup))
{
	// The password stays out of the log.
	LOG_L(L_NOTICE, "[PreGame::%s] player=\"%s\" host=%d address=%s:%d", "PreGame", clientSetup->myPlayerName.c_str(),
	      clientSetup->isHost ? 1 : 0, clientSetup->hostIP.c_str(), clientSetup->hostPort);
	activeController = this;
}

CPreGame::~CPreGame()
{
	if (activeController == this)
		activeController = nullptr;
}

void CPreGame::AsyncExecute(Task newTask, const std::string& argument)
{
	task = newTask;
	taskArgument = argument;
	LOG_L(L_NOTICE, "[PreGame::%s] %s \"%s\"", "AsyncExecute", TaskName(task), argument.c_str());
}

bool CPreGame::Update()
{
	LOG_L(L_NOTICE, "[PreGame::%s] no game can load yet: nothing to start", "Update");
	return false;
}
