// Immediate-mode primitives and attributes of the `gl` table: primitives opened
// by BeginEnd and Shape, single vertex attributes, rectangles, and the emission
// rules that widen or narrow what reaches GL by batching support and switches.
#include "LuaUnsynced/LuaOpenGL.h"

#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/GL/DiagSwitches.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/GlobalRenderingInfo.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <cmath>
#include <cstring>

namespace {
// Attribute values that BeginBatch sends again when a primitive opens. They start at GL's own
// initial values, and one copy serves every Lua environment in the process. EmitTexCoord stores
// here only when batching is off, while the normal is stored in both cases.
float4 lastTexCoord = {0.0f, 0.0f, 0.0f, 1.0f};
float3 lastNormal = {0.0f, 0.0f, 1.0f};

// A missing globalRendering counts as no batching, so the widened path is the fallback.
bool Batching()
{
	return globalRendering != nullptr && globalRendering->supportImmediateModeBatching;
}

bool Narrow()
{
	return DiagSwitches::IsOn(DiagSwitches::Narrow);
}

/// Element i (1-based) of the table at index, as lua_tofloat reads it; false when it is no number.
bool TableFloat(lua_State* L, int table, int i, float& out)
{
	// Pushes one value and pops it again on both outcomes, so the stack is level for the caller.
	// On failure `out` is untouched, which lets callers preload defaults such as w = 1.
	lua_rawgeti(L, table, i);
	const bool ok = lua_isnumber(L, -1) != 0;
	if (ok)
		out = lua_tofloat(L, -1);
	lua_pop(L, 1);
	return ok;
}

void CheckTextureUnit(lua_State* L, int unit, const char* func)
{
	// The cast makes a negative unit huge, so one comparison rejects both -1 and 32.
	if (static_cast<unsigned int>(unit) > 31u)
		luaL_error(L, "Bad texture unit(%d) given to gl.%s()", unit, func);
}
} // namespace

// Opens a primitive that the caller must close with glEnd. Without batching, and with the
// Normalise switch on, it also sends the remembered colour, texture coordinate and normal, so the
// first vertex starts from known attributes.
void LuaOpenGL::BeginBatch(unsigned int primitive)
{
	glBeginBatch(primitive);
	if (Batching() || !DiagSwitches::IsOn(DiagSwitches::Normalise))
		return;
	// GL accepts these attribute calls inside an open primitive.
	glColor4fv(&color.x);
	glTexCoord4fv(&lastTexCoord.x);
	glNormal3fv(&lastNormal.x);
}

// `n` is the number of components the script gave. For n = 2, (5, 7) goes out as glVertex2f(5, 7)
// when batching or narrow, and otherwise as glVertex4f(5, 7, 0, 1), which GL treats as the same
// point.
void LuaOpenGL::EmitVertex(int n, float x, float y, float z, float w)
{
	++DiagSwitches::luaVerts;
	if (n == 4) {
		glVertex4f(x, y, z, w);
		return;
	}
	if (Batching() || Narrow()) {
		n == 2 ? glVertex2f(x, y) : glVertex3f(x, y, z);
		return;
	}
	// With n = 2 the z argument is ignored and 0 is sent, matching what glVertex2f implies.
	glVertex4f(x, y, n == 2 ? 0.0f : z, 1.0f);
}

// Sends `n` components as given, or fills them up to four with GL's defaults. For n = 2, (0.25,
// 0.5) is remembered as (0.25, 0.5, 0, 1).
void LuaOpenGL::EmitTexCoord(int n, float s, float t, float r, float q)
{
	const auto narrowCall = [&] {
		switch (n) {
		case 1:
			glTexCoord1f(s);
			break;
		case 2:
			glTexCoord2f(s, t);
			break;
		case 3:
			glTexCoord3f(s, t, r);
			break;
		default:
			glTexCoord4f(s, t, r, q);
		}
	};
	// Nothing is remembered here, because BeginBatch does not send attributes again when batching
	// is on.
	if (Batching()) {
		narrowCall();
		return;
	}
	// Stored in full width even if the narrow call follows, since BeginBatch sends all four
	// components.
	lastTexCoord = {s, n > 1 ? t : 0.0f, n > 2 ? r : 0.0f, n > 3 ? q : 1.0f};
	if (Narrow())
		narrowCall();
	else
		glTexCoord4fv(&lastTexCoord.x);
}

