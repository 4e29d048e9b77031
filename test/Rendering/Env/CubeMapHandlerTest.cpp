// The cube maps on a real context: the face schedule in camera slot 3, mipmaps
// once per cycle, the specular lobe's texels around the sun, what a failed Init
// leaves, and environment faces that show the debug cube.
#include "Rendering/Env/CubeMapHandler.h"

#include "EnvTestEnv.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"

#include <gtest/gtest.h>

#include <array>

namespace {
// Drives the shared cubeMapHandler one update at a time and checks it from two sides: the hook
// calls or GL calls an update makes, and the texels read back from the finished textures. The
// tests first load a map, then install a sky, and call Init after both. Sizes and other settings
// go into configHandler before Init, while recorders start after it where Init's own GL calls must
// not be counted. The handler, the sky and SEnvHookLog are shared state, so loops that call Init
// again first call Free, and the log is cleared before the update under test.
class CubeMapHandlerTest : public CEnvTest {
protected:
	void SetUp() override { ASSERT_TRUE(context->ok); }

	/// The faces rendered by `frames` updates, as "face x,y,z" (environment) or "sky x,y,z".
	std::vector<std::string> Schedule(int frames)
	{
		// The log is cleared before each update, so one frame's entries are never counted twice,
		// and afterwards it still holds the last frame's calls. Entries that start with "face "
		// are kept with that five-character prefix cut off: "face 1,0,0" is returned as "1,0,0".
		std::vector<std::string> faces;
		for (int i = 0; i < frames; ++i) {
			SEnvHookLog::calls.clear();
			cubeMapHandler.UpdateReflectionTexture(env);
			for (const std::string& c : SEnvHookLog::calls)
				if (c.rfind("face ", 0) == 0)
					faces.push_back(c.substr(5));
		}
		return faces;
	}

	static std::array<int, 4> Texel(const std::vector<std::uint8_t>& face, int size, int x, int y)
	{
		// Rows are tightly packed with four bytes to a texel: in a face of size 3, texel (1, 1)
		// starts at byte (1 * 3 + 1) * 4 = 16. Both x and y must be below size.
		const std::uint8_t* t = &face[size_t(y * size + x) * 4];
		return {t[0], t[1], t[2], t[3]};
	}
};
} // namespace

TEST_F(CubeMapHandlerTest, FacesFollowTheSixOrTwelveStepSchedule)
{
	struct SCase {
		const char* skyReflectModTex;
		std::uint32_t cycle;
		const char* why;
	};
	const SCase cases[] = {
	    {"", 6, "environment faces only"},
	    {"maps/sky.png", 12, "six sky faces follow"},
	};
	const std::vector<std::string> order = {"1,0,0", "-1,0,0", "0,1,0", "0,-1,0", "0,0,1", "0,0,-1"};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		LoadEnvMap(128, 128, 0, "return {}");
		info->qmf.skyReflectModTex = c.skyReflectModTex;
		ISky::SetSky(env);
		ASSERT_TRUE(cubeMapHandler.Init());
		// The second texture exists just in the twelve-step case; this is what tells the two cases
		// apart before a face is drawn.
		EXPECT_EQ(cubeMapHandler.GetSkyReflectionTextureID() != 0, c.cycle == 12);
		std::vector<std::string> expected;
		// Thirteen frames are one more than the longer cycle, so both cases wrap. With 12 steps,
		// frame 6 gives (6 % 12) % 6 = 0, which is +X again but for the sky texture; frame 12
		// starts the cycle over.
		for (int frame = 0; frame < 13; ++frame)
			expected.push_back(order[size_t(frame % int(c.cycle)) % 6]);
		EXPECT_EQ(Schedule(13), expected) << "+X at frames 0, " << c.cycle;
		EXPECT_EQ(cubeMapHandler.GetReflectionStep(), 13 % c.cycle);
		// each face borrows slot 3 in the reflection draw mode and gives both back
		SEnvHookLog::calls.clear();
		// One more update, logged alone, so that front() and back() are the first and last calls
		// of a single face.
		cubeMapHandler.UpdateReflectionTexture(env);
		EXPECT_EQ(SEnvHookLog::calls.front(), "camera 3");
		EXPECT_EQ(SEnvHookLog::calls[2], "mode 3");
		EXPECT_EQ(SEnvHookLog::calls.back(), "restore 0");
		EXPECT_EQ(SEnvHookLog::drawMode, 1);
		// The next case needs its textures made anew for its own cycle length, so handler and sky
		// are both dropped here.
		cubeMapHandler.Free();
		ISky::sky.reset();
	}
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CubeMapHandlerTest, MipmapsAreMadeOnlyWhenACycleEnds)
{
	configHandler->Set("CubeTexGenerateMipMaps", 1);
	configHandler->Set("CubeTexSizeReflection", 8);
	LoadEnvMap(128, 128, 0, "return {}");
	ISky::SetSky(env);
	ASSERT_TRUE(cubeMapHandler.Init());
	// Recording begins after Init, so mipmaps made during Init would not enter the counts below.
	CGLRecorder rec;
	GL_RECORD(rec, GenerateMipmap);
	for (int frame = 1; frame <= 12; ++frame) {
		cubeMapHandler.UpdateReflectionTexture(env);
		// The integer division is the expected count: 0 for frames 1 to 5, 1 for frames 6 to 11
		// and 2 at frame 12.
		EXPECT_EQ(rec.Count("glGenerateMipmap"), size_t(frame / 6)) << "after frame " << frame;
	}
}

