// The re-entrancy state of the synced control functions: the depth counters of
// the operations that may re-enter Lua through call-ins, and the flags and
// pending data of the terrain callbacks. One instance for the program, shared
// by every synced environment; used by one thread at a time (the main thread
// or the game-load thread). The guards protect against re-entry through
// call-ins on that thread, not against other threads.
#pragma once

namespace LuaSyncedCtrlState {
/// The deepest nesting a guarded operation allows: the seventeenth nested call fails.
constexpr int MaxDepth = 16;

struct SState {
	int inCreateUnit = 0;
	int inDestroyUnit = 0;
	int inCreateFeature = 0;
	int inDestroyFeature = 0;
	int inGiveOrder = 0;
	int inTransferUnit = 0;

	bool inHeightMap = false;
	bool inOriginalHeightMap = false;
	bool inSmoothMesh = false;

	int heightMapx1 = 0;
	int heightMapx2 = 0;
	int heightMapz1 = 0;
	int heightMapz2 = 0;
	float heightMapAmountChanged = 0.0f;
	float originalHeightMapAmountChanged = 0.0f;
	float smoothMeshAmountChanged = 0.0f;
};

namespace Detail {
extern SState instance;
}
/// Inline: every member of a height-map batch asks for it once per corner.
inline SState& Get()
{
	return Detail::instance;
}
/// A guarded operation or terrain callback is running.
bool AnyActive();
/// Clears everything, but only while nothing runs: an environment rebuilt from
/// inside a guarded call must not let the outer guards count down below zero.
/// True when it cleared.
bool ResetIfIdle();
} // namespace LuaSyncedCtrlState

/// Holds one depth counter raised for its lifetime, also when a Lua error
/// unwinds through it. Callers test AtLimit first and raise their own text.
class CLuaDepthGuard {
public:
	explicit CLuaDepthGuard(int& counter) : depth(counter) { ++depth; }
	~CLuaDepthGuard() { --depth; }
	CLuaDepthGuard(const CLuaDepthGuard&) = delete;
	CLuaDepthGuard& operator=(const CLuaDepthGuard&) = delete;

	static bool AtLimit(int counter) { return counter >= LuaSyncedCtrlState::MaxDepth; }

private:
	int& depth;
};

/// Sets one terrain-callback flag for its lifetime, also when a Lua error unwinds through it.
class CLuaFlagGuard {
public:
	explicit CLuaFlagGuard(bool& flag) : active(flag) { active = true; }
	~CLuaFlagGuard() { active = false; }
	CLuaFlagGuard(const CLuaFlagGuard&) = delete;
	CLuaFlagGuard& operator=(const CLuaFlagGuard&) = delete;

private:
	bool& active;
};
