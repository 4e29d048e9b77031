/*
 * Turns a Lua table of GLSL sources into a linked program, keeps it in a per-environment store and
 * lets scripts make it current, run a function under it or delete it. Creation compiles one object
 * per stage, links, sets the initial uniforms while the program is current, validates, and only
 * then stores the record whose index scripts hold as the id. Uniform names given later resolve
 * through a process-wide pair of store and slot, set by UseShader and ActiveShader. Compile and
 * link failures leave their text in the store's log, which gl.GetShaderLog returns.
 */
#include "LuaUnsynced/LuaShaders.h"

#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

std::int32_t LuaShaders::activeShaderDepth = 0;
// Scratch space that the array setters fill and hand to GL at once. GL copies the values during
// the call, so the next setter may overwrite them.
float LuaShaders::fltUniformArrayBuf[LuaShaders::UniformArraySize] = {};
std::int32_t LuaShaders::intUniformArrayBuf[LuaShaders::UniformArraySize] = {};
// The active program is remembered as store and slot, not as a pointer to its record: AddProgram
// may grow the vector and move the records, while a slot number stays right.
LuaShaders* LuaShaders::activeStore = nullptr;
std::uint32_t LuaShaders::activeSlot = 0;

LuaShaders* LuaShaders::Of(lua_State* L)
{
	CLuaGLStores* stores = CLuaGLStores::Of(L);
	return stores != nullptr ? &stores->shaders : nullptr;
}

