// Tracers: their flight and life, the drawn streak's length and colour, and
// their weight in the particle count.
#include "Rendering/Env/Particles/Effects/TracerProjectile.h"
#include "EffectTestUtil.h"

#include <gtest/gtest.h>

namespace {
// Adds the tracers' own line buffer to the clean-up. It is static and separate from the effects'
// quad buffer, so streaks left in it would show up in the next test's vertex counts.
class TracerProjectileTest : public CEffectWorldTest {
protected:
	void TearDown() override
	{
		CTracerProjectile::GetLinesRB().Clear();
		CEffectWorldTest::TearDown();
	}
};
} // namespace

TEST_F(TracerProjectileTest, LivesUntilItsLengthFallsBelowZero)
{
	struct Case {
		float length;
		float speed;
		int updates;
		const char* why;
	};
	// Each update takes the speed off the length, and only a negative length ends the tracer: 20
	// goes 15, 10, 5, 0, -5 and 22 goes 17, 12, 7, 2, -3, five updates each.
	const Case cases[] = {
	    {20.0f, 5.0f, 5, "reaching 0 is not enough: floor(20 / 5) + 1"},
	    {22.0f, 5.0f, 5, "floor(22 / 5) + 1"},
	    {0.0f, 5.0f, 1, "no length: gone in the first update"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		auto* t = static_cast<CTracerProjectile*>(CExpGenSpawnable::CreateSpawnable(12));
		ASSERT_NE(t, nullptr);
		// Set before Init, which derives speedf from it.
		t->speed = float4(c.speed, 0.0f, 0.0f, 0.0f);
		t->length = c.length;
		t->Init(nullptr, float3(100, 50, 100));
		EXPECT_EQ(t->speedf, c.speed);
		EXPECT_EQ(t->GetProjectilesCount(), 100);
		int updates = 0;
		// The bound turns a tracer that never ends into a failed count instead of a hang.
		while (!t->deleteMe && updates < 100) {
			t->Update();
			++updates;
		}
		EXPECT_EQ(updates, c.updates);
	}
	CTracerProjectile* still = NewProjectile<CTracerProjectile>(nullptr, float3(), float3(), 10.0f);
	for (int i = 0; i < 50; ++i)
		still->Update();
	EXPECT_FALSE(still->deleteMe) << "without speed it never loses length";
}

TEST_F(TracerProjectileTest, StreakIsCappedAtThree)
{
	CTracerProjectile* t = NewProjectile<CTracerProjectile>(nullptr, float3(0, 50, 0), float3(5, 0, 0), 100.0f);
	ASSERT_NE(t, nullptr);
	// the flight adds 5 a frame; the cap holds from the first update, drawn or not
	const float lengths[][2] = {{3.0f, 3.0f}, {3.0f, 3.0f}};
	CpuRenderBuffer<VA_TYPE_TC>& rb = CTracerProjectile::GetLinesRB();
	// The first value is expected between Update and Draw, the second after Draw.
	for (const auto& [before, drawn] : lengths) {
		t->Update();
		EXPECT_EQ(t->drawLength, before);
		// Cleared for each pass so that vertices 0 and 1, the head and the tail of the streak,
		// come from this Draw.
		rb.Clear();
		t->Draw(t->pos);
		EXPECT_EQ(t->drawLength, drawn);
		ASSERT_EQ(rb.NumVertices(), 2u);
		EXPECT_EQ(rb.vertices[0].pos, t->pos);
		EXPECT_NEAR(rb.vertices[1].pos.x, t->pos.x - 3.0f, 1e-4f) << "back along the flight";
		const SColor c = rb.vertices[1].color;
		EXPECT_EQ((std::array<int, 4>{c.r, c.g, c.b, c.a}), (std::array<int, 4>{255, 255, 25, 102}));
		EXPECT_EQ(rb.vertices[0].u, 1.0f / 16.0f);
	}
	EXPECT_EQ(Quads(), 0u) << "not in the effects' quad buffer";
}
