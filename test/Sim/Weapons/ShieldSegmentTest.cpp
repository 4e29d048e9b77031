// The shield bubble's segments: the shared unit-sphere table and its texture
// coordinates, which shields get segments at all, the colour by power and hit
// flare, whether the bubbles use the drawer's noise over Init, Kill and
// PostLoad, the segments following their shield and the pool's moves, and what
// a segment draws once per draw frame's decision.
#include "Rendering/Env/Particles/Draw/ShieldDraw.h"
#include "Rendering/Env/Particles/ProjectileRenderList.h"
#include "LuaHosting/EventHandler.h"
#include "Sim/Projectiles/EffectResources.h"
#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Projectiles/Unsynced/ShieldSegmentProjectile.h"
#include "Sim/Weapons/PlasmaRepulser.h"
#include "WeaponTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {
/// The projectile drawer's noise entry, as the tests' definitions use it.
AtlasedTexture noiseTexture = {0.5f, 0.0f, 1.0f, 0.5f, 1};

/// Whether any bubble of the pool uses the noise entry.
bool NoiseUsed()
{
	// The whole pool is searched and compared with the address of noiseTexture, so one bubble
	// holding that entry is enough, and a bubble on another texture does not count.
	return ProjectileDraw::BubblesUseNoise(sscPool.sscs, &noiseTexture);
}

/// A camera that sees everything, or one whose single plane x >= planeX sees a sphere only
/// when it reaches across that plane.
SProjectileDrawCamera Camera(bool seesAll = true, float planeX = 0.0f)
{
	SProjectileDrawCamera c;
	// The default camera goes out untouched, so no plane is set up here and no bubble is culled.
	if (seesAll)
		return c;
	// The plane equation is x - planeX, so a sphere counts as seen while its centre lies less than
	// its radius below planeX. With radius 100, a centre 99.9 short of the plane is still seen and
	// one 100.1 short is not.
	c.planes[0] = float4(1.0f, 0.0f, 0.0f, -planeX);
	// Bit 0 switches on planes[0] alone, so the planes left unset take no part in the test.
	c.planeMask = 1;
	return c;
}

/// Answers DrawShield as told and counts the questions.
class CShieldDrawingGame : public CEventClient {
public:
	// Registering in the constructor and leaving in the destructor ties the client to its scope,
	// so its answers cannot leak into the next test.
	CShieldDrawingGame() : CEventClient("[ShieldDrawingGame]", 271828, false) { eventHandler.AddClient(this); }
	~CShieldDrawingGame() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override { return name == "DrawShield"; }
	bool DrawShield(const CUnit*, const CWeapon*) override
	{
		// The count rises whatever the answer is, so a test can tell one question per bubble from
		// one per segment.
		++questions;
		// True means that game code has drawn the shield, and the bubble's segments then add no
		// vertices.
		return drawsItself;
	}
	int questions = 0;
	bool drawsItself = false;
};

class ShieldSegmentTest : public CWeaponWorldTest {
protected:
	void SetUp() override
	{
		CWeaponWorldTest::SetUp();
		carrier = SpawnSeen("tank", 500.0f, 500.0f, 2);
		// The render buffer is shared by the whole process, so vertices left by an earlier test
		// would spoil the counts made here.
		CExpGenSpawnable::GetPrimaryRenderBuffer().Clear();
	}
	void TearDown() override
	{
		CExpGenSpawnable::GetPrimaryRenderBuffer().Clear();
		CWeaponWorldTest::TearDown();
	}

