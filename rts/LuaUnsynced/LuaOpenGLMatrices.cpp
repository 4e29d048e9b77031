// The matrix functions of the `gl` table, with the per-environment count of what
// Lua pushed on each stack, so runaway pushes are refused and a call-in that
// returns unbalanced can be repaired.
#include "LuaUnsynced/LuaOpenGL.h"

#include "LuaHosting/GLMatrixStateTracker.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <algorithm>
#include <vector>

namespace {
// Highest depth the tracker allows for one stack, counting only pushes made through PushMatrix and
// replayed lists.
constexpr int TrackerLimit = 255;

// Leaves `mode` selected, so whoever calls this must select the wanted mode again;
// SelectMatrixMode is there for that.
void PopMatrices(unsigned int mode, int count)
{
	glMatrixMode(mode);
	for (int i = 0; i < count; ++i)
		glPopMatrix();
}

void SelectMatrixMode(unsigned int mode)
{
	glMatrixMode(mode);
}

// Lets the tracker undo pushes through function pointers. It has static storage, so the address
// stored by MatrixTracker stays valid.
constexpr SGLMatrixRepair glRepair{PopMatrices, SelectMatrixMode};

GLMatrixStateTracker& Tracker(lua_State* L)
{
	return LuaOpenGLUtils::MatrixTracker(L);
}

// Returns a reference, so callers change the tracked depth in place. The default case is the
// texture stack, since MatrixMode admits only three modes.
int& DepthOf(GLMatrixStateTracker& tracker)
{
	switch (tracker.matrixMode) {
	case GL_MODELVIEW:
		return tracker.modelViewDepth;
	case GL_PROJECTION:
		return tracker.projectionDepth;
	default:
		return tracker.textureDepth;
	}
}

/// How many more matrices the GL stack of the current mode holds; GL's own stacks are
/// far shallower than the tracker's limit (32, and 10 for textures, on common drivers),
/// and a push beyond them would be dropped with only a GL error.
int GLStackRoom(unsigned int mode)
{
	GLenum depthQuery = GL_MODELVIEW_STACK_DEPTH;
	GLenum maxQuery = GL_MAX_MODELVIEW_STACK_DEPTH;
	if (mode == GL_PROJECTION) {
		depthQuery = GL_PROJECTION_STACK_DEPTH;
		maxQuery = GL_MAX_PROJECTION_STACK_DEPTH;
	} else if (mode == GL_TEXTURE) {
		depthQuery = GL_TEXTURE_STACK_DEPTH;
		maxQuery = GL_MAX_TEXTURE_STACK_DEPTH;
	}
	// Zero stays in place if GL writes no answer, and the check below relies on that.
	GLint depth = 0;
	GLint maxDepth = 0;
	glGetIntegerv(depthQuery, &depth);
	glGetIntegerv(maxQuery, &maxDepth);
	// No answer (no context): only the tracker's own limit applies.
	if (maxDepth <= 0)
		return TrackerLimit;
	// GL counts the current matrix too: a fresh stack of 32 reports depth 1 and has room for 31
	// pushes.
	return maxDepth - depth;
}

/// Reads a matrix argument (a name, a table of 16 numbers, or 16 numbers) into out;
/// false for an incomplete table.
bool ReadMatrix(lua_State* L, const char* func, float* out)
{
	// Tests the real type, because lua_isstring would also accept the first of 16 plain numbers
	// and treat it as a name.
	if (lua_type(L, 1) == LUA_TSTRING) {
		const float* named = LuaOpenGLUtils::GetNamedMatrix(lua_tostring(L, 1));
		if (named == nullptr)
			luaL_error(L, "Incorrect arguments to gl.%s()", func);
		std::copy(named, named + 16, out);
		return true;
	}
	if (lua_istable(L, 1)) {
		// Read from the top of the stack, so only a table given last counts.
		return LuaUtils::ParseFloatArray(L, -1, out, 16) == 16;
	}
	// A missing or bad number raises here, so this form does not return false.
	for (int i = 0; i < 16; ++i)
		out[i] = luaL_checknumber(L, i + 1);
	return true;
}

bool UseClipControl()
{
	return globalRendering != nullptr && globalRendering->supportClipSpaceControl;
}
} // namespace

// Sets the repair functions on every access, so a tracker that counts pushes also knows how to
// undo them. The Lua state must have its context data, as the result is dereferenced at once.
GLMatrixStateTracker& LuaOpenGLUtils::MatrixTracker(lua_State* L)
{
	GLMatrixStateTracker& tracker = luaContextData::Get(L)->glMatrixTracker;
	tracker.repair = &glRepair;
	return tracker;
}

