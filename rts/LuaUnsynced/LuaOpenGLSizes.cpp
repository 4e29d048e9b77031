/*
 * Turns a Lua number into an int within a GL limit, or raises a Lua error that names the calling
 * function, the argument and the limit. Both checks ask the driver through Limit at the time of
 * the call, and cast only after the range test has passed.
 */
#include "LuaUnsynced/LuaOpenGLSizes.h"

#include "Rendering/GL/myGL.h"
#include "lib/lua/include/lauxlib.h"

#include <cmath>

namespace {
/// What GL 4.5 promises at least (its table of implementation-dependent values).
int GuaranteedLeast(std::uint32_t maxQuery)
{
	switch (maxQuery) {
	case GL_MAX_3D_TEXTURE_SIZE:
	case GL_MAX_ARRAY_TEXTURE_LAYERS:
		return 2048;
	case GL_MAX_SAMPLES:
		return 4;
	default:
		// GL_MAX_TEXTURE_SIZE, GL_MAX_CUBE_MAP_TEXTURE_SIZE, GL_MAX_RENDERBUFFER_SIZE
		return 16384;
	}
}

[[noreturn]] void Refuse(lua_State* L, const char* caller, const char* what, double value, int least, int limit,
                         const char* limitName)
{
	luaL_error(L, "gl.%s: %s %f is outside %d to %d (the driver's %s)", caller, what, value, least, limit, limitName);
	__builtin_unreachable();
}
} // namespace

namespace LuaOpenGLSizes {
int Limit(std::uint32_t maxQuery)
{
	// Stays 0 when the query writes nothing, which selects the fixed table below.
	GLint value = 0;
	glGetIntegerv(static_cast<GLenum>(maxQuery), &value);
	return (value > 0) ? value : GuaranteedLeast(maxQuery);
}

int CheckSize(lua_State* L, const char* caller, const char* what, double value, std::uint32_t maxQuery,
              const char* limitName)
{
	const int limit = Limit(maxQuery);
	// Written so that NaN fails the test as well.
	if (!(value >= 1.0 && value <= static_cast<double>(limit)))
		Refuse(L, caller, what, value, 1, limit, limitName);
	// The cast truncates: 1.5 gives 1, while 0.5 was already refused.
	return static_cast<int>(value);
}

int CheckCoordinate(lua_State* L, const char* caller, const char* what, double value, std::uint32_t maxQuery,
                    const char* limitName, bool mayBeNegative)
{
	const int limit = Limit(maxQuery);
	// With a limit of 16384 the range starts at -16384 or at 0; in the latter case -0.5 is
	// refused, not truncated to 0.
	const double least = mayBeNegative ? -static_cast<double>(limit) : 0.0;
	if (!(value >= least && value <= static_cast<double>(limit)))
		Refuse(L, caller, what, value, static_cast<int>(least), limit, limitName);
	return static_cast<int>(value);
}
} // namespace LuaOpenGLSizes