	/// A visible shield of radius 50 drawn with the noise texture unless told otherwise.
	WeaponDef& BubbleDef(bool visible = true, int hitFrames = 0)
	{
		WeaponDef& d = NewDef("Shield");
		d.projectileType = 1;
		d.isShield = true;
		d.shieldRadius = 50.0f;
		d.shieldPower = 100.0f;
		// Starting at the maximum makes a new bubble show the pure good colour once UpdateColor
		// has run.
		d.shieldStartingPower = 100.0f;
		d.shieldAlpha = 1.0f;
		d.visibleShield = visible;
		d.visibleShieldHitFrames = hitFrames;
		d.shieldGoodColor = float4(0.0f, 1.0f, 0.0f, 1.0f);
		d.shieldBadColor = float4(1.0f, 0.0f, 0.0f, 1.0f);
		// The bubble takes over this pointer, so tests compare shieldTexture with the address of
		// the entry and not with its coordinates.
		d.visuals.texturePtrs[0] = &noiseTexture;
		return d;
	}
	CPlasmaRepulser* ArmShield(CUnit* u, const WeaponDef& def)
	{
		// The cast yields null when the definition built another weapon. EXPECT is used because a
		// gtest ASSERT may stand only in functions that return void.
		auto* s = dynamic_cast<CPlasmaRepulser*>(Arm(u, def));
		EXPECT_NE(s, nullptr);
		return s;
	}
	static ShieldSegmentCollection& CollectionOf(const CPlasmaRepulser* s)
	{
		// The reference points into the pool, whose entries may move when another shield is armed.
		// Arm all the shields first and take the reference afterwards.
		return sscPool.sscs[static_cast<std::size_t>(s->scIndex)];
	}
	static std::size_t LiveSegments()
	{
		std::size_t n = 0;
		// A killed segment stays in the handler's list until the handler's next Update, so those
		// marked deleteMe are left out of the count.
		for (const ShieldSegmentProjectile* p : projectileHandler.GetProjectilesOf<ShieldSegmentProjectile>())
			n += p->deleteMe ? 0 : 1;
		return n;
	}

	CUnit* carrier = nullptr;
};

// Works out a table vertex independently, in double precision, from band b (0 to 5), segment s (0
// to 9), row r (0 to 2) and column c (0 to 4).
float3 Expected(int b, int s, int r, int c)
{
	// Each band spans two of the twelve latitude steps from pole to pole. Band 3, row 0 gives 6/12
	// of the way, which is the equator; band 0, row 0 gives the south pole.
	const double lat = (double(2 * b + r) / 12.0) * M_PI - M_PI / 2.0;
	// Each segment spans four of the forty longitude steps. Segment 2, column 2 gives 10/40, a
	// quarter turn, which points along +x since longitude 0 points along +z.
	const double lon = (double(4 * s + c) / 40.0) * 2.0 * M_PI;
	return float3(float(std::cos(lat) * std::sin(lon)), float(std::sin(lat)), float(std::cos(lat) * std::cos(lon)));
}

// Compares each axis by itself, so a failure shows which one is off. The tolerance absorbs the
// rounding of the sines and cosines.
void ExpectNear(const float3& a, const float3& b, const char* what, float eps = 1e-5f)
{
	EXPECT_NEAR(a.x, b.x, eps) << what;
	EXPECT_NEAR(a.y, b.y, eps) << what;
	EXPECT_NEAR(a.z, b.z, eps) << what;
}
} // namespace

TEST(ShieldSegmentTables, VerticesLieOnTheSphereByBandSegmentRowAndColumn)
{
	struct Case {
		int b, s, r, c;
	};
	// the poles, the equator at longitude 0 and a quarter turn, and a segment's last column
	const Case cases[] = {{0, 0, 0, 0}, {5, 9, 2, 4}, {3, 0, 0, 0}, {2, 2, 2, 2}, {4, 7, 1, 4}, {1, 5, 1, 3}};
	// Segment 0 of band 0 is the start of the one shared table, so the offsets below are measured
	// from it.
	const float3* all = ShieldSegmentProjectile::GetSegmentVertices(0, 0);
	for (const Case& k : cases) {
		SCOPED_TRACE(testing::Message() << "band " << k.b << " segment " << k.s << " row " << k.r << " col " << k.c);
		const float3* seg = ShieldSegmentProjectile::GetSegmentVertices(k.s, k.b);
		// A segment is a grid of 3 rows by 5 columns, 15 vertices, and a band holds 10 segments.
		// Band 4, segment 7 thus starts at (4 * 10 + 7) * 15 = 705.
		EXPECT_EQ(seg, all + (k.b * 10 + k.s) * 15);
		ExpectNear(seg[k.r * 5 + k.c], Expected(k.b, k.s, k.r, k.c), "formula");
		EXPECT_EQ(&seg[k.r * 5 + k.c], &all[k.b * 150 + k.s * 15 + k.r * 5 + k.c]);
	}
	ExpectNear(all[0], float3(0.0f, -1.0f, 0.0f), "south pole");
	// Index 760 is band 5, segment 0, row 2, column 0: the top row of the top band.
	ExpectNear(all[5 * 150 + 2 * 5], float3(0.0f, 1.0f, 0.0f), "north pole");
}

