// Lua shader programs and uniforms over recording GL stubs that play a compiler:
// stage objects compile unless their source says "broken", programs link and list
// a fixed set of active uniforms. The store's ids, the definition grammar, the log,
// the active program and the uniform setters.
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaUnsynced/LuaShaders.h"
#include "LuaOpenGLTestEnv.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// One active uniform as the GetActiveUniform stub hands it out. The position in FakeUniforms is
// the GL index, and GetUniformLocation answers 10 plus that position: "scale" is 10, "count" 11,
// "lights[0]" 12, "view" 14 and "flag" 15. Reordering the table changes the locations the tests
// expect.
struct SFakeUniform {
	const char* reported;
	GLint size;
	GLenum type;
};
// As a driver reports them: arrays with "[0]", a built-in to skip.
const SFakeUniform FakeUniforms[] = {
    {"scale", 1, GL_FLOAT},         {"count", 1, GL_INT},       {"lights[0]", 4, GL_FLOAT_VEC3},
    {"gl_Color", 1, GL_FLOAT_VEC4}, {"view", 1, GL_FLOAT_MAT3}, {"flag", 1, GL_BOOL},
};

// What the stubs remember between calls. Their lambdas capture nothing, so the state has to live
// in the global below, which SetUp replaces with a fresh value before each test.
struct SFakeCompiler {
	std::vector<std::string> sources;
	std::vector<GLuint> deletedShaders;
	// Shader objects and programs draw from this one counter. It is incremented before use, so 0
	// is never handed out; a first program with one stage is named 2, after its shader object 1.
	GLuint nextName = 0;
	GLint currentProgram = 0;
	// Outcome of the latest ShaderSource call, not of a particular object: status and log queries
	// must come before the next source is given.
	bool lastCompileBroken = false;
};
SFakeCompiler compiler;

// Runs after the CLuaGLState constructor, which installs the plain recording stubs that these
// fakes take the place of.
void InstallCompiler(CGLRecorder& r)
{
	GL_FAKE(r, CreateShader, [](GLenum) { return ++compiler.nextName; });
	GL_FAKE(r, CreateProgram, []() { return ++compiler.nextName; });
	// Each piece is stored as its own entry, so a test sees both the order and the division of the
	// source. The length array is ignored, so the pieces must be null-terminated.
	GL_FAKE(r, ShaderSource, [](GLuint, GLsizei n, const GLchar* const* texts, const GLint*) {
		// Reset per call, so a good source after a broken one compiles; within a call one broken
		// piece is enough to fail the stage.
		compiler.lastCompileBroken = false;
		for (GLsizei i = 0; i < n; ++i) {
			compiler.sources.emplace_back(texts[i]);
			compiler.lastCompileBroken = compiler.lastCompileBroken || std::strstr(texts[i], "broken") != nullptr;
		}
	});
	// The queried name is ignored: the answer is 1 after a good source and 0 after a broken one.
	GL_FAKE(r, GetShaderiv, [](GLuint, GLenum, GLint* out) { *out = compiler.lastCompileBroken ? 0 : 1; });
	GL_FAKE(r, GetShaderInfoLog, [](GLuint, GLsizei size, GLsizei* length, GLchar* log) {
		const char* text = compiler.lastCompileBroken ? "0:1: syntax error" : "";
		*length = static_cast<GLsizei>(std::strlen(text));
		std::snprintf(log, static_cast<std::size_t>(size), "%s", text);
	});
	GL_FAKE(r, DeleteShader, [](GLuint obj) { compiler.deletedShaders.push_back(obj); });
	// The uniform count is 6; anything else, such as the link status, answers 1 and so reads as
	// success.
	GL_FAKE(r, GetProgramiv, [](GLuint, GLenum what, GLint* out) {
		*out = what == GL_ACTIVE_UNIFORMS ? GLint(std::size(FakeUniforms)) : 1;
	});
	GL_FAKE(r, GetActiveUniform,
	        [](GLuint, GLuint i, GLsizei, GLsizei* length, GLint* size, GLenum* type, GLchar* name) {
		        const SFakeUniform& u = FakeUniforms[i];
		        *length = static_cast<GLsizei>(std::strlen(u.reported));
		        *size = u.size;
		        *type = u.type;
		        std::strcpy(name, u.reported);
	        });
	GL_FAKE(r, GetUniformLocation, [](GLuint, const GLchar* name) {
		// Compares only as many characters as the asked name has, so "lights" finds "lights[0]" at
		// position 2 and gives 12. The full "lights[0]" finds it too, and a name that begins no
		// entry gives -1.
		for (std::size_t i = 0; i < std::size(FakeUniforms); ++i)
			if (std::strncmp(FakeUniforms[i].reported, name, std::strlen(name)) == 0)
				return GLint(10 + i);
		return GLint(-1);
	});
	// Kept so that GL_CURRENT_PROGRAM can be answered below; tests rely on it to see that the
	// earlier program is put back.
	GL_FAKE(r, UseProgram, [](GLuint p) { compiler.currentProgram = static_cast<GLint>(p); });
	GL_FAKE(r, GetIntegerv, [](GLenum what, GLint* out) {
		if (what == GL_CURRENT_PROGRAM)
			*out = compiler.currentProgram;
	});
}

