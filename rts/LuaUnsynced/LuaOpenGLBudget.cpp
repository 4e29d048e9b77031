/*
 * Keeps one running byte count per object: Charge adds to it only what still fits under the limit,
 * and Release takes bytes off again. The limit is read from the configuration at each charge, so a
 * changed setting applies from the next one on.
 */
#include "LuaUnsynced/LuaOpenGLBudget.h"

#include "System/Config/ConfigHandler.h"
#include "lib/lua/include/lauxlib.h"

#include <algorithm>
#include <string>

namespace {
constexpr std::uint64_t MiB = std::uint64_t(1) << 20;

std::string InMiB(std::uint64_t bytes)
{
	// Rounds up, so a single byte is reported as 1 MiB instead of 0.
	return std::to_string((bytes + MiB - 1) / MiB);
}
} // namespace

std::uint64_t CLuaGLBudget::LimitBytes()
{
	const bool known = configHandler != nullptr && configHandler->IsSet("LuaGLMemoryMiB");
	const int mib = known ? configHandler->Get<int>("LuaGLMemoryMiB") : 4096;
	// The floor of 16 is applied before the cast, which would turn a negative setting into a huge
	// limit.
	return static_cast<std::uint64_t>(std::max(mib, 16)) * MiB;
}

void CLuaGLBudget::Charge(lua_State* L, const char* caller, std::uint64_t bytes)
{
	const std::uint64_t limit = LimitBytes();
	// Compares by subtraction because usedBytes + bytes could wrap; the first test keeps limit -
	// bytes from doing so.
	if (bytes > limit || usedBytes > limit - bytes) {
		const std::string message = "gl." + std::string(caller) + ": " + InMiB(bytes) +
		                            " MiB more would take this environment's GL memory past its budget of " +
		                            InMiB(limit) + " MiB (" + InMiB(usedBytes) +
		                            " MiB in use; the setting LuaGLMemoryMiB)";
		luaL_error(L, "%s", message.c_str());
	}
	usedBytes += bytes;
}

void CLuaGLBudget::Release(std::uint64_t bytes)
{
	// Clamped so that the unsigned count stops at zero.
	usedBytes -= std::min(bytes, usedBytes);
}
