#include "Game/View/UniformFrameInputs.h"

#include "Game/Actions/PresentationTargets.h"
#include "Game/Game.h"
#include "Lua/LuaOpenGL.h"
#include "Map/ReadMap.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/World/GlobalSynced.h"

#include <algorithm>

SUniformFrameInputs GatherUniformFrameInputs()
{
	SUniformFrameInputs inputs;
	inputs.frameNum = gs->frameNum;
	if (globalRendering != nullptr)
		inputs.timeOffset = globalRendering->timeOffset;
	inputs.mapSize = float4(mapDims.mapx * 8.0f, mapDims.mapy * 8.0f, mapDims.pwr2mapx * 8.0f, mapDims.pwr2mapy * 8.0f);
	if (readMap != nullptr)
		inputs.mapHeight = float4(readMap->GetCurrMinHeight(), readMap->GetCurrMaxHeight(), readMap->GetInitMinHeight(),
		                          readMap->GetInitMaxHeight());

	inputs.teams.resize(static_cast<std::size_t>(teamHandler.TeamCount()));
	for (int i = 0; i < teamHandler.TeamCount(); i++) {
		const CTeam* team = teamHandler.Team(i);
		inputs.teams[i].isDead = team->isDead;
		std::copy(team->color, team->color + 4, inputs.teams[i].rgba);
	}
	return inputs;
}

void TakeOverDrawState(SGameDrawState& state, CGlobalRendering& gr)
{
	gr.timeOffset = state.timeOffset;
	gr.lastTimeOffset = state.lastTimeOffset;
	gr.lastFrameTime = state.lastFrameTimeMs;
	gr.lastFrameStart = state.lastFrameStart;
	gr.weightedSpeedFactor = state.weightedSpeedFactor;
	gr.FPS = state.FPS;
	// Drawers remember the frame they last updated in; 0 means never.
	if (++gr.drawFrame == 0)
		gr.drawFrame = 1;
	state.active = gr.active;
}

void TakeOverPresentation(const SPresentationState& presentation)
{
	LuaOpenGL::safeMode = presentation.safeGL;
}