// Neighbouring segments hold their own copies of a common edge, so the copies must agree or the
// bubble would show gaps between them.
TEST(ShieldSegmentTables, NeighboursShareTheirEdgesAndTheRingCloses)
{
	for (int b = 0; b < 6; ++b) {
		for (int s = 0; s < 10; ++s) {
			const float3* seg = ShieldSegmentProjectile::GetSegmentVertices(s, b);
			// The modulo makes segment 0 the right neighbour of segment 9, where the longitude has
			// gone from 0 to a full turn and must meet itself again.
			const float3* right = ShieldSegmentProjectile::GetSegmentVertices((s + 1) % 10, b);
			for (int r = 0; r < 3; ++r)
				ExpectNear(seg[r * 5 + 4], right[r * 5], "last column = the next segment's first");
			// Band 5 ends at the north pole and has no band above it to compare with.
			if (b < 5) {
				const float3* up = ShieldSegmentProjectile::GetSegmentVertices(s, b + 1);
				for (int c = 0; c < 5; ++c)
					ExpectNear(seg[10 + c], up[c], "top row = the next band's bottom row");
			}
		}
	}
	for (int s = 0; s < 10; ++s) {
		for (int c = 0; c < 5; ++c) {
			// All five columns of a pole row fall on one point, because the cosine of the latitude
			// is zero there.
			ExpectNear(ShieldSegmentProjectile::GetSegmentVertices(s, 0)[c], float3(0, -1, 0), "band 0 at the pole");
			ExpectNear(ShieldSegmentProjectile::GetSegmentVertices(s, 5)[10 + c], float3(0, 1, 0),
			           "band 5 at the pole");
		}
	}
}

TEST(ShieldSegmentTables, TextureCoordinatesProjectFromAboveOnceForEachTexture)
{
	// This entry runs from 0.25 to 0.75 in u and from 0.5 to 1 in v, so its centre is (0.5, 0.75)
	// and both half widths are 0.25.
	const AtlasedTexture tex = {0.25f, 0.5f, 0.75f, 1.0f, 0};
	const AtlasedTexture other = {0.0f, 0.0f, 0.5f, 0.5f, 0};
	const auto* first = ShieldSegmentProjectile::GetSegmentTexCoords(&tex, 0, 0);
	// Equal pointers show that asking again returns the stored table; a rebuilt one could hold
	// equal numbers at another address.
	EXPECT_EQ(ShieldSegmentProjectile::GetSegmentTexCoords(&tex, 0, 0), first) << "one table per texture";
	EXPECT_NE(ShieldSegmentProjectile::GetSegmentTexCoords(&other, 0, 0), first);
	// The arguments are segment then band: segment 3 of band 2 is the 23rd block of 15, the same
	// layout as the vertices have.
	EXPECT_EQ(ShieldSegmentProjectile::GetSegmentTexCoords(&tex, 3, 2), first + (2 * 10 + 3) * 15);

	// a pole is the entry's centre; the equator at longitude 0 (0, 0, 1) its far edge in v
	EXPECT_FLOAT_EQ(first[0].first, 0.5f);
	// The vertex's x moves u and its z moves v away from the centre. At a pole both are zero,
	// whatever the height, which leaves v at 0.75.
	EXPECT_FLOAT_EQ(first[0].second, 0.75f);
	const auto* equator = ShieldSegmentProjectile::GetSegmentTexCoords(&tex, 0, 3);
	EXPECT_FLOAT_EQ(equator[0].first, 0.5f);
	EXPECT_FLOAT_EQ(equator[0].second, 1.0f);
	// a quarter turn on (1, 0, 0): the far edge in u
	const auto* quarter = ShieldSegmentProjectile::GetSegmentTexCoords(&tex, 2, 3);
	// Column 2 of segment 2 lies at a quarter turn, where the computed z need not be exactly zero,
	// hence the tolerance. In u it gives 0.5 + 1 * 0.25.
	EXPECT_NEAR(quarter[2].first, 0.75f, 1e-6f);
	EXPECT_NEAR(quarter[2].second, 0.75f, 1e-6f);

	// Without a texture the caller still gets a table it can read, with all 15 pairs of the
	// segment at zero.
	const auto* none = ShieldSegmentProjectile::GetSegmentTexCoords(nullptr, 4, 4);
	for (int i = 0; i < 15; ++i) {
		EXPECT_EQ(none[i].first, 0.0f);
		EXPECT_EQ(none[i].second, 0.0f);
	}
}