constexpr const char* Good = "void main() {}";

class LuaOpenGLShadersTest : public CPooledLuaTest {
protected:
	void SetUp() override
	{
		CPooledLuaTest::SetUp();
		compiler = SFakeCompiler{};
		// Must be set before the CLuaGLState is made: its constructor fills the gl table, and
		// without this flag the shader names are left out.
		savedCanUseShaders = LuaOpenGL::canUseShaders;
		LuaOpenGL::canUseShaders = true;
		gl = std::make_unique<CLuaGLState>();
		InstallCompiler(gl->recorder);
		// Lets the Lua chunks write good for a source that compiles.
		lua_pushstring(gl->L(), Good);
		lua_setglobal(gl->L(), "good");
	}
	void TearDown() override
	{
		// The Lua state and its store go first, before the flag is restored and the base fixture
		// is torn down.
		gl.reset();
		LuaOpenGL::canUseShaders = savedCanUseShaders;
		// A static that outlives the Lua state; a test that stopped halfway must not leave its
		// depth to the next one.
		LuaShaders::activeShaderDepth = 0;
		CPooledLuaTest::TearDown();
	}
	std::string Run(const std::string& code) { return gl->Run(code); }
	std::size_t Count(const std::string& name) const { return gl->recorder.Count(name); }
	std::vector<std::string> Texts(const std::string& name) const { return gl->recorder.Texts(name); }

	bool savedCanUseShaders = false;
	std::unique_ptr<CLuaGLState> gl;
};
} // namespace

TEST_F(LuaOpenGLShadersTest, DefinitionTablesThatGiveNoProgram)
{
	struct SCase {
		const char* table;
		const char* log;
		const char* why;
	};
	// The rows share one Lua state and so one log. The empty table in the second row expects the
	// text left by the first, so the order of the rows matters.
	const SCase cases[] = {
	    {"{vertex = 5}", "\"vertex\" must be a string or a table value!", "a number is no source"},
	    {"{}", "\"vertex\" must be a string or a table value!", "no source leaves the log alone"},
	    {"{vertex = '', fragment = {''}}", "\"vertex\" must be a string or a table value!",
	     "empty sources are dropped"},
	    {"{compute = good, fragment = good}", "\"vertex\" must be a string or a table value!", "compute stands alone"},
	    {"{vertex = good, fragment = true}", "\"fragment\" must be a string or a table value!", "a later stage"},
	    {"{vertex = good, fragment = 'broken'}", "0:1: syntax error", "the compiler's message"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Run(std::string("local r = {gl.CreateShader(") + c.table + ")} assert(#r == 0, #r)\n" +
		              "log = gl.GetShaderLog()"),
		          "");
		lua_getglobal(gl->L(), "log");
		EXPECT_STREQ(lua_tostring(gl->L(), -1), c.log);
		lua_pop(gl->L(), 1);
	}
	// A second argument is an error raised to Lua, unlike a bad definition, which returns no id
	// and only writes the log.
	EXPECT_NE(Run("gl.CreateShader({vertex = good}, 1)").find("Incorrect arguments to gl.CreateShader()"),
	          std::string::npos);
	// The total runs over all the rows: the first five deleted no shader object, and the last one
	// deleted both of its own.
	EXPECT_EQ(compiler.deletedShaders.size(), 2u) << "the good vertex object and the broken fragment one";
}

