// The one check every AI callback makes first: AI code runs only inside engine
// calls on the main thread, or on the game-load thread while a threaded load
// creates the AIs, so the callbacks' state needs no lock. Unsynced.
#pragma once

#include "System/TarnelAssert.h"
#include "System/Threading/Threading.h"

inline void AssertAICallbackThread()
{
	TARNEL_ASSERT_MSG(!Threading::HasMainThread() || Threading::IsMainThread() || Threading::IsGameLoadThread(),
	                  "AI callbacks run on the main or the game-load thread only");
}
