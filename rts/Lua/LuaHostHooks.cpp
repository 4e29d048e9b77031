// The interpreter's allocator reaches each state's context through these hooks:
// the interpreter sits below the hosting layer and sees the context only as a
// declared name. Installed while the program starts; the library is linked whole.
#include "Lua/LuaContextData.h"
#include "Lua/LuaHandle.h"
#include "Lua/LuaMemPool.h"
#include "lib/lua/include/LuaUser.h"

namespace {
const SLuaHostHooks hooks = {
    [](luaContextData* lcd, void* block, size_t newSize, size_t oldSize) {
	    return lcd->memPool->Realloc(block, newSize, oldSize);
    },
    [](luaContextData* lcd, void* block, size_t oldSize) { lcd->memPool->Free(block, oldSize); },
    [](luaContextData* lcd, size_t oldSize, size_t newSize) {
	    lcd->allocBytes.fetch_sub(oldSize, std::memory_order_acq_rel);
	    lcd->allocBytes.fetch_add(newSize, std::memory_order_acq_rel);
    },
    [](luaContextData* lcd) { lcd->allocCount.fetch_add(1, std::memory_order_acq_rel); },
    [](const luaContextData* lcd) -> const char* {
	    return (lcd->owner != nullptr) ? lcd->owner->GetName().c_str() : nullptr;
    },
    [](const luaContextData* lcd) { return lcd->synced; },
    []() { return LuaMemPool::GetPoolCount(); },
};

[[maybe_unused]] const bool hooksInstalled = [] {
	InstallLuaHostHooks(hooks);
	return true;
}();
} // namespace
