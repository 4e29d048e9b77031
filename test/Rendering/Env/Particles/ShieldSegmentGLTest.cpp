// A shield bubble drawn by the projectile drawer on Mesa's software renderer:
// its 60 segments go into the translucent pass as one batch of 480 quads and
// show around the shield in the read-back; a bubble the camera does not see
// adds nothing to the pass. With the pass's quads written on the pool, the bubble
// is still asked about on the main thread and the pass draws the same batch, also when
// it is begun early under the view's camera and ended while another is active.
#include "ProjectileDrawerTestEnv.h"

#include "../../../Sim/Projectiles/PlainProjectiles.h"
#include "../../GLRecorder.h"
#include "LuaHosting/EventHandler.h"
#include "Rendering/GlobalRendering.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "Sim/Projectiles/Unsynced/ShieldSegmentProjectile.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/Threading/ThreadPool.h"

#include <deque>

namespace {
/// Game code that never draws a shield itself, and notes where it is asked.
class CBubbleQuestions : public CEventClient {
public:
	CBubbleQuestions() : CEventClient("[BubbleQuestions]", 314159, false) { eventHandler.AddClient(this); }
	~CBubbleQuestions() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override { return name == "DrawShield"; }
	bool DrawShield(const CUnit*, const CWeapon*) override
	{
		askedOffMainThread |= ThreadPool::GetThreadNum() != 0;
		return false;
	}
	bool askedOffMainThread = false;
};

class ShieldSegmentGLTest : public ProjectileDrawerGLTest {
protected:
	void SetUp() override
	{
		ProjectileDrawerGLTest::SetUp();
		def.shieldRadius = 5.0f;
		def.visibleShield = true;
		// a unit at rest: drawn where it is
		unit.pos = float3(0.0f, 0.0f, -20.0f);
		unit.preFrameTra.t = unit.pos;
		unit.beingBuilt = false;
		shield = std::make_unique<CPlasmaRepulser>(&unit, &def);
		shield->relWeaponMuzzlePos = float3(0.0f, 0.0f, 0.0f);
		bubble.shield = shield.get();
		bubble.shieldTexture = drawer->textures.flareTex;
		bubble.size = 5.0f;
		bubble.color = Rgba(200, 0, 0, 255);
		// built as a loaded game has them, then attached as its post-load step does
		for (int y = 0; y < 6; ++y) {
			for (int x = 0; x < 10; ++x) {
				ShieldSegmentProjectile& s = segments.emplace_back();
				s.Reload(&bubble, x, y);
				s.pos = bubble.GetShieldPos() + s.vertices[7] * 5.0f;
				s.preFrameTra.t = s.pos;
				s.drawRadius = 2.0f;
				s.alwaysVisible = true;
				bubble.shieldSegments.push_back(&s);
				drawer->RenderProjectileCreated(&s);
			}
		}
	}
	void TearDown() override
	{
		for (ShieldSegmentProjectile& s : segments)
			drawer->RenderProjectileDestroyed(&s);
		bubble.shieldSegments.clear();
		ProjectileDrawerGLTest::TearDown();
	}

	/// The frame with cameras looking down -z that see everything in front of them.
	void UpdateFlags()
	{
		SProjectileFrame f;
		f.playerFarPlane = Far;
		for (SProjectileDrawCamera& c : f.view.cameras) {
			c.forward = float3(0.0f, 0.0f, -1.0f);
			c.planes[0] = float4(0.0f, 0.0f, -1.0f, 0.0f);
			c.planeMask = 1;
		}
		drawer->SetFrame(f);
		drawer->UpdateDrawFlags();
	}

	/// The translucent pass drawn afresh into `target`: its batched draws. Begun early, its
	/// quads are written while another view's camera, looking down edge-on at the dots,
	/// is active, as a reflection's is while the opaque passes draw.
	/// On both sides of the water the view draws its pass twice, under each clip plane; the
	/// refraction (what lies below the water) draws its own pass, begun as it starts.
	std::vector<SGLCall> DrawPassBatches(CGLTestTarget& target, bool begunEarly = false, bool bothSides = false,
	                                     bool refraction = false)
	{
		target.Clear(0, 0, 0, 0);
		// a new draw frame: the bubble is decided again
		++globalRendering->drawFrame;
		UpdateFlags();
		const EffectCamera camera = effectResources.camera;
		if (begunEarly && refraction) {
			drawer->StartWaterAlpha(false, true);
			effectResources.camera.right = float3(1.0f, 0.0f, 0.0f);
			effectResources.camera.up = float3(0.0f, 0.0f, 1.0f);
		} else if (begunEarly) {
			drawer->StartAlpha();
			effectResources.camera.right = float3(1.0f, 0.0f, 0.0f);
			effectResources.camera.up = float3(0.0f, 0.0f, 1.0f);
		}
		CGLRecorder rec;
		GL_RECORD(rec, DrawElementsBaseVertex);
		if (refraction) {
			drawer->DrawAlpha(false, true, false, true);
		} else if (bothSides) {
			drawer->DrawAlpha(false, true, false, false);
			drawer->DrawAlpha(true, false, false, false);
		} else {
			drawer->DrawAlpha(true, true, false, false);
		}
		drawer->AbandonAlpha();
		effectResources.camera = camera;
		return rec.CallsOf("glDrawElementsBaseVertex");
	}

