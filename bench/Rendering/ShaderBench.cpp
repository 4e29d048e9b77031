// Shader programs on Mesa's software renderer (surfaceless EGL): an unchanged
// uniform set by index and by name beside the plain hash-map find and 16-byte
// compare (and the name's hash) it must stay close to, and a flag switched
// between two cached combinations beside compiling and linking that program.
#include "Rendering/GL/OffscreenEGL.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>

namespace {
class CBenchContext {
public:
	CBenchContext()
	{
		ok = OffscreenEGL::CreateContext({3, 0}, {16, 16});
		if (ok)
			GL::LoadFunctions([](const char* name) { return OffscreenEGL::GetProcAddress(name); });
	}
	~CBenchContext()
	{
		CShaderHandler::FreeInstance();
		OffscreenEGL::DestroyContext(false);
		GL::UnloadFunctions();
	}
	CBenchContext(const CBenchContext&) = delete;
	CBenchContext& operator=(const CBenchContext&) = delete;

	bool ok = false;
};

constexpr const char* BenchVertex = "#version 150 compatibility\nvoid main() { gl_Position = gl_Vertex; }\n";
constexpr const char* BenchFragment = "#version 150\nout vec4 c;\nuniform vec4 tint;\n"
                                      "void main() {\n#ifdef RED\n c = tint;\n#else\n c = tint.bgra;\n#endif\n}\n";
constexpr const char* UniformName = "tint";

int programCount = 0;

Shader::GLSLProgramObject* MakeProgram()
{
	auto* p = static_cast<Shader::GLSLProgramObject*>(
	    CShaderHandler::GetInstance()->CreateProgramObject("[Bench]", "p" + std::to_string(++programCount)));
	p->AttachShaderObject(CShaderHandler::CreateShaderObject(BenchVertex, "", GL_VERTEX_SHADER));
	p->AttachShaderObject(CShaderHandler::CreateShaderObject(BenchFragment, "", GL_FRAGMENT_SHADER));
	p->Link();
	return p;
}

void BM_SetUniformByIndex_Unchanged(benchmark::State& state)
{
	CBenchContext context;
	if (!context.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	Shader::GLSLProgramObject* p = MakeProgram();
	p->SetUniformLocation(UniformName);
	p->EnableRaw();
	p->SetUniform4f(0, 1.0f, 0.5f, 0.25f, 1.0f);
	for (auto _ : state)
		p->SetUniform4f(0, 1.0f, 0.5f, 0.25f, 1.0f);
	p->DisableRaw();
}
BENCHMARK(BM_SetUniformByIndex_Unchanged);

void BM_SetUniformByName_Unchanged(benchmark::State& state)
{
	CBenchContext context;
	if (!context.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	Shader::GLSLProgramObject* p = MakeProgram();
	p->EnableRaw();
	// A name the compiler cannot see through, as in the baseline.
	const std::string nameText = UniformName;
	const char* name = nameText.c_str();
	p->SetUniform(name, 1.0f, 0.5f, 0.25f, 1.0f);
	for (auto _ : state) {
		benchmark::DoNotOptimize(name);
		p->SetUniform(name, 1.0f, 0.5f, 0.25f, 1.0f);
	}
	p->DisableRaw();
}
BENCHMARK(BM_SetUniformByName_Unchanged);

/// The plain work an unchanged set must stay near: one find in a hash map and a 16-byte compare.
void BM_Plain_FindAndCompare(benchmark::State& state)
{
	std::unordered_map<std::uint32_t, Shader::UniformState> states;
	for (int i = 0; i < 8; i++)
		states.try_emplace(Shader::HashName(std::to_string(i)), "x");
	const std::uint32_t key = Shader::HashName(UniformName);
	states.try_emplace(key, UniformName);
	const float values[4] = {1.0f, 0.5f, 0.25f, 1.0f};
	std::memcpy(states.at(key).GetFltValues(), values, sizeof(values));
	int sent = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(values);
		const auto it = states.find(key);
		sent += std::memcmp(it->second.GetFltValues(), values, sizeof(values)) != 0;
	}
	benchmark::DoNotOptimize(sent);
}
BENCHMARK(BM_Plain_FindAndCompare);

/// The same with the name's hash computed first, as a set by name does.
void BM_Plain_HashFindAndCompare(benchmark::State& state)
{
	std::unordered_map<std::uint32_t, Shader::UniformState> states;
	states.try_emplace(Shader::HashName(UniformName), UniformName);
	const float values[4] = {1.0f, 0.5f, 0.25f, 1.0f};
	std::memcpy(states.begin()->second.GetFltValues(), values, sizeof(values));
	const std::string nameText = UniformName;
	const char* name = nameText.c_str();
	int sent = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(name);
		const auto it = states.find(Shader::HashName(name));
		sent += std::memcmp(it->second.GetFltValues(), values, sizeof(values)) != 0;
	}
	benchmark::DoNotOptimize(sent);
}
BENCHMARK(BM_Plain_HashFindAndCompare);

void BM_FlagSwitch_Cached(benchmark::State& state)
{
	CBenchContext context;
	if (!context.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	Shader::GLSLProgramObject* p = MakeProgram();
	bool red = false;
	for (int i = 0; i < 2; i++) {
		p->flags.Set("RED", red = !red);
		p->Enable();
	}
	for (auto _ : state) {
		p->flags.Set("RED", red = !red);
		p->Enable();
	}
	p->Disable();
}
BENCHMARK(BM_FlagSwitch_Cached);

/// What a switch would cost without the cache: compiling and linking the program.
void BM_Plain_CompileAndLink(benchmark::State& state)
{
	CBenchContext context;
	if (!context.ok) {
		state.SkipWithError("no GL context");
		return;
	}
	Shader::GLSLProgramObject* p = MakeProgram();
	bool red = false;
	int n = 0;
	for (auto _ : state) {
		// A new flag value every time: nothing in the cache fits.
		p->flags.Set("N", ++n);
		p->flags.Set("RED", red = !red);
		p->Enable();
	}
	p->Disable();
}
BENCHMARK(BM_Plain_CompileAndLink);
} // namespace
