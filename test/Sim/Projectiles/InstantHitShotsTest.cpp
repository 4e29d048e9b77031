// The drawn parts of instant-hit shots: beams and large beams (lifetime, colour
// decay, trail, particle counts, near and far drawing, tiles) and lightning
// bolts (their synced flicker, lifetime and lines), each built through the
// factory from a definition of the test's own.
#include "Rendering/Env/Particles/Draw/ProjectileDraw.h"
#include "Sim/Projectiles/WeaponProjectiles/BeamLaserProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/ExplosiveProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/LargeBeamLaserProjectile.h"
#include "Sim/Projectiles/WeaponProjectiles/LightningProjectile.h"
#include "System/GlobalRNG.h"
#include "WeaponShotsTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {
// Shots are built from definitions whose trail generator is a recorder, so a test can read from
// `trails` where and how often a trail ran.
class InstantHitShotsTest : public CWeaponShotsTest {
protected:
	// This number ties a definition's trailExpGenID to the recorder's place in the handler; SetUp
	// and BeamDef must use the same one.
	static constexpr unsigned Trail = 9;

	/// A beam definition of code 2, 64 or 256 with the slots given.
	WeaponDef& BeamDef(int code, std::array<AtlasedTexture*, 4> slots = {})
	{
		WeaponDef& d = NewDef(code);
		d.trailExpGenID = static_cast<int>(Trail);
		// The first colour becomes the beam's edge and the second its core. They share no channel,
		// so a mix-up of the two shows at once.
		d.visuals.color = float3(1.0f, 0.5f, 0.0f);
		d.visuals.color2 = float3(0.0f, 0.0f, 1.0f);
		d.visuals.thickness = 2.0f;
		d.visuals.coreThickness = 0.5f;
		d.visuals.laserFlareSize = 3.0f;
		// The decay is a factor applied per frame: 0.5 takes a channel of 200 to 100 and then to
		// 50.
		d.visuals.beamDecay = 0.5f;
		d.visuals.texturePtrs = slots;
		return d;
	}
	/// A beam from (100, 50, 100) to 300 further along x, at the alphas given.
	template <typename T> T* Beam(const WeaponDef& def, int ttl, float startAlpha = 200.0f, float endAlpha = 100.0f)
	{
		// The beam is 300 long and runs along x alone, so a point at fraction t has x = 100 + 300
		// x t. The checks on trails, quads and lightning rely on this.
		ProjectileParams p;
		p.weaponDef = &def;
		p.pos = float3(100.0f, 50.0f, 100.0f);
		p.end = float3(400.0f, 50.0f, 100.0f);
		p.ttl = ttl;
		p.startAlpha = startAlpha;
		p.endAlpha = endAlpha;
		return Shoot<T>(p);
	}
	/// The trail generator: notes where it runs.
	class CTrailRecorder : public IExplosionGenerator {
	public:
		bool Explosion(const float3& pos, const float3&, float, float, float, CUnit*, const ExplosionHitObject&,
		               bool) override
		{
			trails.push_back(pos);
			return false;
		}
	};

	void SetUp() override
	{
		CWeaponShotsTest::SetUp();
		// The list is static and would otherwise still hold the trails of the test before.
		trails.clear();
		trailRecorder.generatorID = Trail;
		// The handler is given the address of a fixture member, so the entry is good only while
		// this test's fixture lives.
		explGenHandler.generators[Trail] = &trailRecorder;
	}

	CTrailRecorder trailRecorder;
	// It is static because the nested recorder class has no fixture object through which to reach
	// an ordinary member.
	static inline std::vector<float3> trails;
};

std::array<std::uint8_t, 4> Bytes(SColor c)
{
	// Returning an array lets one EXPECT_EQ compare the four channels together and print them when
	// they differ.
	return {c.r, c.g, c.b, c.a};
}
} // namespace

