// Shader stages and programs. A stage (IShaderObject) is one GLSL stage whose
// source comes from a "shaders/" file or inline text and is assembled with the
// program's flags in a fixed layout; a program (IProgramObject) owns its stages,
// flags, cached uniform states, texture bindings and attribute and output
// locations. The GLSL kind compiles, links, recompiles when its flags change and
// reuses linked programs through the shader handler's cache; the ARB kind binds
// assembly programs; the null kind does nothing. Users or the shader handler own
// the programs; GL thread only. Unsynced.
#pragma once

#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/ShaderStates.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

/// A texture a program binds to one unit before drawing; the Lua rendering layer
/// provides the parsed forms of its texture names.
class ILuaMatTexture {
public:
	virtual ~ILuaMatTexture() = default;
	virtual void Bind() const = 0;
	virtual void Unbind() const = 0;
};

namespace Shader {
/// Turns a Lua texture name into a bindable texture; null when the name does not parse.
using TextureNameParser = std::unique_ptr<ILuaMatTexture> (*)(const std::string& name);
/// Installed by the Lua rendering layer; until then no name parses. Null restores that.
void SetTextureNameParser(TextureNameParser parser);
/// The installed parser, so that a loader may put its own in front for one load.
TextureNameParser GetTextureNameParser();
std::unique_ptr<ILuaMatTexture> ParseTextureName(const std::string& name);

/// Compile status of a shader name, else link status of a program name.
bool glslIsValid(GLuint name);
/// The whole info log of a shader or program name; empty when the driver wrote none.
std::string glslGetLog(GLuint name);

class IShaderObject {
public:
	IShaderObject(GLenum shaderType, std::string source, std::string defs = "")
	    : type(shaderType), sourceName(std::move(source)), definitions(std::move(defs))
	{
	}
	virtual ~IShaderObject() = default;
	IShaderObject(const IShaderObject&) = delete;
	IShaderObject& operator=(const IShaderObject&) = delete;

	virtual void Compile() {}
	virtual void Release() {}

	/// Inline text (longer than 10 characters, holding "void main()") is returned as it
	/// is; anything else is read from "shaders/" + name. A missing file logs and gives "".
	std::string GetShaderSource(const std::string& name);
	/// Marks the stage reloaded and rereads its source; true when the text changed.
	bool ReloadFromDisk();
	/// Chained XXH3 over source, flags text and definitions; name and type stay out.
	std::uint64_t GetHash() const;

	static bool IsInlineSource(const std::string& name);

	GLuint GetObjID() const { return objectId; }
	GLenum GetType() const { return type; }
	bool IsValid() const { return valid; }
	bool IsReloadRequested() const { return reloadRequested; }
	void ClearReloadRequested() { reloadRequested = false; }
	void SetLogReporting(bool b) { logReporting = b; }
	void SetFlagsText(std::string text) { flagsText = std::move(text); }
	const std::string& GetSourceName() const { return sourceName; }
	const std::string& GetSourceText() const { return sourceText; }
	const std::string& GetDefinitions() const { return definitions; }
	const std::string& GetFlagsText() const { return flagsText; }

protected:
	GLuint objectId = 0;
	GLenum type;
	bool logReporting = true;
	bool valid = false;
	bool reloadRequested = false;
	std::string sourceName;
	std::string sourceText;
	std::string definitions;
	std::string flagsText;
};

class NullShaderObject : public IShaderObject {
public:
	NullShaderObject() : IShaderObject(0, "") {}
};

/// The result of one compile: assembled, compiled and kept only until its program attached it.
struct SCompiledShaderObject {
	GLuint id = 0;
	bool valid = false;
	std::string log;
};
struct SCompiledShaderObjectDeleter {
	void operator()(SCompiledShaderObject* object) const;
};

class GLSLShaderObject : public IShaderObject {
public:
	using CompiledShaderObject = SCompiledShaderObject;
	using CompiledShaderObjectUniquePtr = std::unique_ptr<SCompiledShaderObject, SCompiledShaderObjectDeleter>;

