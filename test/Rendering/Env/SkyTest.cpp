// The sky's factory, atmosphere values and fog on a loaded map, and the shader
// sky and the sky box on a real context: which program draws, what it is given,
// the panorama's conversion into cube faces and a picture around a fixed camera.
#include "Rendering/Env/ISky.h"

#include "EnvTestEnv.h"
#include "Map/MapInfo.h"
#include "Map/ReadMap.h"
#include "Rendering/Env/CubeMapHandler.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/Env/ModernSky.h"
#include "Rendering/Env/SkyBox.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/Shaders/Shader.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {
class SkyTest : public CEnvTest {
protected:
	// A failed assertion here keeps the test body from running, so the tests can count on a
	// context for their GL calls.
	void SetUp() override { ASSERT_TRUE(context->ok); }

	/// A cube texture of one colour per face, made here (so owned by the test).
	static GLuint MakeCube(std::uint8_t shade)
	{
		GLuint tex = 0;
		glGenTextures(1, &tex);
		glBindTexture(GL_TEXTURE_CUBE_MAP, tex);
		// 4 x 4 texels of four bytes. All six faces are filled from this one block, alpha
		// included.
		const std::vector<std::uint8_t> texels(4 * 4 * 4, shade);
		for (GLenum f = 0; f < 6; ++f)
			glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE,
			             texels.data());
		glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
		return tex;
	}
	// The newline ties the text to the end of a logged line. Its start is left open, so a prefix
	// in front of the text does not matter.
	static bool HasLine(const CLogCapture& log, const std::string& text)
	{
		return log.AllText().find(text + "\n") != std::string::npos;
	}
};

// Reads one component (0 to 3) back from the program object, which need not be in use. A name that
// is not active has location -1: the query then raises a GL error and the result stays 0. So ask
// only for uniforms the program really has.
float UniformValue(Shader::IProgramObject* po, const char* name, int component)
{
	float v[4] = {};
	glGetUniformfv(po->GetObjID(), glGetUniformLocation(po->GetObjID(), name), v);
	return v[component];
}
} // namespace

