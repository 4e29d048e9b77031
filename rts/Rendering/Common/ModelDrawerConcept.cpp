#include "Rendering/Common/ModelDrawerConcept.h"

#include "Rendering/Common/ModelDrawerState.h"
#include "Rendering/Common/ModelDrawerStateGL4.h"
#include "Rendering/Common/ModelDrawerStateGLSL.h"
#include "Rendering/GL/myGL.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"

#include <algorithm>

CONFIG(int, MaxDynamicModelLights)
    .defaultValue(1)
    .minimumValue(0)
    .description("How many of the lights Lua adds to the world light units and features at once.");

GL::LightHandler CModelDrawerConcept::lightHandler;

void CModelDrawerConcept::InitStatic(bool deferredDrawingAllowed, const SModelDrawerView& view)
{
	if (initialized)
		return;
	wireFrameMode = false;
	// the game's view owns the cube maps (made before and freed after the drawers);
	// a program without GL (the tests of the bookkeeping) has no lights to give
	if (GL::fn.GetIntegerv != nullptr) {
		const int numLights = (configHandler != nullptr) ? configHandler->Get<int>("MaxDynamicModelLights") : 1;
		lightHandler.Init(FirstModelLight, static_cast<std::uint32_t>(std::max(numLights, 0)));
	}
	// the geometry buffer of deferred model drawing comes with the Lua material
	// drawer, which is made first; without it no pass may draw deferred
	deferredAllowed = deferredDrawingAllowed;
	auto& states = IModelDrawerState::modelDrawerStates;
	if (states[0] == nullptr)
		states[0] = new CModelDrawerStateGLSL(view);
	if (states[1] == nullptr)
		states[1] = new CModelDrawerStateGL4(view);
	initialized = true;
}

void CModelDrawerConcept::KillStatic(bool reload)
{
	(void)reload;
	if (!initialized)
		return;
	for (IModelDrawerState*& state : IModelDrawerState::modelDrawerStates) {
		delete state;
		state = nullptr;
	}
	initialized = false;
}
