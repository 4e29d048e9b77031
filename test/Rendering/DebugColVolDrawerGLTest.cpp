// The collision-volume overlay's submission on Mesa's software renderer: a
// cylinder volume's shape drawn through the shape drawer lands where its
// placement says, in its colour, and the depth test it needs is back on.
#include "Rendering/DebugColVolDrawer.h"

#include "Rendering/GL/Shapes.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/Shaders/ShaderTestEnv.h"
#include "Sim/World/CollisionVolume.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {
std::string BaseShader(const std::string& name)
{
	std::ifstream in(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent/shaders/GLSL/" + name);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

class DebugColVolGLTest : public CShaderGLTest {
protected:
	void SetUp() override
	{
		CShaderGLTest::SetUp();
		Mount({{"shaders/GLSL/ShapesVertProg.glsl", BaseShader("ShapesVertProg.glsl")},
		       {"shaders/GLSL/ShapesFragProg.glsl", BaseShader("ShapesFragProg.glsl")}});
	}
	void TearDown() override { GL::shapes.Kill(); }
};
} // namespace

TEST_F(DebugColVolGLTest, AWireCylinderVolumeIsDrawnAlongItsAxisInItsColour)
{
	CGLTestTarget target(32, 32);
	ASSERT_TRUE(target.IsComplete());
	target.Clear(0.0f, 0.0f, 0.0f, 1.0f);
	// along x from -0.5 to 0.5, radius 0.25, seen along z by the identity camera
	// (volumes are at least one unit on every axis: the object's matrix shrinks this one)
	CollisionVolume v;
	v.InitShape(float3(40.0f, 20.0f, 20.0f), float3(), CollisionVolume::COLVOL_TYPE_CYLINDER, 0, 0);
	CMatrix44f object;
	object.Scale(float3(1.0f / 40.0f, 1.0f / 40.0f, 1.0f / 40.0f));
	const auto shape = DebugColVolDrawer::VolumeShape(v, object, float4(0.0f, 1.0f, 0.0f, 1.0f));
	ASSERT_TRUE(shape.has_value());
	glDisable(GL_DEPTH_TEST);
	DebugColVolDrawer::SFrameShapes frame;
	frame.volumes.push_back(*shape);
	DebugColVolDrawer::Submit(frame);
	EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), GL_TRUE) << "volumes are drawn with the depth test";
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	const STestImage image = target.ReadBack();
	int lit = 0, litOutside = 0;
	for (int y = 0; y < 32; ++y) {
		for (int x = 0; x < 32; ++x) {
			const std::array<int, 4> p = image.Pixel(x, y);
			if (p[1] < 128)
				continue;
			++lit;
			EXPECT_EQ(p[0], 0);
			// the wire stays within x in [-0.5, 0.5] and y in [-0.25, 0.25]: pixels 8 to 24 and 12 to 20
			litOutside += (x < 7 || x > 24 || y < 11 || y > 20) ? 1 : 0;
		}
	}
	EXPECT_GT(lit, 16) << "the ends and the sides show";
	EXPECT_EQ(litOutside, 0) << [&image] {
		std::string rows;
		for (int y = 0; y < 32; ++y) {
			for (int x = 0; x < 32; ++x)
				rows += image.Pixel(x, y)[1] >= 128 ? '#' : '.';
			rows += '\n';
		}
		return rows;
	}();
	EXPECT_GE(image.Pixel(8, 16)[1], 128) << "the near end at x = -0.5";
	EXPECT_GE(image.Pixel(23, 16)[1], 128) << "the far end at x = 0.5";
}
