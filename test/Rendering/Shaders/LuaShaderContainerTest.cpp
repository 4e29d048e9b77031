/*
 * Feeds Lua shader definitions to LoadFromLua as mounted text and checks the attached stages, the
 * uniform values GL reports and the logged errors. Load mounts a text and builds a new program
 * from it, and Read fetches floats from that program. The last case mounts its own files and loads
 * them twice into one program, first with the hooks as they stand and then with replacements, to
 * show that the file is evaluated anew each time.
 */
#include "Rendering/Shaders/LuaShaderContainer.h"
#include "Rendering/Shaders/Shader.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "ShaderTestEnv.h"
#include "System/InstalledHooks.h"
#include "lib/lua/include/lua.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// The program pointer comes from CShaderHandler and is never deleted here. It refers to the latest
// program created, so Read must follow a load.
class LuaShaderDefinitions : public CShaderGLTest {
protected:
	/// Loads "shaders/t.lua" with the given text into a fresh program.
	bool Load(const std::string& lua)
	{
		Mount({{"shaders/t.lua", lua}});
		// The counter gives lua1, lua2 and so on, so a case that loads in a loop does not ask for
		// a name already used.
		program = CShaderHandler::GetInstance()->CreateProgramObject("[Test]", "lua" + std::to_string(++loads));
		return program->LoadFromLua("shaders/t.lua");
	}
	std::vector<float> Read(const char* name, int count)
	{
		// GL writes as many floats as the uniform has, whatever count says: reading three values
		// of the mat3 still writes nine. Sixteen hold the largest type, a mat4. Elements GL does
		// not write stay -1.
		std::vector<float> v(16, -1.0f);
		glGetUniformfv(program->GetObjID(), program->GetUniformLoc(name), v.data());
		v.resize(count);
		return v;
	}

	Shader::IProgramObject* program = nullptr;
	int loads = 0;
};

// The double brackets make this a Lua long string, so line breaks need no escapes, but the shader
// must not contain two closing brackets in a row. LIFT is not defined here; the definitions of the
// Lua file have to supply it. All uniforms feed c, which keeps them active.
constexpr const char* LuaFragment = R"([[#version 150
out vec4 c;
uniform vec4 tint;
uniform float scale;
uniform ivec4 counts;
uniform mat2 twist;
uniform mat3 bad;
void main() { c = tint * scale + vec4(counts) + vec4(twist[0], bad[0].xy) + vec4(LIFT); }
]])";
} // namespace

TEST_F(LuaShaderDefinitions, BuildsStagesAndSetsUniforms)
{
	// The doubled backslash leaves an escape for Lua to turn into a line break. The two definition
	// strings join to one line that defines LIFT as 0.0.
	const std::string lua =
	    std::string("return {\n") +
	    "  definitions = { '#define LIFT ', '0.0\\n' },\n"
	    "  vertex = { '#version 150 compatibility\\n', 'void main() { gl_Position = gl_Vertex; }' },\n"
	    "  fragment = " +
	    LuaFragment +
	    ",\n"
	    "  uniform = { tint = { 1, 2 }, scale = 0.5 },\n"
	    "  uniformInt = { counts = { 3, 4, 5, 6 } },\n"
	    "  uniformMatrix = { twist = { 1, 2, 3, 4 }, bad = { 1, 2, 3 } },\n"
	    "}\n";
	ASSERT_TRUE(Load(lua)) << program->GetLog();
	ASSERT_EQ(program->GetShaderObjs().size(), 2u);
	// For a stage given as text, the source name is the text itself.
	EXPECT_EQ(program->GetShaderObjs()[0]->GetSourceName(),
	          "#version 150 compatibility\nvoid main() { gl_Position = gl_Vertex; }")
	    << "the two strings joined with nothing between";
	EXPECT_EQ(program->GetShaderObjs()[1]->GetDefinitions(), "#define LIFT 0.0\n");
	// tint is a vec4 but the table has two numbers; the other two components read 0.
	EXPECT_EQ(Read("tint", 4), (std::vector<float>{1, 2, 0, 0}));
	EXPECT_EQ(Read("scale", 1), (std::vector<float>{0.5f}));
	EXPECT_EQ(Read("twist", 4), (std::vector<float>{1, 2, 3, 4}));
	// Four numbers make the 2x2 twist, but three fill no square matrix, so bad keeps its zeros
	// from linking.
	EXPECT_EQ(Read("bad", 3), (std::vector<float>{0, 0, 0})) << "a non-square table sets nothing";
	GLint counts[4] = {};
	glGetUniformiv(program->GetObjID(), program->GetUniformLoc("counts"), counts);
	EXPECT_EQ(counts[3], 6);
	EXPECT_TRUE(Logged("-shader uniformMatrix error: only square matrices supported right now: "));
}

