/*
 * Checks that a program sends a uniform to GL only when its value differs from the one cached in
 * its UniformState. The fixture links and binds one program, then records the glUniform calls, so
 * the counts contain nothing from the setup. A state is reached by name, by a kept pointer or by
 * the position that SetUniformLocation gave it.
 */
#include "Rendering/GLRecorder.h"
#include "Rendering/Shaders/Shader.h"
#include "ShaderTestEnv.h"

#include <gtest/gtest.h>

#include <string>

using Shader::GLSLProgramObject;
using Shader::UniformState;

namespace {
constexpr const char* CacheFragment =
    "#version 150\nout vec4 c;\nuniform float f; uniform ivec2 iv; uniform vec4 arr[3];\n"
    "uniform mat4 m;\nvoid main() { c = vec4(f, float(iv.x), 0.0, 1.0) + arr[2] + "
    "m[0]; }\n";

class UniformCache : public CShaderGLTest {
protected:
	// Recording starts last, after linking and binding. EnableRaw keeps the program bound for the
	// whole case, as glUniform calls act on the current program, and TearDown unbinds it.
	void SetUp() override
	{
		CShaderGLTest::SetUp();
		program.AttachShaderObject(new Shader::GLSLShaderObject(GL_VERTEX_SHADER, PassVertex()));
		program.AttachShaderObject(new Shader::GLSLShaderObject(GL_FRAGMENT_SHADER, CacheFragment));
		program.Link();
		ASSERT_TRUE(program.IsValid()) << program.GetLog();
		program.EnableRaw();
		GL_RECORD(recorder, Uniform1f);
		GL_RECORD(recorder, Uniform1i);
		GL_RECORD(recorder, Uniform2i);
		GL_RECORD(recorder, Uniform4fv);
		GL_RECORD(recorder, UniformMatrix4fv);
	}
	void TearDown() override { program.DisableRaw(); }

	// Members of the derived class are destroyed before those of the base, so the program goes
	// while the fixture's GL context still exists.
	GLSLProgramObject program{"cache"};
	CGLRecorder recorder;
};
} // namespace

TEST_F(UniformCache, RepeatedValuesAreSentOnce)
{
	program.SetUniform("f", 1.0f);
	program.SetUniform("f", 1.0f);
	EXPECT_EQ(recorder.Count("glUniform1f"), 1u);
	program.SetUniform("f", 0.0f);
	// 0.0f == -0.0f holds as a float comparison, so the cache has to compare bits: 1.0, 0.0 and
	// -0.0 make three calls.
	program.SetUniform("f", -0.0f);
	EXPECT_EQ(recorder.Count("glUniform1f"), 3u) << "0.0 and -0.0 differ as bits";
}

TEST_F(UniformCache, ShorterFormsCompareTheZeroTail)
{
	UniformState* u = program.GetUniformState("iv");
	// Caches 5 with zeros behind it, which is what (5, 0) compares equal to; (5, 1) differs in the
	// tail and is sent.
	program.SetUniform(u, 5);
	program.SetUniform(u, 5, 0);
	EXPECT_EQ(recorder.Count("glUniform2i"), 0u) << "(5) left the tail at 0";
	program.SetUniform(u, 5, 1);
	EXPECT_EQ(recorder.Count("glUniform2i"), 1u);
}

TEST_F(UniformCache, MatrixTransposeFlagCounts)
{
	float m[16] = {};
	m[0] = 1.0f;
	program.SetUniformMatrix4x4("m", false, m);
	program.SetUniformMatrix4x4("m", false, m);
	// The floats are the same as before, so only the transpose flag can cause this second call.
	program.SetUniformMatrix4x4("m", true, m);
	EXPECT_EQ(recorder.Count("glUniformMatrix4fv"), 2u);
}

TEST_F(UniformCache, InactiveUniformOnlyCaches)
{
	UniformState* u = program.GetUniformState("notInTheProgram");
	EXPECT_EQ(u->GetLocation(), -1);
	// With location -1 no GL call is made, yet the value is still stored and can be read back from
	// the state.
	program.SetUniform(u, 2.0f);
	EXPECT_EQ(recorder.Count("glUniform1f"), 0u);
	EXPECT_EQ(u->GetFltValues()[0], 2.0f);
}

TEST_F(UniformCache, CountedArrayChangedInItsLastElementIsSent)
{
	float arr[12] = {};
	UniformState* u = program.GetUniformState("arr");
	// The first call is sent although all values are zero, because a state that was never set
	// matches nothing. After that the comparison has to cover all 3 * 4 = 12 floats, or the change
	// in arr[11] would be missed.
	program.SetUniform4v(u, 3, arr);
	program.SetUniform4v(u, 3, arr);
	EXPECT_EQ(recorder.Count("glUniform4fv"), 1u);
	arr[11] = 1.0f;
	program.SetUniform4v(u, 3, arr);
	EXPECT_EQ(recorder.Count("glUniform4fv"), 2u);
}

TEST_F(UniformCache, IndexFormsUseTheLocationOrder)
{
	// Positions follow the order of these calls: iv becomes 0 and f becomes 1. Swapping them would
	// send later values to the wrong uniform.
	program.SetUniformLocation("iv");
	program.SetUniformLocation("f");
	program.SetUniform1f(1, 4.0f);
	program.SetUniform1f(1, 4.0f);
	program.SetUniform2i(0, 1, 2);
	EXPECT_EQ(recorder.Count("glUniform1f"), 1u);
	EXPECT_EQ(recorder.Count("glUniform2i"), 1u);
	program.SetUniform1f(7, 1.0f);
	EXPECT_EQ(recorder.Count("glUniform1f"), 1u) << "a position that was never made does nothing";
	program.Release();
	program.SetUniform1f(1, 5.0f);
	EXPECT_EQ(recorder.Count("glUniform1f"), 1u) << "a released program has no states to set";
}
