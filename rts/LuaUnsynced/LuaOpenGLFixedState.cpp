// The fixed-function state functions of the `gl` table: lighting, fog, alpha
// test, line and point state, texture environment and coordinate generation,
// lights and materials.
#include "LuaUnsynced/LuaOpenGL.h"

#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/GL/myGL.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <cstring>

namespace {
// Insists on a real boolean: nil, a missing argument or a number raises an error instead of being
// read by Lua's truth rules, under which 0 counts as true.
bool CheckBoolArg(lua_State* L, int index)
{
	luaL_checktype(L, index, LUA_TBOOLEAN);
	return lua_toboolean(L, index) != 0;
}

void SwitchCap(GLenum cap, bool on)
{
	on ? glEnable(cap) : glDisable(cap);
}

GLenum CheckEnumNumber(lua_State* L, int index)
{
	return LuaOpenGLUtils::ToUnsigned(luaL_checknumber(L, index));
}

void CheckEnvUnit(lua_State* L, int unit, const char* func)
{
	// The cast folds two tests into one: a negative unit such as -1 becomes 4294967295 and fails
	// the same comparison as 32. Units 0 to 31 pass.
	if (static_cast<unsigned int>(unit) > 31u)
		luaL_error(L, "Bad texture unit(%d) given to gl.%s()", unit, func);
}

/// The environment value forms shared by TexEnv and MultiTexEnv, from argument `first`.
bool TexEnvFrom(lua_State* L, int first, const char* func)
{
	// Counts the arguments from first onward, so both callers share the same forms: MultiTexEnv
	// with 7 arguments and first = 2 gives 7 - 2 + 1 = 6, the four-component form.
	const int args = lua_gettop(L) - first + 1;
	const GLenum target = CheckEnumNumber(L, first);
	const GLenum pname = CheckEnumNumber(L, first + 1);
	if (args == 3) {
		glTexEnvf(target, pname, luaL_checknumber(L, first + 2));
		return true;
	}
	if (args == 6) {
		GLfloat values[4];
		for (int i = 0; i < 4; ++i)
			values[i] = luaL_TarnelOpt(L, first + 2 + i, 0.0f, func);
		glTexEnvfv(target, pname, values);
		return true;
	}
	// Reports a count that fits neither form and leaves the error to the caller, which knows its
	// public name.
	return false;
}

/// The coordinate generation forms shared by TexGen and MultiTexGen, from argument `first`.
bool TexGenFrom(lua_State* L, int first, const char* func)
{
	const int args = lua_gettop(L) - first + 1;
	const GLenum coord = CheckEnumNumber(L, first);
	// Relies on GL_S, GL_T, GL_R and GL_Q being consecutive, as are the matching GL_TEXTURE_GEN
	// values: GL_T is 1 past GL_S and so maps to GL_TEXTURE_GEN_T. For another coordinate genCap
	// is meaningless, so it is used only when known is true.
	const bool known = coord >= GL_S && coord <= GL_Q;
	const GLenum genCap = GL_TEXTURE_GEN_S + (coord - GL_S);
	// The on/off form. An unknown coordinate changes nothing but still counts as handled, so no
	// error is raised for it.
	if (args == 2 && lua_isboolean(L, first + 1)) {
		if (known)
			SwitchCap(genCap, lua_toboolean(L, first + 1) != 0);
		return true;
	}
	const GLenum pname = CheckEnumNumber(L, first + 1);
	if (args == 3) {
		glTexGenf(coord, pname, luaL_checknumber(L, first + 2));
	} else if (args == 6) {
		GLfloat values[4];
		for (int i = 0; i < 4; ++i)
			values[i] = luaL_TarnelOpt(L, first + 2 + i, 0.0f, func);
		glTexGenfv(coord, pname, values);
	} else {
		return false;
	}
	// Setting a generation parameter also switches generation on for that coordinate, so scripts
	// need no second call.
	if (known)
		glEnable(genCap);
	return true;
}
} // namespace

