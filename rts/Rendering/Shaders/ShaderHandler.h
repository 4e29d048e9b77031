// The registry of GLSL programs: drawers create their programs under an owner
// name ("[MiniMap]") and a program name, find them again, release them per owner
// and reload all of them at once. It also keeps the program cache (linked GL
// programs a reload replaced, by source key) and the program last enabled. One
// instance, `gShaderHandler`: the windowed view's (its view world owns it), or,
// where no view made one (tests), one created on first use and deleted by
// FreeInstance; it owns every registered program and every cached GL program. GL thread only (the load lock serialises it). Unsynced.
#pragma once

#include "Rendering/GL/myGL.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace Shader {
class IProgramObject;
class IShaderObject;
} // namespace Shader

class CShaderHandler {
public:
	using ProgramObjMap = std::unordered_map<std::string, Shader::IProgramObject*>;
	using ProgramTable = std::unordered_map<std::string, ProgramObjMap>;
	using ShaderCache = std::unordered_map<std::uint64_t, GLuint>;

	static CShaderHandler* GetInstance();
	/// Releases and deletes every program and every cached GL program; the context must be current.
	static void FreeInstance();

	~CShaderHandler();

	/// The existing program (with a warning) when the names are taken, else a new GLSL program.
	Shader::IProgramObject* CreateProgramObject(const std::string& poClass, const std::string& poName);
	/// Null when not registered; registers nothing.
	Shader::IProgramObject* GetProgramObject(const std::string& poClass, const std::string& poName) const;
	bool ReleaseProgramObject(const std::string& poClass, const std::string& poName);
	bool ReleaseProgramObjects(const std::string& poClass);
	void ReleaseProgramObjectsMap(ProgramObjMap& poMap);
	/// Reloads every program from disk with validation.
	void ReloadAll();
	/// A new GLSL stage; the program it is attached to owns it.
	static Shader::IShaderObject* CreateShaderObject(const std::string& soName, const std::string& soDefs,
	                                                 GLenum soType);

	ShaderCache& GetShaderCache() { return shaderCache; }
	const ProgramTable& GetProgramObjects() const { return programObjects; }

	static inline CShaderHandler* gShaderHandler = nullptr;

	Shader::IProgramObject* activeProgram = nullptr;

private:
	ProgramTable programObjects;
	ShaderCache shaderCache;
};
