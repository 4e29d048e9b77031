// Scoped GL state on Mesa's software renderer, its calls recorded: the shadow
// table spares calls and queries, nested scopes restore in order, and an entry
// unknown before a scope is unknown after it.
#include "Rendering/GL/State.h"

#include "GLTestFixture.h"
#include "Rendering/GLRecorder.h"

#include <gtest/gtest.h>

namespace {
// The getters are recorded along with the setters, so a hidden query shows up just like a needless
// state change. Calls not hooked here, glDepthFunc for one, never reach rec.
class StateTest : public RealGLTest {
protected:
	void SetUp() override
	{
		RealGLTest::SetUp();
		GL_RECORD(rec, Enable);
		GL_RECORD(rec, Disable);
		GL_RECORD(rec, BlendFunc);
		GL_RECORD(rec, GetBooleanv);
		GL_RECORD(rec, GetIntegerv);
		GL_RECORD(rec, GetFloatv);
		GL_RECORD(rec, LineWidth);
		GL_RECORD(rec, PixelStorei);
		GL_RECORD(rec, ColorMask);
	}
	CGLRecorder rec;
};

// Reads through the unhooked function, so the test's own queries stay out of the recorded calls it
// compares.
GLint Integer(GLenum name)
{
	GLint v = 0;
	CGLRecorder::Original<&GL::FunctionTable::GetIntegerv>()(name, &v);
	return v;
}
} // namespace

TEST_F(StateTest, KnownValuesMakeNoCall)
{
	// The outer scope makes the depth test entry known. Its own calls are cleared away, which
	// leaves only what the inner scope does.
	auto outer = GL::SubState(GL::DepthTest(false));
	rec.Clear();
	{
		auto inner = GL::SubState(GL::DepthTest(false));
	}
	EXPECT_TRUE(rec.Calls().empty()) << "entering and leaving without a change or a query";
}

TEST_F(StateTest, LeavingNestedBlendScopesRestoresInOrder)
{
	glBlendFunc(GL_ONE, GL_ZERO);
	glDisable(GL_BLEND);
	{
		auto outer = GL::SubState(GL::Blending(true), GL::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
		{
			auto inner = GL::SubState(GL::Blending(true), GL::BlendFunc(GL_ONE, GL_ONE));
			// Clearing as the last step inside the scope leaves only the calls made by the
			// destructor of inner.
			rec.Clear();
		}
		// Blending is on in both scopes, so only the function differs: 0x302 is GL_SRC_ALPHA,
		// 0x303 is GL_ONE_MINUS_SRC_ALPHA.
		EXPECT_EQ(rec.Texts(), std::vector<std::string>{"glBlendFunc(0x302, 0x303)"})
		    << "one call puts the outer function back";
		rec.Clear();
	}
	// The values go back in the order the scope's arguments were given, blending (0xbe2) first.
	// The full list is compared, so a query on leaving would fail here too.
	EXPECT_EQ(rec.Texts(), (std::vector<std::string>{"glDisable(0xbe2)", "glBlendFunc(0x1, 0x0)"}))
	    << "the state from before both scopes";
	EXPECT_EQ(Integer(GL_BLEND_SRC), GL_ONE);
}

TEST_F(StateTest, AnUnknownEntryIsQueriedOnceAndUnknownAfterwards)
{
	// The second round proves the first one forgot the entry: had it stayed known, no query would
	// be counted.
	for (int scope = 0; scope < 2; scope++) {
		SCOPED_TRACE(scope);
		rec.Clear();
		{
			auto s = GL::SubState(GL::CullFace(true));
			// By now s has made the entry known, so this scope reads nothing from GL. It is
			// destroyed first and turns culling back on, then s turns it off.
			auto again = GL::SubState(GL::CullFace(false));
		}
		EXPECT_EQ(rec.Count("glGetBooleanv"), 1u) << "a scope on an unknown entry reads GL once";
		EXPECT_FALSE(GL::State::Shadow<GL::Attr::CullFace>().known);
		EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
	}
}

TEST_F(StateTest, PopRestoresOnceAndTheDestructorNoMore)
{
	// A width with a fraction shows a round trip through integers, which would lose the half.
	glLineWidth(1.5f);
	rec.Clear();
	{
		auto s = GL::SubState(GL::LineWidth(3.0f));
		// The width is read while s is still alive, so the restore must come from pop. The
		// destructor then runs, and the list below still holds just two calls.
		s.pop();
		float width = 0.0f;
		CGLRecorder::Original<&GL::FunctionTable::GetFloatv>()(GL_LINE_WIDTH, &width);
		EXPECT_EQ(width, 1.5f) << "read back as a float, restored exactly";
	}
	EXPECT_EQ(rec.Texts("glLineWidth"), (std::vector<std::string>{"glLineWidth(3)", "glLineWidth(1.5)"}));
}

TEST_F(StateTest, ValuesOfSeveralPartsAndTheUnpackAlignment)
{
	{
		// The four mask flags form one value, set and restored by one call each. 0xcf5 is
		// GL_UNPACK_ALIGNMENT, whose initial value in GL is 4.
		auto s = GL::SubState(GL::ColorMask(true, false, true, false), GL::UnpackAlignment(1));
		EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 1);
		GLboolean mask[4] = {};
		CGLRecorder::Original<&GL::FunctionTable::GetBooleanv>()(GL_COLOR_WRITEMASK, mask);
		EXPECT_EQ(mask[1], GL_FALSE);
	}
	EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 4);
	EXPECT_EQ(rec.Texts("glColorMask"),
	          (std::vector<std::string>{"glColorMask(1, 0, 1, 0)", "glColorMask(1, 1, 1, 1)"}));
	EXPECT_EQ(rec.Texts("glPixelStorei"),
	          (std::vector<std::string>{"glPixelStorei(0xcf5, 1)", "glPixelStorei(0xcf5, 4)"}));
}

TEST_F(StateTest, ANewContextStartsWithAnEmptyTable)
{
	auto outer = GL::SubState(GL::DepthFunc(GL_LESS));
	EXPECT_TRUE(GL::State::Shadow<GL::Attr::DepthFunc>().known);
	// The reset comes while outer is still open, so the entry is forgotten even though a scope
	// holds a saved value for it.
	GL::ResetContextRecord();
	EXPECT_FALSE(GL::State::Shadow<GL::Attr::DepthFunc>().known) << "what one context held says nothing of the next";
	outer.pop();
}
