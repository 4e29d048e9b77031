// A demo unit with a Lua material whose deferred program writes a normal and a
// flat diffuse colour, drawn by the unit drawer's deferred pass into the Lua
// object drawer's geometry buffer on Mesa's software renderer, in both drawing
// paths. The buffer's attachments are read back: the unit's pixels, found by a
// forward drawing of the same view, hold unit normals, the diffuse colour and a
// depth before the far plane; every other pixel keeps the buffer's clear value.
#include "LuaUnsynced/LuaMaterial.h"
#include "LuaUnsynced/LuaObjectDrawer.h"
#include "Rendering/Common/ModelDrawerConcept.h"
#include "Rendering/Common/ModelsDataUploader.h"
#include "Rendering/Env/SunLighting.h"
#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GL/GeometryBuffer.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Models/3DModelVAO.h"
#include "Sim/Models/IModelParser.h"
#include "Rendering/Common/ModelUniformsStorage.h"
#include "Rendering/ModelsGL/3DModelVAOGL.h"
#include "Rendering/Textures/ModelTextureHandlers.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/Textures/3DOTextureHandler.h"
#include "Rendering/UniformConstants.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/Config/ConfigHandler.h"
#include "System/InstalledHooks.h"

#include "Sim/Models/ModelFileWriters.h"
#include "LuaObjectGLTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// named, as the unity build joins this file with the forward drawing's, whose helpers share these names
namespace lua_object_deferred_gl {
namespace {
	using namespace lua_object_gl_test;

	/// The deferred program's diffuse colour, as the RGBA8 attachment stores it.
	constexpr std::array<int, 4> Diffuse = {204, 102, 51, 255};

	/// The deferred pass writes the eye-space normal, packed into 0..1, and the diffuse colour.
	GLuint DeferredProgram()
	{
		return Link("#version 120\n"
		            "varying vec3 normal;\n"
		            "void main() {\n"
		            "  normal = gl_NormalMatrix * gl_Normal;\n"
		            "  gl_Position = ftransform();\n"
		            "}\n",
		            "#version 120\n"
		            "varying vec3 normal;\n"
		            "void main() {\n"
		            "  gl_FragData[0] = vec4(normalize(normal) * 0.5 + 0.5, 1.0);\n"
		            "  gl_FragData[1] = vec4(0.8, 0.4, 0.2, 1.0);\n"
		            "}\n");
	}

	struct SPathCase {
		const char* name;
		bool legacyAllowed;
		bool modernAllowed;
	};

	class LuaObjectDeferredGLTest : public CUnitWorldTest, public testing::WithParamInterface<SPathCase> {
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(context.ok);
			std::map<std::string, std::string> files;
			for (const char* name : {"ModelVertProg.glsl", "ModelFragProg.glsl", "ModelVertProgGL4.glsl",
			                         "ModelFragProgGL4.glsl", "ShadowGenVertProg.glsl", "ShadowGenFragProg.glsl",
			                         "ShadowGenVertMapProg.glsl", "ShadowGenVertProgGL4.glsl",
			                         "ShadowGenFragProgGL4.glsl", "Icons3DVS.glsl", "Icons2DVS.glsl", "IconsFS.glsl"})
				files[std::string("shaders/GLSL/") + name] = BaseShader(name);
			SetBaseFiles(files);
			CUnitWorldTest::SetUp();

			textureHandler3DO.Reset();
			S3DModelVAO::Init(CreateModelVAOBuffers());
			modelLoader.Init(&ModelTextureHandlers());
			modelUniformsStorage.Init();
			const std::string text = ReadFile(std::string(TARNEL_DEMO_MODELS_DIR) + "/crimson_tank.q3o");
			ASSERT_FALSE(text.empty());
			modelFiles.Add("objects3d/crimson_tank.q3o", std::vector<std::uint8_t>(text.begin(), text.end()));
			S3DModel* m = modelLoader.LoadModel("crimson_tank");
			ASSERT_NE(m, nullptr);
			ASSERT_GE(m->indxStart, 0) << "the model reached the GPU";
			Def("tank")->model = m;

