// Lua framebuffer objects over recording GL stubs that keep the framebuffer
// bindings and answer attachment queries: creation tables, field writes, the store,
// validity, ActiveFBO's restoring, blits and single-attachment clears.
#include "LuaUnsynced/LuaFBOs.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaOpenGLTestEnv.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {
// The bindings GL would keep, and what the attachment queries and clears see.
struct SFakeFramebuffers {
	GLuint draw = 0;
	GLuint read = 0;
	// The defaults describe an attachment that passes every check of gl.ClearAttachmentFBO: a
	// texture, a non-zero name and a component type that is not GL_NONE. A test for one failure
	// therefore has to spoil only one of these fields.
	GLint objectType = GL_TEXTURE;
	GLint objectName = 5;
	GLint componentType = GL_FLOAT;
	GLenum status = GL_FRAMEBUFFER_COMPLETE;
	std::array<GLint, 4> clearedInt{};
	std::array<GLuint, 4> clearedUint{};
	std::array<GLfloat, 4> clearedFloat{};
};
// One file-wide instance, because the stub lambdas in SetUp capture nothing and can reach only
// globals. It outlives a single test, so SetUp has to assign a fresh value or bindings would leak
// into the next one.
SFakeFramebuffers fake;

class LuaOpenGLFBOsTest : public CPooledLuaTest {
protected:
	void SetUp() override
	{
		// The pools must be running before the Lua state is created, since the state takes its
		// memory from them. TearDown goes the opposite way: it closes the state first and drops
		// the pools afterwards.
		CPooledLuaTest::SetUp();
		fake = SFakeFramebuffers{};
		gl = std::make_unique<CLuaGLState>();
		GL::ext.EXT_framebuffer_object = true;
		GL::ext.EXT_framebuffer_blit = true;
		GL::ext.VERSION_3_0 = true;
		GL::ext.VERSION_3_2 = true;
		GL::ext.ARB_draw_buffers = true;
		lua_State* L = gl->L();
		lua_getglobal(L, "gl");
		// PushEntries works on the table at the top of the stack, here the global gl, and runs
		// after the extension flags above are set. The pop that follows leaves the stack balanced.
		LuaOpenGL::PushEntries(L);
		lua_pop(L, 1);
		CGLRecorder& r = gl->recorder;
		GL_FAKE(r, BindFramebufferEXT, [](GLenum target, GLuint id) {
			// The two tests are negative so that GL_FRAMEBUFFER passes both and moves both
			// bindings, as in GL. GL_READ_FRAMEBUFFER changes only fake.read and
			// GL_DRAW_FRAMEBUFFER only fake.draw.
			if (target != GL_READ_FRAMEBUFFER)
				fake.draw = id;
			if (target != GL_DRAW_FRAMEBUFFER)
				fake.read = id;
		});
		// Only the two binding queries are answered. Any other name leaves *out as the caller had
		// it, so code under test that reads another integer needs a branch here.
		GL_FAKE(r, GetIntegerv, [](GLenum what, GLint* out) {
			if (what == GL_FRAMEBUFFER_BINDING)
				*out = static_cast<GLint>(fake.draw);
			else if (what == GL_READ_FRAMEBUFFER_BINDING)
				*out = static_cast<GLint>(fake.read);
		});
		GL_FAKE(r, CheckFramebufferStatus, [](GLenum) { return fake.status; });
		GL_FAKE(r, GetFramebufferAttachmentParameteriv, [](GLenum, GLenum, GLenum what, GLint* out) {
			if (what == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE)
				*out = fake.objectType;
			else if (what == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME)
				*out = fake.objectName;
			else if (what == GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE)
				*out = fake.componentType;
		});
		// The recorder prints pointer arguments as "ptr", so the clear values are copied out here
		// for the tests to compare. Four elements are read whatever buffer is cleared, so the
		// caller must pass an array of four even for depth, where GL itself reads one.
		GL_FAKE(r, ClearBufferiv, [](GLenum, GLint, const GLint* v) { std::copy_n(v, 4, fake.clearedInt.begin()); });
		GL_FAKE(r, ClearBufferuiv, [](GLenum, GLint, const GLuint* v) { std::copy_n(v, 4, fake.clearedUint.begin()); });
		GL_FAKE(r, ClearBufferfv,
		        [](GLenum, GLint, const GLfloat* v) { std::copy_n(v, 4, fake.clearedFloat.begin()); });
		// Drops whatever was recorded while the state was being set up, so that the call counts in
		// a test start at zero.
		r.Clear();
	}
	void TearDown() override
	{
		gl.reset();
		CPooledLuaTest::TearDown();
	}
	std::string Run(const std::string& code) { return gl->Run(code); }
	std::vector<std::string> Texts(const std::string& name) const { return gl->recorder.Texts(name); }
	const LuaFBOs& Store() const { return CLuaGLStores::Of(gl->L())->fbos; }

