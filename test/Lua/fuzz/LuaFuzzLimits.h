// The start every fuzz program that runs hostile Lua makes: the plain heap, so
// the sanitizer sees every block of a Lua state; bounded instructions and
// memory, so a loop or a growing table ends the input instead of the run; and
// no log output, which the warnings of malformed inputs would flood.
#pragma once

#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/LuaUser.h"

#include <cstdint>

inline void InitLuaFuzzLimits(uint64_t instructionLimit = 2'000'000)
{
	LuaMemPool::InitStatic(false);
	LuaParser::SetInstructionLimit(instructionLimit);
	SLuaAllocLimit::MAX_ALLOC_BYTES = uint64_t(64) << 20;
	log_enable_and_disable(false);
}