	using IShaderObject::IShaderObject;

	/// The seven strings handed to the compiler, in order: the version header, the
	/// version, the flags header, definitions and flags, the source header, "#line 1"
	/// and the source without its version line.
	static std::vector<std::string> AssembleSource(const std::string& source, const std::string& definitions,
	                                               const std::string& flagsText);
	/// Moves the first "#version " line of `text` (longer than 8 characters) into `version`.
	static void ExtractGlslVersion(std::string& text, std::string& version);

	CompiledShaderObjectUniquePtr CompileShaderObject();
};

extern IShaderObject* nullShaderObject;

class IProgramObject {
public:
	explicit IProgramObject(std::string programName) : name(std::move(programName)) {}
	virtual ~IProgramObject() = default;
	IProgramObject(const IProgramObject&) = delete;
	IProgramObject& operator=(const IProgramObject&) = delete;

	virtual void BindAttribLocation(const std::string&, GLuint) {}
	virtual void BindOutputLocation(const std::string&, GLuint) {}
	virtual void Enable();
	virtual void Disable();
	virtual void EnableRaw() {}
	virtual void DisableRaw() {}
	virtual void Link() = 0;
	virtual bool Validate() = 0;
	virtual void Release();
	virtual void Reload(bool reloadFromDisk, bool validate) = 0;
	virtual void SetUniformTarget(int) {}
	virtual void SetUniformLocation(const std::string&) {}

	// By index: the position of a SetUniformLocation call (GLSL), an environment
	// parameter (ARB).
	virtual void SetUniform1i(int idx, int v0) = 0;
	virtual void SetUniform2i(int idx, int v0, int v1) = 0;
	virtual void SetUniform3i(int idx, int v0, int v1, int v2) = 0;
	virtual void SetUniform4i(int idx, int v0, int v1, int v2, int v3) = 0;
	virtual void SetUniform1f(int idx, float v0) = 0;
	virtual void SetUniform2f(int idx, float v0, float v1) = 0;
	virtual void SetUniform3f(int idx, float v0, float v1, float v2) = 0;
	virtual void SetUniform4f(int idx, float v0, float v1, float v2, float v3) = 0;
	virtual void SetUniform2iv(int idx, const int* v) = 0;
	virtual void SetUniform3iv(int idx, const int* v) = 0;
	virtual void SetUniform4iv(int idx, const int* v) = 0;
	virtual void SetUniform2fv(int idx, const float* v) = 0;
	virtual void SetUniform3fv(int idx, const float* v) = 0;
	virtual void SetUniform4fv(int idx, const float* v) = 0;
	virtual void SetUniform1iv(int idx, int count, const int* v) = 0;
	virtual void SetUniform2iv(int idx, int count, const int* v) = 0;
	virtual void SetUniform3iv(int idx, int count, const int* v) = 0;
	virtual void SetUniform4iv(int idx, int count, const int* v) = 0;
	virtual void SetUniform1fv(int idx, int count, const float* v) = 0;
	virtual void SetUniform2fv(int idx, int count, const float* v) = 0;
	virtual void SetUniform3fv(int idx, int count, const float* v) = 0;
	virtual void SetUniform4fv(int idx, int count, const float* v) = 0;
	virtual void SetUniformMatrix2fv(int, bool, const float*) {}
	virtual void SetUniformMatrix3fv(int, bool, const float*) {}
	virtual void SetUniformMatrix4fv(int, bool, const float*) {}

