/*
 * Checks the two uniform blocks that shaders read, from their C++ layout to pixels drawn with
 * them. The first tests compare registered member offsets and the GLSL text generated from them
 * with fixed values; the next ones fill a parameter block on the CPU from hand-made frame inputs,
 * without a GL context. The tests on the GL fixture then ask the driver for its own offsets and
 * draw with both blocks bound. The random generators, the colour palette and the UniformConstants
 * instance are shared by the process, so tests that change the palette or the instance put it back
 * or shut it down at their end.
 */
#include "Rendering/UniformConstants.h"

#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GL/StreamBuffer.h"
#include "Sim/Teams/CustomColorPalette.h"
#include "System/GlobalRNG.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Names come in registration order, which the tests compare with the order of the block's members.
std::vector<std::string> MemberNames(const creg::Class& c)
{
	std::vector<std::string> names;
	for (const creg::Class::Member& m : c.members)
		names.emplace_back(m.name);
	return names;
}

/// The registered offset of a member: the offset the block texts are generated from.
std::size_t Offset(const creg::Class& c, const char* name)
{
	for (const creg::Class::Member& m : c.members)
		if (std::string(m.name) == name)
			return m.offset;
	// An unknown name is a non-fatal failure: the test is marked failed and the caller goes on
	// with offset 0.
	ADD_FAILURE() << "no member " << name;
	return 0;
}

// Compares within a few units in the last place. The checks are non-fatal, so one call reports
// every component that differs.
void ExpectFloat4(const float4& v, float x, float y, float z, float w)
{
	EXPECT_FLOAT_EQ(v.x, x);
	EXPECT_FLOAT_EQ(v.y, y);
	EXPECT_FLOAT_EQ(v.z, z);
	EXPECT_FLOAT_EQ(v.w, w);
}
} // namespace

TEST(UniformConstants, ParameterOffsetsFollowStd140)
{
	// In std140 a vec3 is aligned to 16 bytes but fills only 12, so a scalar declared after it
	// takes the last 4.
	EXPECT_EQ(Offset(UniformParamsBuffer::creg_class, "renderCaps"), 12u);
	// Sixteen slots of 16 bytes come before the mouse members: rndVec3 with renderCaps, then
	// fifteen vec4s. The vec2 takes 8 bytes, so mouseStatus is at 264, and mouseUnused fills the
	// slot up to 272.
	EXPECT_EQ(Offset(UniformParamsBuffer::creg_class, "mouseScreenPos"), 256u);
	EXPECT_EQ(Offset(UniformParamsBuffer::creg_class, "mouseStatus"), 264u);
	EXPECT_EQ(Offset(UniformParamsBuffer::creg_class, "mouseWorldPos"), 272u);
	EXPECT_EQ(Offset(UniformParamsBuffer::creg_class, "teamColor"), 288u);
	// 288 bytes before the array plus 2048 colours of 16 bytes make 33056. The matrix block is 26
	// matrices of 64 bytes, 1664.
	EXPECT_EQ(sizeof(UniformParamsBuffer), 33056u);
	EXPECT_EQ(sizeof(UniformMatricesBuffer), 1664u);
}

TEST(UniformConstants, RegisteredMemberOrderMakesTheBlockTexts)
{
	// The GLSL texts are generated from these registrations: a member moved or renamed
	// here changes every shader that reads the blocks.
	EXPECT_EQ(MemberNames(UniformParamsBuffer::creg_class),
	          (std::vector<std::string>{"rndVec3",       "renderCaps",       "timeInfo",       "viewGeometry",
	                                    "mapSize",       "mapHeight",        "fogColor",       "fogParams",
	                                    "sunDir",        "sunAmbientModel",  "sunAmbientMap",  "sunDiffuseModel",
	                                    "sunDiffuseMap", "sunSpecularModel", "sunSpecularMap", "shadowDensity",
	                                    "windInfo",      "mouseScreenPos",   "mouseStatus",    "mouseUnused",
	                                    "mouseWorldPos", "teamColor"}));
	const std::vector<std::string> matrices = MemberNames(UniformMatricesBuffer::creg_class);
	ASSERT_EQ(matrices.size(), 26u);
	EXPECT_EQ(matrices.front(), "screenView");
	EXPECT_EQ(matrices[6], "cameraBillboardView");
	EXPECT_EQ(matrices.back(), "mmDrawDimViewProj");
}