TEST_F(LuaShaderDefinitions, FragmentAloneLinks)
{
	// Here definitions is a plain string instead of a table, and both forms are accepted.
	ASSERT_TRUE(Load(std::string("return { fragment = ") + LuaFragment +
	                 ", definitions = '#define LIFT 1.0\\n', uniform = { scale = 2 } }"))
	    << program->GetLog();
	ASSERT_EQ(program->GetShaderObjs().size(), 1u);
	EXPECT_EQ(program->GetShaderObjs()[0]->GetType(), static_cast<GLenum>(GL_FRAGMENT_SHADER));
	EXPECT_EQ(Read("scale", 1), (std::vector<float>{2.0f}));
}

TEST_F(LuaShaderDefinitions, FailuresAreReported)
{
	// stages is the number of shader objects left after the failed load: a stage that does not
	// compile stays attached and counts as 1. In the last two cases the junk text forces the
	// compile error. Getting that far shows that the settings reader returned something Lua can
	// concatenate, since a nil would have stopped the file before any stage was built.
	struct {
		std::string lua;
		std::string logged;
		std::size_t stages;
		const char* why;
	} const cases[] = {
	    {"return {", "Failed to parse lua shader \"shaders/t.lua\": ", 0, "a syntax error attaches nothing"},
	    {"return { fragment = 'void main() { nonsense; }' }", "-shader compilation error: ", 1,
	     "a stage that does not compile"},
	    {"return { vertex = Tarnel.GetConfigString('NoSuchKey', 'void main() {}') .. ' junk' }",
	     "-shader compilation error: ", 1, "the settings readers answer the caller's default"},
	    {"return { vertex = 'junk ' .. Tarnel.GetConfigInt('NoSuchKey', 1e30) }", "-shader compilation error: ", 1,
	     "a default past the int range saturates"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_FALSE(Load(c.lua));
		EXPECT_TRUE(Logged(c.logged)) << log.AllText();
		EXPECT_EQ(program->GetShaderObjs().size(), c.stages);
	}
}

TEST_F(LuaShaderDefinitions, FileReadsSettingsAndTheVFS)
{
	// Stored as text but read with GetConfigFloat. The value differs from the default of 1.0 in
	// the file, so falling back to the default would show as 1.25.
	configHandler->SetString("ShaderTestTint", "0.25");
	// select with '#' counts the values GetLosViewColors returns, so k is the setting plus the
	// number of colours plus the number of selected units.
	Mount({{"shaders/f.glsl", "#version 150\nout vec4 c; uniform float k;\nvoid main() { c = vec4(k); }\n"},
	       {"shaders/t.lua", "return { fragment = VFS.LoadFile('shaders/f.glsl'), "
	                         "uniform = { k = Tarnel.GetConfigFloat('ShaderTestTint', 1.0) + "
	                         "select('#', Tarnel.GetLosViewColors()) + Tarnel.GetSelectedUnitsCount() } }"}});
	program = CShaderHandler::GetInstance()->CreateProgramObject("[Test]", "vfs");
	ASSERT_TRUE(program->LoadFromLua("shaders/t.lua")) << log.AllText();
	EXPECT_EQ(Read("k", 1), (std::vector<float>{0.25f})) << "no unsynced API: no colours, nothing selected";

	// the unsynced API's functions answer: five colours and three selected units
	const Shader::SShaderFileReadHooks saved = InstalledHooks<Shader::SShaderFileReadHooks>();
	InstallHooks(Shader::SShaderFileReadHooks{[](lua_State* L) {
		                                          for (int i = 0; i < 5; ++i)
			                                          lua_newtable(L);
		                                          // A Lua C function returns how many of the pushed
		                                          // values are its results, so all five tables reach
		                                          // select.
		                                          return 5;
	                                          },
	                                          [](lua_State* L) {
		                                          lua_pushnumber(L, 3);
		                                          return 1;
	                                          }});
	ASSERT_TRUE(program->LoadFromLua("shaders/t.lua")) << log.AllText();
	InstallHooks(saved);
	// 0.25 from the setting, 5 colours and 3 units.
	EXPECT_EQ(Read("k", 1), (std::vector<float>{8.25f}));
}
