/*
 * Implements the parts shared by all program kinds, the GLSL stage compile and the ARB assembly
 * program. A stage's text goes from disk or inline source into sourceText, then through
 * AssembleSource to the driver, and the compiled result is handed back to the caller through an
 * owning pointer. Programs keep stages, uniform states and texture bindings, and record themselves
 * in the shader handler while enabled. Enabling or linking an ARB program first goes through
 * RecompileIfNeeded, which compares flag hashes to decide whether Reload must run. The texture
 * name parser is one process-wide pointer used by AddTextureBinding.
 */
#include "Rendering/Shaders/Shader.h"

#include "Rendering/Shaders/ShaderHandler.h"
#include "System/FileSystem/FileHandler.h"
#include "System/Log/ILog.h"

#include <xxhash.h>

#include <algorithm>

LOG_REGISTER_SECTION_GLOBAL("Shader")

namespace Shader {
namespace {
	NullShaderObject nullShaderObjectInstance;
	NullProgramObject nullProgramObjectInstance("NullProgram");
	TextureNameParser textureNameParser = nullptr;

	// Each part ends its own line because the driver reads the parts as one joined text. This
	// header precedes the version line, and GLSL allows only white space and comments there, so it
	// must stay a comment.
	constexpr const char* VersionHeader = "// SHADER VERSION\n";
	constexpr const char* FlagsHeader = "// SHADER FLAGS\n";
	constexpr const char* SourceHeader = "// SHADER SOURCE\n";
	// Restarts line counting, so that line numbers in the compile log do not include the headers
	// and flags placed before the source.
	constexpr const char* LineReset = "#line 1\n";
} // namespace

// Points at a static instance. It must not be attached to a program, because a program deletes the
// stages it holds.
IShaderObject* nullShaderObject = &nullShaderObjectInstance;
NullProgramObject* nullProgramObject = &nullProgramObjectInstance;

void SetTextureNameParser(TextureNameParser parser)
{
	textureNameParser = parser;
}

TextureNameParser GetTextureNameParser()
{
	return textureNameParser;
}

std::unique_ptr<ILuaMatTexture> ParseTextureName(const std::string& name)
{
	return (textureNameParser != nullptr) ? textureNameParser(name) : nullptr;
}

bool glslIsValid(GLuint name)
{
	// Stays 0 if the query fails, so a name that is neither a shader nor a program counts as not
	// valid.
	GLint status = 0;
	if (glIsShader(name) != GL_FALSE)
		glGetShaderiv(name, GL_COMPILE_STATUS, &status);
	else
		glGetProgramiv(name, GL_LINK_STATUS, &status);
	return status != 0;
}

std::string glslGetLog(GLuint name)
{
	const bool isShader = glIsShader(name) != GL_FALSE;
	GLint length = 0;
	if (isShader)
		glGetShaderiv(name, GL_INFO_LOG_LENGTH, &length);
	else
		glGetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
	if (length <= 0)
		return {};
	std::string text(static_cast<std::size_t>(length), '\0');
	GLsizei written = 0;
	if (isShader)
		glGetShaderInfoLog(name, length, &written, text.data());
	else
		glGetProgramInfoLog(name, length, &written, text.data());
	// The reported length counts the terminating null while the written count does not. A log "ok"
	// gives length 3 and written 2, and the text shrinks to two characters.
	text.resize(static_cast<std::size_t>(std::clamp<GLsizei>(written, 0, length)));
	return text;
}

bool IShaderObject::IsInlineSource(const std::string& name)
{
	return name.size() > 10 && name.find("void main()") != std::string::npos;
}

std::string IShaderObject::GetShaderSource(const std::string& name)
{
	if (IsInlineSource(name))
		return name;

	const std::string path = "shaders/" + name;
	CFileHandler file(path, "rMmeb");
	if (!file.FileExists()) {
		LOG_SL("Shader", L_ERROR, "[%s] file not found \"%s\"", "GetShaderSource", path.c_str());
		return {};
	}
	std::string text;
	file.LoadStringData(text);
	// Reached only when a file was found: inline text and a missing file return earlier and leave
	// the request set.
	reloadRequested = false;
	return text;
}

bool IShaderObject::ReloadFromDisk()
{
	reloadRequested = true;
	std::string text = GetShaderSource(sourceName);
	if (text == sourceText)
		return false;
	sourceText = std::move(text);
	return true;
}

std::uint64_t IShaderObject::GetHash() const
{
	// Each hash seeds the next with its low 32 bits, so the result depends on which part holds a
	// text: "a" as source with "b" as flags is hashed differently from the reverse. Changing the
	// order or the first seed changes every key.
	const std::uint64_t h1 = XXH3_64bits_withSeed(sourceText.data(), sourceText.size(), 127);
	const std::uint64_t h2 = XXH3_64bits_withSeed(flagsText.data(), flagsText.size(), h1 & 0xFFFFFFFFu);
	return XXH3_64bits_withSeed(definitions.data(), definitions.size(), h2 & 0xFFFFFFFFu);
}

void SCompiledShaderObjectDeleter::operator()(SCompiledShaderObject* object) const
{
	// The id is 0 when no GL shader was created. For a shader still attached to a program, GL only
	// marks it here and frees it once it is detached.
	if (object->id != 0)
		glDeleteShader(object->id);
	delete object;
}

// Cuts from the first "#version " to the end of its line: "a\n#version 130\nb" leaves "a\nb" and
// gives "#version 130\n". Without a match both strings stay as they were, so a version found by an
// earlier call survives.
void GLSLShaderObject::ExtractGlslVersion(std::string& text, std::string& version)
{
	// The searched text is nine characters long, so a shorter string cannot hold it.
	if (text.size() <= 8)
		return;
	const std::size_t start = text.find("#version ");
	if (start == std::string::npos)
		return;
	const std::size_t newline = text.find('\n', start);
	const std::size_t end = (newline == std::string::npos) ? text.size() : newline + 1;
	version = text.substr(start, end - start);
	text.erase(start, end - start);
}

std::vector<std::string> GLSLShaderObject::AssembleSource(const std::string& source, const std::string& definitions,
                                                          const std::string& flagsText)
{
	std::string sourcePart = source;
	// The newline keeps the last definition and the first flag from running together on one line.
	std::string flagsPart = definitions + "\n" + flagsText;
	std::string version;
	// The flags part goes second, so that a version line there wins over the source's.
	ExtractGlslVersion(sourcePart, version);
	ExtractGlslVersion(flagsPart, version);
	// A version line that ended its text has no newline; without one the flags header would join
	// the directive.
	if (!version.empty() && version.back() != '\n')
		version += '\n';
	if (!flagsPart.empty() && flagsPart.back() != '\n')
		flagsPart += '\n';
	return {VersionHeader, version, FlagsHeader, flagsPart, SourceHeader, LineReset, sourcePart};
}

// Never returns null: a failed compile comes back with valid false and its log filled, and the
// caller must check. The returned pointer's deleter also deletes the GL shader.
GLSLShaderObject::CompiledShaderObjectUniquePtr GLSLShaderObject::CompileShaderObject()
{
	CompiledShaderObjectUniquePtr compiled(new SCompiledShaderObject());
	const std::vector<std::string> parts = AssembleSource(sourceText, definitions, flagsText);
	// Borrows the characters of parts, which must outlive both the GL call and the logging below.
	// The size 7 here, in the loop, in glShaderSource and in the log format must match the number
	// of strings AssembleSource returns.
	const char* strings[7];
	for (std::size_t i = 0; i < 7; i++)
		strings[i] = parts[i].c_str();

	compiled->id = glCreateShader(type);
	// Null lengths make GL read each string up to its terminating null.
	glShaderSource(compiled->id, 7, strings, nullptr);
	glCompileShader(compiled->id);
	compiled->valid = glslIsValid(compiled->id);
	compiled->log = glslGetLog(compiled->id);

	if (!compiled->valid && logReporting) {
		const char* shownName = IsInlineSource(sourceName) ? "unknown" : sourceName.c_str();
		LOG_SL("Shader", L_WARNING, "[GLSL-SO::%s] shader-object name: %s, compile-log:\n%s\n", "CompileShaderObject",
		       shownName, compiled->log.c_str());
		LOG_SL("Shader", L_WARNING, "\n%s%s%s%s%s%s%s", strings[0], strings[1], strings[2], strings[3], strings[4],
		       strings[5], strings[6]);
	}
	return compiled;
}

void IProgramObject::Enable()
{
	if (CShaderHandler::gShaderHandler != nullptr)
		CShaderHandler::gShaderHandler->activeProgram = this;
	bound = true;
}

void IProgramObject::Disable()
{
	// Clears the active program whichever one it was; a program enabled earlier is not restored.
	if (CShaderHandler::gShaderHandler != nullptr)
		CShaderHandler::gShaderHandler->activeProgram = nullptr;
	bound = false;
}

void IProgramObject::DeleteShaderObjects()
{
	for (IShaderObject* so : shaderObjects) {
		// Release comes before delete because the base stage destructor does not call it. Clearing
		// the list afterwards makes a second call harmless.
		so->Release();
		delete so;
	}
	shaderObjects.clear();
}

void IProgramObject::Release()
{
	// Flags and the attribute and output locations are kept; stages, states, bindings and log are
	// dropped. Pointers handed out by GetUniformState dangle after this.
	DeleteShaderObjects();
	uniformStates.clear();
	textureBindings.clear();
	log.clear();
	valid = false;
}

bool IProgramObject::RemoveShaderObject(GLenum soType)
{
	const auto it = std::find_if(shaderObjects.begin(), shaderObjects.end(),
	                             [soType](const IShaderObject* so) { return so->GetType() == soType; });
	// Tested before dereferencing, since the end iterator names no stage.
	if (it == shaderObjects.end())
		return false;
	(*it)->Release();
	delete *it;
	shaderObjects.erase(it);
	return true;
}

void IProgramObject::SetLogReporting(bool enable, bool shObjects)
{
	logReporting = enable;
	if (!shObjects)
		return;
	for (IShaderObject* so : shaderObjects)
		so->SetLogReporting(enable);
}

UniformState* IProgramObject::GetNewUniformState(const char* uniformName)
{
	const std::uint32_t hash = HashName(uniformName);
	// An existing entry is kept together with its state, and the name is used only when a new one
	// is built. Keys are 32-bit hashes, so two names with equal hashes would share one state.
	UniformState& state = uniformStates.try_emplace(hash, uniformName).first->second;
	state.SetLocation(GetUniformLoc(uniformName));
	return &state;
}

UniformState* IProgramObject::GetUniformState(const char* uniformName)
{
	const auto it = uniformStates.find(HashName(uniformName));
	// A known state is returned without asking for its location again; GetNewUniformState is the
	// call that refreshes it.
	if (it != uniformStates.end())
		return &it->second;
	return GetNewUniformState(uniformName);
}

void IProgramObject::AddTextureBinding(int texUnit, const std::string& luaTexName)
{
	std::unique_ptr<ILuaMatTexture> texture = ParseTextureName(luaTexName);
	if (texture == nullptr)
		return;
	// Replaces a texture already bound to this unit. A name that does not parse returned above, so
	// the unit keeps its previous texture.
	textureBindings[texUnit] = std::move(texture);
}

void IProgramObject::BindTextures() const
{
	for (const auto& [unit, texture] : textureBindings) {
		glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
		texture->Bind();
	}
	// Leaves unit 0 active, so that later texture calls do not change the last unit bound here.
	glActiveTexture(GL_TEXTURE0);
}

void IProgramObject::UnbindTextures() const
{
	for (const auto& [unit, texture] : textureBindings) {
		glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
		texture->Unbind();
	}
	glActiveTexture(GL_TEXTURE0);
}

void IProgramObject::RecompileIfNeeded(bool validate)
{
	// A last hash of 0 stands for never loaded and forces a reload that also rereads the sources.
	// Later flag changes recompile from the text already in memory.
	if (flags.GetLastHash() != 0 && !flags.HasChangedSinceReload())
		return;
	Reload(flags.GetLastHash() == 0, validate);
}

ARBProgramObject::ARBProgramObject(std::string programName) : IProgramObject(std::move(programName))
{
	// Assembly stages are bound one by one and no linked GL program exists, so the id is a filler
	// value that differs from the usual 0.
	programId = ~0u;
}

void ARBProgramObject::Enable()
{
	RecompileIfNeeded(true);
	for (const IShaderObject* so : shaderObjects) {
		glEnable(so->GetType());
		glBindProgramARB(so->GetType(), so->GetObjID());
	}
	IProgramObject::Enable();
}

void ARBProgramObject::Disable()
{
	for (const IShaderObject* so : shaderObjects) {
		glBindProgramARB(so->GetType(), 0);
		glDisable(so->GetType());
	}
	IProgramObject::Disable();
}

void ARBProgramObject::Link()
{
	// Must run before the check below, which reads the validity that compiling the stages
	// produces. With no stages the check yields true.
	RecompileIfNeeded(false);
	valid =
	    std::all_of(shaderObjects.begin(), shaderObjects.end(), [](const IShaderObject* so) { return so->IsValid(); });
}

void ARBProgramObject::Reload(bool reloadFromDisk, bool validate)
{
	for (IShaderObject* so : shaderObjects) {
		if (reloadFromDisk)
			so->ReloadFromDisk();
		so->Compile();
	}
	// Records the flags just compiled; RecompileIfNeeded compares against this to skip the next
	// reload.
	flags.MarkReloaded(flags.CalcHash());
	if (validate)
		Validate();
}

void ARBProgramObject::SetUniform1i(int idx, int v0)
{
	// Integers travel as floats, which are exact only up to 16777216 in magnitude; unused
	// components become 0.
	SetUniform4f(idx, float(v0), 0.0f, 0.0f, 0.0f);
}
void ARBProgramObject::SetUniform2i(int idx, int v0, int v1)
{
	SetUniform4f(idx, float(v0), float(v1), 0.0f, 0.0f);
}
void ARBProgramObject::SetUniform3i(int idx, int v0, int v1, int v2)
{
	SetUniform4f(idx, float(v0), float(v1), float(v2), 0.0f);
}
void ARBProgramObject::SetUniform4i(int idx, int v0, int v1, int v2, int v3)
{
	SetUniform4f(idx, float(v0), float(v1), float(v2), float(v3));
}
void ARBProgramObject::SetUniform1f(int idx, float v0)
{
	SetUniform4f(idx, v0, 0.0f, 0.0f, 0.0f);
}
void ARBProgramObject::SetUniform2f(int idx, float v0, float v1)
{
	SetUniform4f(idx, v0, v1, 0.0f, 0.0f);
}
void ARBProgramObject::SetUniform3f(int idx, float v0, float v1, float v2)
{
	SetUniform4f(idx, v0, v1, v2, 0.0f);
}
void ARBProgramObject::SetUniform4f(int idx, float v0, float v1, float v2, float v3)
{
	// SetUniformTarget has to be called first, since the target starts at -1, which is no GL
	// target.
	glProgramEnvParameter4fARB(static_cast<GLenum>(uniformTarget), static_cast<GLuint>(idx), v0, v1, v2, v3);
}

namespace {
	// Reads exactly N values and pads with zeros, because GL reads four floats from the pointer: N
	// = 2 with {3, 5} sends (3, 5, 0, 0).
	template <int N, typename T> void EnvParameterFromArray(int target, int idx, const T* v)
	{
		float f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
		for (int i = 0; i < N; i++)
			f[i] = static_cast<float>(v[i]);
		glProgramEnvParameter4fvARB(static_cast<GLenum>(target), static_cast<GLuint>(idx), f);
	}
} // namespace

void ARBProgramObject::SetUniform2iv(int idx, const int* v)
{
	EnvParameterFromArray<2>(uniformTarget, idx, v);
}
void ARBProgramObject::SetUniform3iv(int idx, const int* v)
{
	EnvParameterFromArray<3>(uniformTarget, idx, v);
}
void ARBProgramObject::SetUniform4iv(int idx, const int* v)
{
	EnvParameterFromArray<4>(uniformTarget, idx, v);
}
void ARBProgramObject::SetUniform2fv(int idx, const float* v)
{
	EnvParameterFromArray<2>(uniformTarget, idx, v);
}
void ARBProgramObject::SetUniform3fv(int idx, const float* v)
{
	EnvParameterFromArray<3>(uniformTarget, idx, v);
}
void ARBProgramObject::SetUniform4fv(int idx, const float* v)
{
	EnvParameterFromArray<4>(uniformTarget, idx, v);
}
// Environment parameters hold one vector each: the counted forms set their first element.
void ARBProgramObject::SetUniform1iv(int idx, int, const int* v)
{
	// The count is ignored, so v must point to at least one value even when the count is 0.
	SetUniform1i(idx, v[0]);
}
void ARBProgramObject::SetUniform2iv(int idx, int, const int* v)
{
	// Two arguments select the form without a count, so this does not call itself.
	SetUniform2iv(idx, v);
}
void ARBProgramObject::SetUniform3iv(int idx, int, const int* v)
{
	SetUniform3iv(idx, v);
}
void ARBProgramObject::SetUniform4iv(int idx, int, const int* v)
{
	SetUniform4iv(idx, v);
}
void ARBProgramObject::SetUniform1fv(int idx, int, const float* v)
{
	SetUniform1f(idx, v[0]);
}
void ARBProgramObject::SetUniform2fv(int idx, int, const float* v)
{
	SetUniform2fv(idx, v);
}
void ARBProgramObject::SetUniform3fv(int idx, int, const float* v)
{
	SetUniform3fv(idx, v);
}
void ARBProgramObject::SetUniform4fv(int idx, int, const float* v)
{
	SetUniform4fv(idx, v);
}
} // namespace Shader