TEST_F(LuaOpenGLShadersTest, SourcesReachTheCompilerAsGivenAfterTheDefinitions)
{
	// Both definition keys are read, as a table or as a single string, and come before the stage's
	// pieces. Of a table only the array part counts, so the entry under x is left out.
	ASSERT_EQ(Run("id = gl.CreateShader({defines = {'#version 150\\n', '#define A\\n'}, definitions = '#define B\\n',\n"
	              "  fragment = {'#line 1\\n', x = 'skipped', good}, defines2 = 'ignored'})\n"
	              "assert(id == 1)"),
	          "");
	EXPECT_EQ(compiler.sources,
	          (std::vector<std::string>{"#version 150\n", "#define A\n", "#define B\n", "#line 1\n", Good}));
}

TEST_F(LuaOpenGLShadersTest, FreedIdsAreReusedLastFreedFirst)
{
	// Freed ids work as a stack: 1 is freed, then 2, so the next programs get 2 and then 1. A
	// second delete of 1 returns false and must not put the id on the stack twice.
	ASSERT_EQ(Run("a = gl.CreateShader({vertex = good}) b = gl.CreateShader({vertex = good})\n"
	              "assert(a == 1 and b == 2)\n"
	              "assert(gl.DeleteShader(1) == true and gl.DeleteShader(1) == false)\n"
	              "assert(gl.DeleteShader(2) == true)\n"
	              "assert(gl.DeleteShader(0) == false and gl.DeleteShader(99) == false)\n"
	              "assert(select('#', gl.DeleteShader(nil)) == 0)\n"
	              "c = gl.CreateShader({vertex = good}) d = gl.CreateShader({vertex = good})\n"
	              "assert(c == 2 and d == 1, c .. ' ' .. d)"),
	          "");
	// One stage per program and two real deletes; the refused ids made no GL calls.
	EXPECT_EQ(Count("glDetachShader"), 2u);
	EXPECT_EQ(Count("glDeleteProgram"), 2u);
}

TEST_F(LuaOpenGLShadersTest, UseShaderNeedsDrawingAndRefusesUnknownIds)
{
	// Creating a program needs no drawing state, only using it does.
	ASSERT_EQ(Run("id, name = gl.CreateShader({vertex = good})"), "");
	EXPECT_NE(Run("gl.UseShader(id)").find("UseShader(): OpenGL calls can only be used in Draw() call-ins"),
	          std::string::npos);
	// Drops the calls made while creating the program, so the count below sees UseShader alone.
	gl->recorder.Clear();
	ASSERT_EQ(gl->Draw("assert(gl.UseShader(99) == false)"), "");
	EXPECT_EQ(Count("glUseProgram"), 0u);
	EXPECT_EQ(LuaShaders::GetActiveProgram(), nullptr);
	ASSERT_EQ(gl->Draw("assert(gl.UseShader(id) == true)"), "");
	// The Lua id is 1 here, while GL knows the program as 2; the two numberings are separate.
	EXPECT_EQ(compiler.currentProgram, 2) << "the program's GL name";
	EXPECT_NE(LuaShaders::GetActiveProgram(), nullptr);
	// Id 0 is accepted although no program has it: it unbinds.
	ASSERT_EQ(gl->Draw("assert(gl.UseShader(0) == true)"), "");
	EXPECT_EQ(compiler.currentProgram, 0);
	EXPECT_EQ(LuaShaders::GetActiveProgram(), nullptr);
}