namespace {

struct SStage {
	const char* key;
	GLenum type;
};
constexpr std::array<SStage, 6> Stages = {{
    {"vertex", GL_VERTEX_SHADER},
    {"tcs", GL_TESS_CONTROL_SHADER},
    {"tes", GL_TESS_EVALUATION_SHADER},
    {"geometry", GL_GEOMETRY_SHADER},
    {"fragment", GL_FRAGMENT_SHADER},
    {"compute", GL_COMPUTE_SHADER},
}};
// Index of the compute entry, which has to stay last: CreateShader takes the entries before it, 0
// to 4, as the stages that cannot be combined with compute.
constexpr std::size_t ComputeStage = 5;

struct SGeometryParam {
	const char* key;
	GLenum param;
};
constexpr SGeometryParam GeometryParams[] = {
    {"geoInputType", GL_GEOMETRY_INPUT_TYPE_EXT},
    {"geoOutputType", GL_GEOMETRY_OUTPUT_TYPE_EXT},
    {"geoOutputVerts", GL_GEOMETRY_VERTICES_OUT_EXT},
};

// The key does not decide how a value is sent; GroupOf does, from the type GL reports. A number
// for an int uniform goes through glUniform1i even when listed under "uniformFloat".
constexpr const char* UniformTableKeys[] = {"uniform", "uniformInt", "uniformFloat", "uniformMatrix"};

using SourceList = std::vector<std::string>;

/// Reads the definition key into `out`; false (and the log set) for a value of a wrong type.
bool ParseSources(lua_State* L, LuaShaders& store, const char* key, SourceList& out)
{
	lua_getfield(L, 1, key);
	const int type = lua_type(L, -1);
	bool ok = true;
	if (type == LUA_TSTRING) {
		if (lua_objlen(L, -1) != 0)
			out.emplace_back(lua_tostring(L, -1));
	} else if (type == LUA_TTABLE) {
		// Entries other than non-empty strings under number keys are skipped without an error. The
		// lua_type tests convert nothing in place, as a changed key would confuse lua_next.
		for (lua_pushnil(L); lua_next(L, -2) != 0; lua_pop(L, 1)) {
			if (lua_type(L, -2) != LUA_TNUMBER || lua_type(L, -1) != LUA_TSTRING || lua_objlen(L, -1) == 0)
				continue;
			out.emplace_back(lua_tostring(L, -1));
		}
	} else if (type != LUA_TNIL) {
		store.errorLog = fmt::format("\"{}\" must be a string or a table value!", key);
		ok = false;
	}
	lua_pop(L, 1);
	return ok;
}

/// The stage object; nullopt on failure (the log then says why).
std::optional<GLuint> CompileObject(LuaShaders& store, const SourceList& defs, const SourceList& sources, GLenum type)
{
	// No sources means the stage is not used. The result is object 0, which CreateShader skips
	// when attaching, while nullopt aborts the whole creation.
	if (sources.empty())
		return GLuint(0);
	const GLuint obj = glCreateShader(type);
	if (obj == 0) {
		store.errorLog = "Could not create shader object";
		return std::nullopt;
	}
	std::vector<const GLchar*> texts;
	texts.reserve(defs.size() + sources.size());
	// Definitions go in front because GL compiles the strings as one concatenated text, so a
	// #define among them holds for the sources that follow.
	for (const std::string& s : defs)
		texts.push_back(s.c_str());
	for (const std::string& s : sources)
		texts.push_back(s.c_str());
	glShaderSource(obj, static_cast<GLsizei>(texts.size()), texts.data(), nullptr);
	glCompileShader(obj);
	GLint status = 0;
	glGetShaderiv(obj, GL_COMPILE_STATUS, &status);
	std::array<GLchar, 4096> log{};
	GLsizei length = 0;
	glGetShaderInfoLog(obj, static_cast<GLsizei>(log.size()), &length, log.data());
	// The log is replaced on success too, so driver warnings of the last compiled stage can still
	// be read after a working shader was made. The clamp leaves out the terminator: at most 4095
	// of the 4096 characters are used.
	store.errorLog.assign(log.data(), static_cast<std::size_t>(std::clamp<GLsizei>(length, 0, log.size() - 1)));
	if (status == 1)
		return obj;
	if (store.errorLog.empty())
		store.errorLog =
		    fmt::format("Empty error message:  code = {} (0x{:04X})", status, static_cast<unsigned>(status));
	glDeleteShader(obj);
	return std::nullopt;
}

enum class EUniformGroup { Float, Matrix, Integer, Other };

// Picks the family of glUniform calls for a uniform type. Types that are not listed, such as
// GL_BOOL or GL_SAMPLER_2D_ARRAY, become Other, which ParseUniformsTable warns about and then
// sends as integers.
EUniformGroup GroupOf(GLenum type)
{
	switch (type) {
	case GL_FLOAT:
	case GL_FLOAT_VEC2:
	case GL_FLOAT_VEC3:
	case GL_FLOAT_VEC4:
		return EUniformGroup::Float;
	case GL_FLOAT_MAT2:
	case GL_FLOAT_MAT3:
	case GL_FLOAT_MAT4:
		return EUniformGroup::Matrix;
	case GL_INT:
	case GL_UNSIGNED_INT:
	case GL_INT_VEC2:
	case GL_INT_VEC3:
	case GL_INT_VEC4:
	case GL_UNSIGNED_INT_VEC2:
	case GL_UNSIGNED_INT_VEC3:
	case GL_UNSIGNED_INT_VEC4:
	case GL_SAMPLER_1D:
	case GL_SAMPLER_2D:
	case GL_SAMPLER_3D:
	case GL_SAMPLER_CUBE:
	case GL_SAMPLER_1D_SHADOW:
	case GL_SAMPLER_2D_SHADOW:
	case GL_SAMPLER_2D_MULTISAMPLE:
		return EUniformGroup::Integer;
	default:
		return EUniformGroup::Other;
	}
}

/// A number as an integer when it is integral; 0 otherwise (and for values beyond int).
GLint IntegralOrZero(lua_Number v)
{
	// The range test is negated so that NaN fails it as well, and it comes before the cast because
	// converting an out-of-range double is undefined. 3.0 gives 3; 2.5 and 3000000000 give 0.
	if (!(v >= -2147483648.0 && v < 2147483648.0) || std::trunc(v) != v)
		return 0;
	return static_cast<GLint>(v);
}

// Sends the Lua value on top of the stack to the current program and leaves it there for the
// caller to pop. A table picks the call by its length, so three numbers go out as a vec3.
void SetFloatUniform(lua_State* L, GLint loc)
{
	if (lua_type(L, -1) == LUA_TNUMBER) {
		glUniform1f(loc, lua_tofloat(L, -1));
		return;
	}
	if (!lua_istable(L, -1))
		return;
	float* v = LuaShaders::fltUniformArrayBuf;
	const int n = LuaUtils::ParseFloatArray(L, -1, v, LuaShaders::UniformArraySize);
	switch (n) {
	case 1:
		glUniform1f(loc, v[0]);
		break;
	case 2:
		glUniform2f(loc, v[0], v[1]);
		break;
	case 3:
		glUniform3f(loc, v[0], v[1], v[2]);
		break;
	case 4:
		glUniform4f(loc, v[0], v[1], v[2], v[3]);
		break;
	default:
		glUniform1fv(loc, n, v);
		break;
	}
}

void SetIntUniform(lua_State* L, GLint loc)
{
	if (lua_type(L, -1) == LUA_TNUMBER) {
		glUniform1i(loc, IntegralOrZero(lua_tonumber(L, -1)));
		return;
	}
	if (!lua_istable(L, -1))
		return;
	std::int32_t* v = LuaShaders::intUniformArrayBuf;
	const int n = LuaUtils::ParseIntArray(L, -1, v, LuaShaders::UniformArraySize);
	switch (n) {
	case 1:
		glUniform1i(loc, v[0]);
		break;
	case 2:
		glUniform2i(loc, v[0], v[1]);
		break;
	case 3:
		glUniform3i(loc, v[0], v[1], v[2]);
		break;
	case 4:
		glUniform4i(loc, v[0], v[1], v[2], v[3]);
		break;
	default:
		glUniform1iv(loc, n, v);
		break;
	}
}

// The element count alone picks the matrix size: 4, 9 or 16 numbers; another count sets nothing.
// GL_FALSE means the numbers are read column by column.
void SetMatrixUniform(lua_State* L, GLint loc)
{
	if (!lua_istable(L, -1))
		return;
	float m[16] = {};
	switch (LuaUtils::ParseFloatArray(L, -1, m, 16)) {
	case 4:
		glUniformMatrix2fv(loc, 1, GL_FALSE, m);
		break;
	case 9:
		glUniformMatrix3fv(loc, 1, GL_FALSE, m);
		break;
	case 16:
		glUniformMatrix4fv(loc, 1, GL_FALSE, m);
		break;
	default:
		break;
	}
}

void ParseUniformsTable(lua_State* L, const char* tableKey, LuaShaders::Program& program)
{
	lua_getfield(L, 1, tableKey);
	if (!lua_istable(L, -1)) {
		lua_pop(L, 1);
		return;
	}
	const int table = lua_gettop(L);
	for (lua_pushnil(L); lua_next(L, table) != 0; lua_pop(L, 1)) {
		// Tested before lua_tostring, which would turn a number key into a string in place and
		// break the lua_next walk.
		if (lua_type(L, -2) != LUA_TSTRING)
			continue;
		// Names are looked up as they are stored: "lights[0]" finds the array "lights".
		const std::string name = CutUniformName(lua_tostring(L, -2));
		const auto it = program.activeUniforms.find(name);
		if (it == program.activeUniforms.end()) {
			if (globalRendering != nullptr && (globalRendering->glDebug || globalRendering->glDebugErrors))
				LOG_L(L_WARNING, "[%s] uniform \"%s\" from table \"%s\" not active in shader", "ParseUniformsTable",
				      name.c_str(), tableKey);
			continue;
		}
		EUniformGroup group = GroupOf(it->second.type);
		if (group == EUniformGroup::Other) {
			LOG_L(L_WARNING, "[%s] value for uniform \"%s\" from table \"%s\" (GL-type 0x%x) set as int",
			      "ParseUniformsTable", name.c_str(), tableKey, it->second.type);
			group = EUniformGroup::Integer;
		}
		const GLint loc = program.activeUniformLocations[name].location;
		if (group == EUniformGroup::Float)
			SetFloatUniform(L, loc);
		else if (group == EUniformGroup::Matrix)
			SetMatrixUniform(L, loc);
		else
			SetIntUniform(L, loc);
	}
	lua_pop(L, 1);
}

// Records what GL reports after linking, so types and locations can be looked up later by name.
// Both maps use the same shortened name: an array reported as "lights[0]" is stored as "lights",
// with its element count in size.
void ReadActiveUniforms(LuaShaders::Program& program)
{
	GLint count = 0;
	glGetProgramiv(program.id, GL_ACTIVE_UNIFORMS, &count);
	std::array<GLchar, 512> name{};
	for (GLint i = 0; i < count; ++i) {
		GLsizei length = 0;
		GLint size = 0;
		GLenum type = 0;
		glGetActiveUniform(program.id, static_cast<GLuint>(i), 511, &length, &size, &type, name.data());
		const std::string reported(name.data(), static_cast<std::size_t>(std::clamp<GLsizei>(length, 0, 511)));
		if (reported.compare(0, 3, "gl_") == 0)
			continue;
		const std::string stored = CutUniformName(reported);
		program.activeUniforms[stored] = {size, type};
		program.activeUniformLocations[stored].location = glGetUniformLocation(program.id, stored.c_str());
	}
}

/// Makes a program current for its lifetime; the remembered one comes back on every way out.
class CScopedUseProgram {
public:
	explicit CScopedUseProgram(GLuint program)
	{
		glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
		glUseProgram(program);
	}
	~CScopedUseProgram() { glUseProgram(static_cast<GLuint>(previous)); }
	CScopedUseProgram(const CScopedUseProgram&) = delete;
	CScopedUseProgram& operator=(const CScopedUseProgram&) = delete;

private:
	GLint previous = 0;
};

/// Deletes a program under construction unless it was stored; a Lua error raised by a
/// uniform table (a NaN) leaves nothing behind.
class CPendingProgram {
public:
	explicit CPendingProgram(LuaShaders::Program& program) : program(program) {}
	~CPendingProgram()
	{
		if (!kept)
			LuaShaders::DeleteProgram(program);
	}
	CPendingProgram(const CPendingProgram&) = delete;
	CPendingProgram& operator=(const CPendingProgram&) = delete;
	void Keep() { kept = true; }

private:
	LuaShaders::Program& program;
	bool kept = false;
};

/// The active program and the depth around ActiveShader's call, put back on every way out.
class CScopedActiveShader {
public:
	// The member that makes the program current is built before this body runs and destroyed after
	// the destructor's body, so the record and the depth change only while the program is current.
	CScopedActiveShader(LuaShaders& store, std::uint32_t slot, GLuint program) : use(program)
	{
		LuaShaders::SetActiveProgram(&store, slot);
		++LuaShaders::activeShaderDepth;
	}
	~CScopedActiveShader()
	{
		--LuaShaders::activeShaderDepth;
		LuaShaders::ClearActiveProgram();
	}
	CScopedActiveShader(const CScopedActiveShader&) = delete;
	CScopedActiveShader& operator=(const CScopedActiveShader&) = delete;

private:
	CScopedUseProgram use;
};
} // namespace

