// The simple particle system: its emission cone, the draws it takes from the
// unsynced generator, the motion and life of its particles, the quads it draws
// facing the camera or its flight, and the answers to content it cannot use.
#include "Rendering/Env/Particles/Effects/SimpleParticleSystem.h"
#include "../../System/Log/LogCapture.h"
#include "EffectTestUtil.h"
#include "System/GlobalRNG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {
class SimpleParticleSystemTest : public CEffectWorldTest {
protected:
	/// A system made as a generator makes it: by class id, members written, then Init.
	CSimpleParticleSystem* Spawn(const float3& at, int count, float emitRot = 0.0f, const float3& axis = {0, 1, 0})
	{
		auto* s = static_cast<CSimpleParticleSystem*>(CExpGenSpawnable::CreateSpawnable(8));
		EXPECT_NE(s, nullptr);
		s->emitVector = axis;
		s->emitRot = emitRot;
		s->particleSpeed = 2.0f;
		s->particleLife = 10.0f;
		s->particleSize = 1.0f;
		s->airdrag = 1.0f;
		s->sizeMod = 1.0f;
		s->numParticles = count;
		s->texture = effectResources.textureAtlas->GetTexture("heatcloud");
		s->colorMap = effectResources.colorMaps->LoadFromDefString("1 0 0 1 0 0 1 1");
		s->Init(nullptr, at);
		return s;
	}
	static bool Logged(const CLogCapture& log, const std::string& text)
	{
		const std::vector<std::string> texts = log.Texts();
		return std::any_of(texts.begin(), texts.end(),
		                   [&](const std::string& t) { return t.find(text) != std::string::npos; });
	}
};
} // namespace

TEST_F(SimpleParticleSystemTest, ConeOpensAboutTheAxisWithFiveDrawsPerParticle)
{
	guRNG.SetSeed(11, true);
	CSimpleParticleSystem* along = Spawn(float3(100, 50, 100), 3);
	for (const auto& p : along->particles) {
		EXPECT_NEAR(p.speed.x, 0.0f, 1e-5f);
		EXPECT_NEAR(p.speed.y, 2.0f, 1e-3f) << "no spread: along the axis";
		EXPECT_EQ(p.pos, float3(100, 50, 100)) << "at the offset Init was given";
	}
	// the next draw is the sixteenth of the seed: five per particle
	guRNG.SetSeed(11, true);
	for (int i = 0; i < 15; ++i)
		(void)guRNG.NextInt(1u << 24);
	const std::uint32_t expected = guRNG.NextInt(1u << 24);
	guRNG.SetSeed(11, true);
	Spawn(float3(), 3);
	EXPECT_EQ(guRNG.NextInt(1u << 24), expected);

	// emitRot 90 about (0, 1, 0): a = (0, 0, -1), b = (-1, 0, 0) span the horizontal plane
	CSimpleParticleSystem* flat = Spawn(float3(), 8, 90.0f);
	for (const auto& p : flat->particles) {
		EXPECT_NEAR(p.speed.y, 0.0f, 0.01f);
		EXPECT_NEAR(float3(p.speed).Length(), 2.0f, 0.02f);
	}
	CSimpleParticleSystem* none = Spawn(float3(), 4, 45.0f, float3(0, 0, 0));
	for (const auto& p : none->particles)
		EXPECT_EQ(p.speed, float3()) << "a zero axis gives no start speed";
}

TEST_F(SimpleParticleSystemTest, ParticlesMoveSlowDieAndEndTheSystem)
{
	CSimpleParticleSystem* s = Spawn(float3(0, 10, 0), 2);
	s->airdrag = 0.0f;
	s->gravity = float3(0, -0.5f, 0);
	s->Update();
	s->Update();
	EXPECT_NEAR(s->particles[0].pos.y, 12.0f, 1e-4f) << "airdrag 0: moved once by the start speed";
	EXPECT_FALSE(s->deleteMe);

	CSimpleParticleSystem* brief = Spawn(float3(), 2);
	for (auto& p : brief->particles)
		p.decayrate = 1.0f / 0.0f;
	brief->Update();
	EXPECT_FALSE(brief->deleteMe) << "alive at the start of the update";
	brief->Update();
	EXPECT_TRUE(brief->deleteMe) << "a life of 0 ends in the first update";

	CSimpleParticleSystem* empty = Spawn(float3(), 0);
	empty->Update();
	EXPECT_TRUE(empty->deleteMe);
	EXPECT_EQ(empty->GetProjectilesCount(), 0);
}

TEST_F(SimpleParticleSystemTest, ContentItCannotUseIsReplacedWithAWarning)
{
	struct Case {
		int count;
		int expected;
		bool warned;
	};
	const Case cases[] = {{-5, 0, true}, {20000, CSimpleParticleSystem::MaxParticles, true}, {3, 3, false}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.count);
		CLogCapture log;
		CSimpleParticleSystem* s = Spawn(float3(), c.count);
		EXPECT_EQ(s->numParticles, c.expected);
		EXPECT_EQ(s->particles.size(), static_cast<std::size_t>(c.expected));
		EXPECT_EQ(!log.Texts().empty(), c.warned);
	}

	CLogCapture log;
	auto* s = static_cast<CSimpleParticleSystem*>(CExpGenSpawnable::CreateSpawnable(8));
	ASSERT_NE(s, nullptr);
	s->numParticles = 1;
	s->Init(nullptr, float3());
	EXPECT_TRUE(Logged(log, "[CSimpleParticleSystem::Init] no color-map specified"));
	EXPECT_TRUE(Logged(log, "[CSimpleParticleSystem::Init] no texture specified"));
	ASSERT_NE(s->colorMap, nullptr) << "the white placeholder";
	unsigned char rgba[4] = {};
	effectResources.GetColor(s->colorMap, rgba, 0.5f);
	EXPECT_EQ(rgba[0], 255);
	EXPECT_EQ(rgba[3], 255);
}

TEST_F(SimpleParticleSystemTest, DirectionalParticlesFaceTheirFlightExceptInTheShadowPass)
{
	CSimpleParticleSystem* s = Spawn(float3(0, 0, 50), 1);
	s->directional = true;
	struct Case {
		int camType;
		bool alongFlight;
		const char* why;
	};
	const Case cases[] = {{0, true, "the player's view: along the flight"}, {2, false, "the shadow camera's frame"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		Buffer().Clear();
		CProjectileTextures::SetCamera(float3(), float3(0, 0, 1), float3(1, 0, 0), float3(0, 1, 0), c.camType);
		s->Draw(s->pos);
		ASSERT_EQ(Quads(), 1u);
		// the quad's edge from corner 0 to 1 runs along the frame's right vector
		const float3 edge = Corner(0, 1).pos - Corner(0, 0).pos;
		// flying up, seen along +z: the flight's frame turns the right vector onto the flight
		EXPECT_NEAR(edge.y, c.alongFlight ? 2.0f : 0.0f, 1e-3f);
		EXPECT_NEAR(edge.x, c.alongFlight ? 0.0f : 2.0f, 1e-3f);
		EXPECT_EQ(Corner(0, 0).color.r, 255) << "the colour map at life 0";
	}
}