// Takes one table or two to four numbers. luaL_error does not return, so the code after each check
// can rely on valid input.
int LuaOpenGL::Vertex(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const int args = lua_gettop(L);
	if (args == 1) {
		float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
		if (!lua_istable(L, 1) || !TableFloat(L, 1, 1, v[0]) || !TableFloat(L, 1, 2, v[1]))
			luaL_error(L, "Bad data passed to gl.Vertex()");
		int n = 2;
		// The fourth element is looked at only when the third is a number, so {1, 2, nil, 4} is a
		// two-component vertex.
		if (TableFloat(L, 1, 3, v[2])) {
			n = 3;
			if (TableFloat(L, 1, 4, v[3]))
				n = 4;
		}
		EmitVertex(n, v[0], v[1], v[2], v[3]);
		return 0;
	}
	if (args < 2 || args > 4)
		luaL_error(L, "Incorrect arguments to gl.Vertex()");
	const float x = luaL_checknumber(L, 1);
	const float y = luaL_checknumber(L, 2);
	const float z = args >= 3 ? luaL_checknumber(L, 3) : 0.0f;
	const float w = args == 4 ? luaL_checknumber(L, 4) : 1.0f;
	EmitVertex(args, x, y, z, w);
	return 0;
}

int LuaOpenGL::Normal(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	float3 n;
	if (lua_gettop(L) == 1) {
		if (!lua_istable(L, 1) || !TableFloat(L, 1, 1, n.x) || !TableFloat(L, 1, 2, n.y) || !TableFloat(L, 1, 3, n.z))
			luaL_error(L, "Bad data passed to gl.Normal()");
	} else {
		n = {luaL_checknumber(L, 1), luaL_checknumber(L, 2), luaL_checknumber(L, 3)};
	}
	// Kept for the next BeginBatch before GL gets the same value.
	lastNormal = n;
	glNormal3f(n.x, n.y, n.z);
	return 0;
}

int LuaOpenGL::TexCoord(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const int args = lua_gettop(L);
	float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
	if (args == 1) {
		// lua_isnumber also accepts numeric strings, so "0.5" is a single coordinate here.
		if (lua_isnumber(L, 1) != 0) {
			EmitTexCoord(1, luaL_checknumber(L, 1), 0.0f, 0.0f, 1.0f);
			return 0;
		}
		if (!lua_istable(L, 1))
			luaL_error(L, "Bad 1data passed to gl.TexCoord()");
		if (!TableFloat(L, 1, 1, v[0]))
			luaL_error(L, "Bad 2data passed to gl.TexCoord()");
		int n = 1;
		// Stops at the first element that is no number. {0.1, 0.2, "x", 0.4} gives n = 2, and v[2]
		// and v[3] keep 0 and 1.
		while (n < 4 && TableFloat(L, 1, n + 1, v[n]))
			++n;
		EmitTexCoord(n, v[0], v[1], v[2], v[3]);
		return 0;
	}
	if (args < 1 || args > 4)
		luaL_error(L, "Incorrect arguments to gl.TexCoord()");
	for (int i = 0; i < args; ++i)
		v[i] = luaL_checknumber(L, i + 1);
	EmitTexCoord(args, v[0], v[1], v[2], v[3]);
	return 0;
}

