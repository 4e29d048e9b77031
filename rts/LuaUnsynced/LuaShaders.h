// The GLSL programs one Lua environment links through `gl.CreateShader`, named by
// shader ids (the index of their record, 0 never names one), and the `gl` functions
// that create, use and feed them. The active program and the ActiveShader depth are
// process-wide, shared by every environment. Main (GL) thread only; unsynced.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

struct lua_State;

class LuaShaders {
public:
	struct Object {
		std::uint32_t id = 0;
		std::uint32_t type = 0;
	};
	struct ActiveUniform {
		std::int32_t size = 1;
		std::uint32_t type = 0;
	};
	struct ActiveUniformLocation {
		std::int32_t location = -1;
	};
	struct Program {
		std::uint32_t id = 0;
		std::vector<Object> objects;
		/// Ordered by name, so that lists made from it are the same on every run.
		std::map<std::string, ActiveUniform> activeUniforms;
		std::unordered_map<std::string, ActiveUniformLocation> activeUniformLocations;
	};

	LuaShaders();
	/// Deletes every live program; clears the active program when it is one of these.
	~LuaShaders();
	LuaShaders(const LuaShaders&) = delete;
	LuaShaders& operator=(const LuaShaders&) = delete;

	/// Stores a copy; its id (a freed id is reused, last freed first).
	std::uint32_t AddProgram(const Program& program);
	/// False for id 0, an id beyond the store and a freed id.
	bool RemoveProgram(std::uint32_t id);
	/// Detaches and deletes the stage objects and the program; false when it holds none.
	static bool DeleteProgram(Program& program);

	/// Null for id 0 and ids beyond the store.
	Program* GetProgram(std::uint32_t id);
	const Program* GetProgram(std::uint32_t id) const;
	Program* GetProgram(lua_State* L, int index);
	const Program* GetProgram(lua_State* L, int index) const;
	/// The GL name of a record; 0 for ids beyond the store.
	std::uint32_t GetProgramName(std::uint32_t id) const;
	/// 0 for an argument of 0 or below.
	std::uint32_t GetProgramName(lua_State* L, int index) const;
	std::size_t Size() const { return programs.size(); }

	/// The store of the state's environment; null for a state without context.
	static LuaShaders* Of(lua_State* L);
	/// The shader functions into the table on top of the stack.
	static bool PushEntries(lua_State* L);

	/// -1 for no program, without asking GL; GL is asked once per name and record.
	static int GetUniformLocation(Program* program, const char* name);

	/// The record whose uniforms names resolve against; null for none or when its store is gone.
	static Program* GetActiveProgram();
	static void SetActiveProgram(LuaShaders* store, std::uint32_t slot);
	static void ClearActiveProgram() { SetActiveProgram(nullptr, 0); }

	/// gl.ActiveShader calls in progress; above 0 the uniform setters work outside drawing.
	static std::int32_t activeShaderDepth;

	std::string errorLog;

	static constexpr int UniformArraySize = 1024;
	static float fltUniformArrayBuf[UniformArraySize];
	static std::int32_t intUniformArrayBuf[UniformArraySize];

private:
	static LuaShaders* activeStore;
	static std::uint32_t activeSlot;

	std::vector<Program> programs;
	std::vector<std::uint32_t> freeSlots;

	static int CreateShader(lua_State* L);
	static int DeleteShader(lua_State* L);
	static int UseShader(lua_State* L);
	static int ActiveShader(lua_State* L);
	static int GetShaderLog(lua_State* L);

	// Uniforms and program parameters
	static int GetActiveUniforms(lua_State* L);
	static int GetUniformLocation(lua_State* L);
	static int GetSubroutineIndex(lua_State* L);
	static int Uniform(lua_State* L);
	static int UniformInt(lua_State* L);
	static int UniformArray(lua_State* L);
	static int UniformMatrix(lua_State* L);
	static int UniformSubroutine(lua_State* L);
	static int GetEngineUniformBufferDef(lua_State* L);
	static int GetEngineModelUniformDataDef(lua_State* L);
	static int GetEngineModelUniformDataSize(lua_State* L);
	static int SetUnitBufferUniforms(lua_State* L);
	static int SetFeatureBufferUniforms(lua_State* L);
	static int SetGeometryShaderParameter(lua_State* L);
	static int SetTesselationShaderParameter(lua_State* L);
};

/// The name of a uniform type as gl.GetActiveUniforms lists it ("float_vec2"); "unknown_type" for others.
const char* UniformTypeString(unsigned int type);
/// A uniform name without a trailing bracketed index ("lights[0]" gives "lights").
std::string CutUniformName(const std::string& name);
