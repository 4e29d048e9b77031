// The GLSL program: reload through the program cache, cached uniform uploads.
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/GLSLCopyState.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>

CONFIG(bool, UseShaderCache)
    .defaultValue(true)
    .description("If already compiled shaders should be shared via a cache, reducing compiles of already compiled "
                 "shaders.");

namespace Shader {
namespace {
	// Asked again at each Reload of a valid program, so a changed setting counts from the next
	// reload. Without a config handler the cache is on.
	bool UseShaderCache()
	{
		return configHandler == nullptr || configHandler->Get<bool>("UseShaderCache");
	}

	/// Stores N values given as separate arguments; slots N to 3 become 0. False when nothing changed.
	template <typename T, std::size_t N> bool StoreScalars(UniformState* u, const T (&v)[N])
	{
		// Values are compared and stored as bit patterns, so int 1 and float 1.0f count as
		// different values. That needs elements exactly as wide as a slot.
		static_assert(sizeof(T) == 4);
		std::int32_t* slots = u->GetIntValues();
		bool same = std::memcmp(slots, v, sizeof(v)) == 0;
		// The unused slots take part in the check: after (1, 2) is stored, setting the single
		// value 1 finds 2 in slot 1 and counts as a change.
		for (std::size_t i = N; i < 4; i++)
			same = same && slots[i] == 0;
		if (same)
			return false;
		std::memcpy(slots, v, sizeof(v));
		std::fill(slots + N, slots + 4, 0);
		return true;
	}

	/// Stores `count` elements of N values. Every value takes part in the check, so a change
	/// in a later element is sent too; an array larger than the cache is always sent and
	/// leaves the never-set mark, so that a reload reads its value back from the program.
	template <std::size_t N, typename T> bool StoreArray(UniformState* u, int count, const T* v)
	{
		static_assert(sizeof(T) == 4);
		if (count <= 0)
			return false;
		std::int32_t* slots = u->GetIntValues();
		const std::size_t total = static_cast<std::size_t>(count) * N;
		// The cache has 16 slots: four 4-vectors fill it exactly, while five need 20 and are not
		// cached.
		if (total > 16) {
			std::fill(slots, slots + 4, UniformState::NeverSet);
			return true;
		}
		// Two 3-vectors compare 6 words, or 24 bytes, and need no tail check. A single int
		// compares one word and also wants slots 1 to 3 to be 0.
		bool same = std::memcmp(slots, v, total * 4) == 0;
		for (std::size_t i = total; i < 4; i++)
			same = same && slots[i] == 0;
		if (same)
			return false;
		std::memcpy(slots, v, total * 4);
		for (std::size_t i = total; i < 4; i++)
			slots[i] = 0;
		return true;
	}

	// M is the number of floats in the matrix, not its side: 4, 9 or 16.
	template <std::size_t M> bool StoreMatrix(UniformState* u, bool transp, const float* v)
	{
		std::int32_t* slots = u->GetIntValues();
		const int t = transp ? 1 : 0;
		// The transpose flag belongs to the value, because the same floats with the other flag
		// make a different matrix.
		if (std::memcmp(slots, v, M * 4) == 0 && u->GetTranspose() == t)
			return false;
		std::memcpy(slots, v, M * 4);
		u->SetTranspose(t);
		return true;
	}