TEST_F(ShieldSegmentTest, OnlyAShieldShownAlwaysOrAfterHitsGetsSegments)
{
	struct Case {
		bool visible;
		int hitFrames;
		std::size_t segments;
		bool noise;
	};
	// Either visibility or a number of hit frames is enough for segments; a shield with neither
	// gets none. The 60 are 6 bands of 10 segments.
	const Case cases[] = {{false, 0, 0, false}, {true, 0, 60, true}, {false, 30, 60, true}};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << "visible " << c.visible << ", hit frames " << c.hitFrames);
		CPlasmaRepulser* s = ArmShield(carrier, BubbleDef(c.visible, c.hitFrames));
		const ShieldSegmentCollection& col = CollectionOf(s);
		EXPECT_EQ(col.shieldSegments.size(), c.segments);
		EXPECT_EQ(LiveSegments(), c.segments);
		EXPECT_EQ(NoiseUsed(), c.noise);
		EXPECT_EQ(col.shieldTexture != nullptr, c.segments != 0);
		// A new bubble is fully transparent until its first colour update, so it cannot be drawn
		// before its shield's power has been looked at.
		EXPECT_EQ(col.color.a, 0);
		for (std::size_t i = 0; i < col.shieldSegments.size(); ++i) {
			const ShieldSegmentProjectile* seg = col.shieldSegments[i];
			ASSERT_NE(seg, nullptr);
			EXPECT_EQ(seg->collection, &col);
			EXPECT_FALSE(seg->synced);
			EXPECT_FALSE(seg->checkCol);
			EXPECT_TRUE(seg->useAirLos);
			// The segment's own radius is two fifths of the shield's: 0.4 * 50 = 20.
			EXPECT_FLOAT_EQ(seg->drawRadius, 20.0f);
			// The position in the collection fixes the patch: entry 23 is segment 3 of band 2.
			// Creation and loading must agree on this order.
			EXPECT_EQ(seg->vertices, ShieldSegmentProjectile::GetSegmentVertices(int(i % 10), int(i / 10)));
		}
		// Freeing the weapons ends the shield before the next case arms the same unit, so that
		// each count starts from zero.
		CWeaponLoader::GetInstance()->FreeWeapons(carrier);
		EXPECT_FALSE(NoiseUsed()) << "the shield's death gives its use back";
		EXPECT_EQ(LiveSegments(), 0u);
	}
}

