// The life cycle the rules and Gaia handles share: one instance per class in
// a global pointer that a mutex of the class guards while the instance is
// created and destroyed. Used by those two classes only; main thread or
// game-load thread.
#pragma once

#include "LuaSynced/LuaHandleSynced.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <mutex>

namespace LuaSplitHandleOwner {
/// Creates the handle unless one exists or canLoad (when given) says no; the new
/// handle is stored even when not valid.
template <typename T, typename Create> bool Load(T*& global, std::mutex& mutex, bool (*canLoad)(), Create&& create)
{
	const std::scoped_lock lock(mutex);
	if (global != nullptr)
		return global->IsValid();
	if (canLoad != nullptr && !canLoad())
		return false;
	try {
		global = create();
	} catch (const content_error& e) {
		// No Lua state could be made: nothing was built.
		LOG_L(L_ERROR, "[%s] %s", "LoadHandler", e.what());
		return false;
	}
	if (!global->IsValid())
		return false;
	global->GetSyncedHandle().CollectGarbage(true);
	if (CUnsyncedLuaHandle* unsynced = global->GetUnsyncedHandle())
		unsynced->CollectGarbage(true);
	return true;
}

/// Clears the global first, so nothing reaches the handle while it shuts down.
template <typename T> bool Free(T*& global, std::mutex& mutex)
{
	const std::scoped_lock lock(mutex);
	if (global == nullptr)
		return false;
	T* handle = global;
	global = nullptr;
	handle->GetSyncedHandle().KillLua(true);
	if (CUnsyncedLuaHandle* unsynced = handle->GetUnsyncedHandle())
		unsynced->KillLua(true);
	delete handle;
	return true;
}

/// Frees a handle one of whose halves was marked for killing, unless a call of it still runs.
template <typename T> bool FreeIfKilled(T*& global, std::mutex& mutex)
{
	{
		const std::scoped_lock lock(mutex);
		if (global == nullptr || !global->IsKilled() || global->IsRunning())
			return false;
	}
	return Free(global, mutex);
}
} // namespace LuaSplitHandleOwner