int LuaOpenGL::MatrixMode(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const auto mode = static_cast<unsigned int>(luaL_checkinteger(L, 1));
	if (mode != GL_MODELVIEW && mode != GL_PROJECTION && mode != GL_TEXTURE)
		luaL_error(L, "Incorrect value to gl.MatrixMode");
	// Tracker and GL change together, after the check. DepthOf picks the counter by the tracked
	// mode, so a mismatch would count pushes on the wrong stack.
	Tracker(L).matrixMode = mode;
	glMatrixMode(mode);
	return 0;
}

int LuaOpenGL::LoadIdentity(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	// Refuses arguments instead of ignoring them; PushMatrix and PopMatrix do the same.
	if (lua_gettop(L) != 0)
		luaL_error(L, "gl.LoadIdentity takes no arguments");
	glLoadIdentity();
	return 0;
}

int LuaOpenGL::LoadMatrix(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	float m[16];
	// An incomplete table raises before GL sees the partly filled array.
	if (!ReadMatrix(L, "LoadMatrix", m))
		luaL_error(L, "gl.LoadMatrix requires all 16 values");
	glLoadMatrixf(m);
	return 0;
}

int LuaOpenGL::MultMatrix(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	float m[16];
	if (!ReadMatrix(L, "MultMatrix", m))
		luaL_error(L, "gl.MultMatrix requires all 16 values");
	glMultMatrixf(m);
	return 0;
}

int LuaOpenGL::Translate(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const float x = luaL_checknumber(L, 1);
	const float y = luaL_checknumber(L, 2);
	const float z = luaL_checknumber(L, 3);
	glTranslatef(x, y, z);
	return 0;
}

int LuaOpenGL::Scale(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const float x = luaL_checknumber(L, 1);
	const float y = luaL_checknumber(L, 2);
	const float z = luaL_checknumber(L, 3);
	glScalef(x, y, z);
	return 0;
}

int LuaOpenGL::Rotate(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const float angle = luaL_checknumber(L, 1);
	const float x = luaL_checknumber(L, 2);
	const float y = luaL_checknumber(L, 3);
	const float z = luaL_checknumber(L, 4);
	glRotatef(angle, x, y, z);
	return 0;
}

int LuaOpenGL::Ortho(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	// Read as double, so the bounds are not rounded to float before the projection is built.
	double v[6];
	for (int i = 0; i < 6; ++i)
		v[i] = luaL_checknumber(L, i + 1);
	LuaOpenGLUtils::Ortho(UseClipControl(), v[0], v[1], v[2], v[3], v[4], v[5]);
	return 0;
}

int LuaOpenGL::Frustum(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	double v[6];
	for (int i = 0; i < 6; ++i)
		v[i] = luaL_checknumber(L, i + 1);
	LuaOpenGLUtils::Frustum(UseClipControl(), v[0], v[1], v[2], v[3], v[4], v[5]);
	return 0;
}

int LuaOpenGL::Billboard(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	// Without a billboard matrix the current matrix stays as it is.
	if (const float* m = LuaOpenGLUtils::GetNamedMatrix(LuaOpenGLUtils::MATRIX_BILLBOARD))
		glMultMatrixf(m);
	return 0;
}

// Scripts number the planes 1 and 2, which become GL planes 4 and 5. A boolean only switches the
// plane; four numbers set its equation and switch it on.
int LuaOpenGL::ClipPlane(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const int plane = static_cast<int>(luaL_checkinteger(L, 1));
	if (plane != 1 && plane != 2)
		luaL_error(L, "gl.ClipPlane: bad plane number (use 1 or 2)");
	const GLenum cap = plane == 1 ? GL_CLIP_PLANE4 : GL_CLIP_PLANE5;
	if (lua_isboolean(L, 2)) {
		lua_toboolean(L, 2) != 0 ? glEnable(cap) : glDisable(cap);
		return 0;
	}
	GLdouble equation[4];
	for (int i = 0; i < 4; ++i)
		equation[i] = luaL_checknumber(L, i + 2);
	// GL transforms the equation by the inverse of the modelview matrix current at this call, so
	// later matrix changes do not move the plane.
	glClipPlane(cap, equation);
	glEnable(cap);
	return 0;
}

int LuaOpenGL::PushMatrix(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	if (lua_gettop(L) != 0)
		luaL_error(L, "gl.PushMatrix takes no arguments");
	GLMatrixStateTracker& tracker = Tracker(L);
	int& depth = DepthOf(tracker);
	// While a list records, neither limit applies: the depth is only the list's own change, and
	// CallList checks the sum on replay. Otherwise both must allow the push, so a texture stack
	// with no room in GL is refused even at a small tracked depth.
	if (!tracker.listMode && (depth >= TrackerLimit || GLStackRoom(tracker.matrixMode) <= 0))
		luaL_error(L, "Matrix stack overflow");
	// Counted only after the checks, because an error leaves the function at once.
	++depth;
	glPushMatrix();
	return 0;
}