	// By state: the base forwards to the index forms with the state's location.
	virtual void SetUniform(UniformState* u, int v0) { SetUniform1i(u->GetLocation(), v0); }
	virtual void SetUniform(UniformState* u, float v0) { SetUniform1f(u->GetLocation(), v0); }
	virtual void SetUniform(UniformState* u, int v0, int v1) { SetUniform2i(u->GetLocation(), v0, v1); }
	virtual void SetUniform(UniformState* u, float v0, float v1) { SetUniform2f(u->GetLocation(), v0, v1); }
	virtual void SetUniform(UniformState* u, int v0, int v1, int v2) { SetUniform3i(u->GetLocation(), v0, v1, v2); }
	virtual void SetUniform(UniformState* u, float v0, float v1, float v2)
	{
		SetUniform3f(u->GetLocation(), v0, v1, v2);
	}
	virtual void SetUniform(UniformState* u, int v0, int v1, int v2, int v3)
	{
		SetUniform4i(u->GetLocation(), v0, v1, v2, v3);
	}
	virtual void SetUniform(UniformState* u, float v0, float v1, float v2, float v3)
	{
		SetUniform4f(u->GetLocation(), v0, v1, v2, v3);
	}
	virtual void SetUniform1v(UniformState* u, int count, const int* v) { SetUniform1iv(u->GetLocation(), count, v); }
	virtual void SetUniform1v(UniformState* u, int count, const float* v) { SetUniform1fv(u->GetLocation(), count, v); }
	virtual void SetUniform2v(UniformState* u, int count, const int* v) { SetUniform2iv(u->GetLocation(), count, v); }
	virtual void SetUniform2v(UniformState* u, int count, const float* v) { SetUniform2fv(u->GetLocation(), count, v); }
	virtual void SetUniform3v(UniformState* u, int count, const int* v) { SetUniform3iv(u->GetLocation(), count, v); }
	virtual void SetUniform3v(UniformState* u, int count, const float* v) { SetUniform3fv(u->GetLocation(), count, v); }
	virtual void SetUniform4v(UniformState* u, int count, const int* v) { SetUniform4iv(u->GetLocation(), count, v); }
	virtual void SetUniform4v(UniformState* u, int count, const float* v) { SetUniform4fv(u->GetLocation(), count, v); }
	virtual void SetUniformMatrix2x2(UniformState* u, bool transp, const float* v)
	{
		SetUniformMatrix2fv(u->GetLocation(), transp, v);
	}
	virtual void SetUniformMatrix3x3(UniformState* u, bool transp, const float* v)
	{
		SetUniformMatrix3fv(u->GetLocation(), transp, v);
	}
	virtual void SetUniformMatrix4x4(UniformState* u, bool transp, const float* v)
	{
		SetUniformMatrix4fv(u->GetLocation(), transp, v);
	}

	virtual int GetUniformLoc(const std::string& uniformName) = 0;
	virtual int GetUniformType(int idx) = 0;

	/// The program now owns the stage.
	void AttachShaderObject(IShaderObject* so) { shaderObjects.push_back(so); }
	/// Releases and deletes the first stage of that type; false when there is none.
	bool RemoveShaderObject(GLenum soType);
	void SetLogReporting(bool enable, bool shObjects = true);

	/// A new state for the name unless its hash has one; either way its location is
	/// looked up again. Adding a state may move the others.
	UniformState* GetNewUniformState(const char* uniformName);
	/// The state under the name's hash, created when missing; never null.
	UniformState* GetUniformState(const char* uniformName);
	UniformState* GetUniformState(const std::string& uniformName) { return GetUniformState(uniformName.c_str()); }

	template <typename... T> void SetUniform(const char* uniformName, T... v)
	{
		SetUniform(GetUniformState(uniformName), v...);
	}
	void SetUniform3v(const char* uniformName, const float* v) { SetUniform3v(GetUniformState(uniformName), 1, v); }
	void SetUniformMatrix4x4(const char* uniformName, bool transp, const float* v)
	{
		SetUniformMatrix4x4(GetUniformState(uniformName), transp, v);
	}

	/// Ignored when the name does not parse.
	void AddTextureBinding(int texUnit, const std::string& luaTexName);
	void BindTextures() const;
	void UnbindTextures() const;

	/// Reloads when the flags changed or the program never loaded (then from disk).
	void RecompileIfNeeded(bool validate);
	/// Builds this program from a Lua shader-definition file; true when it linked and
	/// validated. Defined with the Lua definitions: callers link tarnel_luashaders.
	bool LoadFromLua(const std::string& fileName);
	void PrintDebugInfo() {}

