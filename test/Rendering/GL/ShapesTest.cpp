// The debug shapes on Mesa's software renderer with the engine's shape shader
// mapped from the base content: index counts per shape key, one mesh per key,
// everything rebuilt after Kill, no program left enabled, and a golden image.
#include "Rendering/GL/Shapes.h"

#include "Rendering/GLRecorder.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/Shaders/ShaderTestEnv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {
// A file that cannot be opened gives an empty string and no error here, so a wrong data directory
// shows up only where the shader is used.
std::string BaseShader(const std::string& name)
{
	std::ifstream in(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent/shaders/GLSL/" + name);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// The -1 start value keeps a query that writes nothing from passing as 0, the name GL uses for no
// program.
GLint CurrentProgram()
{
	GLint program = -1;
	glGetIntegerv(GL_CURRENT_PROGRAM, &program);
	return program;
}
} // namespace

class ShapesTest : public CShaderGLTest {
protected:
	void SetUp() override
	{
		CShaderGLTest::SetUp();
		// The sources are mounted under the engine's own shader paths, so the tests build the real
		// shape shader and not a copy kept with the tests.
		Mount({{"shaders/GLSL/ShapesVertProg.glsl", BaseShader("ShapesVertProg.glsl")},
		       {"shaders/GLSL/ShapesFragProg.glsl", BaseShader("ShapesFragProg.glsl")}});
	}
	// GL::shapes is global and outlives each test. Meshes left from one test would add to the
	// counts the next one expects from zero, and googletest runs this even after a failed ASSERT.
	void TearDown() override { GL::shapes.Kill(); }
};

TEST_F(ShapesTest, IndexCountsFollowTheShapeKey)
{
	// For spheres a and b are the two parts of the key, a cylinder reads only a and a box neither.
	// A solid sphere has 6 * (b + 1) + 6 * b * (a - 2) indices: 2, 4 gives 6 * 5 + 0 = 30. The
	// wire sphere 1, 3 gives 12 * 4 = 48, so the band count stops at 0 and does not wrap below it.
	struct Case {
		const char* shape;
		std::uint32_t a;
		std::uint32_t b;
		std::uint32_t indices;
		const char* why;
	};
	const Case cases[] = {
	    {"solid", 5, 5, 126, "6 * 6 + 6 * 5 * 3"},         {"wire", 20, 20, 3132, "12 * 21 + 8 * 20 * 18"},
	    {"cylinder", 20, 0, 400, "20 per division"},       {"box", 0, 0, 48, "every edge twice"},
	    {"solid", 2, 4, 30, "two caps, no band"},          {"wire", 1, 3, 48, "two degenerate caps"},
	    {"cylinder", 0, 0, 0, "no divisions, no indices"},
	};
	CGLRecorder rec;
	GL_RECORD(rec, DrawElements);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		rec.Clear();
		const std::string shape = c.shape;
		if (shape == "solid")
			GL::shapes.DrawSolidSphere(c.a, c.b);
		else if (shape == "wire")
			GL::shapes.DrawWireSphere(c.a, c.b);
		else if (shape == "cylinder")
			GL::shapes.DrawWireCylinder(c.a);
		else
			GL::shapes.DrawWireBox();
		// This is fatal because the next lines read call 0. It also holds for the cylinder without
		// divisions, which still makes its one draw call, with a count of 0.
		ASSERT_EQ(rec.Count("glDrawElements"), 1u);
		EXPECT_EQ(rec.CallsOf("glDrawElements")[0].args[1], std::to_string(c.indices));
		// Argument 0 is the primitive mode: 0x4 is GL_TRIANGLES, 0x1 is GL_LINES.
		EXPECT_EQ(rec.CallsOf("glDrawElements")[0].args[0], shape == "solid" ? "0x4" : "0x1");
	}
	EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(ShapesTest, OneMeshPerKeyRebuiltAfterKill)
{
	GL::shapes.DrawSolidSphere(5, 5);
	GL::shapes.DrawSolidSphere(5, 5);
	EXPECT_EQ(GL::shapes.GetNumMeshes(), 1u);
	GL::shapes.DrawWireSphere(5, 5);
	GL::shapes.DrawWireBox();
	GL::shapes.DrawWireBox();
	EXPECT_EQ(GL::shapes.GetNumMeshes(), 3u) << "a solid and a wire sphere of one key are two meshes";
	ASSERT_NE(GL::shapes.GetShader(), nullptr);
	EXPECT_TRUE(GL::shapes.GetShader()->IsValid()) << log.AllText();

	GL::shapes.Kill();
	EXPECT_EQ(GL::shapes.GetNumMeshes(), 0u);
	CGLRecorder rec;
	// The hooks go in after Kill, so the single link counted below belongs to the rebuild and not
	// to the first half of the test.
	GL_RECORD(rec, LinkProgram);
	GL_RECORD(rec, DrawElements);
	GL::shapes.DrawWireBox();
	EXPECT_EQ(GL::shapes.GetNumMeshes(), 1u);
	EXPECT_EQ(rec.CallsOf("glDrawElements")[0].args[1], "48");
	ASSERT_NE(GL::shapes.GetShader(), nullptr);
	EXPECT_EQ(rec.Count("glLinkProgram"), 1u) << "the program is made again";
}

TEST_F(ShapesTest, GoldenBoxSphereAndCylinder)
{
	CGLTestTarget target(64, 64);
	ASSERT_TRUE(target.IsComplete());
	target.Clear(0.0f, 0.0f, 0.0f, 1.0f);
	const float red[4] = {1.0f, 0.2f, 0.2f, 1.0f};
	const float green[4] = {0.2f, 1.0f, 0.2f, 1.0f};
	const float blue[4] = {0.3f, 0.5f, 1.0f, 1.0f};

	CMatrix44f box;
	// The three translations keep the shapes apart in the image, so a fault in one does not hide
	// behind another.
	box.Translate(-0.5f, 0.5f, 0.0f);
	box.RotateX(0.6f);
	box.Scale(float3(0.6f, 0.6f, 0.6f));
	GL::shapes.DrawWireBox(box, red);
	EXPECT_EQ(CurrentProgram(), 0) << "the draw overloads leave no program enabled";

	CMatrix44f sphere;
	sphere.Translate(0.5f, 0.5f, 0.0f);
	sphere.Scale(float3(0.35f, 0.35f, 0.35f));
	GL::shapes.DrawSolidSphere(8, 12, sphere, green);

	CMatrix44f cylinder;
	cylinder.Translate(0.0f, -0.6f, 0.0f);
	cylinder.RotateX(1.2f);
	cylinder.Scale(float3(0.35f, 0.35f, 0.3f));
	GL::shapes.DrawWireCylinder(20, cylinder, blue);
	EXPECT_EQ(CurrentProgram(), 0);
	EXPECT_EQ(glGetError(), GL_NO_ERROR);
	EXPECT_TRUE(MatchesGolden(target.ReadBack(), "shapes-box-sphere-cylinder", {2, 0.01}));
}