int LuaOpenGL::Lighting(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	SwitchCap(GL_LIGHTING, CheckBoolArg(L, 1));
	return 0;
}

int LuaOpenGL::ShadeModel(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	glShadeModel(static_cast<GLenum>(luaL_checkinteger(L, 1)));
	return 0;
}

int LuaOpenGL::Fog(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	SwitchCap(GL_FOG, CheckBoolArg(L, 1));
	return 0;
}

int LuaOpenGL::AlphaTest(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	// One argument switches the test on or off; two set the comparison and reference value and
	// switch it on as well.
	switch (lua_gettop(L)) {
	case 1:
		SwitchCap(GL_ALPHA_TEST, CheckBoolArg(L, 1));
		break;
	case 2: {
		// Both arguments are read before GL is touched, so a bad one raises while the alpha test
		// is still as it was.
		const GLenum func = static_cast<GLenum>(luaL_checkinteger(L, 1));
		const float ref = luaL_checknumber(L, 2);
		glEnable(GL_ALPHA_TEST);
		glAlphaFunc(func, ref);
		break;
	}
	default:
		luaL_error(L, "Incorrect arguments to gl.AlphaTest()");
	}
	return 0;
}

int LuaOpenGL::LineStipple(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const int args = lua_gettop(L);
	if (args == 1 && (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER)) {
		// The command colours' animated stipple is not part of this engine's line
		// drawing: their pattern reads as solid, which switches stippling off.
		glDisable(GL_LINE_STIPPLE);
		return 0;
	}
	if (args == 1 && lua_isboolean(L, 1)) {
		SwitchCap(GL_LINE_STIPPLE, lua_toboolean(L, 1) != 0);
		return 0;
	}
	if (args < 2)
		luaL_error(L, "Incorrect arguments to gl.LineStipple()");
	const GLint factor = static_cast<GLint>(luaL_checkinteger(L, 1));
	// The stipple pattern is 16 bits wide; higher bits are dropped here so that the rotation below
	// doesn't bring them in.
	unsigned int pattern = static_cast<unsigned int>(luaL_checkinteger(L, 2)) & 0xFFFFu;
	// The shift is optional: a missing third argument is not a number, and the pattern is then
	// used as given.
	if (lua_isnumber(L, 3) != 0) {
		const int shift = static_cast<int>(luaL_checkinteger(L, 3));
		// The remainder of a negative number is negative in C++, so 16 is added and the remainder
		// taken again: a shift of -3 gives -3 + 16 = 13, and 16 gives 0.
		const unsigned int rotate = static_cast<unsigned int>(((shift % 16) + 16) % 16);
		// Rotates right within 16 bits: 0x0001 by 1 becomes 0x8000. With a rotation of 0 the left
		// part moves wholly above bit 15 and the mask removes it, leaving the pattern unchanged.
		pattern = ((pattern >> rotate) | (pattern << (16u - rotate))) & 0xFFFFu;
	}
	glEnable(GL_LINE_STIPPLE);
	glLineStipple(factor, static_cast<GLushort>(pattern));
	return 0;
}

int LuaOpenGL::LineWidth(lua_State* L)
{
	CondWarnDeprecatedGL(L, __func__);
	const float width = luaL_checknumber(L, 1);
	// Written as a negated comparison so that NaN is refused too; width <= 0 would let it through.
	if (!(width > 0.0f))
		luaL_argerror(L, 1, "Incorrect Width (must be greater zero)");
	glLineWidth(width);
	return 0;
}

int LuaOpenGL::PointSize(lua_State* L)
{
	CondWarnDeprecatedGL(L, __func__);
	const float size = luaL_checknumber(L, 1);
	// Refuses zero, negative sizes and NaN, in the same way as LineWidth.
	if (!(size > 0.0f))
		luaL_argerror(L, 1, "Incorrect Size (must be greater zero)");
	glPointSize(size);
	return 0;
}

