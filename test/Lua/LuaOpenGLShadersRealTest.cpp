// Lua shaders and framebuffers on Mesa's software renderer: programs compiled and
// drawn with into a Lua framebuffer that is read back, what a real compiler reports
// of uniforms, the clean-up of a failed compile, blits and single-attachment clears.
#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaUnsynced/LuaShaders.h"

#include "LuaOpenGLTestEnv.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/RenderingTestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {
// Runs Lua chunks against a real GL context and compares what they produce with exact strings,
// then asks GL itself about bindings, shader objects or pixels. The fixture creates the context, a
// 64 by 64 target and a Lua state, in that order, and loads the two sources here as Lua globals
// that later chunks use. Each chunk leaves its answer in the global `result`, which the fixture's
// Result turns into text. Without a software context the tests are skipped.
constexpr const char* Shaders = R"(
vertexSrc = [[
#version 130
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }
]]
fragmentSrc = [[
#version 130
uniform vec4 tint;
uniform float time;
uniform vec3 lights[4];
void main() { gl_FragColor = tint + vec4(lights[3] * time, 0.0); }
]]
)";

class LuaOpenGLShadersRealTest : public CPooledLuaTest {
protected:
	void SetUp() override
	{
		CPooledLuaTest::SetUp();
		context = std::make_unique<ScopedRealContext>(int2{64, 64});
		if (!context->ok)
			GTEST_SKIP() << "no software GL context";
		target = std::make_unique<CGLTestTarget>(64, 64);
		ASSERT_TRUE(target->IsComplete());
		// Remembers the framebuffer bound once the target exists; the tests compare against it to
		// see that Lua code put the binding back.
		glGetIntegerv(GL_FRAMEBUFFER_BINDING, &targetFBO);
		savedCanUseShaders = LuaOpenGL::canUseShaders;
		// Switched on before the Lua state is made, so shaders are already allowed when it starts
		// up. The old value returns in TearDown.
		LuaOpenGL::canUseShaders = true;
		gl = std::make_unique<CLuaGLState>(false);
		ASSERT_EQ(gl->Run(Shaders), "");
	}
	void TearDown() override
	{
		// Reverse order of creation: the Lua state and the target own GL objects, so both have to
		// go while the context still exists. This also runs after a skipped set-up, when the
		// pointers are empty and reset does nothing.
		gl.reset();
		LuaOpenGL::canUseShaders = savedCanUseShaders;
		target.reset();
		context.reset();
		CPooledLuaTest::TearDown();
	}
	/// Runs with drawing enabled; the chunk's global `result` as a string.
	std::string Result(const std::string& code)
	{
		const std::string error = gl->Draw(code);
		if (!error.empty())
			return "error: " + error;
		lua_getglobal(gl->L(), "result");
		// lua_isstring also accepts numbers, so a chunk may leave either kind. The text is copied
		// before the pop, because Lua may free its string once it is off the stack.
		std::string text = lua_isstring(gl->L(), -1) != 0 ? lua_tostring(gl->L(), -1) : "<none>";
		lua_pop(gl->L(), 1);
		return text;
	}

	bool savedCanUseShaders = false;
	std::unique_ptr<ScopedRealContext> context;
	std::unique_ptr<CGLTestTarget> target;
	std::unique_ptr<CLuaGLState> gl;
	GLint targetFBO = 0;
};
} // namespace

