// The GL state setters of the `gl` table: blending, depth, stencil, culling,
// scissor and viewport, polygon state, clearing, the attribute stack and compute.
#include "LuaUnsynced/LuaOpenGL.h"

#include "LuaSynced/LuaHandle.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <cstring>
#include <string>

#include <fmt/format.h>
#include <mutex>

namespace {
// Stricter than Lua's own truth test: nil, numbers and a missing argument raise an error, where
// lua_toboolean alone would take the number 0 as true.
GLboolean CheckGLBool(lua_State* L, int index)
{
	luaL_checktype(L, index, LUA_TBOOLEAN);
	return lua_toboolean(L, index) != 0 ? GL_TRUE : GL_FALSE;
}

void EnableIf(GLenum cap, bool on)
{
	on ? glEnable(cap) : glDisable(cap);
}

GLenum ToEnum(lua_Number value)
{
	return LuaOpenGLUtils::ToUnsigned(value);
}

/// The boolean-or-value functions: a boolean switches the capability, a number enables
/// it and passes the value to `set`.
void SwitchOrValue(lua_State* L, const char* name, GLenum cap, void (*set)(GLenum))
{
	// Exactly one argument is taken, so a surplus one is an error and not ignored.
	if (lua_gettop(L) != 1)
		luaL_error(L, "Incorrect arguments to gl.%s()", name);
	// A boolean leaves the value set earlier in place: switching the depth test off and on again
	// keeps its comparison function.
	if (lua_isboolean(L, 1)) {
		EnableIf(cap, lua_toboolean(L, 1) != 0);
		return;
	}
	// lua_isnumber also accepts a string that reads as a number, so "515" works like 515 here.
	if (lua_isnumber(L, 1) == 0)
		luaL_error(L, "Incorrect arguments to gl.%s()", name);
	glEnable(cap);
	set(ToEnum(lua_tonumber(L, 1)));
}

GLenum CheckEnum(lua_State* L, int index)
{
	return static_cast<GLenum>(luaL_checkinteger(L, index));
}
} // namespace

int LuaOpenGL::DepthTest(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	// A lambda without captures converts to the plain function pointer that SwitchOrValue takes;
	// Culling and LogicOp below work the same way.
	SwitchOrValue(L, "DepthTest", GL_DEPTH_TEST, [](GLenum v) { glDepthFunc(v); });
	return 0;
}

int LuaOpenGL::Culling(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	SwitchOrValue(L, "Culling", GL_CULL_FACE, [](GLenum v) { glCullFace(v); });
	return 0;
}

int LuaOpenGL::LogicOp(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	SwitchOrValue(L, "LogicOp", GL_COLOR_LOGIC_OP, [](GLenum v) { glLogicOp(v); });
	return 0;
}

int LuaOpenGL::DepthMask(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	glDepthMask(CheckGLBool(L, 1));
	return 0;
}

int LuaOpenGL::DepthClamp(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	EnableIf(GL_DEPTH_CLAMP, CheckGLBool(L, 1) == GL_TRUE);
	return 0;
}

int LuaOpenGL::StencilTest(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	EnableIf(GL_STENCIL_TEST, CheckGLBool(L, 1) == GL_TRUE);
	return 0;
}

int LuaOpenGL::ColorMask(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	// One boolean sets the four channels alike, four set them one by one; other argument counts
	// are errors.
	switch (lua_gettop(L)) {
	case 1: {
		const GLboolean b = CheckGLBool(L, 1);
		glColorMask(b, b, b, b);
		break;
	}
	case 4: {
		// The four arguments are checked before the GL call, so a bad fourth one leaves the old
		// mask untouched.
		const GLboolean r = CheckGLBool(L, 1);
		const GLboolean g = CheckGLBool(L, 2);
		const GLboolean b = CheckGLBool(L, 3);
		const GLboolean a = CheckGLBool(L, 4);
		glColorMask(r, g, b, a);
		break;
	}
	default:
		luaL_error(L, "Incorrect arguments to gl.ColorMask()");
	}
	return 0;
}

