// Carries a GLSL program's state over a relink: every uniform gets its location
// in the new GL program and its cached value (or, never set through a state, the
// old program's value); uniform-block and storage-block bindings, attribute
// locations, transform-feedback varyings and geometry parameters follow. Called
// by the program's reload; GL thread only. Unsynced.
#pragma once

#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/ShaderStates.h"

#include <cstdint>
#include <unordered_map>

namespace Shader {
using UniformStates = std::unordered_map<std::uint32_t, UniformState>;

/// The setter kind of a GL uniform type: 1-4 float vectors, 5-8 int vectors, 9-12
/// unsigned vectors, 13-15 square matrices, 16 skipped; 0 for a type it does not know.
int GetBindingType(GLenum uniformType);

/// `newProgram` must be linked; `oldProgram` is 0 when there is none to read from.
/// Leaves no program current.
void GLSLCopyState(GLuint newProgram, GLuint oldProgram, UniformStates* uniformStates);
} // namespace Shader