TEST_F(LuaOpenGLShadersTest, UniformTablesFollowTheUniformsType)
{
	// The type GL reports decides the call, not the key alone. The name "missing" is not among the
	// active uniforms and leads to no upload.
	ASSERT_EQ(Run("assert(gl.CreateShader({vertex = good,\n"
	              "  uniform = {scale = 2.5, count = 2.5, flag = 1, missing = 1},\n"
	              "  uniformInt = {count = {1, 2, 3}},\n"
	              "  uniformFloat = {['lights[0]'] = {1, 2, 3, 4, 5, 6}},\n"
	              "  uniformMatrix = {view = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}}))"),
	          "");
	EXPECT_EQ(Texts("glUniform1f"), (std::vector<std::string>{"glUniform1f(10, 2.5)"}));
	const std::vector<std::string> ints = Texts("glUniform1i");
	EXPECT_NE(std::find(ints.begin(), ints.end(), "glUniform1i(11, 0)"), ints.end()) << "2.5 is no integer";
	// The number of values picks the call: three integers become glUniform3i.
	EXPECT_EQ(Texts("glUniform3i"), (std::vector<std::string>{"glUniform3i(11, 1, 2, 3)"}));
	// Six values are passed as six floats from location 12, although the uniform is an array of
	// vec3.
	EXPECT_EQ(Texts("glUniform1fv"), (std::vector<std::string>{"glUniform1fv(12, 6, ptr)"}))
	    << "an array name with its index finds the array";
	EXPECT_EQ(Count("glUniformMatrix3fv"), 0u) << "16 numbers are no 3x3 matrix";
	EXPECT_EQ(compiler.currentProgram, 0) << "the previous program is current again";
}

TEST_F(LuaOpenGLShadersTest, ANaNInAUniformTableLeavesNoProgram)
{
	// Stands for a program bound before the call; it must be current again even though the call
	// leaves through a Lua error.
	compiler.currentProgram = 42;
	const std::string error = Run("gl.CreateShader({vertex = good, uniform = {scale = {0/0}}})");
	EXPECT_NE(error.find("number expected, got +-NaN"), std::string::npos) << error;
	EXPECT_EQ(compiler.currentProgram, 42);
	// The uniform is set after linking, so the error has to give back both the finished program
	// and its shader object.
	EXPECT_EQ(Count("glDeleteProgram"), 1u);
	EXPECT_EQ(Count("glDeleteShader"), 1u);
	// With no program in it the store has size 1, in line with ids that start at 1.
	EXPECT_EQ(CLuaGLStores::Of(gl->L())->shaders.Size(), 1u);
}

TEST_F(LuaOpenGLShadersTest, ActiveUniformsAreListedByNameWithArraysCut)
{
	// The result is sorted by name, not by GL index. gl_Color is skipped but keeps its index 3, so
	// "view" still has location 14. "lights[0]" is cut to "lights", giving length 6, while its
	// size stays 4.
	ASSERT_EQ(
	    Run("id = gl.CreateShader({vertex = good})\n"
	        "local u = gl.GetActiveUniforms(id)\n"
	        "local text = ''\n"
	        "for _, e in ipairs(u) do\n"
	        "  text = text .. e.name .. ':' .. e.type .. ':' .. e.length .. ':' .. e.size .. ':' .. e.location .. ' '\n"
	        "end\n"
	        "list = text\n"
	        "assert(gl.GetActiveUniforms(0) == nil and gl.GetActiveUniforms(99) == nil)"),
	    "");
	lua_getglobal(gl->L(), "list");
	EXPECT_STREQ(lua_tostring(gl->L(), -1), "count:int:5:1:11 flag:bool:4:1:15 lights:float_vec3:6:4:12 "
	                                        "scale:float:5:1:10 view:float_mat3:4:1:14 ");
	lua_pop(gl->L(), 1);
}