TEST_F(ShieldSegmentTest, TheNoiseIsUsedWhileAShownBubbleHoldsItOverInitKillAndPostLoad)
{
	CPlasmaRepulser* noisy = ArmShield(carrier, BubbleDef());
	WeaponDef& plainDef = BubbleDef();
	// Static storage keeps the entry alive beyond the test body, because the definition still
	// points at it while the world is torn down.
	static AtlasedTexture plain = {0.0f, 0.0f, 0.25f, 0.25f, 0};
	plainDef.visuals.texturePtrs[0] = &plain;
	CPlasmaRepulser* other = ArmShield(SpawnSeen("tank", 700.0f, 500.0f, 2), plainDef);
	EXPECT_TRUE(NoiseUsed()) << "the bubble on the noise";
	EXPECT_FALSE(ProjectileDraw::BubblesUseNoise(sscPool.sscs, nullptr)) << "no drawer, no noise";

	// a loaded game: the views are not saved, PostLoad restores them
	ShieldSegmentCollection& col = CollectionOf(noisy);
	// Clears by hand the pointers that a load leaves empty, in the collection and in its segments.
	col.shieldTexture = nullptr;
	for (ShieldSegmentProjectile* seg : col.shieldSegments) {
		seg->collection = nullptr;
		seg->vertices = nullptr;
		seg->texCoors = nullptr;
	}
	// The other bubble is still alive but uses the plain entry, so it must not count as a user of
	// the noise.
	EXPECT_FALSE(NoiseUsed());
	// PostLoad finds the texture again through the shield's definition and hands every segment its
	// collection, its vertices and its texture coordinates.
	col.PostLoad();
	EXPECT_TRUE(NoiseUsed());
	EXPECT_EQ(col.shieldTexture, &noiseTexture);
	for (std::size_t i = 0; i < col.shieldSegments.size(); ++i) {
		EXPECT_EQ(col.shieldSegments[i]->collection, &col);
		EXPECT_EQ(col.shieldSegments[i]->vertices,
		          ShieldSegmentProjectile::GetSegmentVertices(int(i % 10), int(i / 10)));
		EXPECT_EQ(col.shieldSegments[i]->texCoors,
		          ShieldSegmentProjectile::GetSegmentTexCoords(&noiseTexture, int(i % 10), int(i / 10)));
	}

	col.Kill();
	EXPECT_FALSE(NoiseUsed());
	// The first Kill has already dropped the shield and the segments, so the second one has to
	// cope with an empty collection.
	col.Kill();
	EXPECT_FALSE(NoiseUsed()) << "a second Kill changes nothing";
	EXPECT_EQ(col.shield, nullptr);
	EXPECT_TRUE(col.shieldSegments.empty());

	// a definition that shows nothing after loading: no texture, so no drawing and no noise
	ShieldSegmentCollection& second = CollectionOf(other);
	// The shield reads its definition afresh, so this change reaches the armed shield. The noise
	// entry set next would count if visibility were not checked.
	plainDef.visibleShield = false;
	plainDef.visuals.texturePtrs[0] = &noiseTexture;
	second.PostLoad();
	EXPECT_EQ(second.shieldTexture, nullptr);
	EXPECT_FALSE(NoiseUsed());
}