int LuaOpenGL::BlendEquation(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	glBlendEquation(CheckEnum(L, 1));
	return 0;
}

int LuaOpenGL::BlendFunc(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const GLenum src = CheckEnum(L, 1);
	const GLenum dst = CheckEnum(L, 2);
	glBlendFunc(src, dst);
	return 0;
}

int LuaOpenGL::BlendEquationSeparate(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const GLenum rgb = CheckEnum(L, 1);
	const GLenum alpha = CheckEnum(L, 2);
	glBlendEquationSeparate(rgb, alpha);
	return 0;
}

int LuaOpenGL::BlendFuncSeparate(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const GLenum srcRGB = CheckEnum(L, 1);
	const GLenum dstRGB = CheckEnum(L, 2);
	const GLenum srcAlpha = CheckEnum(L, 3);
	const GLenum dstAlpha = CheckEnum(L, 4);
	glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
	return 0;
}

// Takes two blend factors, a boolean, or the name of a preset. The two factors and the presets
// other than "disable" also switch blending on; a boolean only flips the switch and keeps the
// current factors.
int LuaOpenGL::Blending(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const int args = lua_gettop(L);
	if (args == 2) {
		const GLenum src = CheckEnum(L, 1);
		const GLenum dst = CheckEnum(L, 2);
		glBlendFunc(src, dst);
		glEnable(GL_BLEND);
		return 0;
	}
	if (args != 1)
		luaL_error(L, "Incorrect arguments to gl.Blending()");
	if (lua_isboolean(L, 1)) {
		EnableIf(GL_BLEND, lua_toboolean(L, 1) != 0);
		return 0;
	}
	// Tests the exact type, because lua_isstring would let a single number through as a string.
	if (lua_type(L, 1) != LUA_TSTRING)
		luaL_error(L, "Incorrect argument to gl.Blending()");

	// One preset: the factors are set whether or not `enable` is true, so "disable" also leaves
	// the ordinary alpha factors behind for whoever enables blending next.
	struct SMode {
		const char* name;
		GLenum src;
		GLenum dst;
		bool enable;
	};
	// Matched by the whole string: a different name with the same hash is no mode.
	static constexpr SMode Modes[] = {
	    {"add", GL_ONE, GL_ONE, true},
	    {"alpha_add", GL_SRC_ALPHA, GL_ONE, true},
	    {"alpha", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true},
	    {"reset", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true},
	    {"color", GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, true},
	    {"modulate", GL_DST_COLOR, GL_ZERO, true},
	    {"disable", GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, false},
	};
	// The length is compared too, so a name with an embedded zero byte does not match: "add"
	// followed by a zero and one more letter has length 5, not 3.
	size_t length = 0;
	const char* name = lua_tolstring(L, 1, &length);
	for (const SMode& mode : Modes) {
		if (std::strlen(mode.name) != length || std::memcmp(mode.name, name, length) != 0)
			continue;
		glBlendFunc(mode.src, mode.dst);
		EnableIf(GL_BLEND, mode.enable);
		break;
	}
	// An unknown name ends up here with nothing changed and without an error.
	return 0;
}

int LuaOpenGL::PolygonMode(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const GLenum face = CheckEnum(L, 1);
	const GLenum mode = CheckEnum(L, 2);
	glPolygonMode(face, mode);
	return 0;
}