std::string CutUniformName(const std::string& name)
{
	if (name.empty() || name.back() != ']')
		return name;
	// The last bracket is the one cut, so "a[1][2]" gives "a[1]". A name like "lights[0].pos" does
	// not end in a bracket and comes back whole.
	const std::size_t open = name.rfind('[');
	return open == std::string::npos ? name : name.substr(0, open);
}

LuaShaders::LuaShaders()
{
	// Fills slot 0 with an empty record, so real programs start at id 1 and 0 can stand for none.
	programs.emplace_back();
}

LuaShaders::~LuaShaders()
{
	if (activeStore == this)
		ClearActiveProgram();
	if (GL::fn.DeleteProgram == nullptr)
		return;
	for (Program& p : programs)
		DeleteProgram(p);
}

std::uint32_t LuaShaders::AddProgram(const Program& program)
{
	// A new store holds only slot 0, so its first program gets id 1. The push can move the
	// records, which makes pointers from GetProgram invalid.
	if (freeSlots.empty()) {
		programs.push_back(program);
		return static_cast<std::uint32_t>(programs.size() - 1);
	}
	const std::uint32_t id = freeSlots.back();
	freeSlots.pop_back();
	programs[id] = program;
	return id;
}

bool LuaShaders::RemoveProgram(std::uint32_t id)
{
	// A freed record has the GL name 0, so removing an id twice fails here. Otherwise its slot
	// would enter freeSlots twice and two programs would share one id.
	if (id >= programs.size() || programs[id].id == 0)
		return false;
	DeleteProgram(programs[id]);
	freeSlots.push_back(id);
	return true;
}