	// The hash so far seeds the next one, so the result depends on the order in which the pieces
	// are mixed in.
	void MixHash(std::uint64_t& h, const void* bytes, std::size_t size)
	{
		h = XXH3_64bits_withSeed(bytes, size, h);
	}
} // namespace

// The GL program is created at once, so constructing an object needs a current GL context.
GLSLProgramObject::GLSLProgramObject(std::string programName) : IProgramObject(std::move(programName))
{
	programId = glCreateProgram();
}

GLSLProgramObject::~GLSLProgramObject()
{
	GLSLProgramObject::Release();
}

// Recorded in the map and nothing more; CompileAndLink hands it to GL before the next link.
// Binding the same name again replaces its location, and the new location changes the source hash.
void GLSLProgramObject::BindAttribLocation(const std::string& attribName, GLuint location)
{
	attribLocations[attribName] = location;
}

void GLSLProgramObject::BindOutputLocation(const std::string& outputName, GLuint location)
{
	outputLocations[outputName] = location;
}

void GLSLProgramObject::Enable()
{
	// Comes before EnableRaw because Reload replaces programId, and the copy of the uniforms ends
	// with no program current.
	RecompileIfNeeded(true);
	EnableRaw();
}

void GLSLProgramObject::EnableRaw()
{
	glUseProgram(programId);
	IProgramObject::Enable();
}

void GLSLProgramObject::DisableRaw()
{
	IProgramObject::Disable();
	glUseProgram(0);
}

void GLSLProgramObject::Link()
{
	RecompileIfNeeded(false);
}

// Overwrites `valid`, which until then tells whether the link succeeded, and appends to the log
// rather than replacing it.
bool GLSLProgramObject::Validate()
{
	glValidateProgram(programId);
	GLint status = 0;
	glGetProgramiv(programId, GL_VALIDATE_STATUS, &status);
	valid = status != 0;
	log += glslGetLog(programId);
	if (!valid && logReporting)
		LOG_SL("Shader", L_ERROR, "[GLSL-PO::%s] program-object name: %s is not valid. Log:\n%s", "Validate",
		       name.c_str(), log.c_str());
	return valid;
}

// Runs Validate for its log output and then restores the link result. Reload relies on `valid` to
// decide whether a program may be cached and read from, and GL's validation also depends on the GL
// state of the moment.
void GLSLProgramObject::ValidateForLog()
{
	const bool linked = valid;
	Validate();
	valid = linked;
}

void GLSLProgramObject::Release()
{
	IProgramObject::Release();
	// The cached pointers lead into uniformStates and are dropped, while the hashes stay, so
	// FindLocationState can still look the indices up by name hash.
	std::fill(uniformLocationStates.begin(), uniformLocationStates.end(), nullptr);
	if (programId != 0)
		glDeleteProgram(programId);
	flags.Clear();
	// With the id at 0, a second Release, such as the destructor's after an explicit one, deletes
	// nothing.
	programId = 0;
	sourceHash = 0;
}

// The two vectors run in parallel, and the order of the calls defines the index: the first name
// gets 0, the second 1. A repeated name gets another index.
void GLSLProgramObject::SetUniformLocation(const std::string& uniformName)
{
	uniformLocationHashes.push_back(HashName(uniformName));
	uniformLocationStates.push_back(GetUniformState(uniformName));
}

UniformState* GLSLProgramObject::FindLocationState(int idx)
{
	// The index must come from an earlier SetUniformLocation, as it is not checked here. A missing
	// state gives nullptr, which the setters accept and ignore.
	const auto it = uniformStates.find(static_cast<std::uint32_t>(uniformLocationHashes[idx]));
	if (it == uniformStates.end())
		return nullptr;
	// Keeping the pointer works because elements of an unordered_map do not move when others are
	// inserted.
	return uniformLocationStates[idx] = &it->second;
}

std::uint64_t GLSLProgramObject::CalcSourceHash(std::uint32_t flagsHash) const
{
	// Each stage's type goes in beside its hash, so that two equal stages do not cancel,
	// and the locations go in too: a program linked with other locations is another program.
	std::uint64_t h = flagsHash;
	for (const IShaderObject* so : shaderObjects) {
		const std::uint32_t soType = so->GetType();
		const std::uint64_t soHash = so->GetHash();
		MixHash(h, &soType, sizeof(soType));
		MixHash(h, &soHash, sizeof(soHash));
	}
	// The separator opens each of the two lists, so an attribute "a" at 0 and an output "a" at 0
	// give different byte sequences.
	for (const auto* locations : {&attribLocations, &outputLocations}) {
		const char separator = '|';
		MixHash(h, &separator, 1);
		for (const auto& [locName, location] : *locations) {
			MixHash(h, locName.data(), locName.size() + 1);
			MixHash(h, &location, sizeof(location));
		}
	}
	return h;
}

// The result tells whether the stages compiled, not whether the link worked: a failed link still
// returns true, and the caller has to look at `valid`.
bool GLSLProgramObject::CompileAndLink()
{
	bool compiled = true;
	for (IShaderObject* so : shaderObjects) {
		// The loop goes on after a failed stage, so the remaining stages are compiled too. One
		// failure is enough to skip the link.
		const auto compiledObject = static_cast<GLSLShaderObject*>(so)->CompileShaderObject();
		if (compiledObject->valid)
			glAttachShader(programId, compiledObject->id);
		compiled = compiled && compiledObject->valid;
	}
	if (!compiled)
		return false;

	// GL takes attribute and output locations into account at link time, so they have to be set
	// before glLinkProgram.
	for (const auto& [attribName, location] : attribLocations)
		glBindAttribLocation(programId, location, attribName.c_str());
	for (const auto& [outputName, location] : outputLocations)
		glBindFragDataLocation(programId, location, outputName.c_str());

	glLinkProgram(programId);
	valid = glslIsValid(programId);
	log += glslGetLog(programId);
	if (!valid && logReporting)
		LOG_SL("Shader", L_WARNING, "[GLSL-PO::%s] program-object name: %s, link-log:\n%s\n", "Reload", name.c_str(),
		       log.c_str());
	return true;
}

// Marks the uniforms of the new program as having no location until GLSLCopyState fills in the
// real ones. If the link failed that copy does not run, and the setters then find no valid
// location to send to.
void GLSLProgramObject::ResetActiveUniformLocations()
{
	GLint count = 0;
	GLint maxLength = 0;
	glGetProgramiv(programId, GL_ACTIVE_UNIFORMS, &count);
	glGetProgramiv(programId, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
	if (maxLength <= 0)
		return;
	std::string buffer(static_cast<std::size_t>(maxLength), '\0');
	for (GLint i = 0; i < count; i++) {
		GLsizei length = 0;
		GLint size = 0;
		GLenum uniformType = 0;
		glGetActiveUniform(programId, static_cast<GLuint>(i), maxLength, &length, &size, &uniformType, buffer.data());
		const std::string uniformName(buffer.data(), static_cast<std::size_t>(std::clamp(length, 0, maxLength)));
		if (uniformName.empty() || uniformName.starts_with("gl_"))
			continue;
		const auto it = uniformStates.find(HashName(uniformName));
		UniformState* state = (it != uniformStates.end()) ? &it->second : GetNewUniformState(uniformName.c_str());
		state->SetLocation(-1);
	}
}

// Replaces the GL program by a cached or newly built one. The old id, hash and validity are saved
// first, because the cache key, the state copy and the final delete need them after the members
// have changed.
void GLSLProgramObject::Reload(bool reloadFromDisk, bool validate)
{
	const GLuint oldProgramId = programId;
	const std::uint64_t oldSourceHash = sourceHash;
	const bool oldValid = valid;
	valid = false;

	const std::string flagsText = flags.GetString();
	for (IShaderObject* so : shaderObjects)
		so->SetFlagsText(flagsText);
	log.clear();
	// The sources are also read again without being asked for when the last build failed or there
	// is no program.
	if (reloadFromDisk || !oldValid || oldProgramId == 0)
		for (IShaderObject* so : shaderObjects)
			so->ReloadFromDisk();

	const std::uint32_t flagsHash = flags.CalcHash();
	flags.MarkReloaded(flagsHash);
	sourceHash = flagsHash;
	// Without stages the current GL program stays in place, but `valid` is false.
	if (shaderObjects.empty())
		return;

	sourceHash = CalcSourceHash(flagsHash);
	programId = 0;

	bool deleteOld = true;
	// The cache holds programs that were swapped out. Switching a flag from A to B stores A's
	// program and builds B's; switching back stores B's and takes A's out again without a compile.
	if (oldValid && UseShaderCache()) {
		CShaderHandler::ShaderCache& cache = CShaderHandler::GetInstance()->GetShaderCache();
		// When the hash is already taken, the cache keeps its own program and the old one remains
		// to be deleted here.
		deleteOld = !cache.try_emplace(oldSourceHash, oldProgramId).second;
		// Erasing the entry hands the program over to this object, so the cache cannot give it to
		// another one. With an unchanged hash, the program just stored comes straight back.
		if (const auto it = cache.find(sourceHash); it != cache.end()) {
			programId = it->second;
			cache.erase(it);
			valid = (programId != 0);
		}
	}
	if (!valid) {
		programId = glCreateProgram();
		if (!CompileAndLink()) {
			// Nothing caches the old program now, so it would only leak.
			if (deleteOld && oldProgramId != programId)
				glDeleteProgram(oldProgramId);
			return;
		}
	}

	// Needed for a cached program too, since the locations in the states come from the program
	// used before it.
	ResetActiveUniformLocations();
	// The state copy comes before validation: the driver may refuse a program whose
	// samplers are all still 0, and only the copied uniforms make it valid.
	if (valid)
		GLSLCopyState(programId, oldValid ? oldProgramId : 0, &uniformStates);
	const bool skipValidation = globalRendering != nullptr && (globalRendering->haveAMD || globalRendering->haveIntel);
	if (validate && !skipValidation)
		ValidateForLog();
	// The old program is deleted last because GLSLCopyState still reads its values and bindings.
	if (deleteOld && oldProgramId != programId)
		glDeleteProgram(oldProgramId);
}

int GLSLProgramObject::GetUniformLoc(const std::string& uniformName)
{
	return glGetUniformLocation(programId, uniformName.c_str());
}

// `idx` counts active uniforms and is not a location. The name is not wanted, hence the zero
// buffer size; a failed query leaves the result at 0.
int GLSLProgramObject::GetUniformType(int idx)
{
	GLint size = 0;
	GLenum uniformType = 0;
	glGetActiveUniform(programId, static_cast<GLuint>(idx), 0, nullptr, &size, &uniformType, nullptr);
	return static_cast<int>(uniformType);
}

namespace {
	template <typename T, typename Fn, typename... V> void SendScalars(UniformState* u, Fn call, V... v)
	{
		if (u == nullptr)
			return;
		const T values[] = {v...};
		// Storing comes before the location check, so a value set while the uniform has no
		// location is kept and GLSLCopyState can send it after a reload. An unchanged value makes
		// no GL call. The program must be current when this runs.
		if (StoreScalars(u, values) && u->IsLocationValid())
			call(u->GetLocation(), v...);
	}
	template <std::size_t N, typename T, typename Fn> void SendArray(UniformState* u, Fn call, int count, const T* v)
	{
		// A count of 0 or less stops in StoreArray, and a null state is ignored.
		if (u != nullptr && StoreArray<N>(u, count, v) && u->IsLocationValid())
			call(u->GetLocation(), count, v);
	}
	template <std::size_t M, typename Fn> void SendMatrix(UniformState* u, Fn call, bool transp, const float* v)
	{
		if (u != nullptr && StoreMatrix<M>(u, transp, v) && u->IsLocationValid())
			call(u->GetLocation(), 1, transp ? GL_TRUE : GL_FALSE, v);
	}
} // namespace

// Setting 3 twice sends it once; setting 3.0f afterwards has other bits and is sent again.
void GLSLProgramObject::SetUniform(UniformState* u, int v0)
{
	SendScalars<int>(u, glUniform1i, v0);
}
void GLSLProgramObject::SetUniform(UniformState* u, float v0)
{
	SendScalars<float>(u, glUniform1f, v0);
}
void GLSLProgramObject::SetUniform(UniformState* u, int v0, int v1)
{
	SendScalars<int>(u, glUniform2i, v0, v1);
}
void GLSLProgramObject::SetUniform(UniformState* u, float v0, float v1)
{
	SendScalars<float>(u, glUniform2f, v0, v1);
}
void GLSLProgramObject::SetUniform(UniformState* u, int v0, int v1, int v2)
{
	SendScalars<int>(u, glUniform3i, v0, v1, v2);
}
void GLSLProgramObject::SetUniform(UniformState* u, float v0, float v1, float v2)
{
	SendScalars<float>(u, glUniform3f, v0, v1, v2);
}
void GLSLProgramObject::SetUniform(UniformState* u, int v0, int v1, int v2, int v3)
{
	SendScalars<int>(u, glUniform4i, v0, v1, v2, v3);
}
void GLSLProgramObject::SetUniform(UniformState* u, float v0, float v1, float v2, float v3)
{
	SendScalars<float>(u, glUniform4f, v0, v1, v2, v3);
}

// The template number is the components per element and `count` is in elements, so SetUniform2v
// with a count of 3 reads 6 values from `v`.
void GLSLProgramObject::SetUniform1v(UniformState* u, int count, const int* v)
{
	SendArray<1>(u, glUniform1iv, count, v);
}
void GLSLProgramObject::SetUniform1v(UniformState* u, int count, const float* v)
{
	SendArray<1>(u, glUniform1fv, count, v);
}
void GLSLProgramObject::SetUniform2v(UniformState* u, int count, const int* v)
{
	SendArray<2>(u, glUniform2iv, count, v);
}
void GLSLProgramObject::SetUniform2v(UniformState* u, int count, const float* v)
{
	SendArray<2>(u, glUniform2fv, count, v);
}
void GLSLProgramObject::SetUniform3v(UniformState* u, int count, const int* v)
{
	SendArray<3>(u, glUniform3iv, count, v);
}
void GLSLProgramObject::SetUniform3v(UniformState* u, int count, const float* v)
{
	SendArray<3>(u, glUniform3fv, count, v);
}
void GLSLProgramObject::SetUniform4v(UniformState* u, int count, const int* v)
{
	SendArray<4>(u, glUniform4iv, count, v);
}
void GLSLProgramObject::SetUniform4v(UniformState* u, int count, const float* v)
{
	SendArray<4>(u, glUniform4fv, count, v);
}

// The template number is the count of floats `v` must hold.
void GLSLProgramObject::SetUniformMatrix2x2(UniformState* u, bool transp, const float* v)
{
	SendMatrix<4>(u, glUniformMatrix2fv, transp, v);
}
void GLSLProgramObject::SetUniformMatrix3x3(UniformState* u, bool transp, const float* v)
{
	SendMatrix<9>(u, glUniformMatrix3fv, transp, v);
}
void GLSLProgramObject::SetUniformMatrix4x4(UniformState* u, bool transp, const float* v)
{
	SendMatrix<16>(u, glUniformMatrix4fv, transp, v);
}
} // namespace Shader
