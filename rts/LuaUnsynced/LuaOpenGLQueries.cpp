// The GL state and view queries of the `gl` table.
#include "LuaUnsynced/LuaOpenGL.h"

#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/InstalledHooks.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {
// Serves both as the most values a script may ask for and as the smallest buffer handed to GL.
constexpr std::size_t NumberBuffer = 64;

/// How many values glGetFloatv writes for the lists whose length the driver decides.
std::size_t ListLength(GLenum pname)
{
	GLenum countQuery = 0;
	if (pname == GL_COMPRESSED_TEXTURE_FORMATS)
		countQuery = GL_NUM_COMPRESSED_TEXTURE_FORMATS;
	else if (pname == GL_PROGRAM_BINARY_FORMATS)
		countQuery = GL_NUM_PROGRAM_BINARY_FORMATS;
	else if (pname == GL_SHADER_BINARY_FORMATS)
		countQuery = GL_NUM_SHADER_BINARY_FORMATS;
	// Zero means the length is not driver-dependent, and the caller's minimum buffer size applies.
	if (countQuery == 0)
		return 0;
	GLint count = 0;
	glGetIntegerv(countQuery, &count);
	return count > 0 ? static_cast<std::size_t>(count) : 0;
}

// Pushes GL state onto the Lua stack. Enabled, Bool, Float and PushEnum each leave one value
// there. The Field methods expect a table on top and leave it on top, so they can be called one
// after another following BeginTable.
class CFixedStatePusher {
public:
	CFixedStatePusher(lua_State* L, bool toString) : L(L), toString(toString) {}

	void Enabled(GLenum cap) { lua_pushboolean(L, glIsEnabled(cap) == GL_TRUE); }
	void Bool(GLenum pname)
	{
		GLboolean v = GL_FALSE;
		glGetBooleanv(pname, &v);
		lua_pushboolean(L, v == GL_TRUE);
	}
	void Float(GLenum pname)
	{
		GLfloat v = 0.0f;
		glGetFloatv(pname, &v);
		lua_pushnumber(L, v);
	}
	void BeginTable() { lua_newtable(L); }
	void FieldEnum(const char* key, GLenum pname)
	{
		GLint v = 0;
		glGetIntegerv(pname, &v);
		PushEnum(static_cast<std::uint32_t>(v));
		// The value now sits above the table, hence -2; lua_setfield pops the value and the table
		// is on top again.
		lua_setfield(L, -2, key);
	}
	void FieldInt(const char* key, GLenum pname)
	{
		GLint v = 0;
		glGetIntegerv(pname, &v);
		lua_pushnumber(L, static_cast<lua_Number>(v));
		lua_setfield(L, -2, key);
	}
	void FieldFloat(const char* key, GLenum pname)
	{
		GLfloat v = 0.0f;
		glGetFloatv(pname, &v);
		lua_pushnumber(L, v);
		lua_setfield(L, -2, key);
	}
	void FieldEnabled(const char* key, GLenum cap)
	{
		lua_pushboolean(L, glIsEnabled(cap) == GL_TRUE);
		lua_setfield(L, -2, key);
	}
	// Gives the raw number by default. In string mode a value missing from the map yields the
	// shared placeholder text rather than an error, so scripts get a string either way.
	void PushEnum(std::uint32_t v)
	{
		if (!toString) {
			lua_pushnumber(L, static_cast<lua_Number>(v));
			return;
		}
		const auto it = LuaOpenGL::fixedStateEnumToString.find(v);
		const std::string& name =
		    it != LuaOpenGL::fixedStateEnumToString.end() ? it->second : LuaOpenGL::fixedStateEnumToStringUnk;
		lua_pushlstring(L, name.data(), name.size());
	}

	lua_State* const L;
	const bool toString;
};

// Compares with case, so a state answers to its one or two listed spellings and no others.
bool Is(const char* name, const char* a, const char* b = nullptr)
{
	return std::strcmp(name, a) == 0 || (b != nullptr && std::strcmp(name, b) == 0);
}