// Works like TexCoord, with the texture unit as an extra first argument. The unit is checked
// before it is added to GL_TEXTURE0.
int LuaOpenGL::MultiTexCoord(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const int unit = static_cast<int>(luaL_checkinteger(L, 1));
	CheckTextureUnit(L, unit, "MultiTexCoord");
	const GLenum texUnit = GL_TEXTURE0 + static_cast<GLenum>(unit);
	const int args = lua_gettop(L);
	float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
	int n = 0;
	if (args == 2) {
		if (lua_isnumber(L, 2) != 0) {
			v[0] = luaL_checknumber(L, 2);
			n = 1;
		} else if (lua_istable(L, 2) && TableFloat(L, 2, 1, v[0])) {
			n = 1;
			while (n < 4 && TableFloat(L, 2, n + 1, v[n]))
				++n;
		} else {
			luaL_error(L, "Bad data passed to gl.MultiTexCoord()");
		}
	} else if (args >= 3 && args <= 5) {
		// The unit is one of the arguments: with (2, 0.5, 0.25), args is 3, n is 2, and v[0] comes
		// from argument 2.
		n = args - 1;
		for (int i = 0; i < n; ++i)
			v[i] = luaL_checknumber(L, i + 2);
	} else {
		luaL_error(L, "Incorrect arguments to gl.MultiTexCoord()");
	}
	// Four given components, or the widened path, use the full call; the defaults in `v` fill
	// whatever the script left out.
	if (n == 4 || !(Batching() || Narrow())) {
		glMultiTexCoord4f(texUnit, v[0], v[1], v[2], v[3]);
		return 0;
	}
	switch (n) {
	case 1:
		glMultiTexCoord1f(texUnit, v[0]);
		break;
	case 2:
		glMultiTexCoord2f(texUnit, v[0], v[1]);
		break;
	default:
		glMultiTexCoord3f(texUnit, v[0], v[1], v[2]);
	}
	return 0;
}

// Keeps the colour in `color` as well as in GL, because BeginBatch and the ground circles read it
// from there.
int LuaOpenGL::Color(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const int args = lua_gettop(L);
	if (args == 1) {
		if (!lua_istable(L, 1))
			luaL_error(L, "Incorrect arguments to gl.Color()");
		float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
		const int count = LuaUtils::ParseFloatArray(L, 1, c, 4);
		for (int i = 0; i < std::min(count, 3); ++i)
			(&color.x)[i] = c[i];
		if (count < 3)
			luaL_error(L, "Incorrect arguments to gl.Color()");
		// A table of three numbers resets alpha to 1 instead of keeping the previous alpha.
		color.w = count == 4 ? c[3] : 1.0f;
	} else {
		if (args < 3)
			luaL_error(L, "Incorrect arguments to gl.Color()");
		color.x = luaL_checknumber(L, 1);
		color.y = luaL_checknumber(L, 2);
		color.z = luaL_checknumber(L, 3);
		color.w = luaL_TarnelOpt(L, 4, 1.0f, __func__);
	}
	glColor4fv(&color.x);
	return 0;
}

int LuaOpenGL::SecondaryColor(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	float c[3];
	if (lua_gettop(L) == 1) {
		if (!lua_istable(L, 1) || !TableFloat(L, 1, 1, c[0]) || !TableFloat(L, 1, 2, c[1]) ||
		    !TableFloat(L, 1, 3, c[2]))
			luaL_error(L, "Bad data passed to gl.SecondaryColor()");
	} else {
		for (int i = 0; i < 3; ++i)
			c[i] = luaL_checknumber(L, i + 1);
	}
	glSecondaryColor3f(c[0], c[1], c[2]);
	return 0;
}

int LuaOpenGL::FogCoord(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	glFogCoordf(luaL_checknumber(L, 1));
	return 0;
}

int LuaOpenGL::EdgeFlag(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	// An argument that is no boolean leaves the edge flag as it was, without an error.
	if (lua_isboolean(L, 1))
		glEdgeFlag(lua_toboolean(L, 1) != 0 ? GL_TRUE : GL_FALSE);
	return 0;
}