int LuaOpenGL::PointSprite(lua_State* L)
{
	CondWarnDeprecatedGL(L, __func__);
	SwitchCap(GL_POINT_SPRITE, CheckBoolArg(L, 1));
	// The second and third arguments are optional, and one that is not a boolean leaves its
	// setting as it was.
	if (lua_isboolean(L, 2))
		glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, lua_toboolean(L, 2) != 0 ? GL_TRUE : GL_FALSE);
	if (lua_isboolean(L, 3))
		glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, lua_toboolean(L, 3) != 0 ? GL_UPPER_LEFT : GL_LOWER_LEFT);
	return 0;
}

int LuaOpenGL::PointParameter(lua_State* L)
{
	CondWarnDeprecatedGL(L, __func__);
	// The three attenuation factors are the constant, linear and quadratic terms of the distance,
	// and all are required; the size limits and fade threshold after them are set only when given.
	const GLfloat attenuation[3] = {luaL_checknumber(L, 1), luaL_checknumber(L, 2), luaL_checknumber(L, 3)};
	glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
	const int args = lua_gettop(L);
	if (args >= 4)
		glPointParameterf(GL_POINT_SIZE_MIN, luaL_checknumber(L, 4));
	if (args >= 5)
		glPointParameterf(GL_POINT_SIZE_MAX, luaL_checknumber(L, 5));
	if (args >= 6)
		glPointParameterf(GL_POINT_FADE_THRESHOLD_SIZE, luaL_checknumber(L, 6));
	return 0;
}

int LuaOpenGL::TexEnv(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const int args = lua_gettop(L);
	// The count is tested first, so a wrong number of arguments raises before TexEnvFrom reads
	// one.
	if ((args != 3 && args != 6) || !TexEnvFrom(L, 1, __func__))
		luaL_error(L, "Incorrect arguments to gl.TexEnv()");
	return 0;
}

int LuaOpenGL::MultiTexEnv(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const int unit = static_cast<int>(luaL_checkinteger(L, 1));
	// The results are discarded: these calls only raise for a target or parameter name that is not
	// a number, while the active unit is still unchanged.
	CheckEnumNumber(L, 2);
	CheckEnumNumber(L, 3);
	CheckEnvUnit(L, unit, "MultiTexEnv");
	const int args = lua_gettop(L);
	// One more than the counts TexEnv takes, for the leading unit. Having tested them here, the
	// function can ignore what TexEnvFrom returns.
	if (args != 4 && args != 7)
		luaL_error(L, "Incorrect arguments to gl.MultiTexEnv()");
	glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
	TexEnvFrom(L, 2, __func__);
	// Makes unit 0 active again, whatever unit was active before the call.
	glActiveTexture(GL_TEXTURE0);
	return 0;
}

int LuaOpenGL::TexGen(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const int args = lua_gettop(L);
	// Two arguments are valid only with a boolean in second place; with a number there, TexGenFrom
	// returns false and the error is raised.
	if ((args != 2 && args != 3 && args != 6) || !TexGenFrom(L, 1, __func__))
		luaL_error(L, "Incorrect arguments to gl.TexGen()");
	return 0;
}

int LuaOpenGL::MultiTexGen(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const int unit = static_cast<int>(luaL_checkinteger(L, 1));
	CheckEnvUnit(L, unit, "MultiTexGen");
	const int args = lua_gettop(L);
	if (args != 3 && args != 4 && args != 7)
		luaL_error(L, "Incorrect arguments to gl.MultiTexGen()");
	// Arguments are checked before the unit changes, so an error leaves unit 0 active.
	CheckEnumNumber(L, 2);
	// In the on/off form the third argument is the flag and not a parameter name, so it must not
	// be checked as a number.
	if (!(args == 3 && lua_isboolean(L, 3)))
		CheckEnumNumber(L, 3);
	glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
	TexGenFrom(L, 2, __func__);
	glActiveTexture(GL_TEXTURE0);
	return 0;
}