int LuaOpenGL::PolygonOffset(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	// Polygons can be drawn as fills, lines or points, and GL has a separate offset switch for
	// each; they are switched together so that the offset does not depend on the polygon mode.
	constexpr GLenum Caps[] = {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT};
	switch (lua_gettop(L)) {
	case 1: {
		const bool on = CheckGLBool(L, 1) == GL_TRUE;
		for (GLenum cap : Caps)
			EnableIf(cap, on);
		break;
	}
	case 2: {
		// Both numbers are read before the first switch is touched, so a bad argument changes no
		// GL state.
		const float factor = luaL_checknumber(L, 1);
		const float units = luaL_checknumber(L, 2);
		for (GLenum cap : Caps)
			glEnable(cap);
		glPolygonOffset(factor, units);
		break;
	}
	default:
		luaL_error(L, "Incorrect arguments to gl.PolygonOffset()");
	}
	return 0;
}

int LuaOpenGL::StencilMask(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	glStencilMask(CheckEnum(L, 1));
	return 0;
}

int LuaOpenGL::StencilFunc(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const GLenum func = CheckEnum(L, 1);
	const GLint ref = static_cast<GLint>(luaL_checkinteger(L, 2));
	// The unsigned cast turns a mask of -1 into 0xFFFFFFFF, which selects every stencil bit.
	const GLuint mask = CheckEnum(L, 3);
	glStencilFunc(func, ref, mask);
	return 0;
}

int LuaOpenGL::StencilOp(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const GLenum fail = CheckEnum(L, 1);
	const GLenum zfail = CheckEnum(L, 2);
	const GLenum zpass = CheckEnum(L, 3);
	glStencilOp(fail, zfail, zpass);
	return 0;
}

int LuaOpenGL::StencilMaskSeparate(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const GLenum face = CheckEnum(L, 1);
	const GLuint mask = CheckEnum(L, 2);
	glStencilMaskSeparate(face, mask);
	return 0;
}

int LuaOpenGL::StencilFuncSeparate(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const GLenum face = CheckEnum(L, 1);
	const GLenum func = CheckEnum(L, 2);
	const GLint ref = static_cast<GLint>(luaL_checkinteger(L, 3));
	const GLuint mask = CheckEnum(L, 4);
	glStencilFuncSeparate(face, func, ref, mask);
	return 0;
}

int LuaOpenGL::StencilOpSeparate(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const GLenum face = CheckEnum(L, 1);
	const GLenum sfail = CheckEnum(L, 2);
	const GLenum dpfail = CheckEnum(L, 3);
	const GLenum dppass = CheckEnum(L, 4);
	glStencilOpSeparate(face, sfail, dpfail, dppass);
	return 0;
}

int LuaOpenGL::Scissor(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	switch (lua_gettop(L)) {
	case 1:
		EnableIf(GL_SCISSOR_TEST, CheckGLBool(L, 1) == GL_TRUE);
		break;
	case 4: {
		glEnable(GL_SCISSOR_TEST);
		const GLint x = static_cast<GLint>(luaL_checkinteger(L, 1));
		const GLint y = static_cast<GLint>(luaL_checkinteger(L, 2));
		const GLsizei w = static_cast<GLsizei>(luaL_checkinteger(L, 3));
		const GLsizei h = static_cast<GLsizei>(luaL_checkinteger(L, 4));
		// Zero is allowed and gives an empty rectangle; GL would reject a negative size, so it
		// becomes a Lua error that points at the argument.
		if (w < 0)
			luaL_argerror(L, 3, "<width> must be greater than or equal zero!");
		if (h < 0)
			luaL_argerror(L, 4, "<height> must be greater than or equal zero!");
		// Lua gives the rectangle relative to the view, GL wants it relative to the window: with
		// viewPosX at 100, an x of 20 becomes 120. Without globalRendering the offset is 0.
		const int offX = globalRendering != nullptr ? globalRendering->viewPosX : 0;
		const int offY = globalRendering != nullptr ? globalRendering->viewPosY : 0;
		glScissor(x + offX, y + offY, w, h);
		break;
	}
	default:
		luaL_error(L, "Incorrect arguments to gl.Scissor()");
	}
	return 0;
}

