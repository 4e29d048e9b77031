// A demo unit drawn on Mesa's software renderer by the unit drawer's opaque pass,
// once plainly and once with a Lua material whose program paints it flat green:
// the Lua object drawer takes the unit out of the engine's bin and draws it
// through the material, and the unit's pixels read back green.
#include "LuaUnsynced/LuaMaterial.h"
#include "LuaUnsynced/LuaObjectDrawer.h"
#include "Rendering/Env/SunLighting.h"
#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GLTestImage.h"
#include "Sim/Models/3DModelVAO.h"
#include "Sim/Models/IModelParser.h"
#include "Rendering/Common/ModelUniformsStorage.h"
#include "Rendering/ModelsGL/3DModelVAOGL.h"
#include "Rendering/Textures/ModelTextureHandlers.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Textures/3DOTextureHandler.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/InstalledHooks.h"

#include "Sim/Models/ModelFileWriters.h"
#include "LuaObjectGLTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
using namespace lua_object_gl_test;

// Drives the real unit drawer against a real GL context. SetUp works up from shader sources
// through the model buffers, the model and the drawers to the material's program. A test then
// renders the same unit with and without a material and compares the two images through Count.
// Much of what SetUp changes is global, so TearDown has to undo it for the tests that follow.
class LuaObjectDrawerGLTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context.ok);
		std::map<std::string, std::string> files;
		for (const char* name :
		     {"ModelVertProg.glsl", "ModelFragProg.glsl", "ShadowGenVertProg.glsl", "ShadowGenFragProg.glsl",
		      "ShadowGenVertMapProg.glsl", "Icons3DVS.glsl", "Icons2DVS.glsl", "IconsFS.glsl"})
			files[std::string("shaders/GLSL/") + name] = BaseShader(name);
		SetBaseFiles(files);
		CUnitWorldTest::SetUp();

		textureHandler3DO.Reset();
		S3DModelVAO::Init(CreateModelVAOBuffers());
		modelLoader.Init(&ModelTextureHandlers());
		modelUniformsStorage.Init();
		// The model is read from disk once and then served from memory. The loader is asked for it
		// by bare name and finds it under the objects3d path with its extension, so the path given
		// to Add has to match.
		const std::string text = ReadFile(std::string(TARNEL_DEMO_MODELS_DIR) + "/crimson_tank.q3o");
		ASSERT_FALSE(text.empty());
		modelFiles.Add("objects3d/crimson_tank.q3o", std::vector<std::uint8_t>(text.begin(), text.end()));
		S3DModel* m = modelLoader.LoadModel("crimson_tank");
		ASSERT_NE(m, nullptr);
		ASSERT_GE(m->indxStart, 0) << "the model reached the GPU";
		Def("tank")->model = m;

		// A mostly red team colour keeps team-coloured areas far from what Count takes as green:
		// its green channel is 40, while Count wants more than 247.
		const unsigned char colour[4] = {220, 40, 40, 255};
		for (int t = 0; t < 3; ++t)
			std::copy(colour, colour + 4, teamHandler.Team(t)->color);
		// The sun settings and shadow hooks live outside the fixture, so both are copied before
		// being changed and put back in TearDown.
		savedSun = *sunLightingInst;
		sunLightingInst->modelAmbientColor = float4(0.35f, 0.35f, 0.35f, 1.0f);
		sunLightingInst->modelDiffuseColor = float4(0.75f, 0.75f, 0.75f, 1.0f);
		savedShadowHooks = shadowHandler.peers;
		SShadowHandlerHooks hooks;
		// The vector has length 1.5, so the light direction becomes about (0.67, 0.67, 0.33).
		hooks.skyLightDir = [] { return float4(float3(1.0f, 1.0f, 0.5f).Normalize(), 1.0f); };
		shadowHandler.peers = hooks;
		CShadowHandler::firstInit = true;
		CShadowHandler::shadowsSupported = false;
		globalRendering->supportDepthBufferBitDepth = 24;
		CUnitDrawer::InitStatic();
		CUnitDrawer::SelectImplementation(true, true, true);
		ASSERT_NE(CUnitDrawer::GetDrawer(), nullptr);
		ASSERT_TRUE(CUnitDrawer::GetDrawerState()->IsValid());
		LuaObjectDrawer::Init();
		// The opaque pass reaches the Lua object drawer through this stage, so it is handed over
		// before anything is rendered.
		CUnitDrawer::GetDrawerData()->luaStage = LuaObjectDrawer::Stage();
		program = GreenProgram();
	}
	void TearDown() override
	{
		// The references are dropped here because the member's own destructor runs only after
		// TearDown, when the drawer and the world are already gone.
		refs.clear();
		// GL ignores the deletion of program 0, which is the value the member holds until SetUp's
		// last step.
		glDeleteProgram(program);
		LuaObjectDrawer::Kill();
		shadowHandler.Kill();
		CUnitDrawer::KillStatic(false);
		CShaderHandler::FreeInstance();
		CUnitWorldTest::TearDown();
		// The model stores go in the reverse of the order in which SetUp started them, and only
		// after the base class has torn down the world that uses them.
		modelUniformsStorage.Kill();
		modelLoader.Kill();
		S3DModelVAO::Kill();
		*sunLightingInst = savedSun;
		shadowHandler.peers = savedShadowHooks;
	}

	// Maps a world position to a column and row of the image. GL counts rows from the bottom and
	// the image from the top, hence the flip: at a size of 100, a normalized y of 0.5 gives 75 and
	// so row 24. Points outside the view give values outside the image, which the caller has to
	// check before reading a pixel.
	static std::array<int, 2> Project(const float3& p)
	{
		const float4 clip = (Projection() * View()) * float4(p, 1.0f);
		const float x = (clip.x / clip.w * 0.5f + 0.5f) * ImageSize;
		const float y = (clip.y / clip.w * 0.5f + 0.5f) * ImageSize;
		return {static_cast<int>(x), ImageSize - 1 - static_cast<int>(y)};
	}

	/// The unit gets one LOD whose opaque material runs `shader` in the forward pass.
	void GiveMaterial(CUnit* u, LuaMatShader::Type type, GLuint glID)
	{
		LuaMaterial mat(LUAMAT_OPAQUE);
		mat.shaders[0].type = type;
		mat.shaders[0].glID = glID;
		mat.Finalize();
		// The reference is kept in the fixture so that the material outlives this function and the
		// test can inspect its bin through refs.back().
		refs.push_back(LuaMatHandler::handler.GetRef(mat));
		LuaObjectDrawer::SetObjectLOD(u, LUAOBJ_UNIT, 1);
		ASSERT_EQ(u->localModel.luaMaterialData.GetLODCount(), 1u) << "the demo model has pieces";
		u->localModel.luaMaterialData.GetMaterial(LUAMAT_OPAQUE).GetMaterial(0)->materialRef = refs.back();
	}

	STestImage Render()
	{
		SUnitDrawFrame frame;
		frame.viewer = {0, true};
		frame.frameNum = gs->frameNum;
		// Each render needs its own Update: it queues the units, and the pass that draws a
		// material bin also empties it.
		CUnitDrawer::GetDrawer()->Update(frame);
		CGLTestTarget target(ImageSize, ImageSize);
		// An EXPECT rather than an ASSERT, since a fatal assertion cannot be used in a function
		// that returns a value.
		EXPECT_TRUE(target.IsComplete());
		target.Clear(0.25f, 0.25f, 0.75f, 1.0f);
		glEnable(GL_DEPTH_TEST);
		glDepthFunc(GL_LEQUAL);
		glMatrixMode(GL_PROJECTION);
		// These are the same matrices that Project uses. If the two differed, the pixel looked up
		// at the unit's centre would no longer lie on the unit.
		glLoadMatrixf(Projection().m);
		glMatrixMode(GL_MODELVIEW);
		glLoadMatrixf(View().m);
		CUnitDrawer::GetDrawer()->Draw(false, false);
		glDisable(GL_DEPTH_TEST);
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		return target.ReadBack();
	}

	/// Pixels that are pure green and pixels that are not the background.
	static std::array<int, 2> Count(const STestImage& image)
	{
		std::array<int, 2> n = {0, 0};
		for (int y = 0; y < ImageSize; ++y) {
			for (int x = 0; x < ImageSize; ++x) {
				const std::array<int, 4> px = image.Pixel(x, y);
				n[0] += (px[0] < 8 && px[1] > 247 && px[2] < 8) ? 1 : 0;
				// The background is Render's clear colour in bytes: 0.25 becomes 64 and 0.75
				// becomes 191. A summed difference of up to 6 is taken as rounding. Pure green
				// differs by 64 + 191 + 191 = 446, so a green pixel is counted in both totals.
				n[1] += (std::abs(px[0] - 64) + std::abs(px[1] - 64) + std::abs(px[2] - 191) > 6) ? 1 : 0;
			}
		}
		return n;
	}

	// Declaration order matters here: the configuration and the window system are built before the
	// context and destroyed after it. In the same way scopedSource goes before the modelFiles it
	// was built on.
	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context{int2(ImageSize, ImageSize)};
	ScopedGlobalRendering rendering;
	model_files::CMemoryFileSource modelFiles;
	model_files::CScopedFileSource scopedSource{modelFiles};
	CSunLighting savedSun;
	SShadowHandlerHooks savedShadowHooks;
	GLuint program = 0;
	std::vector<LuaMatRef> refs;
};
} // namespace