/// Pushes the results of one fixed state; -1 for an unknown name.
int PushFixedState(lua_State* L, const char* name, bool toString)
{
	CFixedStatePusher p(L, toString);
	// Called in the branches for states that belong to the old fixed-function pipeline; the others
	// answer without a warning.
	const auto warn = [L] { LuaOpenGL::CondWarnDeprecatedGL(L, "GetFixedState"); };
	// In each branch below, the returned number must match what was pushed, since it goes to Lua
	// as the result count. For "depth" that is the test flag, the write mask and one table, so 3.
	if (Is(name, "lineWidth", "linewidth")) {
		p.Float(GL_LINE_WIDTH);
		return 1;
	}
	if (Is(name, "pointSize", "pointsize")) {
		p.Enabled(GL_PROGRAM_POINT_SIZE);
		p.Float(GL_POINT_SIZE);
		return 2;
	}
	if (Is(name, "pointSmooth", "pointsmooth")) {
		warn();
		GLboolean v = GL_FALSE;
		glGetBooleanv(GL_POINT_SMOOTH, &v);
		// This state is given as 1 or 0, unlike the flags pushed as booleans, so a Lua script
		// cannot test it by truth: 0 counts as true there.
		lua_pushnumber(L, v == GL_TRUE ? 1.0f : 0.0f);
		return 1;
	}
	if (Is(name, "lighting")) {
		warn();
		p.Enabled(GL_LIGHTING);
		return 1;
	}
	if (Is(name, "edgeFlag", "edgeflag")) {
		warn();
		p.Bool(GL_EDGE_FLAG);
		return 1;
	}
	if (Is(name, "fog")) {
		warn();
		p.Enabled(GL_FOG);
		p.BeginTable();
		// GL writes four floats for this name, so FieldFloat with its single variable would be
		// overrun; the components are read together and stored one by one.
		GLfloat colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		glGetFloatv(GL_FOG_COLOR, colour);
		const char* keys[4] = {"GL_FOG_COLOR_R", "GL_FOG_COLOR_G", "GL_FOG_COLOR_B", "GL_FOG_COLOR_A"};
		for (int i = 0; i < 4; ++i) {
			lua_pushnumber(L, colour[i]);
			lua_setfield(L, -2, keys[i]);
		}
		p.FieldFloat("GL_FOG_DENSITY", GL_FOG_DENSITY);
		p.FieldFloat("GL_FOG_START", GL_FOG_START);
		p.FieldFloat("GL_FOG_END", GL_FOG_END);
		p.FieldEnum("GL_FOG_MODE", GL_FOG_MODE);
		return 2;
	}
	if (Is(name, "depth")) {
		p.Enabled(GL_DEPTH_TEST);
		p.Bool(GL_DEPTH_WRITEMASK);
		p.BeginTable();
		p.FieldEnum("GL_DEPTH_FUNC", GL_DEPTH_FUNC);
		return 3;
	}
	if (Is(name, "blending")) {
		p.Enabled(GL_BLEND);
		p.BeginTable();
		p.FieldEnum("GL_BLEND_SRC_RGB", GL_BLEND_SRC_RGB);
		p.FieldEnum("GL_BLEND_SRC_ALPHA", GL_BLEND_SRC_ALPHA);
		p.FieldEnum("GL_BLEND_DST_RGB", GL_BLEND_DST_RGB);
		p.FieldEnum("GL_BLEND_DST_ALPHA", GL_BLEND_DST_ALPHA);
		p.FieldEnum("GL_BLEND_EQUATION_RGB", GL_BLEND_EQUATION_RGB);
		p.FieldEnum("GL_BLEND_EQUATION_ALPHA", GL_BLEND_EQUATION_ALPHA);
		return 2;
	}
	if (Is(name, "alphaTest", "alphatest")) {
		warn();
		p.Enabled(GL_ALPHA_TEST);
		p.BeginTable();
		p.FieldEnum("GL_ALPHA_TEST_FUNC", GL_ALPHA_TEST_FUNC);
		p.FieldFloat("GL_ALPHA_TEST_REF", GL_ALPHA_TEST_REF);
		return 2;
	}
	if (Is(name, "lineStripple", "linestripple")) {
		warn();
		p.Enabled(GL_LINE_STIPPLE);
		p.BeginTable();
		p.FieldInt("GL_LINE_STIPPLE_PATTERN", GL_LINE_STIPPLE_PATTERN);
		p.FieldInt("GL_LINE_STIPPLE_REPEAT", GL_LINE_STIPPLE_REPEAT);
		return 2;
	}
	if (Is(name, "scissor")) {
		p.Enabled(GL_SCISSOR_TEST);
		p.BeginTable();
		// Four integers come back from one call, so the box needs its own array as well.
		GLint box[4] = {0, 0, 0, 0};
		glGetIntegerv(GL_SCISSOR_BOX, box);
		const char* keys[4] = {"GL_SCISSOR_BOX_X", "GL_SCISSOR_BOX_Y", "GL_SCISSOR_BOX_W", "GL_SCISSOR_BOX_H"};
		for (int i = 0; i < 4; ++i) {
			lua_pushnumber(L, static_cast<lua_Number>(box[i]));
			lua_setfield(L, -2, keys[i]);
		}
		return 2;
	}
	if (Is(name, "logicOp", "logicop")) {
		p.Enabled(GL_COLOR_LOGIC_OP);
		p.BeginTable();
		p.FieldEnum("GL_LOGIC_OP_MODE", GL_LOGIC_OP_MODE);
		return 2;
	}
	if (Is(name, "polygonOffset", "polygonoffset")) {
		// There is no leading flag here: fill, line and point each have their own switch, and all
		// three are fields of the table.
		p.BeginTable();
		p.FieldEnabled("GL_POLYGON_OFFSET_FILL", GL_POLYGON_OFFSET_FILL);
		p.FieldEnabled("GL_POLYGON_OFFSET_LINE", GL_POLYGON_OFFSET_LINE);
		p.FieldEnabled("GL_POLYGON_OFFSET_POINT", GL_POLYGON_OFFSET_POINT);
		p.FieldFloat("GL_POLYGON_OFFSET_FACTOR", GL_POLYGON_OFFSET_FACTOR);
		p.FieldFloat("GL_POLYGON_OFFSET_UNITS", GL_POLYGON_OFFSET_UNITS);
		return 1;
	}
	if (Is(name, "stencil")) {
		p.Enabled(GL_STENCIL_TEST);
		p.BeginTable();
		p.FieldInt("GL_STENCIL_WRITEMASK", GL_STENCIL_WRITEMASK);
		p.FieldInt("GL_STENCIL_BITS", GL_STENCIL_BITS);
		p.FieldInt("GL_STENCIL_VALUE_MASK", GL_STENCIL_VALUE_MASK);
		p.FieldInt("GL_STENCIL_REF", GL_STENCIL_REF);
		p.FieldEnum("GL_STENCIL_FUNC", GL_STENCIL_FUNC);
		// The back-face fields exist just where the extension does, so scripts must be ready to
		// find them nil.
		if (GL::ext.EXT_stencil_two_side) {
			p.FieldInt("GL_STENCIL_BACK_WRITEMASK", GL_STENCIL_BACK_WRITEMASK);
			p.FieldInt("GL_STENCIL_BACK_VALUE_MASK", GL_STENCIL_BACK_VALUE_MASK);
			p.FieldInt("GL_STENCIL_BACK_REF", GL_STENCIL_BACK_REF);
			p.FieldEnum("GL_STENCIL_BACK_FUNC", GL_STENCIL_BACK_FUNC);
		}
		return 2;
	}
	if (Is(name, "polygonMode", "polygonmode")) {
		p.BeginTable();
		// GL may write two modes, front and back, so there must be room for both even though the
		// first alone is reported.
		GLint modes[2] = {0, 0};
		glGetIntegerv(GL_POLYGON_MODE, modes);
		p.PushEnum(static_cast<std::uint32_t>(modes[0]));
		lua_setfield(L, -2, "GL_POLYGON_MODE");
		return 1;
	}
	if (Is(name, "shadeModel", "shademodel")) {
		warn();
		p.BeginTable();
		p.FieldEnum("GL_SHADE_MODEL", GL_SHADE_MODEL);
		return 1;
	}
	if (Is(name, "culling")) {
		p.Enabled(GL_CULL_FACE);
		p.BeginTable();
		p.FieldEnum("GL_CULL_FACE_MODE", GL_CULL_FACE_MODE);
		return 2;
	}
	if (Is(name, "colorMask", "colormask")) {
		p.BeginTable();
		GLboolean mask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
		glGetBooleanv(GL_COLOR_WRITEMASK, mask);
		const char* keys[4] = {"GL_COLOR_WRITEMASK_R", "GL_COLOR_WRITEMASK_G", "GL_COLOR_WRITEMASK_B",
		                       "GL_COLOR_WRITEMASK_A"};
		for (int i = 0; i < 4; ++i) {
			lua_pushboolean(L, mask[i] == GL_TRUE);
			lua_setfield(L, -2, keys[i]);
		}
		return 1;
	}
	// Nothing has been pushed by this point, so the caller can raise its error on an untouched
	// stack.
	return -1;
}
} // namespace

