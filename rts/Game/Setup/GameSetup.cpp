/*
 * Defines the global setup pointer, which starts out null.
 */
#include "Game/Setup/GameSetup.h"

const CGameSetup* gameSetup = nullptr;
