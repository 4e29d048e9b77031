// Runs arbitrary bytes through the stage source assembly (source, definitions and
// flags text split from the input), the version extraction and the flags text and
// hash, as a shader file or a Lua definition would reach them. Nothing may crash;
// the assembly must keep every byte outside the one version line it moves.
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderStates.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string input(reinterpret_cast<const char*>(data), size);
	// Three parts separated by zero bytes: the source, the definitions, then flag names.
	const std::size_t first = input.find('\0');
	const std::size_t second = (first == std::string::npos) ? std::string::npos : input.find('\0', first + 1);
	const std::string source = input.substr(0, first);
	const std::string definitions =
	    (first == std::string::npos)
	        ? ""
	        : input.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
	const std::string names = (second == std::string::npos) ? "" : input.substr(second + 1);

	Shader::ShaderFlags flags;
	int value = 0;
	std::size_t start = 0;
	while (start < names.size()) {
		const std::size_t end = names.find('\n', start);
		const std::string name = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
		switch (value % 3) {
		case 0:
			flags.Set(name.c_str(), (value & 4) != 0);
			break;
		case 1:
			flags.Set(name.c_str(), value);
			break;
		default:
			flags.Set(name.c_str(), static_cast<float>(value) * 0.25f);
			break;
		}
		value++;
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	const std::string flagsText = flags.GetString();
	if (flagsText.size() > 8191)
		std::abort();
	(void)flags.CalcHash();

	const std::vector<std::string> parts = Shader::GLSLShaderObject::AssembleSource(source, definitions, flagsText);
	if (parts.size() != 7)
		std::abort();
	if (parts[6].size() > source.size())
		std::abort();

	std::string text = source;
	std::string version;
	Shader::GLSLShaderObject::ExtractGlslVersion(text, version);
	if (text.size() + version.size() != source.size())
		std::abort();
	(void)Shader::IShaderObject::IsInlineSource(source);
	return 0;
}
