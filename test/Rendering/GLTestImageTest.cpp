// The drawing checks themselves: read-back orientation and exactness, and the
// golden comparison's tolerance, on real frames of Mesa's software renderer.
#include "GLTestImage.h"
#include "GL/GLTestFixture.h"
#include "GLRecorder.h"
#include "System/FileSystem/ScopedEnvironment.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
/// A white band over the left `edge` columns of a dark red target.
STestImage DrawEdge(const CGLTestTarget& target, int edge)
{
	// The whole target is cleared before the scissor test goes on, because glClear obeys the
	// scissor box.
	target.Clear(0.5f, 0.0f, 0.0f, 1.0f);
	glEnable(GL_SCISSOR_TEST);
	glScissor(0, 0, edge, target.height);
	glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	// Left enabled, the scissor would confine the next call's full clear to the old band.
	glDisable(GL_SCISSOR_TEST);
	return target.ReadBack();
}
} // namespace

using GLTestImage = RealGLTest;

TEST_F(GLTestImage, ClearedTargetReadsBackExactlyTopRowFirst)
{
	CGLTestTarget target(8, 6);
	ASSERT_TRUE(target.IsComplete());
	target.Clear(0.0f, 0.0f, 1.0f, 1.0f);
	// A green top row: GL's last row.
	glEnable(GL_SCISSOR_TEST);
	// GL counts rows from the bottom, so y = 5 is the top one of 6.
	glScissor(0, 5, 8, 1);
	// An alpha of 0.2 is stored as 0.2 * 255 = 51, which shows that alpha is read back too and not
	// forced to opaque.
	glClearColor(0.0f, 1.0f, 0.0f, 0.2f);
	glClear(GL_COLOR_BUFFER_BIT);
	glDisable(GL_SCISSOR_TEST);

	const STestImage image = target.ReadBack();
	ASSERT_EQ(image.rgba.size(), 8u * 6u * 4u);
	for (int y = 0; y < 6; y++) {
		for (int x = 0; x < 8; x++) {
			const std::array<int, 4> want =
			    y == 0 ? std::array<int, 4>{0, 255, 0, 51} : std::array<int, 4>{0, 0, 255, 255};
			ASSERT_EQ(image.Pixel(x, y), want) << x << "," << y;
		}
	}
}

TEST_F(GLTestImage, GoldenFailsOnAShiftedEdgeAndPassesWithinTolerance)
{
	// A regeneration of the goldens must not turn this comparison into a write.
	const CScopedEnvironment environment{"TARNEL_UPDATE_GOLDEN", "TARNEL_GOLDEN_OUT"};
	CGLTestTarget target(16, 16);
	CTempDir dir;
	const std::string goldens = dir.Path("goldens");
	std::filesystem::create_directories(goldens);
	// The golden is written directly, so the comparisons below do not depend on the update mode.
	ASSERT_TRUE(WritePAM(goldens + "/edge.pam", DrawEdge(target, 8)));
	setenv("TARNEL_GOLDEN_OUT", dir.Path("out").c_str(), 1);

	EXPECT_TRUE(MatchesGolden(DrawEdge(target, 8), "edge", {}, goldens));

	STestImage noisy = DrawEdge(target, 8);
	// A step of 7 shares no factor with the 4 channels, so the noise reaches each of them in turn.
	// 255 goes down to 253 and the rest go up by 2, exactly the tolerance and without wrapping.
	for (std::size_t i = 0; i < noisy.rgba.size(); i += 7)
		noisy.rgba[i] = static_cast<std::uint8_t>(noisy.rgba[i] == 255 ? 253 : noisy.rgba[i] + 2);
	EXPECT_TRUE(MatchesGolden(noisy, "edge", {2, 0.0}, goldens)) << "two levels of noise are within tolerance";

	// Column 8 turns from dark red to white over 16 rows. Green and blue jump by 255 there, far
	// beyond the tolerance of 2.
	const testing::AssertionResult shifted = MatchesGolden(DrawEdge(target, 9), "edge", {2, 0.0}, goldens);
	EXPECT_FALSE(shifted) << "one column of 16 moved: 16 of 256 pixels differ";
	EXPECT_NE(std::string(shifted.message()).find("16 pixels"), std::string::npos) << shifted.message();
	EXPECT_TRUE(std::filesystem::exists(dir.Path("out/edge.actual.pam")));
	const std::optional<STestImage> diff = ReadPAM(dir.Path("out/edge.diff.pam"));
	ASSERT_TRUE(diff.has_value());
	EXPECT_EQ(diff->Pixel(8, 3), (std::array<int, 4>{255, 255, 255, 255})) << "the moved column is marked";
	EXPECT_EQ(diff->Pixel(7, 3)[0], 255 / 4) << "an equal pixel is the actual one dimmed";

	// The limit is inclusive, and 16 / 256 = 0.0625 is exact in binary, so equality is reliable
	// here.
	EXPECT_TRUE(MatchesGolden(DrawEdge(target, 9), "edge", {2, 16.0 / 256.0}, goldens))
	    << "a share of differing pixels can be allowed";
	EXPECT_FALSE(MatchesGolden(STestImage(8, 8), "edge", {}, goldens)) << "another size never matches";
}

namespace {
GLboolean GLAPIENTRY FakeIsBuffer(GLuint name)
{
	// The driver could not answer GL_TRUE for 7, as no buffer is ever really bound in this test,
	// so that answer proves the fake was called.
	return name == 7 ? GL_TRUE : GL_FALSE;
}
} // namespace

TEST_F(GLTestImage, RecorderLogsForwardsStubsAndInjectsErrors)
{
	// Declared outside the block so that the real buffer can be deleted once the recorder is gone.
	GLuint realName = 0;
	{
		CGLRecorder rec;
		GL_RECORD(rec, GenBuffers);
		GL_STUB(rec, BindBuffer);
		GL_FAKE(rec, IsBuffer, &FakeIsBuffer);
		rec.InjectErrorAfter("glBindBuffer", GL_OUT_OF_MEMORY);

		glGenBuffers(1, &realName);
		EXPECT_NE(realName, 0u) << "forwarded to the driver";
		EXPECT_EQ(glGetError(), GL_NO_ERROR);
		glBindBuffer(GL_ARRAY_BUFFER, 99);
		EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_OUT_OF_MEMORY)) << "injected right after the call";
		EXPECT_EQ(glGetError(), GL_NO_ERROR) << "once";
		EXPECT_EQ(glIsBuffer(7), GL_TRUE);
		// Pointers are logged as "ptr" because addresses change between runs. Enums and names are
		// in hex: 99 is 0x63. The glGetError calls leave no entry.
		EXPECT_EQ(rec.Texts(),
		          (std::vector<std::string>{"glGenBuffers(1, ptr)", "glBindBuffer(0x8892, 0x63)", "glIsBuffer(0x7)"}));
		rec.ClearExtensions();
		EXPECT_FALSE(GL::ext.ARB_vertex_buffer_object);
	}
	EXPECT_TRUE(GL::ext.ARB_vertex_buffer_object) << "flags come back";
	// Starts at -1 so that a query that writes nothing cannot pass for the expected 0.
	GLint bound = -1;
	glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
	EXPECT_EQ(bound, 0) << "the stub never reached the driver";
	glDeleteBuffers(1, &realName);
}