TEST_F(LuaOpenGLShadersTest, UniformSettersWorkInsideActiveShaderOutsideDrawing)
{
	ASSERT_EQ(Run("id = gl.CreateShader({vertex = good})"), "");
	gl->recorder.Clear();
	// Arguments after the function are passed on to it, so v is 1 and the upload reads 1, 2, 3, 4.
	ASSERT_EQ(Run("gl.ActiveShader(id, function(v)\n"
	              "  gl.Uniform('scale', v, 2, 3, 4)\n"
	              "  gl.UniformInt('count', 1)\n"
	              "  assert(gl.GetUniformLocation(id, 'nothing') == -1)\n"
	              "  assert(gl.GetUniformLocation(id, 'nothing') == -1)\n"
	              "end, 1)"),
	          "");
	EXPECT_EQ(Texts("glUniform4f"), (std::vector<std::string>{"glUniform4f(10, 1, 2, 3, 4)"}));
	EXPECT_EQ(Texts("glUniform1i"), (std::vector<std::string>{"glUniform1i(11, 1)"}));
	EXPECT_EQ(Count("glGetUniformLocation"), 1u) << "a missing name is asked once";
	EXPECT_EQ(LuaShaders::activeShaderDepth, 0);
	EXPECT_EQ(LuaShaders::GetActiveProgram(), nullptr);

	struct SCase {
		const char* code;
		const char* error;
	};
	// Outside drawing and outside ActiveShader the setters refuse; UniformFloat names itself
	// Uniform() in its message. Inside, the argument count is checked: no value, five values and
	// six matrix numbers all fail, and the matrix name 'Camera' is not 'camera'.
	const SCase cases[] = {
	    {"gl.Uniform('scale', 1)", "Uniform(): OpenGL calls can only be used in Draw() call-ins"},
	    {"gl.UniformFloat('scale', 1)", "Uniform(): OpenGL calls can only be used in Draw() call-ins"},
	    {"gl.UniformInt(1, 1)", "UniformInt(): OpenGL calls"},
	    {"gl.UniformMatrix(1, 'camera')", "UniformMatrix(): OpenGL calls"},
	    {"gl.ActiveShader(id, function() gl.Uniform(1) end)", "Incorrect arguments to gl.Uniform()"},
	    {"gl.ActiveShader(id, function() gl.Uniform(1, 1, 2, 3, 4, 5) end)", "Incorrect arguments to gl.Uniform()"},
	    {"gl.ActiveShader(id, function() gl.UniformInt(1) end)", "Incorrect arguments to gl.UniformInt()"},
	    {"gl.ActiveShader(id, function() gl.UniformMatrix(1, 1, 2, 3, 4, 5, 6) end)",
	     "Incorrect arguments to gl.UniformMatrix()"},
	    {"gl.ActiveShader(id, function() gl.UniformMatrix(1, 'Camera') end)",
	     "Incorrect arguments to gl.UniformMatrix()"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.code);
		CLogCapture log;
		const std::string error = Run(c.code);
		EXPECT_NE(error.find(c.error), std::string::npos) << error;
	}
	EXPECT_EQ(LuaShaders::activeShaderDepth, 0) << "the depth comes back after errors too";
}

TEST_F(LuaOpenGLShadersTest, NestedActiveShaderLeavesNoActiveProgram)
{
	ASSERT_EQ(Run("id = gl.CreateShader({vertex = good})"), "");
	gl->recorder.Clear();
	compiler.currentProgram = 77;
	// The inner call ends with no active program, so the following Uniform finds no location for
	// 'scale' and passes -1, which GL ignores. Id 0 returns nothing and never calls its function.
	ASSERT_EQ(Run("gl.ActiveShader(id, function()\n"
	              "  gl.ActiveShader(id, function() end)\n"
	              "  gl.Uniform('scale', 1)\n"
	              "end)\n"
	              "local r = {gl.ActiveShader(0, function() error('not called') end)} assert(#r == 0)"),
	          "");
	EXPECT_EQ(Texts("glUniform1f"), (std::vector<std::string>{"glUniform1f(-1, 1)"}));
	// The outermost call puts back the program that was bound before it.
	EXPECT_EQ(compiler.currentProgram, 77);
}