TEST_F(SkyTest, TheFactoryPicksTheSkyTheMapAsksFor)
{
	struct SCase {
		const char* config;
		bool debugCube;
		const char* name;
		const char* errorLine;
		const char* why;
	};
	// The last two cases load the same map, so the debug flag alone decides between them. A null
	// error line skips the log check.
	const SCase cases[] = {
	    {"return {}", false, "ModernSky", nullptr, "no sky-box name: the shader sky"},
	    {"return {atmosphere = {skyBox = 'nothere.dds'}}", false, "ModernSky",
	     "could not load skybox texture from file maps/nothere.dds",
	     "a missing sky-box image is named once and the shader sky drawn instead"},
	    {"return {atmosphere = {skyBox = 'nothere.dds'}}", true, "SkyBox", nullptr,
	     "the debug cube wins over the map's sky box"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		LoadEnvMap(128, 128, 0, c.config);
		globalRendering->drawDebugCubeMap = c.debugCube;
		CLogCapture log;
		ISky::SetSky(env);
		ASSERT_NE(ISky::sky, nullptr);
		EXPECT_EQ(ISky::sky->GetName(), c.name);
		EXPECT_TRUE(ISky::sky->IsValid());
		if (c.errorLine != nullptr) {
			const std::string text = log.AllText();
			// The first search includes the line's end. The second starts one character further on
			// and leaves the end out, so it would also catch a repeat with something after the
			// name.
			const size_t first = text.find(std::string(c.errorLine) + "\n");
			EXPECT_NE(first, std::string::npos) << text;
			EXPECT_EQ(text.find(c.errorLine, first + 1), std::string::npos) << "named once\n" << text;
			EXPECT_EQ(text.find("NullSky"), std::string::npos) << text;
		}
		// The sky and the flag are global and would carry over into the next case, whose map is
		// loaded before a new sky is set.
		ISky::sky.reset();
		globalRendering->drawDebugCubeMap = false;
	}
}

TEST_F(SkyTest, AMissingSkyBoxImageDrawsTheMapsColoursAsAGradient)
{
	// Before, the factory ended such a map in the null sky, which draws nothing: the
	// view kept its clear colour wherever no ground stood.
	LoadEnvMap(128, 128, 0,
	           "return {atmosphere = {skyBox = 'nothere.dds', skyColor = {0.1, 0.3, 0.9}, "
	           "fogColor = {0.8, 0.8, 0.8}, cloudDensity = 0}}");
	ISky::SetSky(env);
	ASSERT_NE(ISky::sky, nullptr);
	// from the map's middle, the horizon across the picture's middle row
	LookAt({64.0f, 50.0f, 64.0f}, {164.0f, 50.0f, 64.0f}, 4000.0f, 90.0f);

	CGLTestTarget target(32, 32);
	// Magenta is far from both the map's blue and its grey haze, so a pixel no sky has covered can
	// be told by its high red and blue with low green.
	target.Clear(1.0f, 0.0f, 1.0f, 1.0f);
	glEnable(GL_DEPTH_TEST);
	ISky::sky->Draw();
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_FOG);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	const STestImage picture = target.ReadBack();
	// the top row is high in the sky, row 13 just above the horizon
	const std::array<int, 4> high = picture.Pixel(16, 0);
	const std::array<int, 4> low = picture.Pixel(16, 13);
	for (const std::array<int, 4>& p : {high, low})
		EXPECT_FALSE(p[0] > 200 && p[1] < 50 && p[2] > 200) << "the clear colour shows: no sky drew";
	// The sky colour (0.1, 0.3, 0.9) is about 26 red and 230 blue in bytes, the fog colour 204 in
	// each channel. Blue therefore leads red by far high up, and red rises towards the horizon.
	// The margins of 40 and 10 leave room for the shader's blending.
	EXPECT_GT(high[2], high[0] + 40) << "high up the sky is the map's blue: " << high[0] << " " << high[1] << " "
	                                 << high[2];
	EXPECT_GT(low[0], high[0] + 10) << "towards the horizon it pales into the haze: " << low[0] << " " << low[1] << " " << low[2];
	ISky::sky.reset();
}

TEST_F(SkyTest, TheAxisIsNormalisedAndTheAngleWrapped)
{
	struct SCase {
		float4 in;
		float4 out;
		const char* why;
	};
	// The axis is scaled to unit length and the angle brought into the range from 0 up to, but not
	// including, 2pi. For example (3, 0, 4) has length 5 and gives (0.6, 0, 0.8), and -1.5708 +
	// 6.2832 gives 4.7124.
	const SCase cases[] = {
	    {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, "a null axis becomes +z"},
	    {{0.0f, 2.0f, 0.0f, -1.5707964f}, {0.0f, 1.0f, 0.0f, 4.712389f}, "-pi/2 is 3pi/2"},
	    {{3.0f, 0.0f, 4.0f, 7.0f}, {0.6f, 0.0f, 0.8f, 7.0f - 6.2831855f}, "past 2pi wraps down"},
	    {{1.0f, 0.0f, 0.0f, 6.2831855f}, {1.0f, 0.0f, 0.0f, 0.0f}, "2pi itself is 0"},
	};
	LoadEnvMap(128, 128, 0, "return {}");
	CNullSky sky;
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		sky.SetSkyAxisAngle(c.in);
		EXPECT_FLOAT_EQ(sky.skyAxisAngle.x, c.out.x);
		EXPECT_FLOAT_EQ(sky.skyAxisAngle.y, c.out.y);
		EXPECT_FLOAT_EQ(sky.skyAxisAngle.z, c.out.z);
		// An absolute tolerance, because wrapping subtracts nearly equal numbers and a relative
		// one would allow next to nothing around 0.
		EXPECT_NEAR(sky.skyAxisAngle.w, c.out.w, 1e-6f);
		EXPECT_GE(sky.skyAxisAngle.w, 0.0f);
	}
}