			savedSun = *sunLightingInst;
			savedShadowHooks = shadowHandler.peers;
			SShadowHandlerHooks hooks;
			hooks.skyLightDir = [] { return float4(float3(1.0f, 1.0f, 0.5f).Normalize(), 1.0f); };
			shadowHandler.peers = hooks;
			CShadowHandler::firstInit = true;
			CShadowHandler::shadowsSupported = false;
			globalRendering->supportDepthBufferBitDepth = 24;
			globalRendering->viewPosX = 0;
			globalRendering->viewPosY = 0;
			globalRendering->viewSizeX = ImageSize;
			globalRendering->viewSizeY = ImageSize;
			// the modern path qualifies only with the context's GL4 support on
			globalRendering->haveGL4 = GetParam().modernAllowed;
			globalRendering->supportPersistentMapping = false;
			if (GetParam().modernAllowed) {
				ASSERT_TRUE(UniformConstants::Supported());
				UniformConstants::GetInstance().Init();
				transformsUploader.Init();
				modelUniformsUploader.Init();
			}

			// the world drawer's order: the Lua object drawer with its geometry buffer
			// first, then the model drawers, which ask it whether deferred drawing may be used
			configHandler->SetString("AllowDeferredModelRendering", "1");
			LuaObjectDrawer::Init();
			CUnitDrawer::InitStatic(LuaObjectDrawer::Stage());
			CUnitDrawer::SelectImplementation(true, GetParam().legacyAllowed, GetParam().modernAllowed);
			ASSERT_NE(CUnitDrawer::GetDrawer(), nullptr);
			ASSERT_TRUE(CUnitDrawer::GetDrawerState()->IsValid());
			ASSERT_EQ(CUnitDrawer::GetDrawer()->drawerType,
			          GetParam().legacyAllowed ? MODEL_DRAWER_GLSL : MODEL_DRAWER_GL4);
			// the forward pass paints the unit flat green: its pixels are the reference silhouette
			greenProgram = GreenProgram();
			deferredProgram = DeferredProgram();
		}
		void TearDown() override
		{
			CUnitDrawer::drawForward = true;
			CUnitDrawer::drawDeferred = true;
			refs.clear();
			glDeleteProgram(greenProgram);
			glDeleteProgram(deferredProgram);
			LuaObjectDrawer::Kill();
			if (GetParam().modernAllowed) {
				transformsUploader.Kill();
				modelUniformsUploader.Kill();
				UniformConstants::GetInstance().Kill();
			}
			shadowHandler.Kill();
			CUnitDrawer::KillStatic(false);
			CShaderHandler::FreeInstance();
			CUnitWorldTest::TearDown();
			modelUniformsStorage.Kill();
			modelLoader.Kill();
			S3DModelVAO::Kill();
			*sunLightingInst = savedSun;
			shadowHandler.peers = savedShadowHooks;
		}

		/// The unit's one LOD gets an opaque material with both a forward and a deferred program.
		void GiveMaterial(CUnit* u)
		{
			LuaMaterial mat(LUAMAT_OPAQUE);
			mat.shaders[LuaMatShader::LUASHADER_PASS_FWD].type = LuaMatShader::LUASHADER_GL;
			mat.shaders[LuaMatShader::LUASHADER_PASS_FWD].glID = greenProgram;
			mat.shaders[LuaMatShader::LUASHADER_PASS_DFR].type = LuaMatShader::LUASHADER_GL;
			mat.shaders[LuaMatShader::LUASHADER_PASS_DFR].glID = deferredProgram;
			mat.Finalize();
			refs.push_back(LuaMatHandler::handler.GetRef(mat));
			LuaObjectDrawer::SetObjectLOD(u, LUAOBJ_UNIT, 1);
			ASSERT_EQ(u->localModel.luaMaterialData.GetLODCount(), 1u) << "the demo model has pieces";
			u->localModel.luaMaterialData.GetMaterial(LUAMAT_OPAQUE).GetMaterial(0)->materialRef = refs.back();
		}

		void UpdateAndLoadCamera() const
		{
			SUnitDrawFrame frame;
			frame.viewer = {0, true};
			frame.frameNum = gs->frameNum;
			CUnitDrawer::GetDrawer()->Update(frame);
			glEnable(GL_DEPTH_TEST);
			glDepthMask(GL_TRUE);
			glMatrixMode(GL_PROJECTION);
			glLoadMatrixf(Projection().m);
			glMatrixMode(GL_MODELVIEW);
			glLoadMatrixf(View().m);
		}

