/*
 * Links small vertex and fragment programs from text, runs GLSLCopyState on them and reads
 * uniforms and block bindings back from GL. A case prepares up to two sources of values: the
 * UniformStates map, filled by hand, and an old program with values set through GL. It then checks
 * what arrived in the new program and, in some cases, which entries the copy added to the map.
 * Passing 0 as the old program leaves the map as the one source.
 */
#include "Rendering/Shaders/GLSLCopyState.h"
#include "Rendering/Shaders/Shader.h"
#include "ShaderTestEnv.h"

#include <gtest/gtest.h>

#include <string>

using Shader::GLSLCopyState;
using Shader::UniformState;
using Shader::UniformStates;

namespace {
// Compile and link status are not looked at here; a case that depends on them asserts glslIsValid
// itself. The caller owns the program and deletes it.
GLuint LinkTwoStages(const std::string& vertex, const std::string& fragment)
{
	const GLuint program = glCreateProgram();
	for (const auto& [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
		const GLuint s = glCreateShader(type);
		const char* source = text.c_str();
		glShaderSource(s, 1, &source, nullptr);
		glCompileShader(s);
		glAttachShader(program, s);
		// An attached shader is merely flagged by this call and goes away with the program, so
		// callers have one object to delete.
		glDeleteShader(s);
	}
	glLinkProgram(program);
	return program;
}

float ReadFloat(GLuint program, const char* name)
{
	// GL leaves v alone when the name has no location, so a missing uniform reads as -1, a value
	// no case expects.
	float v = -1.0f;
	glGetUniformfv(program, glGetUniformLocation(program, name), &v);
	return v;
}

constexpr const char* CopyVertex = "#version 430 compatibility\nvoid main() { gl_Position = gl_Vertex; }\n";

/// A program using the uniforms in the given order, so that their locations differ between orders.
std::string CopyFragment(const std::string& declarations, const std::string& sum)
{
	// Each uniform under test has to appear in the sum: the linker may drop an unused one, which
	// then has no location to copy to.
	return "#version 430\nout vec4 c;\n" + declarations + "void main() { c = vec4(" + sum + "); }\n";
}

using ShaderStateCopy = CShaderGLTest;
} // namespace

TEST_F(ShaderStateCopy, CachedValuesAndOldProgramValuesReachTheNewProgram)
{
	const GLuint oldProgram =
	    LinkTwoStages(CopyVertex, CopyFragment("uniform float a; uniform float b; uniform float c0;\n", "a + b + c0"));
	// The array and the reversed order are there to shift a, b and c0, so that a copy by location
	// rather than by name would put values in the wrong uniform.
	const GLuint newProgram =
	    LinkTwoStages(CopyVertex, CopyFragment("uniform float pad[4]; uniform float c0; uniform float b; "
	                                           "uniform float a;\n",
	                                           "pad[3] + c0 + b + a"));
	ASSERT_TRUE(Shader::glslIsValid(oldProgram));
	ASSERT_TRUE(Shader::glslIsValid(newProgram));
	glUseProgram(oldProgram);
	// glUniform1f writes to the program in use, so the old one is bound first. This 7.0 exists in
	// GL alone; the map gets no entry for b before the copy.
	glUniform1f(glGetUniformLocation(oldProgram, "b"), 7.0f);
	glUseProgram(0);

	UniformStates states;
	UniformState& a = states.try_emplace(Shader::HashName("a"), "a").first->second;
	// Element 0 carries the value; the fill below covers elements 1 to 3 and must leave 0 out.
	a.GetFltValues()[0] = 3.0f;
	std::fill(a.GetIntValues() + 1, a.GetIntValues() + 4, 0);

	GLSLCopyState(newProgram, oldProgram, &states);
	EXPECT_EQ(ReadFloat(newProgram, "a"), 3.0f) << "a cached value at its new location";
	EXPECT_EQ(a.GetLocation(), glGetUniformLocation(newProgram, "a"));
	EXPECT_EQ(ReadFloat(newProgram, "b"), 7.0f) << "read back from the old program";
	// The copy itself added this entry. It still counts as never set, because its value came from
	// the old program and not from a caller.
	ASSERT_EQ(states.count(Shader::HashName("b")), 1u);
	EXPECT_TRUE(states.at(Shader::HashName("b")).IsNeverSet());

	GLint current = -1;
	glGetIntegerv(GL_CURRENT_PROGRAM, &current);
	EXPECT_EQ(current, 0);
	glDeleteProgram(oldProgram);
	glDeleteProgram(newProgram);
}

TEST_F(ShaderStateCopy, WithoutAnOldProgramOnlyStatesAreWritten)
{
	const GLuint newProgram = LinkTwoStages(CopyVertex, CopyFragment("uniform float a; uniform float b;\n", "a + b"));
	UniformStates states;
	UniformState& a = states.try_emplace(Shader::HashName("a"), "a").first->second;
	a.GetFltValues()[0] = 2.0f;
	std::fill(a.GetIntValues() + 1, a.GetIntValues() + 4, 0);
	GLSLCopyState(newProgram, 0, &states);
	EXPECT_EQ(ReadFloat(newProgram, "a"), 2.0f);
	// b has no state and there is no old program, so it keeps the zero that linking gives it.
	EXPECT_EQ(ReadFloat(newProgram, "b"), 0.0f);
	glDeleteProgram(newProgram);
}

TEST_F(ShaderStateCopy, UnknownTypesAreReportedAndSkipped)
{
	// m[0] is a vec3 and a the fourth component, so both uniforms stay active in the linked
	// program.
	const GLuint newProgram =
	    LinkTwoStages(CopyVertex, CopyFragment("uniform mat2x3 m; uniform float a;\n", "m[0], a"));
	UniformStates states;
	// Both uniforms get the same cached 5.0, which leaves the type as what sets m apart from a.
	for (const char* name : {"m", "a"}) {
		UniformState& s = states.try_emplace(Shader::HashName(name), name).first->second;
		s.GetFltValues()[0] = 5.0f;
		std::fill(s.GetIntValues() + 1, s.GetIntValues() + 4, 0);
	}
	GLSLCopyState(newProgram, 0, &states);
	EXPECT_TRUE(Logged("Unknown GLSL uniform \"m\" has unknown vartype \"8B65\""));
	EXPECT_EQ(ReadFloat(newProgram, "a"), 5.0f) << "the other uniforms are still copied";
	glDeleteProgram(newProgram);
}

TEST_F(ShaderStateCopy, LongNamesDoNotCostTheOthersTheirValues)
{
	// 141 characters in all.
	const std::string longName = "u" + std::string(140, 'x');
	const GLuint newProgram = LinkTwoStages(
	    CopyVertex, CopyFragment("uniform float " + longName + "; uniform float a;\n", longName + " + a"));
	UniformStates states;
	UniformState& a = states.try_emplace(Shader::HashName("a"), "a").first->second;
	a.GetFltValues()[0] = 4.0f;
	std::fill(a.GetIntValues() + 1, a.GetIntValues() + 4, 0);
	GLSLCopyState(newProgram, 0, &states);
	EXPECT_EQ(ReadFloat(newProgram, "a"), 4.0f);
	// The map held no entry for this name before the copy. A name cut short would be hashed as a
	// different string and the count here would be 0.
	EXPECT_EQ(states.count(Shader::HashName(longName)), 1u) << "keyed by the whole name";
	glDeleteProgram(newProgram);
}

TEST_F(ShaderStateCopy, BlockBindingsCarryOver)
{
	const std::string blocks = "layout(std140) uniform U { vec4 u; };\nlayout(std430) buffer S { vec4 s; };\n";
	const GLuint oldProgram = LinkTwoStages(CopyVertex, CopyFragment(blocks, "u + s"));
	const GLuint newProgram = LinkTwoStages(CopyVertex, CopyFragment(blocks, "s + u"));
	// 5 and 3 differ from each other and from the default binding 0, so neither a missed copy nor
	// a mix-up of the two block kinds can pass.
	glUniformBlockBinding(oldProgram, glGetUniformBlockIndex(oldProgram, "U"), 5);
	glShaderStorageBlockBinding(oldProgram, glGetProgramResourceIndex(oldProgram, GL_SHADER_STORAGE_BLOCK, "S"), 3);

	UniformStates states;
	GLSLCopyState(newProgram, oldProgram, &states);
	GLint uniformBinding = -1;
	glGetActiveUniformBlockiv(newProgram, glGetUniformBlockIndex(newProgram, "U"), GL_UNIFORM_BLOCK_BINDING,
	                          &uniformBinding);
	EXPECT_EQ(uniformBinding, 5);
	const GLenum property = GL_BUFFER_BINDING;
	GLint storageBinding = -1;
	// Storage blocks have no query of their own like glGetActiveUniformBlockiv, so the binding is
	// read through the program resource interface.
	glGetProgramResourceiv(newProgram, GL_SHADER_STORAGE_BLOCK,
	                       glGetProgramResourceIndex(newProgram, GL_SHADER_STORAGE_BLOCK, "S"), 1, &property, 1,
	                       nullptr, &storageBinding);
	EXPECT_EQ(storageBinding, 3);
	glDeleteProgram(oldProgram);
	glDeleteProgram(newProgram);
}