	std::unique_ptr<CLuaGLState> gl;
};
} // namespace

TEST_F(LuaOpenGLFBOsTest, ACreationTableAttachesWithoutStoringTheFields)
{
	// Of the five keys three have an effect: color0 makes the one texture attach, depth the one
	// renderbuffer attach, and drawbuffers the one draw buffer call. Attachment keys are
	// case-sensitive, and all three fields read back as nil afterwards.
	ASSERT_EQ(Run("tex = gl.CreateTexture(16, 8)\n"
	              "rbo = gl.CreateRBO(16, 8, {format = GL.DEPTH_COMPONENT24})\n"
	              "fbo = gl.CreateFBO({color0 = tex, depth = rbo, drawbuffers = {GL.COLOR_ATTACHMENT0_EXT},\n"
	              "                    readbuffer = 5, Color1 = tex})\n"
	              "assert(fbo.color0 == nil and fbo.depth == nil and fbo.drawbuffers == nil)"),
	          "");
	EXPECT_EQ(Texts("glFramebufferTexture2DEXT").size(), 1u) << "Color1 is no attachment name";
	EXPECT_EQ(Texts("glFramebufferRenderbufferEXT").size(), 1u);
	EXPECT_EQ(Texts("glDrawBuffersARB").size(), 1u);
	EXPECT_TRUE(Texts("glReadBuffer").empty()) << "readbuffer is not applied at creation";
	EXPECT_EQ(fake.draw, 0u) << "the previous binding comes back";
	EXPECT_EQ(Store().Count(), 1u);
}

TEST_F(LuaOpenGLFBOsTest, FieldWritesAttachAndStoreWhatWasWritten)
{
	ASSERT_EQ(Run("tex = gl.CreateTexture(16, 8) rbo = gl.CreateRBO(4, 4)\n"
	              "fbo = gl.CreateFBO()"),
	          "");
	// From here only field writes are counted, not the creation of the texture, renderbuffer and
	// framebuffer.
	gl->recorder.Clear();
	// A table value means {texture, target, mip level}, and reading the field gives that table
	// back. Writing target is ignored and reads as nil, while keys that are no attachment, such as
	// DEPTH or 1, are kept as plain values without any GL call.
	ASSERT_EQ(Run("fbo.color0 = {tex, GL.TEXTURE_2D, 2}\n"
	              "assert(fbo.color0[1] == tex and fbo.xsize == nil)\n"
	              "fbo.readbuffer = GL.COLOR_ATTACHMENT0_EXT\n"
	              "fbo.target = 5 assert(fbo.target == nil)\n"
	              "fbo.stencil = rbo fbo.DEPTH = rbo assert(fbo.DEPTH == rbo)\n"
	              "fbo.color0 = nil assert(fbo.color0 == nil)\n"
	              "fbo[1] = 'x' assert(fbo[1] == 'x')"),
	          "");
	const std::vector<std::string> textures = Texts("glFramebufferTexture2DEXT");
	ASSERT_EQ(textures.size(), 2u);
	// The first 40 characters end right after the attachment argument. The texture's own name
	// comes later in the text and is left out of the comparison.
	EXPECT_EQ(textures[0].substr(0, 40), "glFramebufferTexture2DEXT(0x8d40, 0x8ce0");
	EXPECT_EQ(textures[0].substr(textures[0].size() - 3), " 2)") << "mip level 2";
	EXPECT_EQ(textures[1], "glFramebufferTexture2DEXT(0x8d40, 0x8ce0, 0xde1, 0x0, 0)") << "nil detaches a texture";
	const std::vector<std::string> rbos = Texts("glFramebufferRenderbufferEXT");
	// Assigning nil to color0 detaches both kinds of object, because the field does not tell which
	// one was attached. The two calls are thus the stencil attach at index 0 and the renderbuffer
	// half of that detach at index 1.
	ASSERT_EQ(rbos.size(), 2u) << "DEPTH is only stored";
	EXPECT_EQ(rbos[1], "glFramebufferRenderbufferEXT(0x8d40, 0x8ce0, 0x8d41, 0x0)") << "and a renderbuffer";
	EXPECT_EQ(Texts("glReadBuffer").size(), 1u);
	EXPECT_EQ(fake.draw, 0u);
}

