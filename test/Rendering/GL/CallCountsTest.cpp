// The GL call counts on Mesa's software renderer: each kind counted, the calls
// still reaching the driver, and the table given back as it was.
#include "Rendering/GL/CallCounts.h"

#include "GLTestFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
class GLCallCounts : public RealGLTest {
protected:
	void TearDown() override { GL::CountCalls(false); }
};

bool SameTable(const GL::FunctionTable& a, const GL::FunctionTable& b)
{
	return std::memcmp(&a, &b, sizeof(GL::FunctionTable)) == 0;
}
} // namespace

TEST_F(GLCallCounts, EachKindIsCountedAndTheCallsStillReachTheDriver)
{
	GL::CountCalls(true);
	ASSERT_TRUE(GL::CountingCalls());
	EXPECT_EQ(GL::TakeCallCounts().draws, 0u) << "counting starts from zero";

	// immediate-mode batches, a plain draw and a multi-draw: one call each
	glBegin(GL_POINTS);
	glVertex3f(0.0f, 0.0f, 0.0f);
	glEnd();
	glDrawArrays(GL_POINTS, 0, 0);
	const GLint first[2] = {0, 0};
	const GLsizei count[2] = {0, 0};
	glMultiDrawArrays(GL_POINTS, first, count, 2);
	// switches and bindings
	glEnable(GL_BLEND);
	glBlendFunc(GL_ONE, GL_ONE);
	glDisable(GL_BLEND);
	glBindTexture(GL_TEXTURE_2D, 0);
	// a uniform upload of no program is an error the driver still sees
	glUniform1f(0, 1.0f);
	EXPECT_EQ(glGetError(), GLenum(GL_INVALID_OPERATION));

	const GL::SCallCounts c = GL::TakeCallCounts();
	EXPECT_EQ(c.draws, 3u);
	EXPECT_EQ(c.stateChanges, 4u);
	EXPECT_EQ(c.uniforms, 1u);
	const GL::SCallCounts again = GL::TakeCallCounts();
	EXPECT_EQ(again.draws + again.stateChanges + again.uniforms, 0u) << "taking the counts starts them again";

	glEnable(GL_CULL_FACE);
	EXPECT_TRUE(glIsEnabled(GL_CULL_FACE)) << "the counted call was made";
	glDisable(GL_CULL_FACE);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLCallCounts, TurningItOffGivesTheTableBackAndAMissingEntryStaysMissing)
{
	const GL::FunctionTable driver = GL::fn;
	// an entry the context does not offer, which callers test for null
	GL::fn.DrawArraysIndirect = nullptr;
	GL::CountCalls(true);
	EXPECT_EQ(GL::fn.DrawArraysIndirect, nullptr);
	EXPECT_NE(GL::fn.DrawArrays, driver.DrawArrays);
	// twice on wraps nothing twice: one call still counts once
	GL::CountCalls(true);
	glDrawArrays(GL_POINTS, 0, 0);
	EXPECT_EQ(GL::TakeCallCounts().draws, 1u);

	GL::CountCalls(false);
	EXPECT_FALSE(GL::CountingCalls());
	GL::fn.DrawArraysIndirect = driver.DrawArraysIndirect;
	EXPECT_TRUE(SameTable(GL::fn, driver));
	glDrawArrays(GL_POINTS, 0, 0);
	EXPECT_EQ(GL::TakeCallCounts().draws, 0u);
}
