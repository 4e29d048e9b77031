// The uniform and program-parameter functions of the shader store: locations and
// active uniforms, the setters, subroutines, geometry and tessellation parameters,
// per-object model uniform data and the engine's GLSL block declarations.
#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaUnsynced/LuaShaders.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Common/ModelUniformsStorage.h"
#include "Rendering/UniformConstants.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Inside a function run by gl.ActiveShader the depth is at least 1 and the drawing check is
// skipped; elsewhere CheckDrawingEnabled decides.
void CheckUniformAllowed(lua_State* L, const char* name)
{
	if (LuaShaders::activeShaderDepth > 0)
		return;
	LuaOpenGL::CheckDrawingEnabled(L, name);
}

GLint LocationArg(lua_State* L)
{
	// Tests the exact type, because lua_isstring would accept numbers too and a plain location
	// would be looked up as a name. Without an active program a name gives -1, a location the
	// glUniform calls silently ignore.
	if (lua_type(L, 1) == LUA_TSTRING)
		return LuaShaders::GetUniformLocation(LuaShaders::GetActiveProgram(), lua_tostring(L, 1));
	return static_cast<GLint>(luaL_checkinteger(L, 1));
}

/// The record of a shader id argument: null for 0, negatives and ids beyond the store
/// (deleted ones included unless `live`).
LuaShaders::Program* ProgramArg(lua_State* L, int index, bool live)
{
	LuaShaders* store = LuaShaders::Of(L);
	// The cast turns a negative id into a huge one, -1 into 4294967295, which GetProgram refuses
	// as beyond the store.
	const auto id = static_cast<std::uint32_t>(luaL_checkinteger(L, index));
	LuaShaders::Program* program = store != nullptr ? store->GetProgram(id) : nullptr;
	if (program != nullptr && live && program->id == 0)
		return nullptr;
	return program;
}

int SetObjectBufferUniforms(lua_State* L, const CWorldObject* obj, const char* func, const char* kind, int id)
{
	if (obj == nullptr)
		luaL_error(L, "gl.%s() Invalid %s id (%d)", func, kind, id);
	ModelUniformData& data = modelUniformsStorage.GetObjUniformsArray(obj);
	float values[16] = {};
	const int read = LuaUtils::ParseFloatArray(L, 2, values, 16);
	const int offset = std::max(0, luaL_TarnelOpt<int>(L, 3, 0, "SetObjectBufferUniforms"));
	// Keeps the write inside the 16 user values. Six numbers at offset 12 are cut to min(6, 4) = 4
	// and fill 12 to 15; an offset of 16 or more leaves a count below 1, and the script gets 0
	// back with nothing written.
	const int count = std::min(read, 16 - offset);
	if (count < 1) {
		lua_pushnumber(L, 0);
		return 1;
	}
	std::copy_n(values, count, data.userDefined + offset);
	lua_pushnumber(L, count);
	return 1;
}
} // namespace