TEST_F(LuaOpenGLFBOsTest, AnAttachErrorRaisesAfterTheBindingIsBack)
{
	GL::ext.VERSION_3_2 = false;
	// A non-zero binding tells a real restore from a plain reset to 0. Had the error been raised
	// before rebinding, the new object would still be bound here.
	fake.draw = 9;
	ASSERT_EQ(Run("cube = gl.CreateTexture(8, 8, {target = GL.TEXTURE_CUBE_MAP})"), "");
	const std::string error = Run("gl.CreateFBO({color0 = cube})");
	EXPECT_NE(error.find("[LuaFBO::ApplyAttachment] Using of the attachment target 34067 requires OpenGL >= 3.2"),
	          std::string::npos)
	    << error;
	EXPECT_EQ(fake.draw, 9u);
	EXPECT_EQ(Store().Count(), 0u) << "the half-made object never entered the store";
	// A full collection finalizes the object that the failed creation left behind. Its finalizer
	// must cope with an object that was never stored, so the count has to stay at 0.
	lua_gc(gl->L(), LUA_GCCOLLECT, 0);
	EXPECT_EQ(Store().Count(), 0u);
}

TEST_F(LuaOpenGLFBOsTest, DeletingKeepsTheOthersAndADeletedObjectIsInert)
{
	// The first of three objects is deleted, then the last, then the middle one, so removal is
	// tried at different places in the store. The repeated delete of a does nothing: three objects
	// give exactly three glDeleteFramebuffersEXT calls.
	ASSERT_EQ(Run("a, b, c = gl.CreateFBO(), gl.CreateFBO(), gl.CreateFBO()\n"
	              "gl.DeleteFBO(a) gl.DeleteFBO(a) gl.DeleteFBO(nil)\n"
	              "assert(gl.IsValidFBO(a) == false and a.x == nil)\n"
	              "a.x = 1 assert(a.x == nil)\n"
	              "assert(gl.RawBindFBO(a) == nil)\n"
	              "assert(gl.IsValidFBO(b) == true and gl.IsValidFBO(c) == true)"),
	          "");
	EXPECT_EQ(Store().Count(), 2u);
	ASSERT_EQ(Run("gl.DeleteFBO(c) gl.DeleteFBO(b)"), "");
	EXPECT_EQ(Store().Count(), 0u);
	EXPECT_EQ(Texts("glDeleteFramebuffersEXT").size(), 3u);
	// An explicit nil is accepted, as in the script above, but a missing argument is an error, and
	// so is an object of another kind such as a renderbuffer.
	EXPECT_NE(Run("gl.DeleteFBO()"), "") << "no argument at all";
	EXPECT_NE(Run("gl.DeleteFBO(gl.CreateRBO(1, 1))"), "");
}

TEST_F(LuaOpenGLFBOsTest, ValidityReportsTheStatusOnlyWhenItWasAsked)
{
	ASSERT_EQ(Run("fbo = gl.CreateFBO()"), "");
	fake.status = GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT;
	// 36055 is the value of the incomplete status set above, handed on unchanged as the second
	// result. With target 0 no check is made and a lone false comes back; nil or a number in place
	// of the object is simply not valid.
	ASSERT_EQ(Run("local ok, status = gl.IsValidFBO(fbo)\n"
	              "assert(ok == false and status == 36055, tostring(status))\n"
	              "local r = {gl.IsValidFBO(fbo, 0)} assert(#r == 1 and r[1] == false)\n"
	              "assert(gl.IsValidFBO(nil) == false and gl.IsValidFBO(5) == false)"),
	          "");
	// GL_READ_FRAMEBUFFER, which the constants table does not name.
	fake.read = 4;
	// The two bindings get different values, so restoring the read binding from the draw one, or
	// the reverse, would show.
	fake.draw = 3;
	ASSERT_EQ(Run("gl.IsValidFBO(fbo, 0x8CA8)"), "");
	EXPECT_EQ(fake.read, 4u) << "the read binding comes back";
	EXPECT_EQ(fake.draw, 3u);
}