int LuaOpenGL::GetNumber(lua_State* L)
{
	const GLenum pname = LuaOpenGLUtils::ToUnsigned(luaL_checknumber(L, 1));
	const float countArg = luaL_TarnelOpt(L, 2, 1.0f, __func__);
	// A zero or negative count becomes 0 before the conversion to unsigned, and the next check
	// then returns no values. A count above 64 ends the same way.
	const std::size_t count = countArg > 0.0f ? LuaOpenGLUtils::ToUnsigned(countArg) : 0;
	if (count == 0 || count > NumberBuffer)
		return 0;
	// Lists whose length the driver decides could overrun a fixed buffer.
	std::vector<GLfloat> values(std::max(NumberBuffer, ListLength(pname)), 0.0f);
	// GL writes as many values as the name has, whatever count the script asked for. If a list has
	// 100 entries and the script wants 2, the buffer holds 100 and two are pushed. Entries GL does
	// not write stay 0.
	glGetFloatv(pname, values.data());
	for (std::size_t i = 0; i < count; ++i)
		lua_pushnumber(L, values[i]);
	return static_cast<int>(count);
}

int LuaOpenGL::GetString(lua_State* L)
{
	const GLenum pname = LuaOpenGLUtils::ToUnsigned(luaL_checknumber(L, 1));
	const auto* text = reinterpret_cast<const char*>(glGetString(pname));
	// glGetString returns null for a name it does not accept, and the script then gets this text
	// in place of nil.
	lua_pushstring(L, text != nullptr ? text : "[NULL]");
	return 1;
}