TEST_F(InstantHitShotsTest, ABeamFadesItsColoursEachFrameAndItsTrailMovesToTheTarget)
{
	CBeamLaserProjectile* b = Beam<CBeamLaserProjectile>(BeamDef(2), 3);
	ASSERT_NE(b, nullptr);
	EXPECT_EQ(b->projectileType, 2);
	// The start alpha scales the colour channels and is not stored as alpha: 200 x 1 and 200 x 0.5
	// give 200 and 100, while the alpha byte is a fixed 1.
	EXPECT_EQ(Bytes(b->edgeColStart), (std::array<std::uint8_t, 4>{200, 100, 0, 1})) << "start alpha x colour";
	EXPECT_EQ(Bytes(b->edgeColEnd), (std::array<std::uint8_t, 4>{100, 50, 0, 1}));
	EXPECT_EQ(Bytes(b->coreColStart), (std::array<std::uint8_t, 4>{0, 0, 200, 1}));
	EXPECT_EQ(float3(b->pos), b->startPos) << "a beam never moves";

	b->Update();
	EXPECT_EQ(Bytes(b->edgeColStart), (std::array<std::uint8_t, 4>{100, 50, 0, 1}));
	b->Update();
	EXPECT_EQ(Bytes(b->edgeColStart), (std::array<std::uint8_t, 4>{50, 25, 0, 1}));
	EXPECT_FALSE(b->deleteMe);
	// Three updates give just two fades, since the update that ends the beam marks it and leaves
	// the colours as they were.
	b->Update();
	EXPECT_TRUE(b->deleteMe);
	EXPECT_EQ(Bytes(b->edgeColStart), (std::array<std::uint8_t, 4>{50, 25, 0, 1})) << "the last frame does not fade";
	// halfway with two frames left, at the target with one; none in the last
	ASSERT_EQ(trails.size(), 2u);
	EXPECT_FLOAT_EQ(trails[0].x, 250.0f);
	EXPECT_FLOAT_EQ(trails[1].x, 400.0f);

	// Without this the two points of the first beam would make the check for an empty list fail.
	trails.clear();
	CBeamLaserProjectile* once = Beam<CBeamLaserProjectile>(BeamDef(2), 1);
	once->Update();
	EXPECT_TRUE(once->deleteMe);
	EXPECT_TRUE(trails.empty()) << "a beam of one frame runs no trail";

	struct Case {
		float decay;
		std::array<std::uint8_t, 4> after;
	};
	// The two ends of the range: a decay of 1 keeps the colour and 0 blacks it out in one frame.
	// In both the alpha byte stays 1.
	const Case cases[] = {{1.0f, {200, 100, 0, 1}}, {0.0f, {0, 0, 0, 1}}};
	for (const Case& c : cases) {
		WeaponDef& def = BeamDef(2);
		def.visuals.beamDecay = c.decay;
		CBeamLaserProjectile* d = Beam<CBeamLaserProjectile>(def, 5);
		d->Update();
		EXPECT_EQ(Bytes(d->edgeColStart), c.after) << c.decay;
		WeaponDef& large = BeamDef(64);
		large.visuals.beamDecay = c.decay;
		CLargeBeamLaserProjectile* l = Beam<CLargeBeamLaserProjectile>(large, 5);
		// A large beam takes its colour at full strength. The start alpha of 200 passed by Beam
		// has no effect here, hence 255 and 127 where a plain beam has 200 and 100.
		EXPECT_EQ(Bytes(l->edgeColStart), (std::array<std::uint8_t, 4>{255, 127, 0, 1}));
		l->Update();
		EXPECT_EQ(l->edgeColStart.a, 1) << "alpha stays";
	}
}

TEST_F(InstantHitShotsTest, ABeamCountsByItsValidSlotsAndALargeBeamAlwaysThirtyTwo)
{
	struct Case {
		std::array<AtlasedTexture*, 4> slots;
		int count;
	};
	// The first slot is the body, the second the caps and the third the flare. Each part has an
	// outer and a core quad, and there are two caps, so the counts are 2, 4 and 2, with 8 for the
	// three together.
	const Case cases[] = {{{}, 0},
	                      {{&tex1, nullptr, nullptr, nullptr}, 2},
	                      {{nullptr, &tex2, nullptr, nullptr}, 4},
	                      {{nullptr, nullptr, &tex3, nullptr}, 2},
	                      {{&tex1, &tex2, &tex3, nullptr}, 8}};
	for (const Case& c : cases) {
		const WeaponDef& def = BeamDef(2, c.slots);
		EXPECT_EQ(Beam<CBeamLaserProjectile>(def, 5)->GetProjectilesCount(), c.count);
		// The large beam reports a fixed figure whatever its slots, even when they are all null.
		EXPECT_EQ(Beam<CLargeBeamLaserProjectile>(BeamDef(64, c.slots), 5)->GetProjectilesCount(), 32);
	}
}