TEST(UniformConstants, BlockTexts)
{
	const std::string params = UniformConstants::SetGLSLDefinition<UniformParamsBuffer>(1);
	// rfind with start position 0 can only match at the beginning, so a result of 0 means the text
	// starts with this prefix.
	EXPECT_EQ(params.rfind("layout(std140, binding = 1) uniform UniformParamsBuffer {\n\tvec3 rndVec3;\n"
	                       "\tuint renderCaps;\n\tvec4 timeInfo;\n",
	                       0),
	          0u);
	EXPECT_NE(params.find("\tvec2 mouseScreenPos;\n\tuint mouseStatus;\n\tuint mouseUnused;\n\tvec4 mouseWorldPos;\n"),
	          std::string::npos);
	// The 26 characters are the 23 of the array line, with its tab and newline, and the 3 of the
	// closing line.
	EXPECT_EQ(params.substr(params.size() - 26), "\tvec4 teamColor[2048];\n};\n");

	const std::string matrices = UniformConstants::SetGLSLDefinition<UniformMatricesBuffer>(0);
	EXPECT_EQ(matrices.rfind("layout(std140, binding = 0) uniform UniformMatricesBuffer {\n\tmat4 screenView;\n", 0),
	          0u);
	std::size_t lines = 0;
	for (std::size_t at = matrices.find("\tmat4 "); at != std::string::npos; at = matrices.find("\tmat4 ", at + 1))
		lines++;
	EXPECT_EQ(lines, 26u);
	EXPECT_EQ(matrices.substr(matrices.size() - 3), "};\n");
}

TEST(UniformConstants, ParametersWithoutSkyAndBeforeTheFirstFrame)
{
	SUniformFrameInputs inputs;
	// A negative frame number, as before the first simulated frame, tests two uses of it:
	// timeInfo.x passes it on unchanged, while timeInfo.z counts it as 0 and gives (0 + 0.5) / 30.
	inputs.frameNum = -5;
	inputs.timeOffset = 0.5f;
	UniformParamsBuffer b{};
	// Both generators are copied before the call, so that afterwards their states can be compared
	// byte for byte.
	const auto synced = gsRNG;
	const auto before = guRNG;
	UniformConstants::UpdateParamsImpl(&b, inputs);

	ExpectFloat4(b.fogColor, 0.7f, 0.7f, 0.8f, 1.0f);
	// Without a sky the fog runs from a tenth of 65536 to 65536, and w is the reciprocal of that
	// range: 65536 - 6553.6 = 58982.4.
	ExpectFloat4(b.fogParams, 6553.6f, 65536.0f, 0.0f, 1.0f / 58982.4f);
	ExpectFloat4(b.sunDir, 0.0f, 0.4472140f, 0.8944270f, 1.0f);
	EXPECT_FLOAT_EQ(b.timeInfo.x, -5.0f);
	EXPECT_FLOAT_EQ(b.timeInfo.z, 0.5f / 30.0f) << "a negative frame counts as 0";
	EXPECT_FLOAT_EQ(b.timeInfo.w, 0.5f);
	EXPECT_LE(b.rndVec3.dot(b.rndVec3), 1.0f);
	EXPECT_EQ(b.mouseUnused, 0u);

	// The draws come from the unsynced generator alone, at least three of them.
	EXPECT_EQ(std::memcmp(&synced, &gsRNG, sizeof(gsRNG)), 0);
	// Replaying one NextVector from the saved state must give both the same vector and the same
	// end state. Any further draw from this generator inside UpdateParamsImpl would make the
	// states differ.
	auto replay = before;
	const float3 expected = replay.NextVector();
	EXPECT_EQ(std::memcmp(&replay, &guRNG, sizeof(guRNG)), 0);
	EXPECT_EQ(b.rndVec3, expected);
}

