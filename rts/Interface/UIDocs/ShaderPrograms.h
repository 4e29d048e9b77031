// The GLSL sources and the program table of the document renderer: which
// vertex and fragment stage each program pairs. Constant data, read on the
// render thread when the renderer builds its programs. Unsynced.
#pragma once

#include <array>

namespace Gfx {
using ProgramId = int;

struct ShaderDefinition {
	int id;
	const char* name;
	const char* source;
};

struct ProgramDefinition {
	ProgramId id;
	const char* name;
	int vertShader;
	int fragShader;
};

/// Id 0 means no program; the table lists ids 1 to 9.
inline constexpr int PROGRAM_COUNT = 10;

extern const std::array<ShaderDefinition, 3> vert_shader_definitions;
extern const std::array<ShaderDefinition, 9> frag_shader_definitions;
extern const std::array<ProgramDefinition, 9> program_definitions;

/// The shader handler's pool that owns every program of the renderer.
inline constexpr const char* PROGRAM_POOL = "[Rml RenderInterface]";
} // namespace Gfx