int LuaOpenGL::Rect(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const float x1 = luaL_checknumber(L, 1);
	const float y1 = luaL_checknumber(L, 2);
	const float x2 = luaL_checknumber(L, 3);
	const float y2 = luaL_checknumber(L, 4);
	glRectf(x1, y1, x2, y2);
	return 0;
}

int LuaOpenGL::TexRect(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const float x1 = luaL_checknumber(L, 1);
	const float y1 = luaL_checknumber(L, 2);
	const float x2 = luaL_checknumber(L, 3);
	const float y2 = luaL_checknumber(L, 4);
	const int args = lua_gettop(L);
	// By default t runs against y: y1 gets t = 1 and y2 gets t = 0.
	float s1 = 0.0f;
	float t1 = 1.0f;
	float s2 = 1.0f;
	float t2 = 0.0f;
	// More than six arguments mean explicit coordinates, and then all four are required: a call
	// with seven raises at argument 8.
	if (args > 6) {
		s1 = luaL_checknumber(L, 5);
		t1 = luaL_checknumber(L, 6);
		s2 = luaL_checknumber(L, 7);
		t2 = luaL_checknumber(L, 8);
	} else {
		// Arguments 5 and 6 are flip flags here. A true fifth argument makes s run from 1 to 0
		// between x1 and x2.
		if (args >= 5 && luaL_TarnelOpt(L, 5, false, __func__))
			std::swap(s1, s2);
		if (args == 6 && luaL_TarnelOpt(L, 6, false, __func__))
			std::swap(t1, t2);
	}
	// The corners go round the rectangle, as GL_QUADS needs. Each coordinate precedes its vertex,
	// because GL takes the current attributes at the moment the vertex is sent.
	BeginBatch(GL_QUADS);
	EmitTexCoord(2, s1, t1, 0.0f, 1.0f);
	EmitVertex(2, x1, y1, 0.0f, 1.0f);
	EmitTexCoord(2, s2, t1, 0.0f, 1.0f);
	EmitVertex(2, x2, y1, 0.0f, 1.0f);
	EmitTexCoord(2, s2, t2, 0.0f, 1.0f);
	EmitVertex(2, x2, y2, 0.0f, 1.0f);
	EmitTexCoord(2, s1, t2, 0.0f, 1.0f);
	EmitVertex(2, x1, y2, 0.0f, 1.0f);
	glEnd();
	return 0;
}

int LuaOpenGL::BeginEnd(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const int args = lua_gettop(L);
	if (args < 2 || !lua_isfunction(L, 2))
		luaL_error(L, "Incorrect arguments to gl.BeginEnd(type, func, ...)");
	const auto primitive = static_cast<GLenum>(luaL_checkinteger(L, 1));
	// Done before the primitive opens, since GL refuses most calls between glBegin and glEnd.
	if (primitive == GL_POINTS)
		WorkaroundATIPointSizeBug();
	BeginBatch(primitive);
	// The type and the function are not passed on: BeginEnd(type, f, a, b) has args = 4 and calls
	// f with 2. The protected call returns here after a Lua error, so glEnd still runs.
	const int error = lua_pcall(L, args - 2, 0, 0);
	glEnd();
	if (error != 0) {
		LOG_L(L_ERROR, "gl.BeginEnd: error(%i) = %s", error, LuaOpenGLUtils::ErrorText(L));
		// Raises again with the message that lua_pcall left on the stack, now that the primitive
		// is closed.
		lua_error(L);
	}
	return 0;
}