int LuaOpenGL::Light(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	const int light = static_cast<int>(luaL_checkinteger(L, 1));
	// GL guarantees at least eight lights, numbered consecutively from GL_LIGHT0, so the addition
	// below gives a valid name for 0 to 7.
	if (light < 0 || light > 7)
		luaL_error(L, "Bad light number in gl.Light");
	const GLenum id = GL_LIGHT0 + static_cast<GLenum>(light);
	// The on/off form is recognised by its type before the arguments are counted.
	if (lua_isboolean(L, 2)) {
		SwitchCap(id, lua_toboolean(L, 2) != 0);
		return 0;
	}
	const int args = lua_gettop(L);
	const GLenum pname = CheckEnumNumber(L, 2);
	switch (args) {
	case 3:
		glLightf(id, pname, luaL_checknumber(L, 3));
		break;
	case 5:
	case 6: {
		// The last component is preset to 1 for the five-argument form, which fills args - 2 = 3
		// values. A colour is then opaque, and a light position is a point instead of a direction,
		// which w = 0 would mean.
		GLfloat values[4] = {0.0f, 0.0f, 0.0f, 1.0f};
		for (int i = 0; i < args - 2; ++i)
			values[i] = luaL_checknumber(L, i + 3);
		glLightfv(id, pname, values);
		break;
	}
	default:
		luaL_error(L, "Incorrect arguments to gl.Light");
	}
	return 0;
}

int LuaOpenGL::Material(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	CondWarnDeprecatedGL(L, __func__);
	// Exactly one table is accepted; its keys name the material properties and are applied to
	// front and back faces alike.
	if (lua_gettop(L) != 1 || !lua_istable(L, 1))
		luaL_error(L, "Incorrect arguments to gl.Material(table)");
	struct SKind {
		const char* name;
		GLenum pname;
	};
	static constexpr SKind Kinds[] = {
	    {"ambient", GL_AMBIENT},   {"diffuse", GL_DIFFUSE},   {"ambidiff", GL_AMBIENT_AND_DIFFUSE},
	    {"emission", GL_EMISSION}, {"specular", GL_SPECULAR},
	};
	float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	// lua_next needs the previous key on top of the stack, so the loop step pops just the value.
	// This step also runs after each continue below.
	for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1)) {
		// Tests the type before lua_tostring, which would convert a number key in place and
		// confuse lua_next. A key of another type ends the call; the two pops clear key and value,
		// and properties already set stay set.
		if (lua_type(L, -2) != LUA_TSTRING) {
			LOG_L(L_WARNING, "gl.Material: bad state type");
			lua_pop(L, 2);
			return 0;
		}
		const char* key = lua_tostring(L, -2);
		// Handled apart from the table of kinds because it takes a single number and not an array
		// of floats.
		if (std::strcmp(key, "shininess") == 0) {
			if (lua_isnumber(L, -1) != 0)
				glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, lua_tonumber(L, -1));
			continue;
		}
		// The array is shared by all entries, so its fourth float may be left from an earlier one;
		// a three-component colour therefore gets its alpha set to 1 explicitly.
		const int count = LuaUtils::ParseFloatArray(L, -1, values, 4);
		if (count == 3)
			values[3] = 1.0f;
		const SKind* kind = nullptr;
		for (const SKind& k : Kinds) {
			if (std::strcmp(k.name, key) == 0)
				kind = &k;
		}
		// An unknown name is only warned about and the remaining entries are still applied.
		if (kind == nullptr) {
			LOG_L(L_WARNING, "gl.Material: unknown material type: %s", key);
			continue;
		}
		// Fewer than three floats don't make a colour, so such an entry leaves the material
		// unchanged.
		if (count >= 3)
			glMaterialfv(GL_FRONT_AND_BACK, kind->pname, values);
	}
	return 0;
}
