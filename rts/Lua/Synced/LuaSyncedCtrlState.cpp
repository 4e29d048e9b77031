/*
 * Keeps one process-wide record of operations in progress; ResetIfIdle restores its defaults only
 * when AnyActive finds none, so the marks of a running operation survive.
 */
#include "Lua/Synced/LuaSyncedCtrlState.h"

namespace {
LuaSyncedCtrlState::SState state;
} // namespace

namespace LuaSyncedCtrlState {
SState& Get()
{
	return state;
}

bool AnyActive()
{
	const bool depth = (state.inCreateUnit | state.inDestroyUnit | state.inCreateFeature | state.inDestroyFeature |
	                    state.inGiveOrder | state.inTransferUnit) != 0;
	return depth || state.inHeightMap || state.inOriginalHeightMap || state.inSmoothMesh;
}

bool ResetIfIdle()
{
	if (AnyActive())
		return false;
	state = SState();
	return true;
}
} // namespace LuaSyncedCtrlState
