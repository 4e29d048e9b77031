// The interpreter's allocator reaches each state's context through these hooks:
// the interpreter sits below the hosting layer and sees the context only as a
// declared name. Installed while the program starts; the library is linked whole.
#include "LuaHosting/EventClient.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaMemPool.h"
#include "lib/lua/include/LuaUser.h"

namespace {
// Only the thread running a state allocates for it, so a plain load and store update its
// counts; they stay atomic for readers on other threads.
void AddHeld(luaContextData* lcd, uint64_t delta)
{
	lcd->allocBytes.store(lcd->allocBytes.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

const SLuaHostHooks hooks = {
    [](luaContextData* lcd, void* block, size_t newSize, size_t oldSize) {
	    if (lcd->allocLimitBytes != 0 && newSize > oldSize &&
	        lcd->allocBytes.load(std::memory_order_relaxed) + (newSize - oldSize) > lcd->allocLimitBytes)
		    return static_cast<void*>(nullptr);
	    void* moved = lcd->memPool->Realloc(block, newSize, oldSize);
	    if (moved != nullptr) {
		    AddHeld(lcd, static_cast<uint64_t>(newSize) - oldSize);
		    lcd->allocCount.store(lcd->allocCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
	    }
	    return moved;
    },
    [](luaContextData* lcd, void* block, size_t oldSize) {
	    lcd->memPool->Free(block, oldSize);
	    AddHeld(lcd, 0 - static_cast<uint64_t>(oldSize));
    },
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
