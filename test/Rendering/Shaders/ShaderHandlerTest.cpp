/*
 * Checks the shader handler's registry of programs by owner and name, its teardown, and the
 * default render buffer programs it holds. The handler is a global instance that the fixture frees
 * after each case, so cases do not see each other's programs. GL deletions are recorded to prove
 * that teardown covers both registered and cached programs.
 */
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/Shaders/Shader.h"
#include "ShaderTestEnv.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using ShaderHandler = CShaderGLTest;

TEST_F(ShaderHandler, RegistryByOwnerAndName)
{
	CShaderHandler* handler = CShaderHandler::GetInstance();
	EXPECT_EQ(handler->GetProgramObject("[Owner]", "x"), nullptr);
	EXPECT_EQ(handler->GetProgramObjects().count("[Owner]"), 0u) << "a lookup registers nothing";

	Shader::IProgramObject* first = handler->CreateProgramObject("[Owner]", "x");
	Shader::IProgramObject* again = handler->CreateProgramObject("[Owner]", "x");
	EXPECT_EQ(first, again);
	EXPECT_TRUE(Logged("[SH::CreateProgramObject] program-object \"x\" already exists"));
	EXPECT_EQ(first->GetName(), "x");
	EXPECT_EQ(handler->GetProgramObject("[Owner]", "x"), first);

	// Releasing the last program leaves an empty owner entry behind. That is why
	// ReleaseProgramObjects still succeeds once afterwards and fails only on its second call.
	EXPECT_TRUE(handler->ReleaseProgramObject("[Owner]", "x"));
	EXPECT_FALSE(handler->ReleaseProgramObject("[Owner]", "x"));
	EXPECT_EQ(handler->GetProgramObjects().count("[Owner]"), 1u) << "the owner stays, empty";
	EXPECT_TRUE(handler->ReleaseProgramObjects("[Owner]"));
	EXPECT_FALSE(handler->ReleaseProgramObjects("[Owner]"));
	EXPECT_FALSE(handler->ReleaseProgramObject("[Nobody]", "x"));
}

TEST_F(ShaderHandler, FreeInstanceDeletesEveryProgramOnceWithTheCache)
{
	CShaderHandler* handler = CShaderHandler::GetInstance();
	std::set<std::string> expected;
	for (const char* owner : {"[A]", "[B]"})
		for (const char* name : {"p", "q"})
			expected.insert(GLRecording::FormatArg(handler->CreateProgramObject(owner, name)->GetObjID()));
	// A GL program a reload parked in the cache and nobody took back.
	const GLuint parked = glCreateProgram();
	// The key 42 is arbitrary; teardown has to delete whatever the cache holds, whether or not a
	// program object still refers to it.
	handler->GetShaderCache()[42] = parked;
	expected.insert(GLRecording::FormatArg(parked));

	CGLRecorder recorder;
	GL_RECORD(recorder, DeleteProgram);
	// Frees the instance while the recorder is active. The fixture's destructor calls FreeInstance
	// again, then with no instance left.
	CShaderHandler::FreeInstance();
	EXPECT_EQ(CShaderHandler::gShaderHandler, nullptr);
	// A multiset keeps repeated ids, so a program deleted twice makes the comparison fail just as
	// a forgotten one does. Expected are 2 * 2 registered programs plus the parked one, 5 in all.
	std::multiset<std::string> deleted;
	for (const SGLCall& call : recorder.CallsOf("glDeleteProgram"))
		deleted.insert(call.args[0]);
	EXPECT_EQ(deleted, std::multiset<std::string>(expected.begin(), expected.end()));
}

TEST_F(ShaderHandler, DefaultProgramsAreBuiltOnceAndAfterAReloadFromDisk)
{
	Shader::IProgramObject* first = RenderBufferShader<VA_TYPE_C>::GetShader();
	ASSERT_NE(first, nullptr);
	EXPECT_TRUE(first->IsValid()) << first->GetLog();
	const GLuint program = first->GetObjID();
	EXPECT_EQ(RenderBufferShader<VA_TYPE_C>::GetShader(), first);
	EXPECT_EQ(CShaderHandler::GetInstance()->GetProgramObject("[RenderBufferShader]", "VA_TYPE_C"), first);

	CShaderHandler::GetInstance()->ReloadAll();
	Shader::IProgramObject* rebuilt = RenderBufferShader<VA_TYPE_C>::GetShader();
	ASSERT_NE(rebuilt, nullptr);
	EXPECT_TRUE(rebuilt->IsValid());
	// A mark still set would mean that a stage was not read again after ReloadAll.
	for (const Shader::IShaderObject* so : rebuilt->GetShaderObjs())
		EXPECT_FALSE(so->IsReloadRequested());
	(void)program;
}