TEST_F(LuaOpenGLShadersRealTest, AShadedTriangleReachesALuaFramebuffer)
{
	EXPECT_EQ(Result("tex = gl.CreateTexture(16, 16, {min_filter = GL.NEAREST, mag_filter = GL.NEAREST})\n"
	                 "fbo = gl.CreateFBO({color0 = tex, drawbuffers = {GL.COLOR_ATTACHMENT0_EXT}})\n"
	                 "assert(fbo.color0 == nil)\n"
	                 "assert(gl.IsValidFBO(fbo))\n"
	                 "id = gl.CreateShader({vertex = vertexSrc, fragment = fragmentSrc,\n"
	                 "  uniform = {tint = {0, 1, 0, 1}, time = 0}})\n"
	                 "assert(id, gl.GetShaderLog())\n"
	                 "gl.ActiveFBO(fbo, true, function()\n"
	                 "  gl.Clear(GL.COLOR_BUFFER_BIT, 0, 0, 0, 1)\n"
	                 "  gl.UseShader(id)\n"
	                 "  gl.Uniform('tint', 1, 0, 0, 1)\n"
	                 "  gl.BeginEnd(GL.TRIANGLES, function() gl.Vertex(-1, -1) gl.Vertex(1, -1) gl.Vertex(-1, 1) end)\n"
	                 "  gl.UseShader(0)\n"
	                 "  local r, g, b = gl.ReadPixels(2, 2, 1, 1)\n"
	                 "  local r2, g2, b2 = gl.ReadPixels(14, 14, 1, 1)\n"
	                 "  result = r .. ',' .. g .. ',' .. b .. ' ' .. r2 .. ',' .. g2 .. ',' .. b2\n"
	                 "end)"),
	          "1,0,0 0,0,0");
	// ActiveFBO must restore the earlier binding when its function returns, so GL is asked
	// directly.
	GLint bound = 0;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
	EXPECT_EQ(bound, targetFBO);
}

// GL names an array uniform "lights[0]"; the list must give "lights", with a length of 6 to match
// the cut name. The size is 4 because the shader uses lights[3], the last element. The expected
// string fixes the order of the entries too.
TEST_F(LuaOpenGLShadersRealTest, ARealCompilersUniformsAreListedWithArraysCut)
{
	EXPECT_EQ(Result("id = gl.CreateShader({vertex = vertexSrc, fragment = fragmentSrc})\n"
	                 "assert(id, gl.GetShaderLog())\n"
	                 "result = ''\n"
	                 "for _, u in ipairs(gl.GetActiveUniforms(id)) do\n"
	                 "  assert(u.location == gl.GetUniformLocation(id, u.name))\n"
	                 "  result = result .. u.name .. ':' .. u.type .. ':' .. u.length .. ':' .. u.size .. ' '\n"
	                 "end"),
	          "lights:float_vec3:6:4 time:float:4:1 tint:float_vec4:4:1 ");
}

TEST_F(LuaOpenGLShadersRealTest, ABadFragmentDeletesTheGoodVertexObject)
{
	// Recording starts before the compile so that both creations and both deletions are seen. The
	// extra parentheses in the Lua call below keep just its first result for tostring.
	GL_RECORD(gl->recorder, CreateShader);
	GL_RECORD(gl->recorder, DeleteShader);
	EXPECT_EQ(Result("result = tostring((gl.CreateShader({vertex = vertexSrc, fragment = 'not glsl'})))\n"
	                 "assert(#gl.GetShaderLog() > 0)"),
	          "nil");
	const std::vector<SGLCall> created = gl->recorder.CallsOf("glCreateShader");
	ASSERT_EQ(created.size(), 2u);
	const std::vector<SGLCall> deleted = gl->recorder.CallsOf("glDeleteShader");
	ASSERT_EQ(deleted.size(), 2u) << "the failed object and the vertex one";
	// Nothing of the attempt is left in GL.
	for (GLuint name = 1; name < 16; ++name)
		EXPECT_EQ(glIsShader(name), GL_FALSE) << name;
}