		/// Where the forward pass alone draws the unit.
		std::vector<bool> ForwardSilhouette()
		{
			CUnitDrawer::drawDeferred = false;
			CUnitDrawer::drawForward = true;
			UpdateAndLoadCamera();
			CGLTestTarget target(ImageSize, ImageSize);
			EXPECT_TRUE(target.IsComplete());
			target.Clear(0.25f, 0.25f, 0.75f, 1.0f);
			glDepthFunc(GL_LEQUAL);
			CUnitDrawer::GetDrawer()->Draw(false, false);
			glDisable(GL_DEPTH_TEST);
			EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
			const STestImage image = target.ReadBack();
			std::vector<bool> mask(std::size_t(ImageSize) * ImageSize);
			for (int y = 0; y < ImageSize; ++y) {
				for (int x = 0; x < ImageSize; ++x) {
					const std::array<int, 4> px = image.Pixel(x, y);
					mask[std::size_t(y) * ImageSize + std::size_t(x)] = px[0] < 8 && px[1] > 247 && px[2] < 8;
				}
			}
			return mask;
		}

		/// The unit drawer's frame with only its deferred pass.
		void DrawDeferredOnly()
		{
			CUnitDrawer::drawDeferred = true;
			CUnitDrawer::drawForward = false;
			// the world drawer's per-frame refresh: the buffer at the view size, and
			// cleared by the unit pass, which draws deferred
			LuaObjectDrawer::Update(true);
			UpdateAndLoadCamera();
			CUnitDrawer::GetDrawer()->Draw(false, false);
			glDisable(GL_DEPTH_TEST);
			EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		}

		/// Rows from the top, like the test target's read-back.
		static std::vector<std::uint8_t> ReadColour(GLuint texture)
		{
			std::vector<std::uint8_t> rows(std::size_t(ImageSize) * ImageSize * 4);
			glBindTexture(GL_TEXTURE_2D, texture);
			glPixelStorei(GL_PACK_ALIGNMENT, 1);
			glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
			glBindTexture(GL_TEXTURE_2D, 0);
			std::vector<std::uint8_t> flipped(rows.size());
			const std::size_t stride = std::size_t(ImageSize) * 4;
			for (int y = 0; y < ImageSize; ++y)
				std::copy_n(rows.begin() + std::ptrdiff_t(stride * std::size_t(y)), stride,
				            flipped.begin() + std::ptrdiff_t(stride * std::size_t(ImageSize - 1 - y)));
			return flipped;
		}
		static std::vector<float> ReadDepth(GLuint texture)
		{
			std::vector<float> rows(std::size_t(ImageSize) * ImageSize);
			glBindTexture(GL_TEXTURE_2D, texture);
			glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, rows.data());
			glBindTexture(GL_TEXTURE_2D, 0);
			std::vector<float> flipped(rows.size());
			for (int y = 0; y < ImageSize; ++y)
				std::copy_n(rows.begin() + std::ptrdiff_t(std::size_t(ImageSize) * std::size_t(y)), ImageSize,
				            flipped.begin() + std::ptrdiff_t(std::size_t(ImageSize) * std::size_t(ImageSize - 1 - y)));
			return flipped;
		}

		ScopedConfig config;
		ScopedFakeWindowSystem sdl;
		ScopedRealContext context{int2(ImageSize, ImageSize)};
		ScopedGlobalRendering rendering;
		model_files::CMemoryFileSource modelFiles;
		model_files::CScopedFileSource scopedSource{modelFiles};
		CSunLighting savedSun;
		SShadowHandlerHooks savedShadowHooks;
		GLuint greenProgram = 0;
		GLuint deferredProgram = 0;
		std::vector<LuaMatRef> refs;
	};
} // namespace

