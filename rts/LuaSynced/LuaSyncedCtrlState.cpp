/*
 * Holds the program's single state record and tells whether a guarded operation is still running,
 * which decides if that record may be replaced by a fresh one.
 */
#include "LuaSynced/LuaSyncedCtrlState.h"

namespace LuaSyncedCtrlState {
SState Detail::instance;

bool AnyActive()
{
	const SState& state = Get();
	const bool depth = (state.inCreateUnit | state.inDestroyUnit | state.inCreateFeature | state.inDestroyFeature |
	                    state.inGiveOrder | state.inTransferUnit) != 0;
	return depth || state.inHeightMap || state.inOriginalHeightMap || state.inSmoothMesh;
}

bool ResetIfIdle()
{
	if (AnyActive())
		return false;
	Get() = SState();
	return true;
}
} // namespace LuaSyncedCtrlState
