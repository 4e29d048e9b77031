// The projectile drawer's opaque pass on Mesa's software renderer: a shot with a
// model, a thrown model piece and the debris of a shattered piece, each drawn by
// the model programs of the unit drawers from a fixed camera and found in the
// read-back where it flies; debris the viewer may not see stays undrawn, and a
// translucent pass draws none of them. With GL4 support the shots go to the
// modern path, one instanced draw a bin, and look as the single draws do.
#include "Rendering/Env/Particles/ProjectileDrawer.h"

#include "Sim/Models/ModelFileWriters.h"
#include "Rendering/DepthBufferCopy.h"
#include "Rendering/Env/SunLighting.h"
#include "Rendering/GL/FBO.h"
#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/GLTestImage.h"
#include "Rendering/Common/ModelsDataUploader.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/ModelFrameInputs.h"
#include "Rendering/UniformConstants.h"
#include "System/Config/ConfigHandler.h"
#include "System/InstalledHooks.h"
#include "Sim/Models/3DModelVAO.h"
#include "Sim/Models/IModelParser.h"
#include "Rendering/Common/ModelUniformsStorage.h"
#include "Rendering/ModelsGL/3DModelVAOGL.h"
#include "Rendering/Textures/ModelTextureHandlers.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/Textures/3DOTextureHandler.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/FlyingPiece.h"
#include "Sim/Projectiles/PieceProjectile.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Units/UnitTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr int ImageSize = 128;
const float3 Eye(350.0f, 90.0f, 400.0f);
const float3 Target(350.0f, 40.0f, 330.0f);
const float3 Spot(350.0f, 40.0f, 330.0f);

std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

std::string BaseShader(const std::string& name)
{
	return ReadFile(std::string(TARNEL_TEST_DATA_DIR) + "/../../cont/base/tarnelcontent/shaders/GLSL/" + name);
}

/// An uncompressed 2 x 2 white TGA: the smoke entry every atlas needs.
std::string WhiteTGA()
{
	std::string t(18, '\0');
	t[2] = 2;
	t[12] = 2;
	t[14] = 2;
	t[16] = 32;
	t[17] = 8;
	t += std::string(16, '\xff');
	return t;
}

/// A shot that shows its weapon's model.
class CModelShot : public CProjectile {
public:
	CModelShot(S3DModel* m, const float3& at, int team)
	{
		weapon = true;
		model = m;
		pos = at;
		preFrameTra.t = at;
		dir = float3(1.0f, 0.0f, 0.0f);
		drawRadius = m->radius;
		alwaysVisible = true;
		teamID = team;
		allyteamID = 0;
	}
	int GetProjectilesCount() const override { return 1; }
};

/// A projectile without a model: listed, never in a model pass.
class CPlainShot : public CProjectile {
public:
	explicit CPlainShot(const float3& at)
	{
		pos = at;
		preFrameTra.t = at;
		alwaysVisible = true;
	}
	int GetProjectilesCount() const override { return 1; }
};

/// A Lua client that draws every projectile handed to it itself, pushing a matrix it pops.
class CLuaDrawProbe : public CEventClient {
public:
	CLuaDrawProbe() : CEventClient("LuaDrawProbe", 5, false)
	{
		eventHandler.AddClient(this);
		EXPECT_TRUE(eventHandler.InsertEvent(this, "DrawProjectile"));
	}
	~CLuaDrawProbe() override { eventHandler.RemoveClient(this); }
	bool DrawProjectile(const CProjectile*) override
	{
		++calls;
		glPushMatrix();
		glPopMatrix();
		return true;
	}
	int calls = 0;
};

class ProjectileModelsGLTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context.ok);
		std::map<std::string, std::string> files;
		for (const char* name :
		     {"ModelVertProg.glsl", "ModelFragProg.glsl", "ModelVertProgGL4.glsl", "ModelFragProgGL4.glsl",
		      "ProjFXVertProg.glsl", "ProjFXFragProg.glsl", "ProjFXVertShadowProg.glsl", "ProjFXFragShadowProg.glsl",
		      "ShadowGenVertProg.glsl", "ShadowGenFragProg.glsl", "ShadowGenVertMapProg.glsl",
		      "ShadowGenVertProgGL4.glsl", "ShadowGenFragProgGL4.glsl"})
			files[std::string("shaders/GLSL/") + name] = BaseShader(name);
		files["gamedata/resources.lua"] = "return {graphics = {smoke = {'white.tga'}}}";
		files["bitmaps/white.tga"] = WhiteTGA();
		SetBaseFiles(files);
		CUnitWorldTest::SetUp();
		globalRendering->viewSizeX = ImageSize;
		globalRendering->viewSizeY = ImageSize;

		textureHandler3DO.Reset();
		S3DModelVAO::Init(CreateModelVAOBuffers());
		modelLoader.Init(&ModelTextureHandlers());
		modelUniformsStorage.Init();
		ASSERT_NE(GetModelVAOBuffers(), nullptr);
		for (const char* name : {"missile", "crimson_rocket"}) {
			const std::string text = ReadFile(std::string(TARNEL_DEMO_MODELS_DIR) + "/" + name + ".q3o");
			ASSERT_FALSE(text.empty()) << name;
			modelFiles.Add(std::string("objects3d/") + name + ".q3o",
			               std::vector<std::uint8_t>(text.begin(), text.end()));
		}
		missile = modelLoader.LoadModel("missile");
		rocket = modelLoader.LoadModel("crimson_rocket");
		ASSERT_NE(missile, nullptr);
		ASSERT_NE(rocket, nullptr);
		const unsigned char colours[3][4] = {{220, 40, 40, 255}, {220, 40, 40, 255}, {40, 90, 230, 255}};
		for (int t = 0; t < 3; ++t)
			std::copy(colours[t], colours[t] + 4, teamHandler.Team(t)->color);

		savedSun = *sunLightingInst;
		sunLightingInst->modelAmbientColor = float4(0.35f, 0.35f, 0.35f, 1.0f);
		sunLightingInst->modelDiffuseColor = float4(0.75f, 0.75f, 0.75f, 1.0f);
		sunLightingInst->modelSpecularColor = float4(0.1f, 0.1f, 0.1f, 1.0f);

		CUnitDrawer::InitStatic();
		CUnitDrawer::SelectImplementation(true, true, true);
		ASSERT_TRUE(CUnitDrawer::GetDrawerState()->IsValid());
		RenderBuffer::InitStatic();
		DepthBufferCopy::Init();
		CProjectileDrawer::InitStatic();
		ASSERT_NE(projectileDrawer, nullptr);
		projectileDrawer->wantSoften = 0;
	}
	void TearDown() override
	{
		for (std::vector<FlyingPiece>& pieces : projectileHandler.flyingPieces)
			pieces.clear();
		CExpGenSpawnable::GetPrimaryRenderBuffer().Clear();
		CProjectileDrawer::KillStatic(false);
		DepthBufferCopy::Kill();
		RenderBuffer::KillStatic();
		CUnitDrawer::KillStatic(false);
		CShaderHandler::FreeInstance();
		CUnitWorldTest::TearDown();
		modelUniformsStorage.Kill();
		modelLoader.Kill();
		S3DModelVAO::Kill();
		*sunLightingInst = savedSun;
	}

	static CMatrix44f Projection()
	{
		return CMatrix44f::PerspProj(1.0f, std::tan(0.5f * 50.0f * 3.14159265f / 180.0f), 10.0f, 3000.0f);
	}
	static CMatrix44f View() { return CMatrix44f::LookAtView(Eye, Target, float3(0.0f, 1.0f, 0.0f)); }

	/// This frame's flags; every camera sees everything, the viewer is ally team 0.
	static void UpdateFlags(bool fullView, bool shadows = false)
	{
		SProjectileFrame f;
		f.view.allyTeam = 0;
		f.view.fullView = fullView;
		f.view.hasShadow = shadows;
		f.playerCamPos = Eye;
		f.playerFarPlane = 3000.0f;
		for (SProjectileDrawCamera& c : f.view.cameras) {
			c.pos = Eye;
			c.forward = (Target - Eye).Normalize();
		}
		projectileDrawer->SetFrame(f);
		projectileDrawer->UpdateDrawFlags();
	}

	/// The pass drawn over a clear sky-blue target, read back.
	static STestImage Render(const std::function<void()>& pass)
	{
		CGLTestTarget target(ImageSize, ImageSize);
		EXPECT_TRUE(target.IsComplete());
		target.Clear(0.45f, 0.6f, 0.8f, 1.0f);
		glDepthFunc(GL_LEQUAL);
		glMatrixMode(GL_PROJECTION);
		glLoadMatrixf(Projection().m);
		glMatrixMode(GL_MODELVIEW);
		glLoadMatrixf(View().m);
		GLint depthBefore = 0;
		glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
		pass();
		GLint depthAfter = 0;
		glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
		EXPECT_EQ(depthAfter, depthBefore) << "every matrix push is popped";
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		return target.ReadBack();
	}

	/// Pixels within 20 of Spot's image point that are not the clear colour, and their mean colour.
	static int DrawnNearSpot(const STestImage& image, float3* mean = nullptr)
	{
		float3 sum;
		const float4 clip = (Projection() * View()) * float4(Spot, 1.0f);
		const int cx = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * ImageSize);
		const int cy = ImageSize - 1 - static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * ImageSize);
		int drawn = 0;
		for (int y = std::max(0, cy - 20); y < std::min(ImageSize, cy + 20); ++y) {
			for (int x = std::max(0, cx - 20); x < std::min(ImageSize, cx + 20); ++x) {
				const std::array<int, 4> px = image.Pixel(x, y);
				if (std::abs(px[0] - 115) + std::abs(px[1] - 153) + std::abs(px[2] - 204) <= 12)
					continue;
				++drawn;
				sum += float3(float(px[0]), float(px[1]), float(px[2]));
			}
		}
		if (mean != nullptr)
			*mean = sum / float(std::max(drawn, 1));
		return drawn;
	}

	/// The rocket's root piece thrown at Spot by the team, with the explosion flags.
	std::unique_ptr<CPieceProjectile> MakePiece(int team, int flags)
	{
		auto piece = std::make_unique<CPieceProjectile>();
		piece->model = rocket;
		piece->omp = rocket->GetRootPiece();
		piece->explFlags = flags;
		piece->spinVec = float3(0.0f, 1.0f, 0.0f);
		piece->pos = Spot;
		piece->preFrameTra.t = Spot;
		piece->drawRadius = rocket->radius;
		piece->alwaysVisible = true;
		piece->teamID = team;
		return piece;
	}

	/// The debris of the rocket's first piece with geometry, all its shards, of the team.
	void AddDebris(int team)
	{
		const S3DModelPiece* piece = nullptr;
		for (const S3DModelPiece* p : rocket->pieceObjects) {
			if (p->HasGeometry() && !p->shatterGroups[0].empty() && p->shatterIndxStart != S3DModelPiece::NoIndex) {
				piece = p;
				break;
			}
		}
		ASSERT_NE(piece, nullptr) << "the rocket has a piece to shatter";
		for (int variation = 0; variation < 2; ++variation)
			ASSERT_FALSE(piece->shatterGroups[static_cast<std::size_t>(variation)].empty());
		CMatrix44f m;
		m.SetPos(Spot);
		projectileHandler.flyingPieces[static_cast<std::size_t>(rocket->modelType)].emplace_back(
		    piece, m, Spot, float3(0.0f, 0.0f, 0.0f), float2(8.0f, 1.0f), int2(rocket->textureType, team));
	}

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context{int2(ImageSize, ImageSize)};
	ScopedGlobalRendering rendering;
	model_files::CMemoryFileSource modelFiles;
	model_files::CScopedFileSource scopedSource{modelFiles};
	CSunLighting savedSun;
	S3DModel* missile = nullptr;
	S3DModel* rocket = nullptr;
};
} // namespace