TEST_F(LuaOpenGLFBOsTest, ActiveFBORestoresEverythingAndReraises)
{
	ASSERT_EQ(Run("rbo = gl.CreateRBO(32, 16) fbo = gl.CreateFBO({color0 = rbo})"), "");
	gl->recorder.Clear();
	fake.draw = 3;
	CLogCapture log;
	// The boolean before the function asks for identity matrices, which accounts for the two
	// pushes and two pops; the trailing 7 is passed on to the function. The viewport 32 by 16
	// comes from the size of the attached renderbuffer.
	const std::string error = gl->Draw("gl.ActiveFBO(fbo, true, function(a)\n"
	                                   "  assert(a == 7) seen = true error('inside')\n"
	                                   "end, 7)");
	EXPECT_NE(error.find("inside"), std::string::npos) << error;
	EXPECT_NE(log.AllText().find("gl.ActiveFBO: error(2) = "), std::string::npos);
	EXPECT_EQ(Texts("glViewport"), (std::vector<std::string>{"glViewport(0, 0, 32, 16)"}));
	EXPECT_EQ(Texts("glPushMatrix").size(), 2u);
	EXPECT_EQ(Texts("glPopMatrix").size(), 2u);
	EXPECT_EQ(Texts("glPopAttrib").size(), 1u);
	EXPECT_EQ(fake.draw, 3u);
	// Popping the attributes is the very last GL call, so the matrices and the binding are already
	// back by then, even though the function raised an error.
	EXPECT_EQ(gl->recorder.Calls().back().Text(), "glPopAttrib()");

	gl->recorder.Clear();
	// Here a number stands where the boolean was and selects the binding target. Without the
	// boolean no matrices are pushed, and both extra arguments reach the function.
	ASSERT_EQ(gl->Draw("gl.ActiveFBO(fbo, 0x8CA8, function(a, b) assert(a == 1 and b == 2) end, 1, 2)"), "");
	EXPECT_EQ(Texts("glPushMatrix").size(), 0u);
	EXPECT_EQ(fake.draw, 3u) << "only the read binding moved, and came back";
	EXPECT_NE(gl->Draw("gl.ActiveFBO(fbo, 5)").find("Incorrect arguments to gl.ActiveFBO()"), std::string::npos);
	EXPECT_NE(Run("gl.ActiveFBO(fbo, function() end)").find("ActiveFBO(): OpenGL calls can only be used"),
	          std::string::npos);
}

TEST_F(LuaOpenGLFBOsTest, RawBindReturnsTheBindingToGoBackTo)
{
	fake.draw = 6;
	ASSERT_EQ(Run("fbo = gl.CreateFBO()\n"
	              "previous = gl.RawBindFBO(fbo) assert(previous == 6)"),
	          "");
	EXPECT_NE(fake.draw, 6u);
	// The raw id goes in the third argument, with nil for the object and the target. That is how a
	// script gets back to a binding that has no Lua object, such as 6 here.
	ASSERT_EQ(Run("gl.RawBindFBO(nil, nil, previous)"), "");
	EXPECT_EQ(fake.draw, 6u);
}

TEST_F(LuaOpenGLFBOsTest, BlitFromTheDefaultFramebufferKeepsTheBindings)
{
	fake.draw = 2;
	fake.read = 2;
	ASSERT_EQ(Run("fbo = gl.CreateFBO()\n"
	              "gl.BlitFBO(nil, 0, 0, 8, 8, fbo, 0, 0, 4.9, 4.9)\n"
	              "gl.BlitFBO(0, 0, 1, 1, 0, 0, 2, 2, GL.DEPTH_BUFFER_BIT, GL.LINEAR)"),
	          "");
	const std::vector<std::string> blits = Texts("glBlitFramebufferEXT");
	ASSERT_EQ(blits.size(), 2u);
	// A nil source stands for framebuffer 0, and 4.9 is cut to 4, not rounded to 5. Mask and
	// filter were left out, so the defaults 0x4000 and 0x2600 appear; the second blit passes its
	// own.
	EXPECT_EQ(blits[0], "glBlitFramebufferEXT(0, 0, 8, 8, 0, 0, 4, 4, 0x4000, 0x2600)");
	EXPECT_EQ(blits[1], "glBlitFramebufferEXT(0, 0, 1, 1, 0, 0, 2, 2, 0x100, 0x2601)");
	EXPECT_EQ(fake.draw, 2u);
	EXPECT_EQ(fake.read, 2u);
	EXPECT_NE(Run("gl.BlitFBO(0, 0, 1)"), "") << "coordinates are required";
}