TEST_F(SkyTest, FogDistancesAreSetWithFogOff)
{
	LoadEnvMap(128, 128, 0, "return {atmosphere = {fogStart = 0.25, fogEnd = 0.75}}");
	LookAt({100.0f, 500.0f, 100.0f}, {100.0f, 0.0f, 101.0f}, 4000.0f);
	CNullSky sky;
	for (const bool fogOn : {false, true}) {
		SCOPED_TRACE(fogOn ? "fog on" : "fog off");
		globalRendering->drawFog = fogOn;
		CGLRecorder rec;
		GL_RECORD(rec, Enable);
		GL_RECORD(rec, Disable);
		GL_RECORD(rec, Fogf);
		GL_RECORD(rec, Fogi);
		sky.SetupFog();
		EXPECT_EQ(rec.Texts(fogOn ? "glEnable" : "glDisable"),
		          std::vector<std::string>{fogOn ? "glEnable(0xb60)" : "glDisable(0xb60)"});
		// The map's fractions are scaled by the view distance of 4000: 0.25 gives 1000 and 0.75
		// gives 3000. Both rounds expect the same calls, so fog that is switched on later finds
		// its distances already set.
		EXPECT_EQ(rec.Texts("glFogf"),
		          (std::vector<std::string>{"glFogf(0xb63, 1000)", "glFogf(0xb64, 3000)", "glFogf(0xb62, 1)"}));
		EXPECT_EQ(rec.Texts("glFogi"), std::vector<std::string>{"glFogi(0xb65, 9729)"});
	}
}