TEST_F(ProjectileModelsGLTest, ModelShotsPiecesAndDebrisShowInTheOpaquePassOnly)
{
	struct SCase {
		const char* what;
		std::function<void()> add;
		int team;
		bool fullView;
		bool drawn;
	};
	std::unique_ptr<CModelShot> shot;
	std::unique_ptr<CPieceProjectile> piece;
	const SCase cases[] = {
	    {"a shot with a model",
	     [&] {
		     shot = std::make_unique<CModelShot>(missile, Spot, 0);
		     projectileDrawer->RenderProjectileCreated(shot.get());
	     },
	     0, false, true},
	    {"a thrown piece with its children",
	     [&] {
		     piece = MakePiece(2, 16384);
		     projectileDrawer->RenderProjectileCreated(piece.get());
	     },
	     2, false, true},
	    {"an ally's debris", [this] { AddDebris(1); }, 1, false, true},
	    {"an enemy's debris in full view", [this] { AddDebris(2); }, 2, true, true},
	    {"an enemy's debris out of sight", [this] { AddDebris(2); }, 2, false, false},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.what);
		c.add();
		UpdateFlags(c.fullView);
		float3 colour;
		const int opaque = DrawnNearSpot(Render([] { projectileDrawer->DrawOpaque(false, false); }), &colour);
		if (c.drawn) {
			EXPECT_GT(opaque, 20);
			// in the colour of its team: red teams 0 and 1, blue team 2
			const bool blue = c.team == 2;
			EXPECT_GT(blue ? colour.z : colour.x, 1.5f * (blue ? colour.x : colour.z))
			    << colour.x << "," << colour.y << "," << colour.z;
		} else {
			EXPECT_EQ(opaque, 0);
		}
		EXPECT_EQ(DrawnNearSpot(Render([] { projectileDrawer->DrawAlpha(true, true, false, false); })), 0)
		    << "models are no part of the translucent pass";

		if (shot != nullptr)
			projectileDrawer->RenderProjectileDestroyed(shot.get());
		if (piece != nullptr)
			projectileDrawer->RenderProjectileDestroyed(piece.get());
		shot.reset();
		piece.reset();
		for (std::vector<FlyingPiece>& pieces : projectileHandler.flyingPieces)
			pieces.clear();
		for (const ModelRenderContainer<const CProjectile>& bins : projectileDrawer->modelRenderers)
			EXPECT_EQ(bins.GetNumObjects(), 0u) << "the destroyed event takes the projectile out of its bin";
	}
}

