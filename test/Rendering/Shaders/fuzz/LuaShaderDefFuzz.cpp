// Runs arbitrary Lua text as a shader-definition file and builds a program from
// the table it returns, into a program that records what it is asked instead of
// calling GL. Nothing may crash, leak or hang.
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "Lua/fuzz/LuaFuzzLimits.h"
#include "Rendering/Shaders/LuaShaderContainer.h"
#include "Rendering/Shaders/Shader.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {
/// Links every time and keeps each uniform's last values in its state; no GL.
class CRecordingProgram : public Shader::NullProgramObject {
public:
	CRecordingProgram() : NullProgramObject("fuzz") {}
	~CRecordingProgram() override { DeleteShaderObjects(); }
	void Link() override { valid = !shaderObjects.empty(); }
	bool Validate() override { return valid; }
	std::size_t calls = 0;

	void SetUniform(Shader::UniformState* u, int v0) override { Store(u, &v0, 1); }
	void SetUniform(Shader::UniformState* u, float v0) override { Store(u, &v0, 1); }
	void SetUniform4v(Shader::UniformState* u, int count, const int* v) override { Store(u, v, 4 * count); }
	void SetUniform4v(Shader::UniformState* u, int count, const float* v) override { Store(u, v, 4 * count); }
	void SetUniformMatrix2x2(Shader::UniformState* u, bool, const float* v) override { Store(u, v, 4); }
	void SetUniformMatrix3x3(Shader::UniformState* u, bool, const float* v) override { Store(u, v, 9); }
	void SetUniformMatrix4x4(Shader::UniformState* u, bool, const float* v) override { Store(u, v, 16); }

private:
	template <typename T> void Store(Shader::UniformState* u, const T* v, int count)
	{
		calls++;
		for (int i = 0; i < count && i < 16; i++)
			std::memcpy(u->GetIntValues() + i, v + i, 4);
	}
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	InitLuaFuzzLimits();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string text(reinterpret_cast<const char*>(data), size);
	LuaParser parser(text, "", 0, false, true);
	if (!parser.Execute())
		return 0;
	parser.SetLowerCppKeys(false);
	CRecordingProgram program;
	(void)Shader::LoadFromLuaTable(&program, parser.GetRoot());
	return 0;
}