	CBubbleQuestions questions;
	WeaponDef def;
	CUnit unit;
	std::unique_ptr<CPlasmaRepulser> shield;
	ShieldSegmentCollection bubble;
	std::deque<ShieldSegmentProjectile> segments;
};

/// An effect that adds one small green quad at its draw position, facing the effect
/// camera as sprites do.
class CGreenDot : public CPlainProjectile {
public:
	CGreenDot() : CPlainProjectile(false) {}
	void Draw(const float3& at) const
	{
		const SColor c = Rgba(0, 200, 0, 255);
		const float3 r = effects::Camera().right * 0.4f;
		const float3 u = effects::Camera().up * 0.4f;
		effects::AddQuad(*texture, at - r - u, at + r - u, at + r + u, at - r + u, c);
	}
	const AtlasedTexture* texture = nullptr;
};
} // namespace

TEST_F(ShieldSegmentGLTest, TheBubbleIsOneBatchAroundTheShieldAndNothingOutOfView)
{
	CGLTestTarget target(Size, Size);
	ASSERT_TRUE(target.IsComplete());
	const std::vector<SGLCall> draws = DrawPassBatches(target);
	ASSERT_EQ(draws.size(), 1u) << "all 60 segments in the pass's one batch";
	EXPECT_EQ(draws[0].args[1], std::to_string(60 * 8 * 6)) << "eight quads of two triangles each";

	// the sphere of radius 5 at distance 20 spans a quarter of the half view: pixels 24..40
	const STestImage img = target.ReadBack();
	EXPECT_GT(img.Pixel(32, 32)[0], 150) << "the middle of the bubble";
	EXPECT_GT(img.Pixel(26, 32)[0], 150) << "near its rim";
	EXPECT_EQ(img.Pixel(20, 32)[0], 0) << "outside the bubble";
	EXPECT_EQ(img.Pixel(2, 2)[0], 0);
	EXPECT_EQ(img.Pixel(32, 32)[1], 0) << "in the bubble's colour";

	// the segments stay in view, the sphere around the muzzle does not
	unit.pos = float3(0.0f, 0.0f, 20.0f);
	unit.preFrameTra.t = unit.pos;
	EXPECT_TRUE(DrawPassBatches(target).empty()) << "a bubble out of view adds no quads";
	EXPECT_EQ(target.ReadBack().Pixel(32, 32)[0], 0);
}

TEST_F(ShieldSegmentGLTest, APassWrittenOnThePoolAsksAboutTheBubbleOnTheMainThreadAndDrawsTheSame)
{
	// enough effects around the bubble for the pass to be cut into runs
	drawer->renderList.SetEffectDraw(SProjectileEffectDraw::Of<CGreenDot>());
	std::deque<CGreenDot> dots;
	for (int i = 0; i < 400; ++i) {
		CGreenDot& d = dots.emplace_back();
		d.texture = drawer->textures.flareTex;
		d.pos = float3(static_cast<float>(i % 20) - 9.5f, static_cast<float>(i / 20) - 9.5f, -30.0f);
		d.preFrameTra.t = d.pos;
		d.alwaysVisible = true;
		drawer->RenderProjectileCreated(&d);
	}
	for (const ShieldSegmentProjectile& s : segments)
		EXPECT_TRUE(drawer->renderList.RecordOf(&s).drawOnMainThread);
	EXPECT_FALSE(drawer->renderList.RecordOf(&dots.front()).drawOnMainThread);

	CGLTestTarget target(Size, Size);
	ASSERT_TRUE(target.IsComplete());
	std::vector<std::string> indexCounts;
	std::vector<STestImage> images;
	ThreadPool::SetMaxThreadsOverride(8);
	struct Case {
		int threads;
		bool begunEarly;
		bool bothSides;
		bool refraction = false;
	};
	const Case cases[] = {{1, false, false}, {4, false, false}, {4, true, false},      {1, true, false},
	                      {1, false, true},  {4, false, true},  {4, true, true},       {1, true, true},
	                      {1, false, false, true}, {4, false, false, true}, {4, true, false, true}};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.threads << " threads, begun early " << c.begunEarly << ", both sides "
		                                << c.bothSides << ", refraction " << c.refraction);
		ThreadPool::SetThreadCount(c.threads);
		questions.askedOffMainThread = false;
		const std::vector<SGLCall> draws = DrawPassBatches(target, c.begunEarly, c.bothSides, c.refraction);
		ASSERT_EQ(draws.size(), c.bothSides ? 2u : 1u);
		indexCounts.push_back(draws.back().args[1]);
		if (c.bothSides) {
			EXPECT_EQ(draws[0].args[1], draws[1].args[1]) << "each side draws the whole pass";
		}
		images.push_back(target.ReadBack());
		EXPECT_FALSE(questions.askedOffMainThread) << "the bubble's question calls into Lua";
	}
	ThreadPool::SetThreadCount(1);
	ThreadPool::SetMaxThreadsOverride(0);
	for (const CGreenDot& d : dots)
		drawer->RenderProjectileDestroyed(&d);
	EXPECT_EQ(indexCounts[0], std::to_string((60 * 8 + 400) * 6));
	EXPECT_GT(images[0].Pixel(32, 32)[0], 150) << "the bubble in front of the dots";
	int greenPixels = 0;
	for (std::size_t p = 0; p + 3 < images[0].rgba.size(); p += 4)
		greenPixels += images[0].rgba[p + 1] > 0 ? 1 : 0;
	EXPECT_GT(greenPixels, 20) << "the dots face the camera";
	for (std::size_t k = 1; k < images.size(); ++k) {
		SCOPED_TRACE(k);
		// each case against the first of its kind: one side, both, the refraction
		const std::size_t first = cases[k].refraction ? 8 : cases[k].bothSides ? 4 : 0;
		EXPECT_EQ(indexCounts[k], indexCounts[first]);
		EXPECT_EQ(images[k].rgba, images[first].rgba) << "the same picture from the pool";
	}
}
