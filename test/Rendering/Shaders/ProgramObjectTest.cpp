/*
 * Builds, reloads, validates and releases GLSL programs on a real GL context and checks what
 * reaches the driver. Programs come from the shader handler through MakeProgram, or are local
 * GLSLProgramObject values where a case needs the source hash or the stage list. A case triggers a
 * build with Enable, Link or Reload, then compares recorded GL calls, program ids and logs.
 * Recording has to start before the build whose calls are counted, and ids have to be saved before
 * a Reload or Release changes them.
 */
#include "Rendering/GLRecorder.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "ShaderTestEnv.h"
#include "System/Config/ConfigHandler.h"

#include <gtest/gtest.h>

#include <string>

using Shader::GLSLProgramObject;

namespace {
// RED is never defined in the text itself, so the branch depends on the program's flags alone.
// Both branches multiply by tint, which keeps that uniform active in either variant.
constexpr const char* FlagFragment = "#version 150\nout vec4 c;\nuniform vec4 tint;\n"
                                     "void main() {\n#ifdef RED\n c = vec4(1.0, 0.0, 0.0, 1.0) * tint;\n#else\n"
                                     " c = vec4(0.0, 1.0, 0.0, 1.0) * tint;\n#endif\n}\n";

class ProgramObject : public CShaderGLTest {
protected:
	// Only registers the program and attaches its two stages; compiling waits for the first Link
	// or Enable. The handler returns the existing object for a name it already knows, so a second
	// call with the same name within one case would attach two more stages to the same program.
	Shader::IProgramObject* MakeProgram(const std::string& name, const char* fragment)
	{
		Shader::IProgramObject* p = CShaderHandler::GetInstance()->CreateProgramObject("[Test]", name);
		p->AttachShaderObject(CShaderHandler::CreateShaderObject(PassVertex(), "", GL_VERTEX_SHADER));
		p->AttachShaderObject(CShaderHandler::CreateShaderObject(fragment, "", GL_FRAGMENT_SHADER));
		return p;
	}
	/// Counts the compiles from here on.
	void RecordCompiles() { GL_RECORD(recorder, CompileShader); }

	CGLRecorder recorder;
};
} // namespace

TEST_F(ProgramObject, FlagSwitchesReuseCachedPrograms)
{
	struct {
		bool cache;
		std::size_t compiles;
		const char* why;
	} const cases[] = {
	    {true, 4, "A and B compile once each, the second A comes from the cache"},
	    {false, 6, "without the cache every switch compiles"},
	};
	// The flag goes on, off and on again, which asks for variants A, B and A, each with 2 stages.
	// With the cache that is 2 + 2 + 0 = 4 compiles, without it 3 * 2 = 6.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		configHandler->Set("UseShaderCache", c.cache ? 1 : 0);
		// The two runs use different names because the handler outlives one loop pass; a shared
		// name would return the first run's program with its stages still attached.
		Shader::IProgramObject* p = MakeProgram(c.cache ? "cached" : "uncached", FlagFragment);
		RecordCompiles();
		// Drops the calls the previous pass recorded, so each count starts at zero.
		recorder.Clear();
		p->flags.Set("RED", true);
		p->Enable();
		const GLuint programA = p->GetObjID();
		p->flags.Set("RED", false);
		p->Enable();
		p->flags.Set("RED", true);
		p->Enable();
		p->Disable();
		EXPECT_TRUE(p->IsValid());
		EXPECT_EQ(recorder.Count("glCompileShader"), c.compiles);
		// With the cache the second A is the very same GL program; without it a newly linked one
		// has another id.
		EXPECT_EQ(p->GetObjID() == programA, c.cache);
	}
}

TEST_F(ProgramObject, UnchangedReloadFromDiskCompilesNothing)
{
	// The archive path carries the "shaders/" prefix, while the stage below is named relative to
	// it as "GLSL/t.frag".
	Mount({{"shaders/GLSL/t.frag", FlagFragment}});
	Shader::IProgramObject* p = CShaderHandler::GetInstance()->CreateProgramObject("[Test]", "disk");
	p->AttachShaderObject(CShaderHandler::CreateShaderObject(PassVertex(), "", GL_VERTEX_SHADER));
	p->AttachShaderObject(CShaderHandler::CreateShaderObject("GLSL/t.frag", "", GL_FRAGMENT_SHADER));
	p->Link();
	ASSERT_TRUE(p->IsValid()) << p->GetLog();
	const GLuint program = p->GetObjID();
	p->SetUniform("tint", 0.5f, 0.5f, 0.5f, 1.0f);

	// Starts after the first Link, so only compiles made by the reload are counted.
	RecordCompiles();
	p->Reload(true, true);
	// The reload parks the current program in the cache under its key, finds the same key for the
	// unchanged sources and takes it out again. That is why nothing compiles, the id stays and the
	// cache ends up empty.
	EXPECT_EQ(recorder.Count("glCompileShader"), 0u);
	EXPECT_EQ(p->GetObjID(), program);
	EXPECT_TRUE(p->IsValid());
	EXPECT_TRUE(CShaderHandler::GetInstance()->GetShaderCache().empty()) << "taken straight back";
}