int LuaOpenGL::HasExtension(lua_State* L)
{
	const char* name = luaL_checkstring(L, 1);
	// Without a globalRendering object, extensions are reported as absent.
	lua_pushboolean(L, globalRendering != nullptr && globalRendering->IsExtensionSupported(name));
	return 1;
}

int LuaOpenGL::GetFixedState(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const char* name = luaL_checkstring(L, 1);
	const bool toString = luaL_TarnelOpt(L, 2, false, __func__);
	const int results = PushFixedState(L, name, toString);
	// A negative count marks an unknown name, which is a script error. It must not reach the
	// return below, where the number tells Lua how many results there are.
	if (results < 0)
		luaL_error(L, "Incorrect first argument (%s) to gl.GetFixedState", name);
	return results;
}

int LuaOpenGL::GetViewSizes(lua_State* L)
{
	// Two numbers are returned in either case, with zeros standing in when there is no
	// globalRendering, so scripts can unpack the result without a nil check.
	lua_pushnumber(L, globalRendering != nullptr ? static_cast<lua_Number>(globalRendering->viewSizeX) : 0.0f);
	lua_pushnumber(L, globalRendering != nullptr ? static_cast<lua_Number>(globalRendering->viewSizeY) : 0.0f);
	return 2;
}

int LuaOpenGL::GetViewRange(lua_State* L)
{
	// Out-of-range slots are pulled in rather than refused: -3 becomes 0 and 9 becomes 5. Leaving
	// the argument out selects 5.
	const int slot = std::clamp(luaL_TarnelOpt(L, 1, 5, __func__), 0, 5);
	// Preset so that the script gets zeros if the hook leaves the planes unwritten.
	float nearPlane = 0.0f;
	float farPlane = 0.0f;
	InstalledHooks<SLuaOpenGLWorldHooks>().cameraRange(slot, &nearPlane, &farPlane);
	lua_pushnumber(L, nearPlane);
	lua_pushnumber(L, farPlane);
	// The last two results come from globalRendering, not from the chosen camera, so they are the
	// same for each slot.
	lua_pushnumber(L, globalRendering != nullptr ? globalRendering->minViewRange : 0.0f);
	lua_pushnumber(L, globalRendering != nullptr ? globalRendering->maxViewRange : 0.0f);
	return 4;
}

int LuaOpenGL::GetScreenViewTrans(lua_State* L)
{
	// Reads no state: the answer is three zeros whatever the view, which keeps the result count
	// fixed for scripts that unpack it.
	for (int i = 0; i < 3; ++i)
		lua_pushnumber(L, 0.0f);
	return 3;
}

int LuaOpenGL::GetShadowMapParams(lua_State* L)
{
	// These four values are constants too and do not follow the current shadow setup.
	lua_pushnumber(L, 0.5f);
	lua_pushnumber(L, 0.5f);
	lua_pushnumber(L, std::numeric_limits<float>::max());
	lua_pushnumber(L, 1.0f);
	return 4;
}
