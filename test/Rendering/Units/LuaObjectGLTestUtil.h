// What the Lua object drawer's GL tests share: the base content's model shaders,
// the camera over the demo tank, and small programs built from source.
#pragma once

#include "Rendering/GL/myGL.h"
#include "System/Matrix44f.h"
#include "System/float3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace lua_object_gl_test {
inline constexpr int ImageSize = 128;
inline const float3 Eye(350.0f, 120.0f, 470.0f);
inline const float3 Target(350.0f, 10.0f, 330.0f);

// A path that can't be opened gives an empty string, not a failure, so a wrong name only shows
// when the text is used.
inline std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

inline std::string BaseShader(const std::string& name)
{
	return ReadFile(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent/shaders/GLSL/" + name);
}

// A failed compile is reported with its source but does not stop the test, and the shader name is
// returned either way. The caller owns it.
inline GLuint Compile(GLenum kind, const char* source)
{
	const GLuint s = glCreateShader(kind);
	glShaderSource(s, 1, &source, nullptr);
	glCompileShader(s);
	GLint ok = 0;
	glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
	EXPECT_EQ(ok, GL_TRUE) << source;
	return s;
}

inline GLuint Link(const char* vertex, const char* fragment)
{
	const GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
	const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
	const GLuint p = glCreateProgram();
	glAttachShader(p, vs);
	glAttachShader(p, fs);
	glLinkProgram(p);
	// Deleting an attached shader only marks it. GL frees it once the program goes, so the caller
	// has just the program to delete.
	glDeleteShader(vs);
	glDeleteShader(fs);
	GLint ok = 0;
	glGetProgramiv(p, GL_LINK_STATUS, &ok);
	EXPECT_EQ(ok, GL_TRUE);
	return p;
}

/// Paints every fragment flat green, whatever the model's textures.
inline GLuint GreenProgram()
{
	// ftransform() reads the fixed-function matrices, so the caller loads projection and
	// model-view through legacy GL, not as uniforms.
	return Link("#version 120\n"
	            "void main() { gl_Position = ftransform(); }\n",
	            "#version 120\n"
	            "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
}

inline CMatrix44f Projection()
{
	// The second argument is the tangent of half the 50 degree field of view, tan(25 degrees) or
	// about 0.466.
	return CMatrix44f::PerspProj(1.0f, std::tan(0.5f * 50.0f * 3.14159265f / 180.0f), 10.0f, 3000.0f);
}
inline CMatrix44f View()
{
	return CMatrix44f::LookAtView(Eye, Target, float3(0.0f, 1.0f, 0.0f));
}
} // namespace lua_object_gl_test