TEST_F(ProgramObject, EqualStagesAndOtherLocationsGetTheirOwnKeys)
{
	// Programs a and b have identical stage texts and differ only in the location bound to p, 0
	// against 3, so a difference in their hashes can only come from the binding.
	const char* twin = "#version 150\nin vec4 p; void main() { gl_Position = p; }\n";
	GLSLProgramObject a("a");
	a.AttachShaderObject(new Shader::GLSLShaderObject(GL_VERTEX_SHADER, twin));
	a.AttachShaderObject(new Shader::GLSLShaderObject(GL_FRAGMENT_SHADER, FlagFragment));
	a.BindAttribLocation("p", 0);
	GLSLProgramObject b("b");
	b.AttachShaderObject(new Shader::GLSLShaderObject(GL_VERTEX_SHADER, twin));
	b.AttachShaderObject(new Shader::GLSLShaderObject(GL_FRAGMENT_SHADER, FlagFragment));
	b.BindAttribLocation("p", 3);
	a.Link();
	b.Link();
	EXPECT_NE(a.GetSourceHash(), b.GetSourceHash()) << "locations are part of the key";

	// Two equal stages of different types no longer cancel in the key.
	const char* both = "void main() {}";
	// A stage's own hash ignores its type, so both stages of c hash to one value and both stages
	// of d to another. A key that merely XORed them would give h ^ h = 0 for either program, and c
	// could then be handed d's cached program.
	GLSLProgramObject c("c");
	c.AttachShaderObject(new Shader::GLSLShaderObject(GL_VERTEX_SHADER, both));
	c.AttachShaderObject(new Shader::GLSLShaderObject(GL_FRAGMENT_SHADER, both));
	GLSLProgramObject d("d");
	d.AttachShaderObject(new Shader::GLSLShaderObject(GL_VERTEX_SHADER, "void main() { }"));
	d.AttachShaderObject(new Shader::GLSLShaderObject(GL_FRAGMENT_SHADER, "void main() { }"));
	c.Link();
	d.Link();
	EXPECT_NE(c.GetSourceHash(), d.GetSourceHash());
}

TEST_F(ProgramObject, LinkAndValidationFailuresAreLogged)
{
	// helper is declared but never defined: the stage compiles, and the error appears only when
	// the program is linked.
	Shader::IProgramObject* unlinked =
	    MakeProgram("nolink", "#version 150\nvoid helper();\nvoid main() { helper(); }\n");
	unlinked->Link();
	EXPECT_FALSE(unlinked->IsValid());
	EXPECT_TRUE(Logged("[GLSL-PO::Reload] program-object name: nolink, link-log:\n"));
	EXPECT_FALSE(unlinked->GetLog().empty());

	// Samplers start at unit 0, and GL does not let two sampler types read the same unit. That is
	// no link error, so IsValid holds while Validate fails.
	const char* twoSamplers = "#version 150\nuniform sampler2D a; uniform sampler3D b; out vec4 c;\n"
	                          "void main() { c = texture(a, vec2(0.0)) + texture(b, vec3(0.0)); }\n";
	Shader::IProgramObject* invalid = MakeProgram("twosamplers", twoSamplers);
	invalid->Link();
	ASSERT_TRUE(invalid->IsValid()) << invalid->GetLog();
	EXPECT_FALSE(invalid->Validate()) << "both samplers still read unit 0";
	EXPECT_TRUE(Logged("[GLSL-PO::Validate] program-object name: twosamplers is not valid. Log:\n"));
}