TEST_F(InstantHitShotsTest, ABeamNearThePlayerDrawsCapsBodyAndFlareAndFarOnlyBodyAndFlare)
{
	CBeamLaserProjectile* b = Beam<CBeamLaserProjectile>(BeamDef(2, {&tex1, &tex2, &tex3, nullptr}), 5);
	// This point is 350 above the middle of the beam, which counts as near. Both cameras start
	// there, so that the second half can move one of them alone.
	effectResources.camera.pos = float3(250.0f, 400.0f, 100.0f);
	effectResources.playerCamera.pos = effectResources.camera.pos;
	DrawAt(*b, b->pos);
	ASSERT_EQ(Quads(), 8u);
	// start cap, body, end cap, flare; each outer then core
	const float pages[] = {4, 4, 3, 3, 4, 4, 5, 5};
	// Page 4 is the cap texture, 3 the body and 5 the flare. A changed drawing order shows up here
	// as a wrong page.
	for (std::size_t q = 0; q < 8; ++q)
		EXPECT_EQ(Corner(q, 0).uvw.z, pages[q]) << q;
	EXPECT_EQ(Corner(2, 0).color.r, 200) << "the body starts in the start colour";
	EXPECT_EQ(Corner(2, 1).color.r, 100) << "and ends in the end colour";
	EXPECT_EQ(Corner(4, 0).color.r, 200) << "the end cap wears the start colour";
	EXPECT_NEAR(Corner(2, 1).pos.x, 400.0f, 1e-3f);
	EXPECT_FLOAT_EQ(Corner(0, 0).uvw.x, 0.75f) << "the caps use the right half of their texture";

	// the active camera may be near: the player's own decides
	ClearQuads();
	// The player's camera is now 1010 above the beam while the active one stays 350 above it. If
	// the drawing asked the active camera, the four cap quads would still be there.
	effectResources.playerCamera.pos = float3(250.0f, 1060.0f, 100.0f);
	DrawAt(*b, b->pos);
	ASSERT_EQ(Quads(), 4u);
	EXPECT_EQ(Corner(0, 0).uvw.z, 3.0f);
	EXPECT_EQ(Corner(2, 0).uvw.z, 5.0f);
}

TEST_F(InstantHitShotsTest, ALargeBeamIsCutIntoScrollingTilesWithAPartialFirstAndLastPiece)
{
	// A time of 0.25 at the scroll speed of 2 set below shifts the tiles by 0.5, which is half a
	// tile.
	CExpGenSpawnable::drawGameTime = 0.25f;
	struct Case {
		float length;
		std::size_t quads;
	};
	// scrolled by half a tile: the first piece covers 50 of the 100-long tiles
	const Case cases[] = {{30.0f, 2}, {50.0f, 4}, {200.0f, 6}};
	// Each piece is an edge and a core quad. A beam of 30 ends inside the first piece, giving 2
	// quads. One of 50 fills it exactly and adds an empty end piece, giving 4. One of 200 splits
	// into 50 + 100 + 50, giving 6.
	for (const Case& c : cases) {
		ClearQuads();
		WeaponDef& def = BeamDef(64, {&tex1, nullptr, nullptr, nullptr});
		def.visuals.tileLength = 100.0f;
		def.visuals.scrollSpeed = 2.0f;
		ProjectileParams p;
		p.weaponDef = &def;
		p.pos = float3(100.0f, 50.0f, 100.0f);
		p.end = p.pos + float3(c.length, 0.0f, 0.0f);
		p.ttl = 5;
		DrawAt(*Shoot<CLargeBeamLaserProjectile>(p), p.pos);
		ASSERT_EQ(Quads(), c.quads) << c.length;
		// Half way into the tile reads as 0.25 because a whole tile covers u from 0 to 0.5 here.
		EXPECT_FLOAT_EQ(Corner(0, 0).uvw.x, 0.25f) << "the first piece starts half way into the tile";
		EXPECT_NEAR(Corner(Quads() - 1, 2).pos.x, p.end.x, 1e-3f) << "the last piece ends at the target";
		if (c.length == 50.0f) {
			EXPECT_NEAR(Corner(2, 0).pos.x, Corner(2, 1).pos.x, 1e-3f) << "the end piece has no length";
		}
		if (c.length == 200.0f) {
			EXPECT_NEAR(Corner(2, 0).pos.x, 150.0f, 1e-3f) << "one whole tile from 50 to 150";
			// The last piece runs from 250 to 300, which is 50 of a 100-long tile, so its u goes
			// from 0 to 0.25.
			EXPECT_NEAR(Corner(4, 1).uvw.x, 0.25f, 1e-5f) << "the last piece shows half the tile";
		}
	}
	// The time is a static shared by the whole program; left at 0.25 it would scroll the beams of
	// later tests too.
	CExpGenSpawnable::drawGameTime = 0.0f;
}