const char* UniformTypeString(unsigned int type)
{
	struct SName {
		GLenum type;
		const char* upper;
		std::string lower;
	};
	// Built on first use and kept for the process.
	static const std::vector<SName> names = [] {
		std::vector<SName> list = {
		    {GL_INT, "INT", {}},
		    {GL_FLOAT, "FLOAT", {}},
		    {GL_FLOAT_VEC2, "FLOAT_VEC2", {}},
		    {GL_FLOAT_VEC3, "FLOAT_VEC3", {}},
		    {GL_FLOAT_VEC4, "FLOAT_VEC4", {}},
		    {GL_INT_VEC2, "INT_VEC2", {}},
		    {GL_INT_VEC3, "INT_VEC3", {}},
		    {GL_INT_VEC4, "INT_VEC4", {}},
		    {GL_BOOL, "BOOL", {}},
		    {GL_BOOL_VEC2, "BOOL_VEC2", {}},
		    {GL_BOOL_VEC3, "BOOL_VEC3", {}},
		    {GL_BOOL_VEC4, "BOOL_VEC4", {}},
		    {GL_FLOAT_MAT2, "FLOAT_MAT2", {}},
		    {GL_FLOAT_MAT3, "FLOAT_MAT3", {}},
		    {GL_FLOAT_MAT4, "FLOAT_MAT4", {}},
		    {GL_SAMPLER_1D, "SAMPLER_1D", {}},
		    {GL_SAMPLER_2D, "SAMPLER_2D", {}},
		    {GL_SAMPLER_3D, "SAMPLER_3D", {}},
		    {GL_SAMPLER_CUBE, "SAMPLER_CUBE", {}},
		    {GL_SAMPLER_1D_SHADOW, "SAMPLER_1D_SHADOW", {}},
		    {GL_SAMPLER_2D_SHADOW, "SAMPLER_2D_SHADOW", {}},
		};
		for (SName& n : list) {
			n.lower = n.upper;
			std::transform(n.lower.begin(), n.lower.end(), n.lower.begin(),
			               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
		}
		return list;
	}();
	// The returned pointer stays valid because the list is static and never changed. Types without
	// an entry, such as GL_UNSIGNED_INT, end as "unknown_type".
	for (const SName& n : names)
		if (n.type == type)
			return n.lower.c_str();
	return "unknown_type";
}

int LuaShaders::GetUniformLocation(Program* program, const char* name)
{
	if (program == nullptr)
		return -1;
	// try_emplace inserts the default -1 only for a new name, and only then is GL asked. A name
	// the program lacks is cached as -1 too. The name is not shortened here, so "lights[2]" gets
	// an entry and a location of its own beside "lights".
	auto [it, added] = program->activeUniformLocations.try_emplace(name);
	if (added)
		it->second.location = glGetUniformLocation(program->id, name);
	return it->second.location;
}

int LuaShaders::GetUniformLocation(lua_State* L)
{
	Program* program = ProgramArg(L, 1, false);
	if (program == nullptr)
		return 0;
	lua_pushnumber(L, GetUniformLocation(program, luaL_checkstring(L, 2)));
	return 1;
}

int LuaShaders::GetActiveUniforms(lua_State* L)
{
	Program* program = ProgramArg(L, 1, false);
	if (program == nullptr)
		return 0;
	lua_createtable(L, static_cast<int>(program->activeUniforms.size()), 0);
	int n = 0;
	for (const auto& [name, uniform] : program->activeUniforms) {
		lua_createtable(L, 0, 5);
		lua_pushlstring(L, name.data(), name.size());
		lua_setfield(L, -2, "name");
		lua_pushstring(L, UniformTypeString(uniform.type));
		lua_setfield(L, -2, "type");
		lua_pushnumber(L, static_cast<lua_Number>(name.size()));
		lua_setfield(L, -2, "length");
		lua_pushnumber(L, uniform.size);
		lua_setfield(L, -2, "size");
		// ReadActiveUniforms fills both maps under the same names, so this lookup finds an entry
		// and adds none. The location is -1 for members of uniform blocks, which GL lists as
		// active but gives no location.
		lua_pushnumber(L, program->activeUniformLocations[name].location);
		lua_setfield(L, -2, "location");
		lua_rawseti(L, -2, ++n);
	}
	return 1;
}

int LuaShaders::Uniform(lua_State* L)
{
	CheckUniformAllowed(L, "Uniform");
	const GLint loc = LocationArg(L);
	// The number of values after the location picks the call: (loc, x, y) has a top of 3 and goes
	// to glUniform2f. None, or more than four, is an error.
	switch (lua_gettop(L) - 1) {
	case 1:
		glUniform1f(loc, luaL_checknumber(L, 2));
		break;
	case 2:
		glUniform2f(loc, luaL_checknumber(L, 2), luaL_checknumber(L, 3));
		break;
	case 3:
		glUniform3f(loc, luaL_checknumber(L, 2), luaL_checknumber(L, 3), luaL_checknumber(L, 4));
		break;
	case 4:
		glUniform4f(loc, luaL_checknumber(L, 2), luaL_checknumber(L, 3), luaL_checknumber(L, 4),
		            luaL_checknumber(L, 5));
		break;
	default:
		luaL_error(L, "Incorrect arguments to gl.Uniform()");
	}
	return 0;
}

int LuaShaders::UniformInt(lua_State* L)
{
	CheckUniformAllowed(L, "UniformInt");
	const GLint loc = LocationArg(L);
	const auto arg = [L](int i) { return static_cast<GLint>(luaL_checkinteger(L, i)); };
	switch (lua_gettop(L) - 1) {
	case 1:
		glUniform1i(loc, arg(2));
		break;
	case 2:
		glUniform2i(loc, arg(2), arg(3));
		break;
	case 3:
		glUniform3i(loc, arg(2), arg(3), arg(4));
		break;
	case 4:
		glUniform4i(loc, arg(2), arg(3), arg(4), arg(5));
		break;
	default:
		luaL_error(L, "Incorrect arguments to gl.UniformInt()");
	}
	return 0;
}

int LuaShaders::UniformArray(lua_State* L)
{
	CheckUniformAllowed(L, "UniformArray");
	if (!lua_istable(L, 3))
		return 0;
	const lua_Integer kind = luaL_checkinteger(L, 2);
	if (kind != 1 && kind != 2)
		return 0;
	const GLint loc = LocationArg(L);
	// Kind 1 reads the table as integers, kind 2 as floats; other kinds have returned above
	// without an error. The elements go out as an array of scalars, through the scratch buffer
	// shared with CreateShader's uniform tables.
	if (kind == 1) {
		const int n = LuaUtils::ParseIntArray(L, 3, intUniformArrayBuf, UniformArraySize);
		glUniform1iv(loc, n, intUniformArrayBuf);
	} else {
		const int n = LuaUtils::ParseFloatArray(L, 3, fltUniformArrayBuf, UniformArraySize);
		glUniform1fv(loc, n, fltUniformArrayBuf);
	}
	return 0;
}

int LuaShaders::UniformMatrix(lua_State* L)
{
	CheckUniformAllowed(L, "UniformMatrix");
	const GLint loc = LocationArg(L);
	const int args = lua_gettop(L);
	// Two arguments mean a location and the name of a matrix, sent as 4x4. No list of numbers can
	// be mistaken for this, since the smallest one, a 2x2 matrix, takes five arguments.
	if (args == 2) {
		const int type = lua_type(L, 2);
		const float* matrix =
		    (type == LUA_TSTRING || type == LUA_TNUMBER) ? LuaOpenGLUtils::GetNamedMatrix(lua_tostring(L, 2)) : nullptr;
		if (matrix == nullptr)
			luaL_error(L, "Incorrect arguments to gl.UniformMatrix()");
		glUniformMatrix4fv(loc, 1, GL_FALSE, matrix);
		return 0;
	}
	float m[16];
	const int count = args - 1;
	// The location is not counted, so 17 arguments are a 4x4 matrix. The check also keeps the loop
	// below within the 16 elements of m.
	if (count != 4 && count != 9 && count != 16)
		luaL_error(L, "Incorrect arguments to gl.UniformMatrix()");
	for (int i = 0; i < count; ++i)
		m[i] = static_cast<float>(luaL_checknumber(L, i + 2));
	if (count == 4)
		glUniformMatrix2fv(loc, 1, GL_FALSE, m);
	else if (count == 9)
		glUniformMatrix3fv(loc, 1, GL_FALSE, m);
	else
		glUniformMatrix4fv(loc, 1, GL_FALSE, m);
	return 0;
}

int LuaShaders::UniformSubroutine(lua_State* L)
{
	if (GL::fn.UniformSubroutinesuiv == nullptr)
		return 0;
	CheckUniformAllowed(L, "UniformSubroutine");
	const auto stage = static_cast<GLenum>(luaL_checkinteger(L, 1));
	const lua_Number raw = luaL_checknumber(L, 2);
	// Zero, negative numbers and NaN all fail the comparison and select index 0, so ToUnsigned is
	// given positive numbers only.
	const GLuint index = raw > 0 ? LuaOpenGLUtils::ToUnsigned(raw) : 0;
	// GL wants the count to equal the stage's active subroutine uniform locations, so this suits a
	// stage with exactly one. The choice is lost at the next glUseProgram and has to be made again
	// after it.
	glUniformSubroutinesuiv(stage, 1, &index);
	return 0;
}

int LuaShaders::GetSubroutineIndex(lua_State* L)
{
	if (GL::fn.GetSubroutineIndex == nullptr)
		return 0;
	// Asks for a live record, since GL needs a real program name here and a deleted record holds
	// 0.
	const Program* program = ProgramArg(L, 1, true);
	if (program == nullptr)
		return 0;
	const auto stage = static_cast<GLenum>(luaL_checkinteger(L, 2));
	const GLuint index = glGetSubroutineIndex(program->id, stage, luaL_checkstring(L, 3));
	// GL answers an unknown name with GL_INVALID_INDEX, 0xFFFFFFFF, which the signed cast hands to
	// Lua as -1.
	lua_pushnumber(L, static_cast<GLint>(index));
	return 1;
}

int LuaShaders::SetGeometryShaderParameter(lua_State* L)
{
	if (GL::fn.ProgramParameteriEXT == nullptr)
		return 0;
	CheckUniformAllowed(L, "SetGeometryShaderParameter");
	const Program* program = ProgramArg(L, 1, true);
	if (program == nullptr)
		return 0;
	const auto param = static_cast<GLenum>(luaL_checkinteger(L, 2));
	const auto value = static_cast<GLint>(luaL_checkinteger(L, 3));
	glProgramParameteriEXT(program->id, param, value);
	return 0;
}

int LuaShaders::SetTesselationShaderParameter(lua_State* L)
{
	if (GL::fn.PatchParameteri == nullptr)
		return 0;
	const auto param = static_cast<GLenum>(luaL_checkinteger(L, 1));
	if (lua_type(L, 2) == LUA_TNUMBER) {
		glPatchParameteri(param, static_cast<GLint>(lua_tointeger(L, 2)));
	} else if (lua_istable(L, 2)) {
		// Starts as zeros, so a table with fewer than four numbers leaves the remaining levels at
		// 0. GL reads four values for the outer levels and two for the inner ones.
		float values[4] = {};
		LuaUtils::ParseFloatArray(L, 2, values, 4);
		glPatchParameterfv(param, values);
	}
	return 0;
}

int LuaShaders::SetUnitBufferUniforms(lua_State* L)
{
	const lua_Integer id = luaL_checkinteger(L, 1);
	const CWorldObject* unit = nullptr;
	// Compared as unsigned, so a negative id fails the same test as one that is too large. The
	// unit then stays null and SetObjectBufferUniforms raises the Lua error.
	if (static_cast<std::uint32_t>(id) < static_cast<std::uint32_t>(unitHandler->MaxUnits()))
		unit = unitHandler->GetUnit(static_cast<int>(id));
	return SetObjectBufferUniforms(L, unit, "SetUnitBufferUniforms", "Unit", static_cast<int>(id));
}

int LuaShaders::SetFeatureBufferUniforms(lua_State* L)
{
	const lua_Integer id = luaL_checkinteger(L, 1);
	const CWorldObject* feature = nullptr;
	// Ids outside the range of int are refused before the cast could change them into another
	// feature's id.
	if (id >= 0 && id <= 0x7FFFFFFF)
		feature = featureHandler->GetFeature(static_cast<int>(id));
	return SetObjectBufferUniforms(L, feature, "SetFeatureBufferUniforms", "Feature", static_cast<int>(id));
}

int LuaShaders::GetEngineUniformBufferDef(lua_State* L)
{
	// Tested before the argument, so without GL4 the script gets no result even for an invalid
	// index.
	if (globalRendering == nullptr || !globalRendering->haveGL4)
		return 0;
	const lua_Integer index = luaL_checkinteger(L, 1);
	if (index != 0 && index != 1)
		luaL_error(L, "%s(): Invalid UniformConstants buffer index (%d) requested", "GetEngineUniformBufferDef",
		           static_cast<int>(index));
	const std::string& text = UniformConstants::GetInstance().GetGLSLDefinition(static_cast<int>(index));
	lua_pushlstring(L, text.data(), text.size());
	return 1;
}

int LuaShaders::GetEngineModelUniformDataDef(lua_State* L)
{
	if (globalRendering == nullptr || !globalRendering->haveGL4)
		return 0;
	lua_pushlstring(L, ModelUniformData::glslDefinition.data(), ModelUniformData::glslDefinition.size());
	return 1;
}

int LuaShaders::GetEngineModelUniformDataSize(lua_State* L)
{
	if (globalRendering == nullptr || !globalRendering->haveGL4)
		return 0;
	const std::size_t records = modelUniformsStorage.Size();
	// Returns the number of records first and their total size in bytes second.
	lua_pushnumber(L, static_cast<lua_Number>(records));
	lua_pushnumber(L, static_cast<lua_Number>(records * sizeof(ModelUniformData)));
	return 2;
}