TEST_F(SkyTest, SunIsVisibleUnlessTheGroundIsInTheWay)
{
	// a ridge across the middle of the map, 50 high
	LoadMap(MakeMapSpec(
	            128, 128, [](int x, int) { return uint16_t((x >= 56 && x <= 72) ? 60000 : 0); }, 0.0f, 55.0f),
	        "return {lighting = {sunDir = {1, 0.05, 0}}}");
	LookAt({512.0f, 500.0f, 512.0f}, {512.0f, 0.0f, 513.0f}, 1000.0f);
	CNullSky sky;
	struct SCase {
		float3 pos;
		float4 sun;
		bool visible;
		const char* why;
	};
	// Squares are 8 units wide, so the ridge covers x from 448 to about 576 and is 60000 / 65535 *
	// 55, about 50, high. From (300, 10) the ray climbs 0.05 per unit and reaches the ridge at 10
	// + 148 * 0.05 = 17.4, well below its top. Towards -x it meets only flat ground at height 0
	// and leaves the map.
	const SCase cases[] = {
	    {{300.0f, 10.0f, 512.0f}, {1.0f, 0.05f, 0.0f, 1.0f}, false, "the ridge stands between"},
	    {{300.0f, 400.0f, 512.0f}, {1.0f, 0.05f, 0.0f, 1.0f}, true, "above the ridge nothing is hit"},
	    {{300.0f, 10.0f, 512.0f}, {-1.0f, 0.05f, 0.0f, 1.0f}, true, "the map's edge, not the ridge, is behind"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		// SunVisible takes only a position and gets the direction from the sky's own light, so
		// each case has to set the light first.
		sky.GetLight()->SetLightDir(c.sun);
		EXPECT_EQ(sky.SunVisible(c.pos), c.visible);
	}
}

TEST_F(SkyTest, LuaTexturesReplaceTheSkyAndOnlyOwnTexturesAreDeleted)
{
	LoadEnvMap(128, 128, 0, "return {}");
	ISky::SetSky(env);
	// Kept only to compare identities. Once a Lua texture has replaced the shader sky below, this
	// pointer must not be followed.
	ISky* modern = ISky::sky.get();
	ASSERT_EQ(modern->GetName(), "ModernSky");

	MapTextureData none;
	ISky::SetSkyLuaTexture(none);
	EXPECT_EQ(ISky::sky.get(), modern) << "a name of 0 under the shader sky changes nothing";

	const GLuint first = MakeCube(40);
	const GLuint second = MakeCube(80);
	MapTextureData td;
	td.id = first;
	td.size = int2(4, 4);
	ISky::SetSkyLuaTexture(td);
	auto* box = dynamic_cast<CSkyBox*>(ISky::sky.get());
	ASSERT_NE(box, nullptr);
	// The box was made from this texture, so it counts as the box's own, and a later name of 0
	// comes back to it.
	EXPECT_EQ(box->GetTextureID(), first);

	// on a sky box a Lua texture is an override; a name of 0 restores the box's own
	td.id = second;
	ISky::SetSkyLuaTexture(td);
	EXPECT_EQ(ISky::sky.get(), box);
	EXPECT_EQ(box->GetTextureID(), second);
	ISky::SetSkyLuaTexture(none);
	EXPECT_EQ(box->GetTextureID(), first);

	// the debug cube's sky box goes too without taking the debug texture with it
	globalRendering->drawDebugCubeMap = true;
	ISky::SetSky(env);
	const GLuint debugTex = DebugCubeMapTexture::GetInstance().GetId();
	EXPECT_EQ(dynamic_cast<CSkyBox*>(ISky::sky.get())->GetTextureID(), debugTex);
	ISky::sky.reset();
	globalRendering->drawDebugCubeMap = false;
	// Both boxes are gone by now, the first replaced by SetSky and the second reset. glIsTexture
	// turns false once a name is deleted, so a box that deleted a texture it was only lent would
	// show here. The two cubes are therefore left for the test to delete.
	EXPECT_TRUE(glIsTexture(first));
	EXPECT_TRUE(glIsTexture(second));
	EXPECT_TRUE(glIsTexture(debugTex));
	glDeleteTextures(1, &first);
	glDeleteTextures(1, &second);
}

TEST_F(SkyTest, ASkyBoxTurnsFogOffOnlyWhenItStartsPastNinetyNinePercent)
{
	// The limit itself still keeps fog: 0.99 leaves it on and only a larger start turns it off.
	const std::pair<const char*, bool> cases[] = {{"1.0", false}, {"0.99", true}, {"0.5", true}};
	for (const auto& [start, fog] : cases) {
		SCOPED_TRACE(start);
		LoadEnvMap(128, 128, 0, std::string("return {atmosphere = {fogStart = ") + start + "}}");
		// Starts from the opposite of the expected value, so the check passes only if setting the
		// sky really writes the flag, in either direction.
		globalRendering->drawFog = !fog;
		// The debug cube gives a sky box without any image file on the map.
		globalRendering->drawDebugCubeMap = true;
		ISky::SetSky(env);
		EXPECT_EQ(ISky::sky->GetName(), "SkyBox");
		EXPECT_EQ(globalRendering->drawFog, fog);
		ISky::sky.reset();
		globalRendering->drawDebugCubeMap = false;
	}
}

TEST_F(SkyTest, TheShaderSkyDrawsWithTheUniformsOfItsPass)
{
	LoadEnvMap(128, 128, 0, "return {atmosphere = {cloudDensity = 0.25}, water = {planeColor = {0.1, 0.2, 0.3}}}");
	ISky::SetSky(env);
	auto* sky = dynamic_cast<CModernSky*>(ISky::sky.get());
	ASSERT_NE(sky, nullptr);
	ASSERT_TRUE(sky->IsValid());
	// The shader's time is (frame + offset) * 0.005, here 300.5 * 0.005 = 1.5025. The fraction of
	// a frame is part of it, so the clouds move between simulation frames too.
	gs->frameNum = 300;
	globalRendering->timeOffset = 0.5f;
	// the map's middle from its size in squares: a 16 x 16 map has it at (64, 0, 64)
	const MapDimensions savedDims = mapDims;
	// Changed after the sky was made: 16 squares of 8 units put the middle at 64, while the loaded
	// map's 128 would put it at 512. The uniform must therefore follow the size at the time of
	// drawing.
	mapDims.mapx = 16;
	mapDims.mapy = 16;

	CGLTestTarget target(16, 16);
	struct SCase {
		int drawMode;
		bool debugCube;
		int program;
		float planeW;
		const char* why;
	};
	const SCase cases[] = {
	    {1, false, 0, 1.0f, "the main view uses the full program"},
	    {3, false, 1, 1.0f, "a reflection pass uses the simplified one"},
	    {4, true, 1, 0.0f, "no water plane under the debug cube"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		SEnvHookLog::drawMode = c.drawMode;
		globalRendering->drawDebugCubeMap = c.debugCube;
		CGLRecorder rec;
		// A fresh recorder for each case, so the first entry is the first program this very draw
		// binds. Later entries are left open, as a draw may unbind its program at the end.
		GL_RECORD(rec, UseProgram);
		sky->Draw();
		Shader::IProgramObject* po = sky->CurrentProgram();
		ASSERT_EQ(po->GetName(), "Sky-" + std::to_string(c.program));
		const std::vector<std::string> uses = rec.Texts("glUseProgram");
		ASSERT_FALSE(uses.empty());
		char used[32];
		std::snprintf(used, sizeof(used), "glUseProgram(0x%x)", po->GetObjID());
		EXPECT_EQ(uses.front(), used);
		if (c.program == 0) {
			// the simplified program has no cloud layer to place or move
			EXPECT_FLOAT_EQ(UniformValue(po, "midMap", 0), 64.0f);
			EXPECT_FLOAT_EQ(UniformValue(po, "midMap", 2), 64.0f);
			EXPECT_FLOAT_EQ(UniformValue(po, "time", 0), 300.5f * 0.005f);
		}
		// Asked of both programs. The cloud density travels in the fourth component of cloudInfo,
		// and the fourth component of planeColor switches the water plane: 1 with it, 0 without.
		EXPECT_FLOAT_EQ(UniformValue(po, "cloudInfo", 3), 0.25f);
		EXPECT_FLOAT_EQ(UniformValue(po, "planeColor", 1), 0.2f);
		EXPECT_FLOAT_EQ(UniformValue(po, "planeColor", 3), c.planeW);
	}
	globalRendering->drawDebugCubeMap = false;
	gs->frameNum = -1;
	// Frame number, map size and debug flag are globals that the following tests would otherwise
	// inherit.
	mapDims = savedDims;
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace {
/// 64 x 32, top row first: the zenith rows, four longitude bands centred on s = 0,
/// 0.25, 0.5 and 0.75, and the nadir rows.
constexpr std::array<std::array<std::uint8_t, 3>, 6> PanoramaColours = {{
    {250, 20, 20},  // zenith
    {20, 250, 20},  // band around s = 0
    {20, 20, 250},  // s = 0.25
    {250, 250, 20}, // s = 0.5
    {20, 250, 250}, // s = 0.75
    {250, 20, 250}, // nadir
}};

// Returns a new texture that the caller has to dispose of; the tests below hand it to a sky box,
// which deletes it after converting it.
GLuint MakePanorama()
{
	std::vector<std::uint8_t> texels(64 * 32 * 4);
	for (int y = 0; y < 32; ++y) {
		for (int x = 0; x < 64; ++x) {
			// The shift by 8 is half a band and centres the first band on the seam: x = 60 gives
			// 68 / 16 = 4, which wraps to band 0, the same as x = 0 to 7. Band 1 covers x = 8 to
			// 23, around 16 = 0.25 * 64.
			const int band = ((x + 8) / 16) % 4;
			// Eight of 32 rows are 45 degrees, so the zenith and nadir colours reach 45 degrees
			// down and up from the poles and the bands fill what lies between.
			const int colour = (y < 8) ? 0 : (y >= 24) ? 5 : 1 + band;
			std::uint8_t* t = &texels[size_t(y * 64 + x) * 4];
			std::copy(PanoramaColours[colour].begin(), PanoramaColours[colour].end(), t);
			t[3] = 255;
		}
	}
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	// Nearest sampling keeps the bands from blending into each other. It also needs no mipmaps:
	// with GL's default minifying filter a texture that has only level 0 is incomplete.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	return tex;
}
} // namespace

TEST_F(SkyTest, APanoramaBecomesCubeFacesTheSkyBoxSamples)
{
	LoadEnvMap(128, 128, 0, "return {}");
	const GLuint panorama = MakePanorama();
	CSkyBox box;
	box.Init(panorama, 64, 32, true);
	ASSERT_TRUE(box.IsValid());
	EXPECT_EQ(box.GetSizeX(), 32u);
	EXPECT_EQ(box.GetSizeY(), 32u);
	EXPECT_FALSE(glIsTexture(panorama)) << "the panorama is gone once converted";

	// the sky box samples with y flipped, so the zenith is stored on -Y
	const int expected[6] = {3, 1, 5, 0, 4, 2};
	// Faces run +X, -X, +Y, -Y, +Z, -Z, and the table holds the colour index for each: +X shows s
	// = 0.5 (index 3), -X the seam at s = 0 (index 1), +Y the nadir (index 5).
	for (GLenum f = 0; f < 6; ++f) {
		SCOPED_TRACE(f);
		const std::vector<std::uint8_t> face = ReadCubeFace(box.GetTextureID(), GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 32);
		// Row 16, column 16 of 32 x 32 RGBA texels, which is byte 2112. The middle of a face lies
		// deep inside its colour area, so only the rounding of the conversion has to be tolerated.
		const std::uint8_t* centre = &face[size_t(16 * 32 + 16) * 4];
		for (int ch = 0; ch < 3; ++ch)
			EXPECT_NEAR(centre[ch], PanoramaColours[size_t(expected[f])][size_t(ch)], 2) << "channel " << ch;
		EXPECT_EQ(centre[3], 255);
	}
}

TEST_F(SkyTest, TheDebugCubeFallsBackToSixColours)
{
	// Opened before the debug cube is asked for, so that a message written while it loads is
	// caught.
	CLogCapture log;
	const DebugCubeMapTexture& debug = DebugCubeMapTexture::GetInstance();
	EXPECT_TRUE(HasLine(log, "[DebugCubeMapTexture] could not load debug skybox texture from file "
	                         "bitmaps/testsky.dds, using fallback colors"));
	EXPECT_EQ(debug.GetSizeX(), 16u);
	const std::array<std::uint8_t, 4> colours[6] = {{255, 255, 0, 255}, {0, 255, 0, 255},   {255, 255, 255, 255},
	                                                {0, 0, 0, 255},     {0, 255, 255, 255}, {255, 0, 0, 255}};
	for (GLenum f = 0; f < 6; ++f) {
		const std::vector<std::uint8_t> face = ReadCubeFace(debug.GetId(), GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 16);
		// Texel 37 is row 2, column 5 of a 16 texel wide face. A fallback face has one flat
		// colour, so one texel inside it stands for the whole.
		EXPECT_TRUE(std::equal(colours[f].begin(), colours[f].end(), face.begin() + 4 * 37)) << "face " << f;
	}
}

TEST_F(SkyTest, GoldenSkyBoxAroundAFixedCamera)
{
	LoadEnvMap(128, 128, 0, "return {atmosphere = {skyAxisAngle = {0, 1, 0, 0.3}}}");
	CSkyBox box;
	// Init deletes the panorama once it is converted, so its name is not kept here.
	box.Init(MakePanorama(), 64, 32, true);
	ASSERT_TRUE(box.IsValid());
	// Written straight to the field, past SetSkyAxisAngle and its normalising, so the axis must
	// already have unit length and the angle lie between 0 and 2pi.
	box.skyAxisAngle = float4(0.0f, 1.0f, 0.0f, 0.3f);
	// from the map's middle, looking a little above the horizon towards +x
	LookAt({64.0f, 50.0f, 64.0f}, {164.0f, 70.0f, 84.0f}, 4000.0f, 100.0f);

	// The view direction (100, 20, 20) rises about 11 degrees, so the middle of the picture falls
	// in the longitude bands, whose colours show a wrong turn about the vertical axis at once.
	CGLTestTarget target(64, 64);
	target.Clear(0.0f, 0.0f, 0.0f, 1.0f);
	glEnable(GL_DEPTH_TEST);
	box.Draw();
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_FOG);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	EXPECT_TRUE(MatchesGolden(target.ReadBack(), "sky-box-panorama", {3, 0.01}));
}