int LuaOpenGL::Viewport(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const GLint x = static_cast<GLint>(luaL_checkinteger(L, 1));
	const GLint y = static_cast<GLint>(luaL_checkinteger(L, 2));
	const GLsizei w = static_cast<GLsizei>(luaL_checkinteger(L, 3));
	const GLsizei h = static_cast<GLsizei>(luaL_checkinteger(L, 4));
	if (w < 0)
		luaL_argerror(L, 3, "<width> must be greater than or equal zero!");
	if (h < 0)
		luaL_argerror(L, 4, "<height> must be greater than or equal zero!");
	// Taken as given: unlike in Scissor, the position of the view is not added.
	glViewport(x, y, w, h);
	return 0;
}

int LuaOpenGL::ClipDistance(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	// The unsigned cast lets one comparison cover both ends of the range: -1 becomes a huge number
	// and fails the test for 7 as well.
	const auto index = static_cast<unsigned int>(luaL_checkinteger(L, 1));
	if (index > 7)
		luaL_error(L, "gl.ClipDistance: bad clip number (use 0-7)");
	if (!lua_isboolean(L, 2))
		luaL_error(L, "gl.ClipDistance: second param must be boolean");
	// The GL constants are consecutive, so index 3 gives GL_CLIP_DISTANCE3.
	EnableIf(GL_CLIP_DISTANCE0 + index, lua_toboolean(L, 2) != 0);
	return 0;
}

int LuaOpenGL::AlphaToCoverage(lua_State* L)
{
	// The second argument is read first because it decides whether the call does anything. With an
	// msaaLevel of 2 and no force, the call returns before it looks at the first argument or
	// checks that drawing is enabled.
	const bool force = luaL_TarnelOpt(L, 2, false, __func__);
	const int msaa = globalRendering != nullptr ? globalRendering->msaaLevel : 0;
	if (!force && msaa < 4)
		return 0;
	CheckDrawingEnabled(L, __func__);
	EnableIf(GL_SAMPLE_ALPHA_TO_COVERAGE, CheckGLBool(L, 1) == GL_TRUE);
	return 0;
}

int LuaOpenGL::Clear(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const int args = lua_gettop(L);
	if (args < 1 || lua_isnumber(L, 1) == 0)
		luaL_error(L, "Incorrect arguments to gl.Clear()");
	const GLbitfield bits = ToEnum(lua_tonumber(L, 1));
	// The extra value counts only when the mask is exactly the one matching bit, since this is a
	// comparison and not a bit test. Depth and stencil bits combined, with one value, clear to the
	// values GL already holds. A value set here stays in the GL state and also applies to later
	// clears.
	if (args == 2) {
		if (lua_isnumber(L, 2) == 0)
			luaL_error(L, "Incorrect arguments to gl.Clear(bits, val)");
		const lua_Number value = lua_tonumber(L, 2);
		if (bits == GL_DEPTH_BUFFER_BIT)
			glClearDepth(value);
		else if (bits == GL_STENCIL_BUFFER_BIT)
			glClearStencil(static_cast<GLint>(lua_tointeger(L, 2)));
	} else if (args == 5) {
		// The components sit at stack positions 2 to 5, after the mask, and all are checked before
		// one is used.
		for (int i = 2; i <= 5; ++i) {
			if (lua_isnumber(L, i) == 0)
				luaL_error(L, "Incorrect arguments to gl.Clear(bits, r, g, b, a)");
		}
		const float r = lua_tonumber(L, 2);
		const float g = lua_tonumber(L, 3);
		const float b = lua_tonumber(L, 4);
		const float a = lua_tonumber(L, 5);
		if (bits == GL_ACCUM_BUFFER_BIT)
			glClearAccum(r, g, b, a);
		else if (bits == GL_COLOR_BUFFER_BIT)
			glClearColor(r, g, b, a);
	}
	// Reached with other argument counts too; the buffers are then cleared to the current clear
	// values.
	glClear(bits);
	return 0;
}

