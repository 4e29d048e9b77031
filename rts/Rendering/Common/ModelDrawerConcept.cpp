#include "Rendering/Common/ModelDrawerConcept.h"

#include "Rendering/Common/ModelDrawerState.h"
#include "Rendering/Common/ModelDrawerStateGL4.h"
#include "Rendering/Common/ModelDrawerStateGLSL.h"

GL::LightHandler CModelDrawerConcept::lightHandler;

void CModelDrawerConcept::InitStatic()
{
	if (initialized)
		return;
	wireFrameMode = false;
	// the geometry buffer of deferred model drawing comes with the Lua material drawer
	deferredAllowed = false;
	auto& states = IModelDrawerState::modelDrawerStates;
	if (states[0] == nullptr)
		states[0] = new CModelDrawerStateGLSL();
	if (states[1] == nullptr)
		states[1] = new CModelDrawerStateGL4();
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