// Tens of beams of a tiny tile length took seconds a frame: the tiles stretch instead,
// few enough to draw, and still cover the beam without a gap.
TEST_F(InstantHitShotsTest, ALargeBeamOfTinyTilesStretchesThemToAFewHundredQuads)
{
	CExpGenSpawnable::drawGameTime = 0.25f;
	WeaponDef& def = BeamDef(64, {&tex1, nullptr, nullptr, nullptr});
	// Unstretched, 1000 / 0.01 would be 100000 tiles, or about 200000 quads.
	def.visuals.tileLength = 0.01f;
	def.visuals.scrollSpeed = 2.0f;
	ProjectileParams p;
	p.weaponDef = &def;
	p.pos = float3(100.0f, 50.0f, 100.0f);
	p.end = p.pos + float3(1000.0f, 0.0f, 0.0f);
	p.ttl = 5;
	DrawAt(*Shoot<CLargeBeamLaserProjectile>(p), p.pos);
	// The lower bound makes sure that the beam is still cut into tiles and has not shrunk to its
	// first and last piece.
	ASSERT_GT(Quads(), 4u);
	EXPECT_LE(Quads(), 300u);
	// each piece is an edge and a core quad; corners 0 and 1 are its ends along the beam
	float reached = p.pos.x;
	// Stepping by two skips the core quads, which would only repeat the stretch of their edge
	// quad. `reached` is how far the beam is covered so far, and a piece may start no further than
	// that, apart from a small rounding allowance.
	for (std::size_t q = 0; q < Quads(); q += 2) {
		const float from = std::min(Corner(q, 0).pos.x, Corner(q, 1).pos.x);
		const float to = std::max(Corner(q, 0).pos.x, Corner(q, 1).pos.x);
		ASSERT_LE(from, reached + 0.05f) << "no gap before piece " << q / 2;
		reached = std::max(reached, to);
	}
	EXPECT_NEAR(reached, p.end.x, 1e-3f);
	CExpGenSpawnable::drawGameTime = 0.0f;
}

TEST_F(InstantHitShotsTest, LightningFlickersByEighteenSyncedNumbersAFrame)
{
	const WeaponDef& def = BeamDef(256, {&tex1, nullptr, nullptr, nullptr});
	// the numbers an action takes from the synced generator
	const auto draws = [](auto&& action) {
		// The count is found by replay. After the action the next number is taken, then the
		// generator is seeded again and searched for that number. If the action took 18, the match
		// comes at n = 18. A count of 100 or more gives -1.
		gsRNG.SetSeed(5, true);
		action();
		const float after = gsRNG.NextFloat();
		gsRNG.SetSeed(5, true);
		for (int n = 0; n < 100; ++n) {
			if (gsRNG.NextFloat() == after)
				return n;
		}
		return -1;
	};
	const auto drawsMatch = [&](int expected, auto&& action) { return draws(action) == expected; };
	// a shell takes what any projectile's registration takes; the bolt 18 more
	const WeaponDef& shell = NewDef(8);
	// Registering a projectile takes synced numbers of its own, so this is measured on a shell and
	// not written as a constant.
	const int registration = draws([&] { Shoot<CWeaponProjectile>(shell, float3(100, 50, 100), float3(1, 0, 0), 5); });
	CLightningProjectile* l = nullptr;
	// The 18 numbers are one for each of nine points in two displacement lists; point 0 stays at 0
	// and takes none. The numbers are synced, so a change in this count would shift what later
	// users of the generator get.
	EXPECT_EQ(draws([&] { l = Beam<CLightningProjectile>(def, 1); }), registration + 18);
	ASSERT_NE(l, nullptr);
	EXPECT_EQ(l->projectileType, 256);
	EXPECT_FALSE(l->useAirLos);
	EXPECT_EQ(l->displacements1[0], 0.0f);
	for (int i = 1; i < CLightningProjectile::NumPoints; ++i) {
		// The displacement is bounded by the bolt's length: 300 x 0.025 = 7.5 to either side.
		EXPECT_LE(std::abs(l->displacements1[i]), 300.0f * 0.025f);
		EXPECT_LE(std::abs(l->displacements2[i]), 300.0f * 0.025f);
	}
	EXPECT_EQ(l->GetProjectilesCount(), 20);

	const auto before = l->displacements1;
	// The bolt was made with a ttl of 1, so this update is also its last, and it must still take
	// its full share of numbers.
	EXPECT_TRUE(drawsMatch(18, [&] { l->Update(); }));
	EXPECT_TRUE(l->deleteMe);
	EXPECT_TRUE(trails.empty()) << "a bolt of one frame runs no trail";
	EXPECT_NE(l->displacements1, before) << "but flickers once";
	EXPECT_EQ(l->displacements1[0], 0.0f);

	effectResources.camera.pos = float3(250.0f, 400.0f, 100.0f);
	DrawAt(*l, l->pos);
	// Two lines of eight segments each. That is fewer than the 20 reported by GetProjectilesCount,
	// so the count is not the exact number of quads.
	ASSERT_EQ(Quads(), 16u);
	// the lines stop short of the target: the last point lies at 0.999 of the length
	for (const std::size_t last : {std::size_t(7), std::size_t(15)})
		EXPECT_NEAR(Corner(last, 1).pos.x, 100.0f + 300.0f * 0.999f, 1e-2f);
	EXPECT_NEAR(Corner(0, 0).pos.x, 100.0f, 1e-3f) << "the first segment starts at the muzzle";
	// The first segment covers 0.222 of the length and the seven after it 0.111 each, which adds
	// up to the 0.999 checked above.
	EXPECT_NEAR(Corner(0, 1).pos.x, 100.0f + 300.0f * 0.222f, 1e-2f);

	// Without a texture in the first slot a bolt counts as nothing.
	const WeaponDef& bare = BeamDef(256);
	EXPECT_EQ(Beam<CLightningProjectile>(bare, 3)->GetProjectilesCount(), 0);
}