TEST_F(LuaOpenGLFBOsTest, ClearAttachmentConvertsByComponentType)
{
	// A nil first argument means the framebuffer already bound, which must not be the default one,
	// so any non-zero id will do.
	fake.draw = 7;
	{
		fake.componentType = GL_INT;
		ASSERT_EQ(Run("assert(gl.ClearAttachmentFBO(nil, 'color1', 3e9, -3e9, -5.7, 2147483647.5) == true)"), "");
		// Values beyond the range are clamped and the rest cut toward zero: 3e9 becomes
		// 2147483647, -3e9 the smallest int, -5.7 becomes -5. The smallest int is written as a
		// subtraction because 2147483648 does not fit an int literal.
		EXPECT_EQ(fake.clearedInt, (std::array<GLint, 4>{2147483647, -2147483647 - 1, -5, 2147483647}));
		EXPECT_EQ(Texts("glClearBufferiv"), (std::vector<std::string>{"glClearBufferiv(0x1800, 1, ptr)"}));
	}
	{
		fake.componentType = GL_UNSIGNED_INT;
		ASSERT_EQ(Run("assert(gl.ClearAttachmentFBO(nil, GL.COLOR_ATTACHMENT0_EXT, -5, 5e9, 7.9) == true)"), "");
		// Negative numbers clamp to 0 and 5e9 to the largest unsigned value, while 7.9 is cut to
		// 7. The fourth value was not given and counts as 0.
		EXPECT_EQ(fake.clearedUint, (std::array<GLuint, 4>{0, 4294967295u, 7, 0}));
	}
	{
		fake.componentType = GL_UNSIGNED_NORMALIZED;
		ASSERT_EQ(Run("assert(gl.ClearAttachmentFBO(nil, 'depth', -1e300, 0.5) == true)"), "");
		// -1e300 does not fit a float and becomes the lowest finite one instead of minus infinity.
		// Normalized components take the float path.
		EXPECT_EQ(fake.clearedFloat, (std::array<GLfloat, 4>{std::numeric_limits<float>::lowest(), 0.5f, 0, 0}));
		EXPECT_EQ(Texts("glClearBufferfv").back(), "glClearBufferfv(0x1801, 0, ptr)");
	}
}

TEST_F(LuaOpenGLFBOsTest, ClearAttachmentFailuresAreLoggedAndFalse)
{
	struct SCase {
		GLuint bound;
		GLint objectType;
		GLint objectName;
		GLint componentType;
		const char* call;
		const char* message;
	};
	// Each row spoils one thing and keeps the others valid, so its message can only come from the
	// check it is meant for.
	const SCase cases[] = {
	    {0, GL_TEXTURE, 5, GL_FLOAT, "nil, 'color0'", "no non-default fbo object is bound for target(36160)"},
	    {7, GL_TEXTURE, 5, GL_FLOAT, "0, 'color0'", "invalid target type(0) Only GL.READ_FRAMEBUFFER"},
	    {7, GL_TEXTURE, 5, GL_FLOAT, "nil, 'Color0'", "invalid attachment string (Color0)"},
	    {7, GL_TEXTURE, 5, GL_FLOAT, "nil, 5", "invalid attachment type (5)"},
	    {7, GL_NONE, 5, GL_FLOAT, "nil, 'color0'", "invalid attachment object type (0)"},
	    {7, GL_TEXTURE, 0, GL_FLOAT, "nil, 'stencil'", "invalid attachment object id (0)"},
	    {7, GL_TEXTURE, 5, GL_NONE, "nil, 'color0'", "invalid attachment component type (0), means the attachment"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.message);
		fake.draw = c.bound;
		fake.read = c.bound;
		fake.objectType = c.objectType;
		fake.objectName = c.objectName;
		fake.componentType = c.componentType;
		CLogCapture log;
		ASSERT_EQ(Run(std::string("assert(gl.ClearAttachmentFBO(") + c.call + ") == false)"), "");
		EXPECT_NE(log.AllText().find(std::string("[gl.ClearAttachmentFBO] Error: ") + c.message), std::string::npos)
		    << log.AllText();
	}
	// The recorder is not cleared inside the loop, so this covers all the rows: none of them got
	// as far as a float clear.
	EXPECT_TRUE(Texts("glClearBufferfv").empty());
}

TEST(LuaFBOsNames, AttachmentNamesAreExact)
{
	// An attachment of 0 means the name was refused. Numbers run from 0 to 15 without sign,
	// leading zero or trailing characters, and case counts.
	const struct {
		const char* name;
		std::uint32_t attachment;
	} cases[] = {
	    {"color0", GL_COLOR_ATTACHMENT0},
	    {"color9", GL_COLOR_ATTACHMENT9},
	    {"color10", GL_COLOR_ATTACHMENT10},
	    {"color15", GL_COLOR_ATTACHMENT15},
	    {"depth", GL_DEPTH_ATTACHMENT},
	    {"stencil", GL_STENCIL_ATTACHMENT},
	    {"color16", 0},
	    {"color", 0},
	    {"color01", 0},
	    {"color-1", 0},
	    {"Color0", 0},
	    {"DEPTH", 0},
	    {"depth_stencil", 0},
	    {"color1x", 0},
	};
	for (const auto& c : cases)
		EXPECT_EQ(LuaFBOs::ParseAttachment(c.name), c.attachment) << c.name;
}
