// The simulation and the synced Lua handles take the GL load lock through this.
#include "Sim/LoadLockHooks.h"
#include "Rendering/GL/LoadLock.h"

namespace {
// Installed while the program starts, so both programs' loads take the one lock
// that the load screen switches between its forms.
const bool loadLockHooksInstalled = [] {
	InstallHooks(SLoadLockHooks{[] { return CLoadLock::loadLockImpl.GetActiveMutex(); }});
	return true;
}();
} // namespace