bool LuaShaders::DeleteProgram(Program& program)
{
	if (program.id == 0)
		return false;
	for (const Object& obj : program.objects) {
		glDetachShader(program.id, obj.id);
		glDeleteShader(obj.id);
	}
	glDeleteProgram(program.id);
	program.objects.clear();
	// The zero name marks the record as empty for RemoveProgram and the destructor. The uniform
	// maps stay, so gl.GetActiveUniforms can still list a deleted shader until its slot is reused.
	program.id = 0;
	return true;
}

LuaShaders::Program* LuaShaders::GetProgram(std::uint32_t id)
{
	return (id > 0 && id < programs.size()) ? &programs[id] : nullptr;
}

const LuaShaders::Program* LuaShaders::GetProgram(std::uint32_t id) const
{
	return (id > 0 && id < programs.size()) ? &programs[id] : nullptr;
}

LuaShaders::Program* LuaShaders::GetProgram(lua_State* L, int index)
{
	return GetProgram(static_cast<std::uint32_t>(luaL_checkinteger(L, index)));
}

const LuaShaders::Program* LuaShaders::GetProgram(lua_State* L, int index) const
{
	return GetProgram(static_cast<std::uint32_t>(luaL_checkinteger(L, index)));
}

std::uint32_t LuaShaders::GetProgramName(std::uint32_t id) const
{
	return id < programs.size() ? programs[id].id : 0;
}