	const std::string& GetName() const { return name; }
	const std::string& GetLog() const { return log; }
	GLuint GetObjID() const { return programId; }
	bool IsValid() const { return valid; }
	bool IsBound() const { return bound; }
	const std::vector<IShaderObject*>& GetShaderObjs() const { return shaderObjects; }
	ShaderFlags& GetFlags() { return flags; }
	const std::unordered_map<std::uint32_t, UniformState>& GetUniformStates() const { return uniformStates; }
	std::unordered_map<std::uint32_t, UniformState>& GetUniformStates() { return uniformStates; }

	ShaderFlags flags;

protected:
	void DeleteShaderObjects();

	std::string name;
	std::string log;
	GLuint programId = 0;
	bool logReporting = true;
	bool valid = false;
	bool bound = false;
	std::vector<IShaderObject*> shaderObjects;
	std::unordered_map<std::uint32_t, UniformState> uniformStates;
	std::map<int, std::shared_ptr<const ILuaMatTexture>> textureBindings;
	// Ordered, so that the program-cache key does not depend on insertion order.
	std::map<std::string, GLuint> attribLocations;
	std::map<std::string, GLuint> outputLocations;
};

class NullProgramObject : public IProgramObject {
public:
	using IProgramObject::IProgramObject;
	void Enable() override {}
	void Disable() override {}
	void Link() override {}
	bool Validate() override { return true; }
	void Release() override {}
	void Reload(bool, bool) override {}
	void SetUniform1i(int, int) override {}
	void SetUniform2i(int, int, int) override {}
	void SetUniform3i(int, int, int, int) override {}
	void SetUniform4i(int, int, int, int, int) override {}
	void SetUniform1f(int, float) override {}
	void SetUniform2f(int, float, float) override {}
	void SetUniform3f(int, float, float, float) override {}
	void SetUniform4f(int, float, float, float, float) override {}
	void SetUniform2iv(int, const int*) override {}
	void SetUniform3iv(int, const int*) override {}
	void SetUniform4iv(int, const int*) override {}
	void SetUniform2fv(int, const float*) override {}
	void SetUniform3fv(int, const float*) override {}
	void SetUniform4fv(int, const float*) override {}
	void SetUniform1iv(int, int, const int*) override {}
	void SetUniform2iv(int, int, const int*) override {}
	void SetUniform3iv(int, int, const int*) override {}
	void SetUniform4iv(int, int, const int*) override {}
	void SetUniform1fv(int, int, const float*) override {}
	void SetUniform2fv(int, int, const float*) override {}
	void SetUniform3fv(int, int, const float*) override {}
	void SetUniform4fv(int, int, const float*) override {}
	int GetUniformLoc(const std::string&) override { return -1; }
	int GetUniformType(int) override { return -1; }
};

/// Assembly vertex and fragment programs: each stage's GL name is bound under its
/// type, and uniforms are environment parameters of the uniform target.
class ARBProgramObject : public IProgramObject {
public:
	explicit ARBProgramObject(std::string programName);

	void Enable() override;
	void Disable() override;
	void Link() override;
	bool Validate() override { return true; }
	void Reload(bool reloadFromDisk, bool validate) override;
	void SetUniformTarget(int target) override { uniformTarget = target; }
	int GetUnitformTarget() const { return uniformTarget; }

