/*
 * Defines the global setup pointer, null until something sets it.
 */
#include "Game/GameSetup.h"

const CGameSetup* gameSetup = nullptr;
