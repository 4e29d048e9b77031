// The collision-volume overlay's submission on Mesa's software renderer: a
// cylinder volume's instance lands where its placement says, in its colour, and
// the depth test it needs is back on; and a frame of every volume kind, turned
// objects, a hit and markers gives, in its instanced draws, the picture that one
// draw per shape through the shape drawer gives (and a golden image of it).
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
		       {"shaders/GLSL/ShapesFragProg.glsl", BaseShader("ShapesFragProg.glsl")},
		       {"shaders/GLSL/ShapesInstancedVertProg.glsl", BaseShader("ShapesInstancedVertProg.glsl")},
		       {"shaders/GLSL/ShapesInstancedFragProg.glsl", BaseShader("ShapesInstancedFragProg.glsl")}});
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
	glDisable(GL_DEPTH_TEST);
	DebugColVolDrawer::SFrameShapes frame;
	// cyan, drawn unblended here: full green
	DebugColVolDrawer::AddVolume(frame, v, DebugColVolDrawer::AddObject(frame, object), float3(),
	                             DebugColVolDrawer::BugOffEntry);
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

namespace {
DebugColVolDrawer::SFrameShapes EveryKindFrame()
{
	using namespace DebugColVolDrawer;
	SFrameShapes frame;
	const struct {
		float3 pos;
		float turnY;
		int type, axis;
		float3 scales, offsets;
		std::uint32_t colour;
	} objects[] = {
	    {{-50.0f, 50.0f, 0.0f}, 0.0f, 3, 2, {60, 60, 60}, {0, 0, 0}, SelVolEntry},
	    {{50.0f, 50.0f, 0.0f}, 0.6f, 2, 2, {70, 40, 50}, {5, 0, 0}, ColVolEntry},
	    {{-50.0f, -50.0f, 0.0f}, 0.3f, 1, 0, {80, 40, 40}, {0, 5, 0}, HitPaletteBase + 30},
	    {{50.0f, -50.0f, 0.0f}, 0.9f, 1, 1, {40, 70, 40}, {0, 0, 0}, ShieldEntry},
	    {{0.0f, 0.0f, 20.0f}, 0.4f, 1, 2, {50, 50, 90}, {0, 0, 0}, BugOffEntry},
	    {{0.0f, 0.0f, -20.0f}, 0.0f, 0, 2, {90, 50, 60}, {0, 0, 0}, CustomColVolEntry},
	};
	for (const auto& o : objects) {
		CMatrix44f m;
		m.Translate(o.pos);
		m.RotateY(o.turnY);
		m.RotateX(0.5f);
		CollisionVolume v;
		v.InitShape(o.scales, o.offsets, o.type, 0, o.axis);
		const std::uint32_t object = AddObject(frame, m);
		AddVolume(frame, v, object, float3(), o.colour);
		// a second volume of the same object, the selection volume's way
		CollisionVolume sel;
		sel.InitShape(float3(30.0f, 30.0f, 30.0f), float3(), 2, 0, 2);
		AddVolume(frame, sel, object, float3(0.0f, 20.0f, 0.0f), SelVolEntry);
		AddMarker(frame, o.pos, 2, AimPosEntry);
		AddMarker(frame, o.pos + float3(10.0f, 0.0f, 0.0f), 1, MidPosEntry);
	}
	return frame;
}

/// The world from -100 to 100 on each axis fills the view.
CMatrix44f Shrunk()
{
	CMatrix44f m;
	m.Scale(float3(0.01f, 0.01f, 0.01f));
	return m;
}

void OverlayState()
{
	glDisable(GL_CULL_FACE);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glDepthMask(GL_TRUE);
	glLineWidth(2.0f);
}
} // namespace

TEST_F(DebugColVolGLTest, TheInstancedDrawsGiveThePictureOfOneDrawPerShape)
{
	using DebugColVolDrawer::SShape;
	CGLTestTarget target(96, 96);
	ASSERT_TRUE(target.IsComplete());
	const DebugColVolDrawer::SFrameShapes frame = EveryKindFrame();
	GL::Shapes::viewProjSource = &Shrunk;
	OverlayState();
	target.Clear(0.1f, 0.1f, 0.1f, 1.0f);
	DebugColVolDrawer::Submit(frame);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	const STestImage instanced = target.ReadBack();

	target.Clear(0.1f, 0.1f, 0.1f, 1.0f);
	DebugColVolDrawer::ForEachDraw(frame, [](const SShape& s, bool depth) {
		depth ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
		const float* colour = &s.colour.x;
		switch (s.kind) {
		case SShape::Kind::WireSphere:
			GL::shapes.DrawWireSphere(20, 20, s.world, colour);
			break;
		case SShape::Kind::WireBox:
			GL::shapes.DrawWireBox(s.world, colour);
			break;
		case SShape::Kind::WireCylinder:
			GL::shapes.DrawWireCylinder(20, s.world, colour);
			break;
		case SShape::Kind::SolidSphere:
			GL::shapes.DrawSolidSphere(5, 5, s.world, colour);
			break;
		}
	});
	const STestImage oneByOne = target.ReadBack();
	GL::Shapes::viewProjSource = nullptr;
	// the shader composes each placement as the CPU composes it for the one-shape calls: the
	// same pixels on llvmpipe; another driver may round an edge pixel otherwise
	const SImageDifference d = CompareImages(oneByOne, instanced, 2);
	EXPECT_LE(d.share, 0.01) << d.differing << " pixels differ";
	int lit = 0;
	for (int y = 0; y < 96; ++y)
		for (int x = 0; x < 96; ++x)
			lit += instanced.Pixel(x, y)[0] + instanced.Pixel(x, y)[1] + instanced.Pixel(x, y)[2] > 3 * 40 ? 1 : 0;
	EXPECT_GT(lit, 500) << "every shape shows";
	EXPECT_TRUE(MatchesGolden(instanced, "colvol-instanced-shapes", {2, 0.01}));
}