int LuaOpenGL::PopMatrix(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	if (lua_gettop(L) != 0)
		luaL_error(L, "gl.PopMatrix takes no arguments");
	GLMatrixStateTracker& tracker = Tracker(L);
	int& depth = DepthOf(tracker);
	// Outside a list, a script can pop only what the tracker has counted, which protects matrices
	// pushed by the engine. In a list the depth may go below zero, because the caller may have
	// pushed the matrix.
	if (!tracker.listMode && depth <= 0)
		luaL_error(L, "Matrix stack underflow");
	--depth;
	glPopMatrix();
	return 0;
}

// Pushes the given stacks, runs the function and pops them again. These pushes are not counted in
// the tracker, so the function cannot use up the saved matrix through PopMatrix when the tracked
// depth is 0.
int LuaOpenGL::PushPopMatrix(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	std::vector<GLenum> modes;
	const int args = lua_gettop(L);
	int funcIndex = 1;
	// Leading numbers are modes and the first other value must be the function. For (GL_MODELVIEW,
	// GL_TEXTURE, f, a), funcIndex ends at 3 and one argument is passed.
	while (funcIndex <= args && lua_isnumber(L, funcIndex) != 0) {
		modes.push_back(LuaOpenGLUtils::ToUnsigned(lua_tonumber(L, funcIndex)));
		++funcIndex;
	}
	if (!lua_isfunction(L, funcIndex))
		luaL_error(L, "Incorrect arguments to gl.PushPopMatrix()");

	// With no mode given, the stack of the current mode is used.
	if (modes.empty()) {
		glPushMatrix();
	} else {
		for (GLenum mode : modes) {
			glMatrixMode(mode);
			glPushMatrix();
		}
	}
	// Protected, so the pops below run even when the function raises; the error is raised again
	// after them.
	const int error = lua_pcall(L, args - funcIndex, 0, 0);
	if (modes.empty()) {
		glPopMatrix();
	} else {
		// A mode listed twice was pushed twice and is popped twice.
		for (GLenum mode : modes) {
			glMatrixMode(mode);
			glPopMatrix();
		}
	}
	if (error != 0) {
		LOG_L(L_ERROR, "gl.PushPopMatrix: error(%i) = %s", error, LuaOpenGLUtils::ErrorText(L));
		lua_error(L);
	}
	return 0;
}

// Returns a matrix chosen by mode number or by name, either whole or as one element. It does not
// check that drawing is enabled.
int LuaOpenGL::GetMatrixData(lua_State* L)
{
	CondWarnDeprecatedGL(L, __func__);
	float m[16];
	switch (lua_type(L, 1)) {
	case LUA_TNUMBER: {
		const GLenum mode = LuaOpenGLUtils::ToUnsigned(lua_tonumber(L, 1));
		GLenum query = 0;
		if (mode == GL_MODELVIEW)
			query = GL_MODELVIEW_MATRIX;
		else if (mode == GL_PROJECTION)
			query = GL_PROJECTION_MATRIX;
		else if (mode == GL_TEXTURE)
			query = GL_TEXTURE_MATRIX;
		else
			luaL_error(L, "Incorrect arguments to gl.GetMatrixData(id)");
		// If GL writes nothing, the script gets zeros instead of uninitialised values.
		std::fill(m, m + 16, 0.0f);
		glGetFloatv(query, m);
		break;
	}
	case LUA_TSTRING: {
		const float* named = LuaOpenGLUtils::GetNamedMatrix(lua_tostring(L, 1));
		if (named == nullptr)
			luaL_error(L, "Incorrect arguments to gl.GetMatrixData(name)");
		std::copy(named, named + 16, m);
		break;
	}
	// Any other argument type returns nothing, without an error.
	default:
		return 0;
	}
	// Without a numeric second argument all 16 values are returned. They fit in the 20 free stack
	// slots that Lua guarantees to a C function.
	if (!lua_isnumber(L, 2)) {
		for (float v : m)
			lua_pushnumber(L, v);
		return 16;
	}
	// The index counts from 0, unlike Lua arrays. The unsigned cast makes -1 huge, so the one
	// check refuses negative indices as well as 16 and above.
	const auto index = static_cast<unsigned int>(luaL_checkinteger(L, 2));
	if (index > 15)
		return 0;
	lua_pushnumber(L, m[index]);
	return 1;
}