int LuaOpenGL::PushAttrib(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	// The default, 2 to the power of 32, lies above the int range and saturates to the largest
	// int. Its 31 set bits cover the defined attribute groups.
	const float mask = luaL_TarnelOpt(L, 1, 4294967296.0f, __func__);
	// Saturated into the signed range: a negative mask stands for every group.
	const GLint bits = LuaOpenGLUtils::ToIntSaturated(mask);
	glPushAttrib(bits < 0 ? GL_ALL_ATTRIB_BITS : static_cast<GLbitfield>(bits));
	return 0;
}

int LuaOpenGL::PopAttrib(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	glPopAttrib();
	return 0;
}

int LuaOpenGL::Flush(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	glFlush();
	return 0;
}

int LuaOpenGL::Finish(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	// Waits until GL has completed the earlier commands, while Flush only makes sure that they get
	// started.
	glFinish();
	return 0;
}

int LuaOpenGL::SwapBuffers(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	// The owner is found through the state's context data, and the cast relies on it being a
	// CLuaHandle. A state without context or owner, or a handle that does not persist on reload,
	// gets a silent return and no swap.
	const luaContextData* lcd = luaContextData::Get(L);
	const auto* handle = lcd != nullptr ? static_cast<const CLuaHandle*>(lcd->owner) : nullptr;
	if (handle == nullptr || !handle->PersistOnReload() || globalRendering == nullptr)
		return 0;
	globalRendering->SwapBuffers(true, true);
	return 0;
}

int LuaOpenGL::DispatchCompute(lua_State* L)
{
	const GLuint x = ToEnum(luaL_checknumber(L, 1));
	const GLuint y = ToEnum(luaL_checknumber(L, 2));
	const GLuint z = ToEnum(luaL_checknumber(L, 3));
	// Shared by the Lua states of the process and filled once, on the first call, which therefore
	// needs a current GL context. Without the query function the limits stay 0, and a count above
	// 0 on any axis is refused.
	static GLint maxCount[3] = {0, 0, 0};
	static std::once_flag fetched;
	std::call_once(fetched, [] {
		if (GL::fn.GetIntegeri_v == nullptr)
			return;
		for (GLuint i = 0; i < 3; ++i)
			glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, i, &maxCount[i]);
	});
	// A count equal to the limit passes. The values are unsigned, so the limits are cast to
	// compare like with like.
	if (x > static_cast<GLuint>(maxCount[0]) || y > static_cast<GLuint>(maxCount[1]) ||
	    z > static_cast<GLuint>(maxCount[2])) {
		// The Lua formatter knows no unsigned conversion.
		const std::string text = fmt::format(
		    "{}: work groups count exceeds GL_MAX_COMPUTE_WORK_GROUP_COUNT. (x={} > {}, y={} > {}, z={} > {})",
		    "DispatchCompute", x, maxCount[0], y, maxCount[1], z, maxCount[2]);
		// Passed as an argument to "%s", so that the finished text is not read as a format string
		// again.
		luaL_error(L, "%s", text.c_str());
	}
	if (GL::fn.DispatchCompute != nullptr)
		glDispatchCompute(x, y, z);
	// Issued after the dispatch, since a barrier orders only the writes of commands before it.
	// Leaving it out, or passing 0, means that later reads of the shader's output are not ordered
	// by this call.
	const int barriers = luaL_TarnelOpt(L, 4, 0, __func__);
	if (barriers != 0 && GL::fn.MemoryBarrier != nullptr)
		glMemoryBarrier(static_cast<GLbitfield>(barriers));
	return 0;
}

int LuaOpenGL::MemoryBarrier(lua_State* L)
{
	const int barriers = luaL_TarnelOpt(L, 1, 0, __func__);
	// A mask of 0, which is also the default, makes the call do nothing, as does a driver without
	// the function.
	if (barriers != 0 && GL::fn.MemoryBarrier != nullptr)
		glMemoryBarrier(static_cast<GLbitfield>(barriers));
	return 0;
}