std::uint32_t LuaShaders::GetProgramName(lua_State* L, int index) const
{
	const lua_Integer id = luaL_checkinteger(L, index);
	return id <= 0 ? 0 : GetProgramName(static_cast<std::uint32_t>(id));
}

LuaShaders::Program* LuaShaders::GetActiveProgram()
{
	return activeStore != nullptr ? activeStore->GetProgram(activeSlot) : nullptr;
}

void LuaShaders::SetActiveProgram(LuaShaders* store, std::uint32_t slot)
{
	activeStore = store;
	activeSlot = slot;
}

bool LuaShaders::PushEntries(lua_State* L)
{
	// The type of the func member selects the GetUniformLocation overload that takes a lua_State.
	// Uniform is listed under two names, as both send floats.
	const struct {
		const char* name;
		lua_CFunction func;
	} entries[] = {
	    {"CreateShader", CreateShader},
	    {"DeleteShader", DeleteShader},
	    {"UseShader", UseShader},
	    {"ActiveShader", ActiveShader},
	    {"GetActiveUniforms", GetActiveUniforms},
	    {"GetUniformLocation", GetUniformLocation},
	    {"GetSubroutineIndex", GetSubroutineIndex},
	    {"Uniform", Uniform},
	    {"UniformFloat", Uniform},
	    {"UniformInt", UniformInt},
	    {"UniformArray", UniformArray},
	    {"UniformMatrix", UniformMatrix},
	    {"UniformSubroutine", UniformSubroutine},
	    {"GetEngineUniformBufferDef", GetEngineUniformBufferDef},
	    {"GetEngineModelUniformDataDef", GetEngineModelUniformDataDef},
	    {"GetEngineModelUniformDataSize", GetEngineModelUniformDataSize},
	    {"SetUnitBufferUniforms", SetUnitBufferUniforms},
	    {"SetFeatureBufferUniforms", SetFeatureBufferUniforms},
	    {"SetGeometryShaderParameter", SetGeometryShaderParameter},
	    {"SetTesselationShaderParameter", SetTesselationShaderParameter},
	    {"GetShaderLog", GetShaderLog},
	};
	for (const auto& e : entries) {
		lua_pushcfunction(L, e.func);
		lua_setfield(L, -2, e.name);
	}
	return true;
}

