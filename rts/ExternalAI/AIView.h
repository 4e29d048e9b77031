// What a skirmish AI's callbacks ask first: the AI's legacy callback, whether
// its cheats are on, and its team and ally team. Main thread or game-load
// thread only. Unsynced.
#pragma once

#include "ExternalAI/AICallback.h"
#include "ExternalAI/AICallbackThread.h"
#include "ExternalAI/SkirmishAICallback.h"

namespace AIUnitVisibility {
struct SAIView {
	const CAICallback* ai = nullptr;
	bool cheats = false;
	int team = -1;
	int allyTeam = -1;
};

/// The AI's view of the world; no `ai` for a free slot or a bad id.
inline SAIView Viewer(int skirmishAIId)
{
	AssertAICallbackThread();
	SAIView v;
	v.ai = skirmishAiCallback_GetLegacyCallback(skirmishAIId);
	if (v.ai == nullptr)
		return v;
	v.cheats = skirmishAiCallback_Cheats_isEnabled(skirmishAIId);
	v.team = v.ai->GetMyTeam();
	v.allyTeam = v.ai->GetMyAllyTeam();
	return v;
}
} // namespace AIUnitVisibility