	void SetUniform1i(int idx, int v0) override;
	void SetUniform2i(int idx, int v0, int v1) override;
	void SetUniform3i(int idx, int v0, int v1, int v2) override;
	void SetUniform4i(int idx, int v0, int v1, int v2, int v3) override;
	void SetUniform1f(int idx, float v0) override;
	void SetUniform2f(int idx, float v0, float v1) override;
	void SetUniform3f(int idx, float v0, float v1, float v2) override;
	void SetUniform4f(int idx, float v0, float v1, float v2, float v3) override;
	void SetUniform2iv(int idx, const int* v) override;
	void SetUniform3iv(int idx, const int* v) override;
	void SetUniform4iv(int idx, const int* v) override;
	void SetUniform2fv(int idx, const float* v) override;
	void SetUniform3fv(int idx, const float* v) override;
	void SetUniform4fv(int idx, const float* v) override;
	void SetUniform1iv(int idx, int count, const int* v) override;
	void SetUniform2iv(int idx, int count, const int* v) override;
	void SetUniform3iv(int idx, int count, const int* v) override;
	void SetUniform4iv(int idx, int count, const int* v) override;
	void SetUniform1fv(int idx, int count, const float* v) override;
	void SetUniform2fv(int idx, int count, const float* v) override;
	void SetUniform3fv(int idx, int count, const float* v) override;
	void SetUniform4fv(int idx, int count, const float* v) override;
	int GetUniformLoc(const std::string&) override { return -1; }
	int GetUniformType(int) override { return -1; }

private:
	int uniformTarget = -1;
};

class GLSLProgramObject : public IProgramObject {
public:
	explicit GLSLProgramObject(std::string programName);
	~GLSLProgramObject() override;

	void BindAttribLocation(const std::string& attribName, GLuint location) override;
	void BindOutputLocation(const std::string& outputName, GLuint location) override;
	void Enable() override;
	void Disable() override { DisableRaw(); }
	void EnableRaw() override;
	void DisableRaw() override;
	void Link() override;
	bool Validate() override;
	void Release() override;
	void Reload(bool reloadFromDisk, bool validate) override;
	void SetUniformLocation(const std::string& uniformName) override;

	void SetUniform1i(int idx, int v0) override { SetUniform(StateAt(idx), v0); }
	void SetUniform2i(int idx, int v0, int v1) override { SetUniform(StateAt(idx), v0, v1); }
	void SetUniform3i(int idx, int v0, int v1, int v2) override { SetUniform(StateAt(idx), v0, v1, v2); }
	void SetUniform4i(int idx, int v0, int v1, int v2, int v3) override { SetUniform(StateAt(idx), v0, v1, v2, v3); }
	void SetUniform1f(int idx, float v0) override { SetUniform(StateAt(idx), v0); }
	void SetUniform2f(int idx, float v0, float v1) override { SetUniform(StateAt(idx), v0, v1); }
	void SetUniform3f(int idx, float v0, float v1, float v2) override { SetUniform(StateAt(idx), v0, v1, v2); }
	void SetUniform4f(int idx, float v0, float v1, float v2, float v3) override
	{
		SetUniform(StateAt(idx), v0, v1, v2, v3);
	}
	void SetUniform2iv(int idx, const int* v) override { SetUniform2v(StateAt(idx), 1, v); }
	void SetUniform3iv(int idx, const int* v) override { SetUniform3v(StateAt(idx), 1, v); }
	void SetUniform4iv(int idx, const int* v) override { SetUniform4v(StateAt(idx), 1, v); }
	void SetUniform2fv(int idx, const float* v) override { SetUniform2v(StateAt(idx), 1, v); }
	void SetUniform3fv(int idx, const float* v) override { SetUniform3v(StateAt(idx), 1, v); }
	void SetUniform4fv(int idx, const float* v) override { SetUniform4v(StateAt(idx), 1, v); }
	void SetUniform1iv(int idx, int count, const int* v) override { SetUniform1v(StateAt(idx), count, v); }
	void SetUniform2iv(int idx, int count, const int* v) override { SetUniform2v(StateAt(idx), count, v); }
	void SetUniform3iv(int idx, int count, const int* v) override { SetUniform3v(StateAt(idx), count, v); }
	void SetUniform4iv(int idx, int count, const int* v) override { SetUniform4v(StateAt(idx), count, v); }
	void SetUniform1fv(int idx, int count, const float* v) override { SetUniform1v(StateAt(idx), count, v); }
	void SetUniform2fv(int idx, int count, const float* v) override { SetUniform2v(StateAt(idx), count, v); }
	void SetUniform3fv(int idx, int count, const float* v) override { SetUniform3v(StateAt(idx), count, v); }
	void SetUniform4fv(int idx, int count, const float* v) override { SetUniform4v(StateAt(idx), count, v); }
	void SetUniformMatrix2fv(int idx, bool transp, const float* v) override
	{
		SetUniformMatrix2x2(StateAt(idx), transp, v);
	}
	void SetUniformMatrix3fv(int idx, bool transp, const float* v) override
	{
		SetUniformMatrix3x3(StateAt(idx), transp, v);
	}
	void SetUniformMatrix4fv(int idx, bool transp, const float* v) override
	{
		SetUniformMatrix4x4(StateAt(idx), transp, v);
	}

