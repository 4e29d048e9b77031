/*
 * Keeps the global controller pointer from outliving the controller it names.
 */
#include "Interface/GameController.h"

CGameController* activeController = nullptr;

CGameController::~CGameController()
{
	if (activeController == this)
		activeController = nullptr;
}