TEST_F(LuaOpenGLShadersRealTest, BlitFromTheScreenKeepsBothBindings)
{
	// Blue marks the target, so the last check of the test can tell whether the clear meant for
	// the Lua texture touched it.
	target->Clear(0.0f, 0.0f, 1.0f, 1.0f);
	EXPECT_EQ(Result("tex = gl.CreateTexture(64, 64) fbo = gl.CreateFBO({color0 = tex})\n"
	                 "gl.RawBindFBO(nil, nil, " +
	                 std::to_string(targetFBO) +
	                 ")\n"
	                 "gl.BlitFBO(nil, 0, 0, 64, 64, fbo, 0, 0, 64, 64)\n"
	                 "result = 'done'"),
	          "done");
	GLint read = 0;
	GLint draw = 0;
	glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
	glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
	EXPECT_EQ(read, targetFBO);
	EXPECT_EQ(draw, targetFBO);
	// The blit read the default framebuffer (no surface here): the copy is whatever it holds,
	// and the clear below must still reach the texture alone.
	EXPECT_EQ(Result("local prev = gl.RawBindFBO(fbo)\n"
	                 "assert(gl.ClearAttachmentFBO(nil, 'color0', 1, 0.5, 0, 1))\n"
	                 "local r, g, b, a = gl.ReadPixels(10, 10, 1, 1)\n"
	                 "gl.RawBindFBO(nil, nil, prev)\n"
	                 "result = string.format('%.2f,%.2f,%.2f,%.2f', r, g, b, a)"),
	          "1.00,0.50,0.00,1.00");
	EXPECT_EQ(target->ReadBack().Pixel(10, 10), (std::array<int, 4>{0, 0, 255, 255}));
}

// A vertex is two floats and four bytes, 12 bytes, so three make the 36 that Upload returns. The
// bytes are normalized, turning 255 into 1.0. The shift advances per instance: the array draw uses
// instance 0 and stays at the left, the indexed draw starts at instance 1 and moves right by 1.0,
// which is 8 of 16 pixels. So 2,2 and 10,2 are blue, and the two pixels at height 14 stay black.
TEST_F(LuaOpenGLShadersRealTest, ATriangleFromLuaBuffersAndAVertexArray)
{
	EXPECT_EQ(
	    Result("tex = gl.CreateTexture(16, 16, {min_filter = GL.NEAREST, mag_filter = GL.NEAREST})\n"
	           "fbo = gl.CreateFBO({color0 = tex})\n"
	           "id = gl.CreateShader({\n"
	           "  vertex = '#version 330\\n layout(location = 0) in vec2 pos; layout(location = 1) in vec4 col;\\n'\n"
	           "    .. 'layout(location = 2) in float shift; out vec4 c;\\n'\n"
	           "    .. 'void main() { c = col; gl_Position = vec4(pos.x + shift, pos.y, 0.0, 1.0); }',\n"
	           "  fragment = '#version 330\\n in vec4 c; out vec4 o; void main() { o = c; }'})\n"
	           "assert(id, gl.GetShaderLog())\n"
	           "verts = gl.GetVBO() verts:Define(3, {{id = 0, size = 2},\n"
	           "  {id = 1, type = GL.UNSIGNED_BYTE, size = 4, normalized = true}})\n"
	           "assert(verts:Upload({-1, -1, 0, 0, 255, 255, 0, -1, 0, 0, 255, 255, -1, 0, 0, 0, 255, 255}) == 36)\n"
	           "inst = gl.GetVBO() inst:Define(2, {{id = 2, size = 1}}) inst:Upload({0, 1})\n"
	           "idx = gl.GetVBO(GL.ELEMENT_ARRAY_BUFFER) idx:Define(3) idx:Upload({0, 1, 2})\n"
	           "vao = gl.GetVAO()\n"
	           "vao:AttachVertexBuffer(verts) vao:AttachInstanceBuffer(inst) vao:AttachIndexBuffer(idx)\n"
	           "gl.ActiveFBO(fbo, function()\n"
	           "  gl.Clear(GL.COLOR_BUFFER_BIT, 0, 0, 0, 1)\n"
	           "  gl.UseShader(id)\n"
	           "  vao:DrawArrays(GL.TRIANGLES, nil, nil, 1)\n"
	           "  vao:DrawElements(GL.TRIANGLES, nil, nil, 1, nil, 1)\n"
	           "  gl.UseShader(0)\n"
	           "  local function at(x, y) local r, g, b = gl.ReadPixels(x, y, 1, 1) return r .. g .. b end\n"
	           "  result = at(2, 2) .. ' ' .. at(10, 2) .. ' ' .. at(6, 14) .. ' ' .. at(14, 14)\n"
	           "end)"),
	    "001 001 000 000")
	    << "the array draw's triangle at the lower left, the indexed one's instance 1 shifted right";
}