TEST_F(ProjectileModelsGLTest, AShotStaysDrawnWhenOthersComeAndGoBetweenTheUpdateAndThePass)
{
	// a projectile without a model listed ahead of the shot, so that its record comes first
	CPlainShot plain(Spot + float3(0.0f, 0.0f, 500.0f));
	CPlainShot later(Spot + float3(0.0f, 0.0f, 600.0f));
	const auto shot = std::make_unique<CModelShot>(missile, Spot, 0);
	projectileDrawer->RenderProjectileCreated(&plain);
	projectileDrawer->RenderProjectileCreated(shot.get());
	UpdateFlags(true);
	ASSERT_GT(DrawnNearSpot(Render([] { projectileDrawer->DrawOpaque(false, false); })), 20);
	// before the next update the shot's record moves into the gone one's place, and the
	// newcomer's, never updated, takes the shot's old place: the shot's bin stays as it was
	projectileDrawer->RenderProjectileDestroyed(&plain);
	projectileDrawer->RenderProjectileCreated(&later);
	EXPECT_GT(DrawnNearSpot(Render([] { projectileDrawer->DrawOpaque(false, false); })), 20)
	    << "the pass reads the shot's own record";
	projectileDrawer->RenderProjectileDestroyed(&later);
	projectileDrawer->RenderProjectileDestroyed(shot.get());
}

TEST_F(ProjectileModelsGLTest, APieceLuaDrawsIsLeftToLuaWithItsMatrixPopped)
{
	// a lone piece, and one with its children: neither is drawn by the engine once Lua took it
	for (const int flags : {0, 16384}) {
		SCOPED_TRACE(flags);
		const std::unique_ptr<CPieceProjectile> piece = MakePiece(0, flags);
		// asked before the drawer hears of the piece, as a rules call-in would
		projectileDrawer->renderList.SetLuaDraw(piece.get(), true);
		projectileDrawer->RenderProjectileCreated(piece.get());
		UpdateFlags(false);
		{
			CLuaDrawProbe lua;
			// Render checks the model-view stack depth before and after the pass
			EXPECT_EQ(DrawnNearSpot(Render([] { projectileDrawer->DrawOpaque(false, false); })), 0);
			EXPECT_EQ(lua.calls, 1);
		}
		projectileDrawer->renderList.SetLuaDraw(piece.get(), false);
		EXPECT_GT(DrawnNearSpot(Render([] { projectileDrawer->DrawOpaque(false, false); })), 20)
		    << "without Lua the engine draws it";
		projectileDrawer->RenderProjectileDestroyed(piece.get());
	}
}