TEST_F(CubeMapHandlerTest, SpecularTexelsFollowTheSun)
{
	// The face is an offset from GL_TEXTURE_CUBE_MAP_POSITIVE_X: 0 is +X, 2 is +Y and 3 is -Y. Odd
	// sizes are used because their middle texel lies exactly on the face's axis.
	struct SCase {
		float4 sun;
		float3 colour;
		int size;
		std::uint32_t face;
		std::array<int, 4> centre;
		const char* why;
	};
	// Channels are cut, not rounded, to bytes: 0.5 * 255 = 127.5 gives 127 and 0.25 * 255 = 63.75
	// gives 63. Where the axis meets the sun the exponent has no effect, as 1 to any power is 1.
	const SCase cases[] = {
	    {{0.0f, 1.0f, 0.0f, 1.0f}, {0.5f, 0.25f, 1.0f}, 3, 2, {127, 63, 255, 255}, "+Y looks at the sun: s is 1"},
	    {{0.0f, 1.0f, 0.0f, 1.0f}, {0.5f, 0.25f, 1.0f}, 3, 3, {0, 0, 0, 255}, "-Y is below the horizon"},
	    {{0.0f, 1.0f, 0.0f, 1.0f}, {2.0f, 1.5f, 1.0f}, 3, 2, {255, 255, 255, 255}, "colours above 1 clamp"},
	    {{1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 1, 0, {255, 255, 255, 255}, "one texel: the face's axis"},
	    {{0.0f, 1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, 1, 0, {0, 0, 0, 255}, "the axis of +X is square to +Y"},
	};
	LoadEnvMap(128, 128, 0, "return {}");
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		configHandler->Set("CubeTexSizeSpecular", c.size);
		ISky::SetSky(env);
		// The light, exponent and colour must be in place before Init, because the faces are read
		// back with no UpdateSpecularTexture in between.
		ISky::sky->GetLight()->SetLightDir(c.sun);
		sunLightingInst->specularExponent = 4.0f;
		sunLightingInst->modelSpecularColor = float4(c.colour, 1.0f);
		ASSERT_TRUE(cubeMapHandler.Init());
		const std::vector<std::uint8_t> face =
		    ReadCubeFace(cubeMapHandler.GetSpecularTextureID(), GL_TEXTURE_CUBE_MAP_POSITIVE_X + c.face, c.size);
		EXPECT_EQ(Texel(face, c.size, c.size / 2, c.size / 2), c.centre);
		// With the sun straight up, the whole -Y face points away from it, so its edges must be
		// black too, with alpha still full.
		if (c.face == 3) {
			for (size_t i = 0; i < face.size(); i += 4)
				EXPECT_TRUE(face[i] == 0 && face[i + 1] == 0 && face[i + 2] == 0 && face[i + 3] == 255)
				    << "texel " << i / 4;
		}
		cubeMapHandler.Free();
	}
}

TEST_F(CubeMapHandlerTest, SpecularRowsCycleOverThreeTimesTheFaceSize)
{
	configHandler->Set("CubeTexSizeSpecular", 2);
	LoadEnvMap(128, 128, 0, "return {}");
	ISky::SetSky(env);
	ASSERT_TRUE(cubeMapHandler.Init());
	// The sun moves after Init, so the new light can reach the texture through
	// UpdateSpecularTexture alone.
	ISky::sky->GetLight()->SetLightDir(float4(0.0f, 0.0f, 1.0f, 1.0f));
	sunLightingInst->specularExponent = 1.0f;
	sunLightingInst->modelSpecularColor = float4(1.0f, 1.0f, 1.0f, 1.0f);

	CGLRecorder rec;
	GL_RECORD(rec, TexSubImage2D);
	std::vector<std::uint32_t> steps;
	for (int i = 0; i < 7; ++i) {
		cubeMapHandler.UpdateSpecularTexture();
		steps.push_back(cubeMapHandler.GetSpecularStep());
	}
	// A size of 2 gives 3 * 2 = 6 steps: three pairs of opposite faces for each row. The step
	// returns to 0 after the sixth update, and the seventh starts again.
	EXPECT_EQ(steps, (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 0, 1}));
	const std::vector<std::string> uploads = rec.Texts("glTexSubImage2D");
	ASSERT_EQ(uploads.size(), 14u);
	// pair 0 (+X, -X) row 0, pair 1 (+Y, -Y) row 0, pair 2 (+Z, -Z) row 0, then row 1
	EXPECT_EQ(uploads[0].substr(0, 30), "glTexSubImage2D(0x8515, 0, 0, ");
	// Each update uploads two rows, the positive face first, so update n owns entries 2n and 2n +
	// 1. Thirty characters end just before the y offset; the 32 compared below include it, which
	// shows the step from row 0 to row 1.
	EXPECT_EQ(uploads[2].substr(0, 30), "glTexSubImage2D(0x8517, 0, 0, ");
	EXPECT_EQ(uploads[5].substr(0, 32), "glTexSubImage2D(0x851a, 0, 0, 0,");
	EXPECT_EQ(uploads[6].substr(0, 32), "glTexSubImage2D(0x8515, 0, 0, 1,");
	// the sun moved to +Z: the centre of +Z's texture now sees it
	const std::vector<std::uint8_t> face =
	    ReadCubeFace(cubeMapHandler.GetSpecularTextureID(), GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 2);
	// No texel of a 2 x 2 face lies on the axis. Taken at its centre, texel (0, 0) is 0.5 off in
	// both directions, so its cosine to +Z is 1 / sqrt(1.5), about 0.816, or 208 of 255.
	EXPECT_GT(Texel(face, 2, 0, 0)[0], 200);
}