TEST(UniformConstants, SkyFogFollowsTheFarPlane)
{
	SUniformFrameInputs inputs;
	inputs.haveSky = true;
	inputs.skyFogColor = float4(0.1f, 0.2f, 0.3f, 0.4f);
	inputs.skyFogStart = 0.25f;
	inputs.skyFogEnd = 0.75f;
	inputs.skyLightDir = float4(1.0f, 0.0f, 0.0f, 0.5f);
	inputs.playerCamera.farPlane = 1000.0f;
	UniformParamsBuffer b{};
	UniformConstants::UpdateParamsImpl(&b, inputs);
	// The alpha of 0.4 is not taken over: the fog colour's w is 1.
	ExpectFloat4(b.fogColor, 0.1f, 0.2f, 0.3f, 1.0f);
	// Start and end are fractions of the far plane: 0.25 * 1000 = 250 and 0.75 * 1000 = 750, with
	// w = 1 / (750 - 250).
	ExpectFloat4(b.fogParams, 250.0f, 750.0f, 0.0f, 1.0f / 500.0f);
	ExpectFloat4(b.sunDir, 1.0f, 0.0f, 0.0f, 0.5f);
}

TEST(UniformConstants, DeadTeamsKeepTheirEntryAndThePaletteFollows)
{
	SUniformFrameInputs inputs;
	inputs.teams.resize(3);
	inputs.teams[0].rgba[0] = 0;
	inputs.teams[1].isDead = true;
	// Channels are bytes scaled by 255, so 51 becomes 0.2; the channels left alone come out as 1.
	inputs.teams[2].rgba[1] = 51;
	UniformParamsBuffer b{};
	// A value no team colour can have, so the check below shows that a dead team's entry is
	// skipped and not rewritten.
	b.teamColor[1] = float4(9.0f, 9.0f, 9.0f, 9.0f);
	customColorPalette.SetColor(3, 0.5f, 0.25f, 0.0f);
	UniformConstants::UpdateParamsImpl(&b, inputs);
	ExpectFloat4(b.teamColor[0], 0.0f, 1.0f, 1.0f, 1.0f);
	ExpectFloat4(b.teamColor[1], 9.0f, 9.0f, 9.0f, 9.0f);
	ExpectFloat4(b.teamColor[2], 1.0f, 0.2f, 1.0f, 1.0f);
	// Palette colours follow the 256 team entries in the same array, so palette index 3 lands at
	// 259. The 1792 palette slots fill the array exactly: 256 + 1792 = 2048.
	ExpectFloat4(b.teamColor[256 + 3], 0.5f, 0.25f, 0.0f, 1.0f);
	// The palette is a global, so it is reset to keep this colour out of later tests.
	customColorPalette = CCustomColorPalette();
}

