// A shield bubble drawn by the projectile drawer on Mesa's software renderer:
// its 60 segments go into the translucent pass as one batch of 480 quads and
// show around the shield in the read-back; a bubble the camera does not see
// adds nothing to the pass. With the pass's quads written on the pool, the bubble
// is still asked about on the main thread and the pass draws the same batch, also when
// it is begun early under the view's camera and ended while another is active. The
// drawer hands the bubbles its noise texture and user count while it exists.
#include "ProjectileDrawerTestEnv.h"

#include "../../../Sim/Projectiles/PlainProjectiles.h"
#include "../../GLRecorder.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/Unsynced/EffectQuad.h"
#include "Sim/Projectiles/Unsynced/ShieldSegmentProjectile.h"
#include "Sim/Units/Unit.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "Sim/Weapons/WeaponDef.h"
#include "System/InstalledHooks.h"
#include "System/Threading/ThreadPool.h"

#include <deque>

namespace {
struct BubbleView {
	static inline std::uint32_t frame = 1;
	static inline bool sees = true;
	/// Whether the bubble was asked about off the main thread.
	static inline bool askedOffMainThread = false;
	static SShieldSegmentViewHooks Hooks()
	{
		SShieldSegmentViewHooks h;
		h.drawFrame = [] { return frame; };
		h.inView = [](const float3&, float) {
			askedOffMainThread |= ThreadPool::GetThreadNum() != 0;
			return sees;
		};
		h.unitDrawPos = [](const CUnit* u) { return float3(u->pos); };
		return h;
	}
};

class ShieldSegmentGLTest : public ProjectileDrawerGLTest {
protected:
	void SetUp() override
	{
		ProjectileDrawerGLTest::SetUp();
		BubbleView::frame = 1;
		BubbleView::sees = true;
		InstallHooks(BubbleView::Hooks());
		def.shieldRadius = 5.0f;
		def.visibleShield = true;
		unit.pos = float3(0.0f, 0.0f, -20.0f);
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
				s.pos = bubble.GetShieldDrawPos() + s.vertices[7] * 5.0f;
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
		InstallHooks(SShieldSegmentViewHooks{});
		ProjectileDrawerGLTest::TearDown();
	}

	/// The translucent pass drawn afresh into `target`: its batched draws. Begun early, its
	/// quads are written while another view's camera, looking down edge-on at the dots,
	/// is active, as a reflection's is while the opaque passes draw.
	/// On both sides of the water the view draws its pass twice, under each clip plane.
	std::vector<SGLCall> DrawPassBatches(CGLTestTarget& target, bool begunEarly = false, bool bothSides = false)
	{
		target.Clear(0, 0, 0, 0);
		UpdateFlags();
		const EffectCamera camera = effectResources.camera;
		if (begunEarly) {
			drawer->StartAlpha();
			effectResources.camera.right = float3(1.0f, 0.0f, 0.0f);
			effectResources.camera.up = float3(0.0f, 0.0f, 1.0f);
		}
		CGLRecorder rec;
		GL_RECORD(rec, DrawElementsBaseVertex);
		if (bothSides) {
			drawer->DrawAlpha(false, true, false, false);
			drawer->DrawAlpha(true, false, false, false);
		} else {
			drawer->DrawAlpha(true, true, false, false);
		}
		drawer->AbandonAlpha();
		effectResources.camera = camera;
		return rec.CallsOf("glDrawElementsBaseVertex");
	}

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
	void Draw(const float3& at) const override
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

	BubbleView::sees = false;
	++BubbleView::frame;
	EXPECT_TRUE(DrawPassBatches(target).empty()) << "a bubble out of view adds no quads";
	EXPECT_EQ(target.ReadBack().Pixel(32, 32)[0], 0);
}

TEST_F(ShieldSegmentGLTest, APassWrittenOnThePoolAsksAboutTheBubbleOnTheMainThreadAndDrawsTheSame)
{
	// enough effects around the bubble for the pass to be cut into runs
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
	};
	const Case cases[] = {{1, false, false}, {4, false, false}, {4, true, false}, {1, true, false},
	                      {1, false, true},  {4, false, true},  {4, true, true},  {1, true, true}};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.threads << " threads, begun early " << c.begunEarly << ", both sides "
		                                << c.bothSides);
		ThreadPool::SetThreadCount(c.threads);
		BubbleView::askedOffMainThread = false;
		++BubbleView::frame;
		const std::vector<SGLCall> draws = DrawPassBatches(target, c.begunEarly, c.bothSides);
		ASSERT_EQ(draws.size(), c.bothSides ? 2u : 1u);
		indexCounts.push_back(draws.back().args[1]);
		if (c.bothSides) {
			EXPECT_EQ(draws[0].args[1], draws[1].args[1]) << "each side draws the whole pass";
		}
		images.push_back(target.ReadBack());
		EXPECT_FALSE(BubbleView::askedOffMainThread) << "the bubble's question calls into Lua";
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
		// each case against the first of its kind, one side or both
		const std::size_t first = cases[k].bothSides ? 4 : 0;
		EXPECT_EQ(indexCounts[k], indexCounts[0]);
		EXPECT_EQ(images[k].rgba, images[first].rgba) << "the same picture from the pool";
	}
}

TEST_F(ShieldSegmentGLTest, TheDrawerLendsItsNoiseAndCountsItsUsers)
{
	const auto& noise = InstalledHooks<SShieldNoiseHooks>();
	ASSERT_NE(noise.texture, nullptr);
	EXPECT_EQ(noise.texture(), drawer->textures.perlinTex);
	EXPECT_FALSE(bubble.UsingPerlinNoise());
	bubble.shieldTexture = drawer->textures.perlinTex;
	EXPECT_TRUE(bubble.UsingPerlinNoise());

	drawer->perlinTexObjects = 0;
	noise.addUsers(+1);
	EXPECT_EQ(drawer->perlinTexObjects, 1);
	noise.addUsers(-1);
	noise.addUsers(-1);
	EXPECT_EQ(drawer->perlinTexObjects, 0) << "never below none";

	CProjectileDrawer::KillStatic(true);
	EXPECT_EQ(InstalledHooks<SShieldNoiseHooks>().texture, nullptr) << "no drawer, no noise";
	EXPECT_FALSE(bubble.UsingPerlinNoise());
	CProjectileDrawer::InitStatic();
	drawer = projectileDrawer;
	EXPECT_NE(InstalledHooks<SShieldNoiseHooks>().texture, nullptr);
}