TEST_F(LuaOpenGLShadersTest, UniformArraysGoThroughTheScratchBuffers)
{
	ASSERT_EQ(Run("id = gl.CreateShader({vertex = good})"), "");
	gl->recorder.Clear();
	// Four calls lead to two uploads. The value 5 is no table and uploads nothing, while the empty
	// table still makes its call with a count of 0, at location 4 as given.
	ASSERT_EQ(gl->Draw("gl.UseShader(id)\n"
	                   "gl.UniformArray('lights', 3, {1, 2})\n"
	                   "gl.UniformArray('lights', 1, 5)\n"
	                   "gl.UniformArray('lights', 2, {1, 2, 'x', 4})\n"
	                   "gl.UniformArray(4, 1, {})"),
	          "");
	EXPECT_EQ(Texts("glUniform1fv"), (std::vector<std::string>{"glUniform1fv(12, 2, ptr)"}));
	// The shared buffer keeps its values after the call, which lets the test read the second one.
	EXPECT_EQ(LuaShaders::fltUniformArrayBuf[1], 2.0f);
	EXPECT_EQ(Texts("glUniform1iv"), (std::vector<std::string>{"glUniform1iv(4, 0, ptr)"}));
}

TEST_F(LuaOpenGLShadersTest, TheActiveProgramGoesWithItsStore)
{
	ASSERT_EQ(gl->Draw("gl.UseShader(gl.CreateShader({vertex = good}))"), "");
	ASSERT_NE(LuaShaders::GetActiveProgram(), nullptr);
	// Destroying the Lua state while its program is active must clear the active pointer, or it
	// would point into a store that is gone.
	gl.reset();
	EXPECT_EQ(LuaShaders::GetActiveProgram(), nullptr);
	gl = std::make_unique<CLuaGLState>();
}

TEST_F(LuaOpenGLShadersTest, WithoutLuaShadersTheNamesAreAbsent)
{
	const auto countEntries = [this] {
		lua_State* L = gl->L();
		lua_getglobal(L, "gl");
		int count = 0;
		// lua_next needs the previous key on top of the stack, so only the value is popped after
		// each step.
		for (lua_pushnil(L); lua_next(L, -2) != 0; lua_pop(L, 1))
			++count;
		lua_pop(L, 1);
		return count;
	};
	const int with = countEntries();
	// The flag takes effect when the gl table is filled, so a new state is needed to see it.
	gl.reset();
	LuaOpenGL::canUseShaders = false;
	gl = std::make_unique<CLuaGLState>();
	ASSERT_EQ(Run("assert(gl.CreateShader == nil and gl.GetShaderLog == nil and gl.Uniform == nil)"), "");
	// The number of gl entries that depend on the flag; adding or removing a shader function
	// changes it.
	EXPECT_EQ(with - countEntries(), 21);
}

TEST(LuaShadersNames, UniformTypeNamesAndCutNames)
{
	EXPECT_STREQ(UniformTypeString(GL_INT), "int");
	EXPECT_STREQ(UniformTypeString(GL_FLOAT_VEC2), "float_vec2");
	EXPECT_STREQ(UniformTypeString(GL_SAMPLER_2D_SHADOW), "sampler_2d_shadow");
	EXPECT_STREQ(UniformTypeString(GL_UNSIGNED_INT), "unknown_type");
	EXPECT_EQ(CutUniformName("lights[0]"), "lights");
	// Only the last index is cut, so an inner array level keeps its place in the name.
	EXPECT_EQ(CutUniformName("grid[0][0]"), "grid[0]");
	EXPECT_EQ(CutUniformName("plain"), "plain");
	// A closing bracket without an opening one is no index and the name stays whole.
	EXPECT_EQ(CutUniformName("]"), "]");
}