// The result's w tells a hit (1) from a miss (0). A miss still gives a point on the ray: distance
// -1 from height 100 straight down gives 101, and the too-far case, 1400 - 299 = 1101, gives
// -1001. When an object is hit, its position replaces the point on the ray, which would have been
// at height 70.
TEST(UniformConstants, MouseWorldPosition)
{
	const float3 start(0.0f, 100.0f, 0.0f);
	const float3 dir(0.0f, -1.0f, 0.0f);
	const float3 unitPos(5.0f, 6.0f, 7.0f);
	struct {
		float distance;
		const float3* hit;
		float4 expected;
		const char* why;
	} const cases[] = {
	    {50.0f, nullptr, {0.0f, 50.0f, 0.0f, 1.0f}, "the ground"},
	    {-1.0f, nullptr, {0.0f, 101.0f, 0.0f, 0.0f}, "nothing hit"},
	    {1.4f * 1000.0f - 299.0f, nullptr, {0.0f, 100.0f - 1101.0f, 0.0f, 0.0f}, "too far"},
	    {30.0f, &unitPos, {5.0f, 6.0f, 7.0f, 1.0f}, "an object's draw position"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		const float4 p = UniformConstants::MouseWorldPos(start, dir, c.distance, 1000.0f, c.hit);
		ExpectFloat4(p, c.expected.x, c.expected.y, c.expected.z, c.expected.w);
	}
}

TEST(CustomColorPalette, ClampsIgnoresAndDefaults)
{
	CCustomColorPalette palette;
	// Before Init a slot reads as all zeros, alpha included; SetColor gives the slot it writes an
	// alpha of 1.
	ExpectFloat4(palette.GetColor(0), 0.0f, 0.0f, 0.0f, 0.0f);
	palette.SetColor(1791, 2.0f, -1.0f, 0.5f);
	ExpectFloat4(palette.GetColor(1791), 1.0f, 0.0f, 0.5f, 1.0f);
	// 1791 is the last valid index. Writing to 1792 is ignored, and reading beyond the end gives
	// opaque white.
	palette.SetColor(1792, 0.5f, 0.5f, 0.5f);
	ExpectFloat4(palette.GetColor(5000), 1.0f, 1.0f, 1.0f, 1.0f);
	palette.Init();
	ExpectFloat4(palette.GetColor(0), 1.0f, 1.0f, 1.0f, 1.0f);
	palette.SetColor(0, 0.0f, 0.0f, 0.0f);
	SCOPED_TRACE("a second Init changes nothing");
	palette.Init();
	ExpectFloat4(palette.GetColor(0), 0.0f, 0.0f, 0.0f, 1.0f);
}

using UniformConstantsGL = RealGLTest;

TEST_F(UniformConstantsGL, CpuOffsetsEqualTheDriversStd140Offsets)
{
	ASSERT_TRUE(UniformConstants::Supported());
	// The real generated texts are compiled into a fragment shader on its own. The program is
	// linked only to be queried; nothing is drawn with it.
	const std::string fs = "#version 420\n" + UniformConstants::SetGLSLDefinition<UniformParamsBuffer>(1) +
	                       UniformConstants::SetGLSLDefinition<UniformMatricesBuffer>(0) +
	                       "out vec4 c;\nvoid main() { c = vec4(rndVec3, float(renderCaps)) + timeInfo + "
	                       "vec4(mouseScreenPos, float(mouseStatus + mouseUnused), 0.0) + mouseWorldPos + "
	                       "teamColor[2047] + windInfo + mmDrawDimViewProj[3] + cameraView[0]; }\n";
	const GLuint s = glCreateShader(GL_FRAGMENT_SHADER);
	const char* text = fs.c_str();
	glShaderSource(s, 1, &text, nullptr);
	glCompileShader(s);
	const GLuint p = glCreateProgram();
	glAttachShader(p, s);
	glLinkProgram(p);
	GLint linked = 0;
	glGetProgramiv(p, GL_LINK_STATUS, &linked);
	ASSERT_NE(linked, 0);

	// The expected offsets come from the registrations and not from literals, so this test ties
	// the CPU structures to the driver's layout whatever the numbers are.
	struct {
		const char* name;
		std::size_t offset;
	} const members[] = {
	    {"renderCaps", Offset(UniformParamsBuffer::creg_class, "renderCaps")},
	    {"mouseScreenPos", Offset(UniformParamsBuffer::creg_class, "mouseScreenPos")},
	    {"mouseStatus", Offset(UniformParamsBuffer::creg_class, "mouseStatus")},
	    {"mouseWorldPos", Offset(UniformParamsBuffer::creg_class, "mouseWorldPos")},
	    {"teamColor[0]", Offset(UniformParamsBuffer::creg_class, "teamColor")},
	    {"windInfo", Offset(UniformParamsBuffer::creg_class, "windInfo")},
	    {"cameraView", Offset(UniformMatricesBuffer::creg_class, "cameraView")},
	    {"mmDrawDimViewProj", Offset(UniformMatricesBuffer::creg_class, "mmDrawDimViewProj")},
	};
	for (const auto& m : members) {
		SCOPED_TRACE(m.name);
		GLuint index = GL_INVALID_INDEX;
		glGetUniformIndices(p, 1, &m.name, &index);
		ASSERT_NE(index, GL_INVALID_INDEX);
		// Starts at -1, so a query that writes nothing cannot pass: cast to size_t it is larger
		// than any member offset.
		GLint offset = -1;
		glGetActiveUniformsiv(p, 1, &index, GL_UNIFORM_OFFSET, &offset);
		EXPECT_EQ(static_cast<std::size_t>(offset), m.offset);
	}
	GLint size = 0;
	glGetActiveUniformBlockiv(p, glGetUniformBlockIndex(p, "UniformParamsBuffer"), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
	EXPECT_EQ(size, 33056);
	glDeleteProgram(p);
	glDeleteShader(s);
}

TEST_F(UniformConstantsGL, StagingStartsZeroed)
{
	IStreamBufferConcept::StreamBufferCreationParams p;
	p.target = GL_UNIFORM_BUFFER;
	p.numElems = 1;
	p.name = "zeroed";
	p.type = IStreamBufferConcept::SB_BUFFERSUBDATA;
	auto buffer = IStreamBuffer<UniformParamsBuffer>::CreateInstance(p);
	// Reads the mapped memory before anything is written to it. Non-zero bytes are counted, so a
	// failure gives one number and not up to 33056 messages.
	const auto* bytes = reinterpret_cast<const unsigned char*>(buffer->Map());
	std::size_t nonZero = 0;
	for (std::size_t i = 0; i < sizeof(UniformParamsBuffer); i++)
		nonZero += bytes[i] != 0;
	buffer->Unmap();
	EXPECT_EQ(nonZero, 0u) << "dead and absent teams would upload heap bytes";
}

TEST_F(UniformConstantsGL, ShaderReadingBothBlocksDrawsTheFrame)
{
	UniformConstants& uc = UniformConstants::GetInstance();
	uc.Init();
	// The second call checks that Init may be repeated; one Kill at the end must still leave the
	// instance uninitialised.
	uc.Init();
	ASSERT_TRUE(uc.IsInitialized());
	EXPECT_FALSE(uc.GetGLSLDefinition(1).empty());

	SUniformFrameInputs inputs;
	inputs.teams.resize(1);
	inputs.teams[0].rgba[0] = 255;
	inputs.teams[0].rgba[1] = 0;
	inputs.teams[0].rgba[2] = 0;
	// 60 frames at 30 a second are 2 seconds, which the shader scales by 0.25 to 0.5, about 128 in
	// an 8-bit channel.
	inputs.frameNum = 60;
	// Matrices are stored column by column, so element 12 is the x of the fourth column, which the
	// shader reads as cameraView[3].x.
	inputs.playerCamera.view.m[12] = 0.5f;
	// The inputs are handed over first, since both blocks are filled from them; binding then makes
	// the blocks visible to the draw below.
	uc.SetFrameInputs(inputs);
	uc.UpdateMatrices();
	uc.UpdateParams();
	uc.Bind();

	const std::string vs =
	    "#version 420 compatibility\n" + uc.GetGLSLDefinition(0) + "void main() { gl_Position = gl_Vertex; }\n";
	const std::string fs = "#version 420\n" + uc.GetGLSLDefinition(0) + uc.GetGLSLDefinition(1) +
	                       "out vec4 c;\nvoid main() { c = vec4(teamColor[0].r, cameraView[3].x, "
	                       "timeInfo.z * 0.25, 1.0); }\n";
	GLuint p = glCreateProgram();
	for (const auto& [type, src] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
		const GLuint s = glCreateShader(type);
		const char* text = src.c_str();
		glShaderSource(s, 1, &text, nullptr);
		glCompileShader(s);
		glAttachShader(p, s);
		// A shader deleted while attached is only marked; GL keeps it until the program is
		// deleted, so linking after the loop still works.
		glDeleteShader(s);
	}
	glLinkProgram(p);
	GLint linked = 0;
	glGetProgramiv(p, GL_LINK_STATUS, &linked);
	ASSERT_NE(linked, 0);
	glViewport(0, 0, 64, 64);
	// Clearing to zero means a draw that covers nothing reads back as 0 and fails all three pixel
	// checks.
	glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
	glClear(GL_COLOR_BUFFER_BIT);
	glUseProgram(p);
	// The four corners of clip space cover the whole viewport, so the pixel read at its centre is
	// written by the shader.
	glBegin(GL_TRIANGLE_STRIP);
	glVertex2f(-1.0f, -1.0f);
	glVertex2f(1.0f, -1.0f);
	glVertex2f(-1.0f, 1.0f);
	glVertex2f(1.0f, 1.0f);
	glEnd();
	glUseProgram(0);
	unsigned char px[4] = {};
	glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
	EXPECT_EQ(px[0], 255) << "the team colour";
	// 0.5 * 255 is 127.5, which may round either way, hence the tolerance of 1.
	EXPECT_NEAR(px[1], 128, 1) << "the player camera's view matrix";
	EXPECT_NEAR(px[2], 128, 1) << "two seconds of frames";
	glDeleteProgram(p);
	uc.Kill();
	EXPECT_FALSE(uc.IsInitialized());
}