	using IProgramObject::SetUniform;
	using IProgramObject::SetUniform3v;
	using IProgramObject::SetUniformMatrix4x4;
	void SetUniform(UniformState* u, int v0) override;
	void SetUniform(UniformState* u, float v0) override;
	void SetUniform(UniformState* u, int v0, int v1) override;
	void SetUniform(UniformState* u, float v0, float v1) override;
	void SetUniform(UniformState* u, int v0, int v1, int v2) override;
	void SetUniform(UniformState* u, float v0, float v1, float v2) override;
	void SetUniform(UniformState* u, int v0, int v1, int v2, int v3) override;
	void SetUniform(UniformState* u, float v0, float v1, float v2, float v3) override;
	void SetUniform1v(UniformState* u, int count, const int* v) override;
	void SetUniform1v(UniformState* u, int count, const float* v) override;
	void SetUniform2v(UniformState* u, int count, const int* v) override;
	void SetUniform2v(UniformState* u, int count, const float* v) override;
	void SetUniform3v(UniformState* u, int count, const int* v) override;
	void SetUniform3v(UniformState* u, int count, const float* v) override;
	void SetUniform4v(UniformState* u, int count, const int* v) override;
	void SetUniform4v(UniformState* u, int count, const float* v) override;
	void SetUniformMatrix2x2(UniformState* u, bool transp, const float* v) override;
	void SetUniformMatrix3x3(UniformState* u, bool transp, const float* v) override;
	void SetUniformMatrix4x4(UniformState* u, bool transp, const float* v) override;

	int GetUniformLoc(const std::string& uniformName) override;
	int GetUniformType(int idx) override;

	std::uint64_t GetSourceHash() const { return sourceHash; }

private:
	/// The state of the idx-th SetUniformLocation name, or null.
	UniformState* StateAt(int idx)
	{
		if (idx < 0 || static_cast<std::size_t>(idx) >= uniformLocationStates.size())
			return nullptr;
		UniformState* state = uniformLocationStates[idx];
		return (state != nullptr) ? state : FindLocationState(idx);
	}
	/// Looks the idx-th name's state up and keeps it for the next index-based set.
	UniformState* FindLocationState(int idx);
	/// The cache key of the current stages, flags and locations.
	std::uint64_t CalcSourceHash(std::uint32_t flagsHash) const;
	/// Compiles, attaches, binds the locations and links; false when a stage failed.
	bool CompileAndLink();
	/// Gives every active uniform's state location -1 until the state copy places it.
	void ResetActiveUniformLocations();
	/// Validates for the log only: a program that links may still be refused by the
	/// driver while its samplers are unset, and its uniforms must reach it all the same.
	void ValidateForLog();

	std::vector<std::uint64_t> uniformLocationHashes;
	// The states the positions resolved to: the map's nodes never move, and only a
	// release (which empties the map) forgets them.
	std::vector<UniformState*> uniformLocationStates;
	std::uint64_t sourceHash = 0;
};

extern NullProgramObject* nullProgramObject;

/// Enables a program for the token's lifetime; a null program is left alone.
class ShaderEnabledToken {
public:
	explicit ShaderEnabledToken(IProgramObject* p) : prog(p)
	{
		if (prog != nullptr)
			prog->Enable();
	}
	~ShaderEnabledToken()
	{
		if (prog != nullptr)
			prog->Disable();
	}
	ShaderEnabledToken(const ShaderEnabledToken&) = delete;
	ShaderEnabledToken& operator=(const ShaderEnabledToken&) = delete;

private:
	IProgramObject* prog;
};
} // namespace Shader