TEST_F(ProgramObject, TwoSamplerTypesReloadValidAndKeepTheirUnits)
{
	const char* twoSamplers = "#version 150\nuniform sampler2D a; uniform sampler3D b; out vec4 c;\n"
	                          "void main() { c = texture(a, vec2(0.0)) + texture(b, vec3(0.0)); }\n";
	// Without the cache the reload links a new program, whose samplers all start at unit 0.
	configHandler->Set("UseShaderCache", 0);
	Shader::IProgramObject* p = MakeProgram("samplers", twoSamplers);
	p->Link();
	const GLuint before = p->GetObjID();
	// Uniform values go to the bound program, so it is enabled while the units are set.
	p->Enable();
	p->SetUniform("a", 0);
	p->SetUniform("b", 1);
	p->Disable();
	ASSERT_TRUE(p->Validate());

	p->Reload(true, true);
	EXPECT_TRUE(p->IsValid()) << "validation after the copy only logs";
	EXPECT_NE(p->GetObjID(), before);
	GLint unit = -1;
	// Asks the driver instead of the cached state, which shows that the value was really sent to
	// the new program. The start value -1 cannot pass for a result.
	glGetUniformiv(p->GetObjID(), p->GetUniformLoc("b"), &unit);
	EXPECT_EQ(unit, 1);
	EXPECT_TRUE(p->Validate());
}

TEST_F(ProgramObject, FailedStageKeepsProgramInvalidUntilFlagsChange)
{
	// The undeclared name makes the fragment stage fail, so the build ends before linking and the
	// program log stays empty.
	Shader::IProgramObject* p = MakeProgram("broken", "#version 150\nvoid main() { nonsense; }\n");
	RecordCompiles();
	p->Enable();
	EXPECT_FALSE(p->IsValid());
	EXPECT_TRUE(p->GetLog().empty()) << "no link was tried";
	const std::size_t compiles = recorder.Count("glCompileShader");
	p->Enable();
	EXPECT_EQ(recorder.Count("glCompileShader"), compiles) << "no reload without a flag change";
	// The source never mentions X; the changed flag set alone is enough to make Enable build
	// again.
	p->flags.Set("X", 1);
	p->Enable();
	p->Disable();
	EXPECT_GT(recorder.Count("glCompileShader"), compiles);
}

TEST_F(ProgramObject, ReleaseFreesStagesStatesAndProgram)
{
	Shader::IProgramObject* p = MakeProgram("released", FlagFragment);
	p->Link();
	const GLuint program = p->GetObjID();
	GL_RECORD(recorder, DeleteProgram);
	// Creates a uniform state, so that the check for an empty state table after Release has
	// something to prove.
	p->GetUniformState("tint");
	p->Release();
	EXPECT_TRUE(p->GetShaderObjs().empty());
	EXPECT_TRUE(p->GetUniformStates().empty());
	EXPECT_FALSE(p->IsValid());
	EXPECT_EQ(p->GetObjID(), 0u);
	const std::vector<SGLCall> deletes = recorder.CallsOf("glDeleteProgram");
	// Exactly one delete, and for the id saved above, since GetObjID already returns 0 by now.
	ASSERT_EQ(deletes.size(), 1u);
	EXPECT_EQ(deletes[0].args[0], GLRecording::FormatArg(program));
}

TEST_F(ProgramObject, RemoveShaderObjectTakesTheFirstOfItsType)
{
	GLSLProgramObject p("stages");
	auto* first = new Shader::GLSLShaderObject(GL_FRAGMENT_SHADER, "first");
	auto* second = new Shader::GLSLShaderObject(GL_FRAGMENT_SHADER, "second");
	p.AttachShaderObject(first);
	p.AttachShaderObject(second);
	// Asking for a type that is not attached returns false and leaves both fragment stages in
	// place.
	EXPECT_FALSE(p.RemoveShaderObject(GL_GEOMETRY_SHADER));
	EXPECT_TRUE(p.RemoveShaderObject(GL_FRAGMENT_SHADER));
	ASSERT_EQ(p.GetShaderObjs().size(), 1u);
	EXPECT_EQ(p.GetShaderObjs()[0], second);
}

TEST_F(ProgramObject, EnabledTokenFollowsScope)
{
	Shader::IProgramObject* p = MakeProgram("token", FlagFragment);
	{
		const Shader::ShaderEnabledToken token(p);
		EXPECT_TRUE(p->IsBound());
		EXPECT_EQ(CShaderHandler::GetInstance()->activeProgram, p);
	}
	EXPECT_FALSE(p->IsBound());
	EXPECT_EQ(CShaderHandler::GetInstance()->activeProgram, nullptr);
	// A token for no program is allowed: both its constructor and its destructor have to cope with
	// null.
	const Shader::ShaderEnabledToken none(nullptr);
}