namespace {
// One row of gl.Shape, filled before anything is sent. The flags tell a value given by the script
// from a default.
struct SShapeVertex {
	float v[3] = {0.0f, 0.0f, 0.0f};
	float n[3] = {0.0f, 1.0f, 0.0f};
	float t[2] = {0.0f, 0.0f};
	float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
	bool hasV = false;
	bool hasN = false;
	bool hasT = false;
	bool hasC = false;
};

bool KeyIs(const char* key, const char* a, const char* b)
{
	return std::strcmp(key, a) == 0 || std::strcmp(key, b) == 0;
}

/// Up to `size` leading numbers of the array on top of the stack; -1 at a non-finite one.
int ReadFloats(lua_State* L, float* out, int size)
{
	// An absolute index, because the pushes below move the top of the stack.
	const int table = lua_gettop(L);
	for (int i = 0; i < size; ++i) {
		lua_rawgeti(L, table, i + 1);
		if (lua_isnumber(L, -1) == 0) {
			lua_pop(L, 1);
			return i;
		}
		const float v = lua_tonumber(L, -1);
		lua_pop(L, 1);
		// The value is already popped, so the stack is level here too. -1 fails the check of every
		// caller, including the colour check, which accepts any count from 0.
		if (!std::isfinite(v))
			return -1;
		out[i] = v;
	}
	return size;
}
} // namespace

int LuaOpenGL::Shape(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	if (!lua_istable(L, 2))
		luaL_error(L, "Incorrect arguments to gl.Shape(type, elements[])");
	// Read before the primitive opens, so a bad type raises with nothing to close.
	const auto primitive = static_cast<GLenum>(luaL_checkinteger(L, 1));
	BeginBatch(primitive);
	// A bad element ends the primitive before raising: an open glBegin would swallow
	// every GL call that follows until some later glEnd.
	const auto fail = [L](const char* text) {
		glEnd();
		luaL_error(L, "%s", text);
	};
	for (int i = 1;; ++i) {
		// The first nil ends the shape, so rows after a hole in the array are not drawn.
		lua_rawgeti(L, 2, i);
		if (lua_isnil(L, -1)) {
			lua_pop(L, 1);
			break;
		}
		if (!lua_istable(L, -1))
			fail("Shape: bad vertex data, not a table");
		const int row = lua_gettop(L);
		// Collected first and sent afterwards, because lua_next has no fixed order and the
		// attributes must reach GL before the vertex.
		SShapeVertex vert;
		for (lua_pushnil(L); lua_next(L, row) != 0; lua_pop(L, 1)) {
			// Tests the real type, not convertibility: lua_tostring would turn a number key into a
			// string in place and confuse lua_next.
			if (lua_type(L, -2) != LUA_TSTRING || !lua_istable(L, -1))
				fail("gl.Shape: bad vertex data row");
			const char* key = lua_tostring(L, -2);
			// A string key that matches no pair is skipped, provided its value is a table.
			if (KeyIs(key, "v", "vertex")) {
				// Two numbers are enough; z then stays 0.
				if (ReadFloats(L, vert.v, 3) < 2)
					fail("gl.Shape: bad vertex array");
				vert.hasV = true;
			} else if (KeyIs(key, "n", "normal")) {
				if (ReadFloats(L, vert.n, 3) != 3)
					fail("gl.Shape: bad normal array");
				vert.hasN = true;
			} else if (KeyIs(key, "t", "texcoord")) {
				if (ReadFloats(L, vert.t, 2) != 2)
					fail("gl.Shape: bad texcoord array");
				vert.hasT = true;
			} else if (KeyIs(key, "c", "color")) {
				// Fewer than four numbers are accepted, and the rest stay 1: {1, 0} becomes (1, 0,
				// 1, 1).
				if (ReadFloats(L, vert.c, 4) < 0)
					fail("gl.Shape: bad color array");
				vert.hasC = true;
			}
		}
		lua_pop(L, 1);
		if (!vert.hasV)
			fail("Shape: bad vertex data");
		if (vert.hasC)
			glColor4fv(vert.c);
		if (vert.hasT)
			EmitTexCoord(2, vert.t[0], vert.t[1], 0.0f, 1.0f);
		if (vert.hasN) {
			lastNormal = {vert.n[0], vert.n[1], vert.n[2]};
			glNormal3fv(vert.n);
		}
		EmitVertex(3, vert.v[0], vert.v[1], vert.v[2], 1.0f);
	}
	glEnd();
	return 0;
}