TEST_P(LuaObjectDeferredGLTest, TheDeferredPassFillsTheGeometryBufferWithTheUnitAndLeavesTheRestClear)
{
	ASSERT_TRUE(CModelDrawerConcept::deferredAllowed) << "the setting is on and the buffer is usable";
	ASSERT_TRUE(CUnitDrawer::GetDrawerState()->CanDrawDeferred());
	CUnit* u = Spawn("tank", 350.0f, 330.0f, 0, 0, false);
	ASSERT_NE(u, nullptr);
	// turned towards the camera, which also gives the unit its first transform
	u->ForcedSpin(float3(0.5f, 0.0f, 1.0f).Normalize());
	GiveMaterial(u);

	const std::vector<bool> silhouette = ForwardSilhouette();
	const auto unitPixels = std::count(silhouette.begin(), silhouette.end(), true);
	ASSERT_GT(unitPixels, 200) << "the forward pass draws the unit through its material";

	DrawDeferredOnly();
	const GL::GeometryBuffer* buffer = LuaObjectDrawer::GetGeometryBuffer();
	ASSERT_NE(buffer, nullptr);
	ASSERT_FALSE(buffer->IsMultisampled());
	ASSERT_EQ(buffer->GetCreatedSize(), int2(ImageSize, ImageSize)) << "the buffer follows the view size";
	const std::vector<std::uint8_t> normals =
	    ReadColour(buffer->GetBufferTexture(GL::GeometryBuffer::ATTACHMENT_NORMTEX));
	const std::vector<std::uint8_t> diffuse =
	    ReadColour(buffer->GetBufferTexture(GL::GeometryBuffer::ATTACHMENT_DIFFTEX));
	const std::vector<float> depth = ReadDepth(buffer->GetBufferTexture(GL::GeometryBuffer::ATTACHMENT_ZVALTEX));
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

	// A pixel the deferred pass wrote has a depth before the far plane; its set
	// must be the forward silhouette, but for a few edge pixels that the two
	// rasterisations may round apart.
	int written = 0;
	int outsideSilhouette = 0;
	int missedSilhouette = 0;
	int badNormals = 0;
	int badDiffuse = 0;
	int uncleared = 0;
	for (std::size_t i = 0; i < depth.size(); ++i) {
		const std::uint8_t* n = &normals[4 * i];
		const std::uint8_t* d = &diffuse[4 * i];
		if (depth[i] < 1.0f) {
			++written;
			outsideSilhouette += silhouette[i] ? 0 : 1;
			float lengthSq = 0.0f;
			for (int c = 0; c < 3; ++c) {
				const float v = float(n[c]) / 255.0f * 2.0f - 1.0f;
				lengthSq += v * v;
			}
			badNormals += (std::abs(std::sqrt(lengthSq) - 1.0f) > 0.05f || n[3] != 255) ? 1 : 0;
			bool same = true;
			for (int c = 0; c < 4; ++c)
				same = same && std::abs(int(d[c]) - Diffuse[std::size_t(c)]) <= 1;
			badDiffuse += same ? 0 : 1;
		} else {
			missedSilhouette += silhouette[i] ? 1 : 0;
			// the clear value: zero colour, far depth
			const bool clear = depth[i] == 1.0f && std::all_of(n, n + 4, [](std::uint8_t v) { return v == 0; }) &&
			                   std::all_of(d, d + 4, [](std::uint8_t v) { return v == 0; });
			uncleared += clear ? 0 : 1;
		}
	}
	EXPECT_GT(written, unitPixels * 9 / 10) << "the unit reached the buffer";
	EXPECT_LE(outsideSilhouette + missedSilhouette, unitPixels / 50) << "at the unit's place";
	EXPECT_EQ(badNormals, 0) << "every unit pixel holds a unit normal";
	EXPECT_EQ(badDiffuse, 0) << "and the material's diffuse colour";
	EXPECT_EQ(uncleared, 0) << "the background keeps the clear value";

	// facing the camera, the normals of most unit pixels point towards it (eye-space +z)
	int facing = 0;
	for (std::size_t i = 0; i < depth.size(); ++i)
		facing += (depth[i] < 1.0f && normals[4 * i + 2] > 128) ? 1 : 0;
	EXPECT_GT(facing, written * 3 / 4);
	EXPECT_TRUE(refs.back().GetBin()->GetObjects(LUAOBJ_UNIT).empty()) << "the bin is emptied after the pass";
}

INSTANTIATE_TEST_SUITE_P(BothPaths, LuaObjectDeferredGLTest,
                         testing::Values(SPathCase{"Legacy", true, false}, SPathCase{"Modern", false, true}),
                         [](const testing::TestParamInfo<SPathCase>& info) { return std::string(info.param.name); });
} // namespace lua_object_deferred_gl