TEST_F(CubeMapHandlerTest, AFailedInitLeavesUpdatesDoingNothing)
{
	LoadEnvMap(128, 128, 0, "return {}");
	ISky::SetSky(env);
	CGLRecorder rec;
	// Taking the extensions away is what makes Init fail. The GL functions are hooked after that,
	// so the list holds just what the two updates call.
	rec.ClearExtensions();
	EXPECT_FALSE(cubeMapHandler.Init());
	EXPECT_EQ(cubeMapHandler.GetEnvReflectionTextureID(), 0u);
	EXPECT_EQ(cubeMapHandler.GetSpecularTextureID(), 0u);
	GL_RECORD(rec, BindFramebuffer);
	GL_RECORD(rec, FramebufferTexture2D);
	GL_RECORD(rec, Clear);
	GL_RECORD(rec, TexSubImage2D);
	SEnvHookLog::calls.clear();
	cubeMapHandler.UpdateReflectionTexture(env);
	cubeMapHandler.UpdateSpecularTexture();
	// The streamed message is evaluated only when the check fails, so front() is not called on an
	// empty list.
	EXPECT_TRUE(rec.Calls().empty()) << rec.Calls().front().Text();
	EXPECT_TRUE(SEnvHookLog::calls.empty());
}

TEST_F(CubeMapHandlerTest, EnvironmentFacesShowTheDebugCube)
{
	configHandler->Set("CubeTexSizeReflection", 16);
	LoadEnvMap(128, 128, 0, "return {}");
	globalRendering->drawDebugCubeMap = true;
	ISky::SetSky(env);
	ASSERT_TRUE(cubeMapHandler.Init());
	// Six updates are one full environment cycle, so each face has been drawn once before the
	// read-back.
	for (int i = 0; i < 6; ++i)
		cubeMapHandler.UpdateReflectionTexture(env);
	globalRendering->drawDebugCubeMap = false;
	// the cube is sampled upside down, as the sky box samples it: +Y shows the debug -Y
	const std::array<int, 4> expected[6] = {{255, 255, 0, 255},   {0, 255, 0, 255},   {0, 0, 0, 255},
	                                        {255, 255, 255, 255}, {0, 255, 255, 255}, {255, 0, 0, 255}};
	for (std::uint32_t f = 0; f < 6; ++f) {
		const std::vector<std::uint8_t> face =
		    ReadCubeFace(cubeMapHandler.GetEnvReflectionTextureID(), GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 16);
		EXPECT_EQ(Texel(face, 16, 8, 8), expected[f]) << "face " << f;
	}
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