TEST_F(ShieldSegmentTest, ColourFollowsPowerAndTheHitFlareWithPowerBelowOneCountingAsOne)
{
	struct Case {
		float shieldPower;
		float curPower;
		bool visible;
		int hitFrames;
		int hitFrameCount;
		float alpha;
		std::array<int, 4> rgba;
		const char* why;
	};
	// The colour runs from bad to good by power over maximum, is multiplied by the alpha and cut
	// to a whole byte. Half power at alpha 0.5 gives 0.5 * 0.5 * 255 = 63.75, so 63. The flare
	// adds alpha times the share of hit frames left: 15 of 30 at alpha 0.5 is 0.25, again 63.
	const Case cases[] = {
	    {100.0f, 100.0f, true, 0, 0, 1.0f, {0, 255, 0, 255}, "full power: the good colour"},
	    {100.0f, 0.0f, true, 0, 0, 1.0f, {255, 0, 0, 255}, "no power: the bad colour"},
	    {100.0f, 50.0f, true, 0, 0, 0.5f, {63, 63, 0, 127}, "half power, half alpha"},
	    {100.0f, 500.0f, true, 0, 0, 1.0f, {0, 255, 0, 255}, "power above the maximum counts as full"},
	    {0.5f, 0.5f, true, 0, 0, 1.0f, {127, 127, 0, 255}, "a maximum below 1 counts as 1"},
	    {0.0f, 0.25f, true, 0, 0, 1.0f, {191, 63, 0, 255}, "a maximum of 0 counts as 1"},
	    {100.0f, 100.0f, false, 30, 0, 0.5f, {0, 0, 0, 0}, "invisible without a hit"},
	    {100.0f, 100.0f, false, 30, 30, 0.5f, {0, 127, 0, 127}, "a fresh hit: the alpha"},
	    {100.0f, 100.0f, false, 30, 15, 0.5f, {0, 63, 0, 63}, "half the flare left"},
	    {100.0f, 100.0f, true, 30, 30, 0.75f, {0, 255, 0, 255}, "visible plus a hit stays at most 1"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		WeaponDef& def = BubbleDef(c.visible, c.hitFrames);
		def.shieldPower = c.shieldPower;
		def.shieldAlpha = c.alpha;
		CPlasmaRepulser* s = ArmShield(carrier, def);
		// Set after arming, because the starting power comes from the definition and could not
		// give values such as 500 out of 100.
		s->curPower = c.curPower;
		s->hitFrameCount = c.hitFrameCount;
		ShieldSegmentCollection& col = CollectionOf(s);
		// Called directly and not through the shield's Update, which would count the hit frames
		// down first.
		col.UpdateColor();
		EXPECT_EQ(col.color.r, c.rgba[0]);
		EXPECT_EQ(col.color.g, c.rgba[1]);
		EXPECT_EQ(col.color.b, c.rgba[2]);
		EXPECT_EQ(col.color.a, c.rgba[3]);
		CWeaponLoader::GetInstance()->FreeWeapons(carrier);
	}
}

TEST_F(ShieldSegmentTest, SegmentsFollowTheShieldAndItsPoolEntryWhenThePoolMoves)
{
	// Forty shields make the pool grow several times while earlier bubbles already have segments
	// that point back at their entries.
	std::vector<CPlasmaRepulser*> shields;
	for (int i = 0; i < 40; ++i)
		shields.push_back(ArmShield(SpawnSeen("tank", 100.0f + i * 20.0f, 200.0f, 2), BubbleDef()));
	std::set<const ShieldSegmentProjectile*> all;
	for (CPlasmaRepulser* s : shields) {
		const ShieldSegmentCollection& col = CollectionOf(s);
		ASSERT_EQ(col.shield, s);
		ASSERT_EQ(col.shieldSegments.size(), 60u);
		for (const ShieldSegmentProjectile* seg : col.shieldSegments) {
			EXPECT_EQ(seg->collection, &col) << "a moved entry takes its segments along";
			// The set drops duplicates, so the total below also proves that no segment belongs to
			// two bubbles.
			all.insert(seg);
		}
	}
	EXPECT_EQ(all.size(), 40u * 60u);

	CPlasmaRepulser* s = shields[3];
	ShieldSegmentCollection& col = CollectionOf(s);
	CUnit* u = s->owner;
	const float3 m = s->relWeaponMuzzlePos;
	// The muzzle offset is in the unit's own axes: z along its front, x to its right and y up.
	const float3 muzzle = float3(u->frontdir) * m.z + float3(u->rightdir) * m.x + float3(u->updir) * m.y;
	ExpectNear(col.GetShieldPos(), float3(u->pos) + muzzle, "the muzzle at the simulated position");
	ShieldSegmentProjectile* seg = col.shieldSegments[17];
	seg->Update();
	// Vertex 7 is row 1, column 2, the middle of the 3 by 5 grid. Scaled by the radius 50 and
	// added to the shield's position, it is where the segment sits.
	ExpectNear(float3(seg->pos), col.GetShieldPos() + seg->vertices[7] * 50.0f, "the grid's middle on the bubble");

	// drawn, the muzzle keeps its place on the unit wherever the unit drawer draws it
	const float3 drawn = float3(u->pos) + float3(0.0f, 3.0f, 0.0f);
	ExpectNear(ProjectileDraw::ShieldDrawPos(col, drawn), drawn + muzzle, "the muzzle at the drawn position");

	// once killed the segments stop and are taken away by the handler
	col.Kill();
	// Copied before the Update below, which must leave the segment where it was now that it has no
	// collection to follow.
	const float3 before = seg->pos;
	EXPECT_TRUE(seg->deleteMe);
	EXPECT_EQ(seg->collection, nullptr);
	seg->Update();
	EXPECT_EQ(float3(seg->pos), before);
	CExpGenSpawnable::GetPrimaryRenderBuffer().Clear();
	ProjectileDraw::CShieldBubbleFrames frames;
	// The camera sees everything, so the missing collection is what keeps this segment out of the
	// buffer.
	ProjectileDraw::DrawShieldSegment(*seg, frames, 1, float3(u->pos), Camera());
	EXPECT_TRUE(CExpGenSpawnable::GetPrimaryRenderBuffer().vertices.empty());
	projectileHandler.Update();
	// The 60 marked segments leave in the handler's pass, and the other 39 bubbles keep theirs.
	EXPECT_EQ(projectileHandler.GetProjectilesOf<ShieldSegmentProjectile>().size(), 39u * 60u);
}

TEST_F(ShieldSegmentTest, ASegmentDrawsEightQuadsOnceTheFrameAllowsTheBubble)
{
	CPlasmaRepulser* s = ArmShield(carrier, BubbleDef());
	ShieldSegmentCollection& col = CollectionOf(s);
	// Needed before any drawing, since the colour starts with alpha 0 and such a bubble is
	// skipped.
	col.UpdateColor();
	ASSERT_EQ(col.color.a, 255);
	CpuRenderBuffer<VA_TYPE_PROJ>& rb = CExpGenSpawnable::GetPrimaryRenderBuffer();
	CShieldDrawingGame game;
	ProjectileDraw::CShieldBubbleFrames frames;
	std::uint32_t frame = 1;
	// the unit drawn 3 above its simulated place
	const float3 drawnAt = float3(carrier->pos) + float3(0.0f, 3.0f, 0.0f);
	const float3 c = ProjectileDraw::ShieldDrawPos(col, drawnAt);

	for (ShieldSegmentProjectile* seg : col.shieldSegments)
		ProjectileDraw::DrawShieldSegment(*seg, frames, frame, drawnAt, Camera());
	EXPECT_EQ(game.questions, 1) << "one decision per draw frame for the whole bubble";
	// A grid of 3 by 5 vertices has 2 by 4 cells, so a segment makes 8 quads of 4 vertices and 6
	// indices, two triangles each.
	EXPECT_EQ(rb.vertices.size(), 60u * 8u * 4u);
	EXPECT_EQ(rb.indices.size(), 60u * 8u * 6u);

	// the quads of one segment: corners i, i+1, i+6, i+5 of the grid, in the colour, on the page
	rb.Clear();
	ShieldSegmentProjectile* seg = col.shieldSegments[23];
	ProjectileDraw::DrawShieldSegment(*seg, frames, frame, drawnAt, Camera());
	ASSERT_EQ(rb.vertices.size(), 32u);
	// Adding 5 moves up one row, so this order walks around the cell instead of crossing it.
	const int order[4] = {0, 1, 6, 5};
	for (int q = 0; q < 8; ++q) {
		// The fifth column starts no quad, so i runs 0 to 3 and then 5 to 8. Quad 5 starts at 6
		// and uses the corners 6, 7, 12 and 11.
		const int i = (q / 4) * 5 + q % 4;
		for (int k = 0; k < 4; ++k) {
			const VA_TYPE_PROJ& v = rb.vertices[static_cast<std::size_t>(q * 4 + k)];
			ExpectNear(v.pos, c + seg->vertices[i + order[k]] * 50.0f, "corner");
			EXPECT_FLOAT_EQ(v.uvw.x, seg->texCoors[i + order[k]].first);
			EXPECT_FLOAT_EQ(v.uvw.y, seg->texCoors[i + order[k]].second);
			EXPECT_EQ(v.uvw.z, 1.0f) << "the noise's page";
			EXPECT_EQ(v.color.i, col.color.i);
		}
	}

	// the camera is asked about the sphere twice the shield's radius around the drawn muzzle
	struct Case {
		const char* why;
		bool drawn;
		void (*apply)(CPlasmaRepulser*, ShieldSegmentCollection&, CShieldDrawingGame&, SProjectileDrawCamera&,
		              const float3&);
	};
	const Case cases[] = {
	    {"seen", true, [](CPlasmaRepulser*, ShieldSegmentCollection&, CShieldDrawingGame&, SProjectileDrawCamera&,
	                      const float3&) {}},
	    {"just reaching into the view", true,
	     [](CPlasmaRepulser*, ShieldSegmentCollection&, CShieldDrawingGame&, SProjectileDrawCamera& cam,
	        const float3& centre) { cam = Camera(false, centre.x + 99.9f); }},
	    {"out of the camera's view", false,
	     [](CPlasmaRepulser*, ShieldSegmentCollection&, CShieldDrawingGame&, SProjectileDrawCamera& cam,
	        const float3& centre) { cam = Camera(false, centre.x + 100.1f); }},
	    {"switched off", false,
	     [](CPlasmaRepulser* sh, ShieldSegmentCollection&, CShieldDrawingGame&, SProjectileDrawCamera&,
	        const float3&) { sh->isEnabled = false; }},
	    {"alpha 0", false,
	     [](CPlasmaRepulser*, ShieldSegmentCollection& cl, CShieldDrawingGame&, SProjectileDrawCamera&,
	        const float3&) { cl.color.a = 0; }},
	    {"game code draws it itself", false,
	     [](CPlasmaRepulser*, ShieldSegmentCollection&, CShieldDrawingGame& g, SProjectileDrawCamera&,
	        const float3&) { g.drawsItself = true; }},
	};
	for (const Case& k : cases) {
		SCOPED_TRACE(k.why);
		// Undoes what the previous case changed; UpdateColor also restores the alpha that one case
		// sets to 0.
		s->isEnabled = true;
		game.drawsItself = false;
		col.UpdateColor();
		SProjectileDrawCamera cam = Camera();
		k.apply(s, col, game, cam, c);
		// Without a new frame number the decision of the previous case would still hold and the
		// changed state would go unnoticed.
		++frame;
		rb.Clear();
		for (ShieldSegmentProjectile* p : col.shieldSegments)
			ProjectileDraw::DrawShieldSegment(*p, frames, frame, drawnAt, cam);
		EXPECT_EQ(rb.vertices.size(), k.drawn ? 60u * 8u * 4u : 0u);
	}

	// the decision holds for its draw frame, and is taken again in the next
	s->isEnabled = true;
	// The last case leaves game code drawing the shield, which would refuse the bubble in every
	// frame below.
	game.drawsItself = false;
	col.UpdateColor();
	++frame;
	// The refusal comes first on purpose: the next call passes a camera that sees the bubble, yet
	// must return the stored answer.
	EXPECT_FALSE(frames.Decide(col, frame, drawnAt, Camera(false, c.x + 100.1f)).shown);
	EXPECT_FALSE(frames.Decide(col, frame, drawnAt, Camera()).shown) << "kept for the frame";
	EXPECT_TRUE(frames.Decide(col, frame + 1, drawnAt, Camera()).shown);
}