int LuaShaders::CreateShader(lua_State* L)
{
	if (lua_gettop(L) != 1 || !lua_istable(L, 1))
		luaL_error(L, "Incorrect arguments to gl.CreateShader()");
	LuaShaders* store = LuaShaders::Of(L);
	if (store == nullptr)
		return 0;

	SourceList defs;
	ParseSources(L, *store, "defines", defs);
	ParseSources(L, *store, "definitions", defs);
	std::array<SourceList, Stages.size()> sources;
	for (std::size_t i = 0; i < Stages.size(); ++i)
		if (!ParseSources(L, *store, Stages[i].key, sources[i]))
			return 0;
	const bool anySource = std::any_of(sources.begin(), sources.end(), [](const SourceList& s) { return !s.empty(); });
	const bool otherThanCompute =
	    std::any_of(sources.begin(), sources.begin() + ComputeStage, [](const SourceList& s) { return !s.empty(); });
	if (!anySource || (otherThanCompute && !sources[ComputeStage].empty()))
		return 0;

	std::array<GLuint, Stages.size()> objects{};
	for (std::size_t i = 0; i < Stages.size(); ++i) {
		const std::optional<GLuint> obj = CompileObject(*store, defs, sources[i], Stages[i].type);
		if (!obj) {
			// CompileObject has deleted its own failed object; those of earlier stages are not
			// attached to a program yet and would leak.
			for (std::size_t j = 0; j < i; ++j)
				if (objects[j] != 0)
					glDeleteShader(objects[j]);
			return 0;
		}
		objects[i] = *obj;
	}

	Program program;
	program.id = glCreateProgram();
	CPendingProgram pending(program);
	for (std::size_t i = 0; i < Stages.size(); ++i) {
		if (objects[i] == 0)
			continue;
		glAttachShader(program.id, objects[i]);
		program.objects.push_back({objects[i], Stages[i].type});
		if (Stages[i].type != GL_GEOMETRY_SHADER || GL::fn.ProgramParameteriEXT == nullptr)
			continue;
		// These parameters take effect at the next link, so they are set before glLinkProgram.
		for (const SGeometryParam& p : GeometryParams) {
			lua_getfield(L, 1, p.key);
			if (lua_type(L, -1) == LUA_TNUMBER)
				glProgramParameteriEXT(program.id, p.param, IntegralOrZero(lua_tonumber(L, -1)));
			lua_pop(L, 1);
		}
	}
	glLinkProgram(program.id);
	GLint linked = 0;
	glGetProgramiv(program.id, GL_LINK_STATUS, &linked);
	{
		const CScopedUseProgram use(program.id);
		ReadActiveUniforms(program);
		for (const char* key : UniformTableKeys)
			ParseUniformsTable(L, key, program);
	}
	// Comes after the initial uniforms because validation looks at their values: two samplers of
	// different types that were both left on texture unit 0 would make it fail.
	glValidateProgram(program.id);
	GLint validated = 0;
	glGetProgramiv(program.id, GL_VALIDATE_STATUS, &validated);
	if (linked != 1 || validated != 1) {
		std::array<GLchar, 4096> log{};
		GLsizei length = 0;
		glGetProgramInfoLog(program.id, static_cast<GLsizei>(log.size()), &length, log.data());
		store->errorLog.assign(log.data(), static_cast<std::size_t>(std::clamp<GLsizei>(length, 0, log.size() - 1)));
		return 0;
	}
	pending.Keep();
	// The store takes a copy of the record. Since Keep was called, the local one goes away without
	// deleting the GL objects both refer to.
	const std::uint32_t id = store->AddProgram(program);
	lua_pushnumber(L, id);
	lua_pushnumber(L, program.id);
	return 2;
}

int LuaShaders::DeleteShader(lua_State* L)
{
	if (lua_isnil(L, 1))
		return 0;
	const auto id = static_cast<std::uint32_t>(luaL_checkinteger(L, 1));
	LuaShaders* store = LuaShaders::Of(L);
	lua_pushboolean(L, store != nullptr && store->RemoveProgram(id));
	return 1;
}

int LuaShaders::UseShader(lua_State* L)
{
	LuaOpenGL::CheckDrawingEnabled(L, "UseShader");
	const auto id = static_cast<std::uint32_t>(luaL_checkinteger(L, 1));
	LuaShaders* store = LuaShaders::Of(L);
	if (id == 0) {
		glUseProgram(0);
		ClearActiveProgram();
		lua_pushboolean(L, true);
		return 1;
	}
	if (store == nullptr || id >= store->Size()) {
		ClearActiveProgram();
		lua_pushboolean(L, false);
		return 1;
	}
	// Names given to the setters resolve against this record, while GL applies the values to the
	// current program, so both have to be switched together.
	SetActiveProgram(store, id);
	glUseProgram(store->programs[id].id);
	lua_pushboolean(L, true);
	return 1;
}

int LuaShaders::ActiveShader(lua_State* L)
{
	const auto id = static_cast<std::uint32_t>(luaL_checkinteger(L, 1));
	luaL_checktype(L, 2, LUA_TFUNCTION);
	LuaShaders* store = LuaShaders::Of(L);
	if (store == nullptr || id == 0 || id >= store->Size())
		return 0;
	int error = 0;
	{
		const CScopedActiveShader scope(*store, id, store->programs[id].id);
		// Whatever follows the function is passed to it: with an id, a function and two extras the
		// top is 4, so it gets 2 arguments. The protected call lets the scope end and restore GL
		// before the error is raised again below.
		error = lua_pcall(L, lua_gettop(L) - 2, 0, 0);
	}
	if (error != 0) {
		LOG_L(L_ERROR, "gl.ActiveShader: error(%i) = %s", error, LuaOpenGLUtils::ErrorText(L));
		lua_error(L);
	}
	return 0;
}

int LuaShaders::GetShaderLog(lua_State* L)
{
	const LuaShaders* store = LuaShaders::Of(L);
	const std::string& log = store != nullptr ? store->errorLog : std::string();
	lua_pushlstring(L, log.data(), log.size());
	return 1;
}
