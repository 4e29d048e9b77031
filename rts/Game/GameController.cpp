/*
 * Defines the global controller pointer, which starts out null.
 */
#include "Game/GameController.h"

CGameController* activeController = nullptr;