namespace {
/// The same world with the context's GL4 support on: the modern path qualifies, its
/// programs read the camera and team colours from the engine's blocks and the shots'
/// transforms from the uploaded store.
class ProjectileModelsGL4Test : public ProjectileModelsGLTest {
protected:
	void SetUp() override
	{
		globalRendering->haveGL4 = true;
		globalRendering->supportPersistentMapping = false;
		ProjectileModelsGLTest::SetUp();
		if (HasFatalFailure())
			return;
		ASSERT_TRUE(UniformConstants::Supported());
		UniformConstants::GetInstance().Init();
		transformsUploader.Init();
		modelUniformsUploader.Init();
		ASSERT_EQ(CUnitDrawer::GetDrawer()->drawerType, MODEL_DRAWER_GL4) << "the modern path qualifies";
	}
	void TearDown() override
	{
		shadowHandler.Kill();
		shadowHandler.peers = savedShadowHooks;
		transformsUploader.Kill();
		modelUniformsUploader.Kill();
		UniformConstants::GetInstance().Kill();
		ProjectileModelsGLTest::TearDown();
	}

	/// The shadow map over the whole map, the shots its only casters, drawn by the shadow pass's
	/// opaque projectiles; the frame's flags with the shadow camera seeing every shot.
	void PrepareShadows()
	{
		SShadowHandlerHooks hooks;
		hooks.skyLightDir = [] { return float4(float3(1.0f, 1.0f, 0.5f).Normalize(), 1.0f); };
		hooks.loadShadowCamera = [](const SShadowCameraState& st) {
			glViewport(0, 0, st.viewportSize, st.viewportSize);
			glMatrixMode(GL_PROJECTION);
			glLoadMatrixf(st.drawProjection.m);
			glMatrixMode(GL_MODELVIEW);
			glLoadMatrixf(st.drawView.m);
		};
		hooks.drawProjectilesOpaque = [] { projectileDrawer->DrawShadowOpaque(); };
		shadowHandler.peers = hooks;
		configHandler->Set("Shadows", 1);
		configHandler->Set("ShadowMapSize", 1024);
		configHandler->Set("ShadowProjectionMode", 0);
		CShadowHandler::firstInit = true;
		CShadowHandler::shadowsSupported = false;
		globalRendering->supportDepthBufferBitDepth = 24;
		shadowHandler.Init(shadowHandler.peers);
		ASSERT_TRUE(shadowHandler.shadowsReady);
		const float3 dirs[3] = {{0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
		const float3 corners[8] = {{0, 300, 0},  {1024, 300, 0},  {1024, 300, 1024},  {0, 300, 1024},
		                           {0, -100, 0}, {1024, -100, 0}, {1024, -100, 1024}, {0, -100, 1024}};
		shadowHandler.SetShadowMatrix(dirs, corners);
	}
	/// The shadow map's depth texels, drawn afresh.
	static std::vector<float> DrawShadowMap()
	{
		shadowHandler.CreateShadows(nullptr);
		FBO::Unbind();
		globalRendering->LoadViewport();
		const auto size = static_cast<std::size_t>(shadowHandler.textureSize);
		std::vector<float> depth(size * size);
		glBindTexture(GL_TEXTURE_2D, shadowHandler.depthTexture);
		glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
		glBindTexture(GL_TEXTURE_2D, 0);
		return depth;
	}

	/// The frame's flags (which write the shots' transforms), the store uploaded and the blocks filled.
	static void PrepareFrame(bool shadows = false)
	{
		UpdateFlags(false, shadows);
		transformsUploader.Update();
		modelUniformsUploader.Update();
		BindFrameInputs(ModelFrameInputs(View(), Projection(), shadows));
	}

	SShadowHandlerHooks savedShadowHooks = shadowHandler.peers;

	/// What each indirect multi-draw asked for: (index count, instances) per command.
	static inline std::vector<std::vector<std::array<GLuint, 2>>> draws;
	static void RecordIndirect(GLenum mode, GLenum type, const void* indirect, GLsizei count, GLsizei stride)
	{
		GLint buffer = 0;
		glGetIntegerv(GL_DRAW_INDIRECT_BUFFER_BINDING, &buffer);
		std::vector<SDrawElementsIndirectCommand> cmds(static_cast<std::size_t>(count));
		const auto offset = reinterpret_cast<GLintptr>(indirect);
		if (buffer != 0)
			glGetBufferSubData(GL_DRAW_INDIRECT_BUFFER, offset, GLsizeiptr(cmds.size() * sizeof(cmds[0])), cmds.data());
		std::vector<std::array<GLuint, 2>> entry;
		for (const SDrawElementsIndirectCommand& c : cmds)
			entry.push_back({c.count, c.instanceCount});
		draws.push_back(entry);
		CGLRecorder::Original<&GL::FunctionTable::MultiDrawElementsIndirect>()(mode, type, indirect, count, stride);
	}
};
} // namespace

TEST_F(ProjectileModelsGL4Test, ShotsOfAModelAreOneInstancedDrawAndPiecesAndLuaKeepTheirOwn)
{
	// three shots of one model and two teams, one of another model, a thrown piece and a shot Lua draws
	std::vector<std::unique_ptr<CModelShot>> shots;
	for (int i = 0; i < 3; ++i)
		shots.push_back(std::make_unique<CModelShot>(missile, Spot + float3(12.0f * float(i - 1), 0.0f, 0.0f), i % 2 * 2));
	shots.push_back(std::make_unique<CModelShot>(rocket, Spot + float3(0.0f, 15.0f, 0.0f), 0));
	auto luaShot = std::make_unique<CModelShot>(missile, Spot + float3(0.0f, -15.0f, 0.0f), 0);
	std::unique_ptr<CPieceProjectile> piece = MakePiece(2, 0);
	for (const auto& shot : shots)
		projectileDrawer->RenderProjectileCreated(shot.get());
	projectileDrawer->renderList.SetLuaDraw(luaShot.get(), true);
	projectileDrawer->RenderProjectileCreated(luaShot.get());
	projectileDrawer->RenderProjectileCreated(piece.get());
	PrepareFrame();

	CGLTestTarget target(ImageSize, ImageSize);
	CLuaDrawProbe lua;
	CGLRecorder rec;
	draws.clear();
	GL_FAKE(rec, MultiDrawElementsIndirect, &RecordIndirect);
	GL_RECORD(rec, DrawElements);
	projectileDrawer->DrawOpaque(false, false);
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

	// one command a model over the draws of the bins, whatever the shots' teams
	std::map<GLuint, GLuint> instancesByIndexCount;
	for (const auto& draw : draws) {
		for (const auto& cmd : draw)
			instancesByIndexCount[cmd[0]] += cmd[1];
	}
	EXPECT_LE(draws.size(), 2u) << "a draw a bin: the two models have one texture each at most";
	EXPECT_EQ(instancesByIndexCount[GLuint(missile->indxCount)], 3u) << "Lua's shot is not among them";
	EXPECT_EQ(instancesByIndexCount[GLuint(rocket->indxCount)], 1u);
	EXPECT_EQ(lua.calls, 1) << "the shot Lua draws is handed to it";
	// the piece alone takes a single draw (the rocket's root piece has geometry)
	ASSERT_TRUE(piece->omp->HasGeometry());
	EXPECT_EQ(rec.Count("glDrawElements"), 1u);

	for (const auto& shot : shots)
		projectileDrawer->RenderProjectileDestroyed(shot.get());
	projectileDrawer->RenderProjectileDestroyed(luaShot.get());
	projectileDrawer->RenderProjectileDestroyed(piece.get());
	EXPECT_TRUE(projectileDrawer->modelShotSlots.empty()) << "a destroyed shot gives its slots back";
}

TEST_F(ProjectileModelsGL4Test, AShotLooksAlikeInBothPaths)
{
	struct SCase {
		const char* what;
		int projectileType;
		float3 dir;
	};
	// a missile's model sits ahead of its position; a turn the wrong way would show
	const SCase cases[] = {
	    {"a shot along x", -1, float3(1.0f, 0.0f, 0.0f)},
	    {"a missile turned and climbing", 512, float3(0.6f, 0.3f, -0.74f).Normalize()},
	    {"a shell falling towards the camera", -1, float3(-0.3f, -0.6f, 0.7f).Normalize()},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.what);
		CModelShot shot(rocket, Spot, 2);
		shot.projectileType = c.projectileType;
		shot.dir = c.dir;
		projectileDrawer->RenderProjectileCreated(&shot);
		PrepareFrame();
		CGLRecorder rec;
		GL_RECORD(rec, DrawElements);
		const STestImage modern = Render([] { projectileDrawer->DrawOpaque(false, false); });
		EXPECT_EQ(rec.Count("glDrawElements"), 0u) << "the modern path draws none of its pieces one by one";
		globalRendering->haveGL4 = false;
		const STestImage legacy = Render([] { projectileDrawer->DrawOpaque(false, false); });
		globalRendering->haveGL4 = true;
		EXPECT_GT(rec.Count("glDrawElements"), 0u) << "without GL4 the single draws remain";

		float3 colour;
		EXPECT_GT(DrawnNearSpot(modern, &colour), 20);
		EXPECT_GT(colour.z, 1.5f * colour.x) << "in the colour of its team";
		int differing = 0;
		for (int y = 0; y < ImageSize; ++y) {
			for (int x = 0; x < ImageSize; ++x) {
				const std::array<int, 4> a = modern.Pixel(x, y);
				const std::array<int, 4> b = legacy.Pixel(x, y);
				differing += (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24) ? 1 : 0;
			}
		}
		EXPECT_LT(differing, 40) << "at most a few edge pixels of the model differ";
		projectileDrawer->RenderProjectileDestroyed(&shot);
	}
}

TEST_F(ProjectileModelsGL4Test, ShotsCastTheirShadowsInOneInstancedDrawAsTheSingleDrawsCastThem)
{
	std::vector<std::unique_ptr<CModelShot>> shots;
	for (int i = 0; i < 3; ++i) {
		shots.push_back(std::make_unique<CModelShot>(rocket, float3(300.0f + 60.0f * float(i), 60.0f, 400.0f), 0));
		shots.back()->castShadow = true;
		shots.back()->dir = float3(0.6f, 0.3f, -0.74f).Normalize();
		projectileDrawer->RenderProjectileCreated(shots.back().get());
	}
	PrepareShadows();
	ASSERT_FALSE(HasFatalFailure());
	PrepareFrame(true);

	std::vector<float> modern;
	{
		CGLRecorder rec;
		draws.clear();
		GL_FAKE(rec, MultiDrawElementsIndirect, &RecordIndirect);
		GL_RECORD(rec, DrawElements);
		modern = DrawShadowMap();
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
		EXPECT_EQ(rec.Count("glDrawElements"), 0u) << "no piece of a shot casts by itself";
		std::size_t instances = 0;
		for (const auto& cmds : draws) {
			for (const auto& cmd : cmds)
				instances += cmd[1];
		}
		EXPECT_EQ(draws.size(), 1u);
		EXPECT_EQ(instances, 3u);
	}
	globalRendering->haveGL4 = false;
	const std::vector<float> legacy = DrawShadowMap();
	globalRendering->haveGL4 = true;

	// a shadow missing, cast from the wrong place or through the wrong matrices moves hundreds
	int cast = 0;
	int differing = 0;
	for (std::size_t i = 0; i < modern.size(); ++i) {
		const bool a = modern[i] < 0.999f;
		const bool b = legacy[i] < 0.999f;
		cast += b ? 1 : 0;
		differing += (a != b) ? 1 : 0;
	}
	EXPECT_GT(cast, 100) << "the single draws cast the shots' shadows";
	EXPECT_LT(differing, cast / 10 + 10) << "at most a few shadow edge texels differ";
	for (const auto& shot : shots)
		projectileDrawer->RenderProjectileDestroyed(shot.get());
}