TEST_F(LuaObjectDrawerGLTest, AUnitWithALuaMaterialIsDrawnByItsProgram)
{
	CUnit* u = Spawn("tank", 350.0f, 330.0f, 0, 0, false);
	ASSERT_NE(u, nullptr);
	// turned towards the camera, which also gives the unit its first transform
	u->ForcedSpin(float3(0.5f, 0.0f, 1.0f).Normalize());
	const std::array<int, 2> centre = Project(u->midPos);
	ASSERT_TRUE(centre[0] > 0 && centre[0] < ImageSize && centre[1] > 0 && centre[1] < ImageSize);

	const STestImage plain = Render();
	const std::array<int, 2> plainCount = Count(plain);
	ASSERT_GT(plainCount[1], 50) << "the engine draws the unit";
	EXPECT_EQ(plainCount[0], 0) << "and not in flat green";

	GiveMaterial(u, LuaMatShader::LUASHADER_GL, program);
	const STestImage green = Render();
	const std::array<int, 2> greenCount = Count(green);
	// Both renders share pose and camera, so the silhouettes should nearly match. The tenth left
	// over allows for small differences: with 1000 plain pixels, more than 900 have to be green.
	EXPECT_GT(greenCount[0], plainCount[1] * 9 / 10) << "the unit's pixels are the material's";
	const std::array<int, 4> px = green.Pixel(centre[0], centre[1]);
	EXPECT_TRUE(px[0] < 8 && px[1] > 247 && px[2] < 8) << px[0] << "," << px[1] << "," << px[2];
	EXPECT_TRUE(refs.back().GetBin()->GetObjects(LUAOBJ_UNIT).empty()) << "the bin is emptied after the pass";
}