TEST_F(InstantHitShotsTest, MinimapMarksRunAlongBeamsAndFlights)
{
	CpuRenderBuffer<VA_TYPE_C>& lines = ProjectileDraw::MinimapLines();
	CpuRenderBuffer<VA_TYPE_C>& points = ProjectileDraw::MinimapPoints();
	// The minimap buffers are shared between tests, so they are emptied before use, and the lines
	// again at the end.
	lines.Clear();
	points.Clear();
	// It reads the last two vertices, so at least one line must have been added before it is
	// called.
	const auto lastLine = [&lines] {
		const VA_TYPE_C& a = lines.vertices[lines.NumVertices() - 2];
		const VA_TYPE_C& b = lines.vertices[lines.NumVertices() - 1];
		return std::tuple{a.pos, b.pos, std::array<int, 4>{b.color.r, b.color.g, b.color.b, b.color.a}};
	};

	CBeamLaserProjectile* beam = Beam<CBeamLaserProjectile>(BeamDef(2), 5);
	ProjectileDraw::AddMinimapMark(*beam);
	// The beam's own alpha byte is 1, which would make the mark all but invisible; the mark takes
	// the three colour channels and sets alpha to 255.
	const SColor edge = beam->edgeColStart;
	EXPECT_EQ(lastLine(), std::tuple(float3(100, 50, 100), float3(400, 50, 100),
	                                 std::array<int, 4>{edge.r, edge.g, edge.b, 255}))
	    << "a beam from its start to its target, opaque";

	ProjectileDraw::AddMinimapMark(*Beam<CLightningProjectile>(BeamDef(256), 3));
	// The definition's colour is used unscaled here, where the beam's mark carries the start alpha
	// of 200 in its channels.
	EXPECT_EQ(lastLine(), std::tuple(float3(100, 50, 100), float3(400, 50, 100), std::array<int, 4>{255, 127, 0, 255}))
	    << "lightning in its own colour";

	// The speed of 2 along x is also the length of the line: it shows one frame of flight.
	CExplosiveProjectile* shell = Shoot<CExplosiveProjectile>(NewDef(8), float3(10, 20, 30), float3(2, 0, 0), 30);
	ProjectileDraw::AddMinimapMark(*shell);
	EXPECT_EQ(lastLine(), std::tuple(shell->pos, shell->pos + float3(2, 0, 0), std::array<int, 4>{255, 255, 0, 255}))
	    << "a shot yellow along its flight";
	EXPECT_EQ(points.NumVertices(), 0u);
	lines.Clear();
}
