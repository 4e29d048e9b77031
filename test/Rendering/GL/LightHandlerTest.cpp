// The dynamic light pool on Mesa's software renderer with the light calls
// recorded: refusals, eviction by priority, one ageing per simulation frame,
// lifetimes, decay, the slot count the driver allows, and a followed object's
// death reaching the light after every synced listener.
#include "Rendering/GL/LightHandler.h"

#include "GLTestFixture.h"
#include "Rendering/GLRecorder.h"
#include "Sim/World/GlobalSynced.h"

#include <gtest/gtest.h>

namespace {
// The defaults pass every check in AddLight as long as ttl is above 0, so a test spoils just the
// one field it is about. Priority is unsigned, which makes the default of 0 the lowest there is.
GL::Light MakeLight(std::uint32_t ttl, std::uint32_t priority = 0)
{
	GL::Light light;
	light.ttl = ttl;
	light.radius = 10.0f;
	light.priority = priority;
	light.diffuseColor = float4(1.0f, 0.5f, 0.25f, 1.0f);
	return light;
}

/// Counts the GL_POSITION sends of one GL light.
std::size_t PositionSends(const CGLRecorder& rec, GLenum light)
{
	// The recorder keeps arguments as text, so the light is compared in the same hexadecimal form:
	// GL_LIGHT0 becomes "0x4000". The longest result, "0x" with eight digits and the terminator,
	// takes 11 of the 16 characters. 0x1203 is GL_POSITION.
	char lightText[16];
	std::snprintf(lightText, sizeof(lightText), "0x%x", light);
	std::size_t n = 0;
	for (const SGLCall& call : rec.CallsOf("glLightfv"))
		n += (call.args[0] == lightText && call.args[1] == "0x1203") ? 1 : 0;
	return n;
}
} // namespace

class LightHandlerTest : public RealGLTest {
protected:
	void SetUp() override
	{
		RealGLTest::SetUp();
		// The frame number is global and outlives the test, so TearDown puts it back.
		savedFrame = gs->frameNum;
		gs->frameNum = 100;
	}
	void TearDown() override { gs->frameNum = savedFrame; }

	// As a member of the derived fixture it is destroyed before the base's context and rendering
	// state, which it may still need.
	GL::LightHandler handler;
	int savedFrame = 0;
};

TEST_F(LightHandlerTest, SlotsAreTheLightsTheDriverHasFromTheBase)
{
	struct Case {
		std::uint32_t base, count, slots;
		const char* why;
	};
	// The expected slots are the smaller of count and 8 - base: {2, 16} gives min(16, 6) = 6. All
	// of it is unsigned, so for base 12 a bare 8 - 12 would become a huge number instead of 0.
	const Case cases[] = {
	    {2, 16, 6, "GL_LIGHT2 to GL_LIGHT7 of 8"},
	    {0, 3, 3, "fewer asked than there are"},
	    {8, 4, 0, "a base at the limit leaves none"},
	    {12, 4, 0, "a base past the limit does not wrap around"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		GL::LightHandler h;
		h.Init(c.base, c.count);
		EXPECT_EQ(h.GetMaxLights(), c.slots);
		if (c.slots > 0)
			EXPECT_NE(h.AddLight(MakeLight(5)), ~0u);
		else
			EXPECT_EQ(h.AddLight(MakeLight(5)), ~0u);
	}
	// A GL light past the driver's limit would have raised GL_INVALID_ENUM in one of the rounds.
	EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(LightHandlerTest, LightsWithoutLifeRadiusOrWeightAreRefused)
{
	handler.Init(0, 4);
	GL::Light noLife = MakeLight(0);
	GL::Light noRadius = MakeLight(5);
	noRadius.radius = 0.0f;
	GL::Light noWeight = MakeLight(5);
	// 3 * 0.05 * 0.05 = 0.0075, just under the limit of 0.01.
	noWeight.intensityWeight = float3(0.05f, 0.05f, 0.05f);
	EXPECT_EQ(handler.AddLight(noLife), ~0u);
	EXPECT_EQ(handler.AddLight(noRadius), ~0u);
	EXPECT_EQ(handler.AddLight(noWeight), ~0u) << "a squared weight of 0.01 or less is too little";
	// The three refusals used up neither an id nor a slot: the first accepted light gets id 0 and
	// GL_LIGHT0.
	const std::uint32_t id = handler.AddLight(MakeLight(5));
	EXPECT_EQ(id, 0u);
	ASSERT_NE(handler.GetLight(id), nullptr);
	EXPECT_EQ(handler.GetLight(id)->glLightID, static_cast<GLuint>(GL_LIGHT0));
	EXPECT_EQ(handler.GetLight(99), nullptr);
}

TEST_F(LightHandlerTest, AFullPoolEvictsTheFirstLowestPriorityBelowTheNewOne)
{
	handler.Init(0, 3);
	// The pool is now full: a (priority 3) on GL_LIGHT0, b (1) on GL_LIGHT1, c (1) on GL_LIGHT2.
	const std::uint32_t a = handler.AddLight(MakeLight(9, 3));
	const std::uint32_t b = handler.AddLight(MakeLight(9, 1));
	const std::uint32_t c = handler.AddLight(MakeLight(9, 1));
	EXPECT_EQ(handler.AddLight(MakeLight(9, 0)), ~0u) << "nothing below priority 0";
	EXPECT_EQ(handler.AddLight(MakeLight(9, 1)), ~0u) << "equal priorities are not evicted";
	const std::uint32_t d = handler.AddLight(MakeLight(9, 5));
	ASSERT_NE(d, ~0u);
	EXPECT_EQ(handler.GetLight(b), nullptr) << "the first of the two lowest";
	EXPECT_NE(handler.GetLight(a), nullptr);
	EXPECT_NE(handler.GetLight(c), nullptr);
	// The newcomer takes over the GL light of the evicted one, under an id of its own.
	EXPECT_EQ(handler.GetLight(d)->glLightID, static_cast<GLuint>(GL_LIGHT1));
}

TEST_F(LightHandlerTest, LightsAgeOncePerSimulationFrameAndLiveTheirLifetime)
{
	handler.Init(0, 2);
	const std::uint32_t id = handler.AddLight(MakeLight(3));
	CGLRecorder rec;
	GL_RECORD(rec, Lightfv);
	std::vector<std::size_t> sendsPerFrame;
	// With a lifetime of 3 the light has ages 0, 1, 2 and 3 in rounds 0 to 3 and is sent by both
	// updates of each. In round 4 its age passes 3, so nothing more is sent.
	for (int frame = 0; frame < 6; frame++) {
		rec.Clear();
		// Two drawn frames within one simulation frame.
		handler.Update();
		handler.Update();
		sendsPerFrame.push_back(PositionSends(rec, GL_LIGHT0));
		if (frame < 4) {
			EXPECT_EQ(handler.GetLight(id)->age, static_cast<std::uint32_t>(frame)) << "one ageing per frame";
		}
		gs->frameNum++;
	}
	EXPECT_EQ(sendsPerFrame, (std::vector<std::size_t>{2, 2, 2, 2, 0, 0})) << "ages 0 to 3 are sent";
	// Unlike an evicted id, that of an expired light still finds its slot, here with the lifetime
	// set to 0.
	EXPECT_EQ(handler.GetLight(id)->ttl, 0u) << "freed when its age passed its lifetime";
	EXPECT_NE(handler.AddLight(MakeLight(3)), ~0u);
}

TEST_F(LightHandlerTest, ColoursDecayByTheirKindAndStayAboveZero)
{
	handler.Init(0, 1);
	GL::Light light = MakeLight(50);
	light.ambientColor = float4(0.8f, 0.4f, 0.2f, 1.0f);
	light.ambientDecayRate = float3(0.5f, 0.5f, 0.5f);
	light.diffuseColor = float4(0.25f, 0.15f, 0.05f, 1.0f);
	light.diffuseDecayRate = float3(0.1f, 0.1f, 0.1f);
	// The first component makes the ambient colour decay by multiplying, the second the diffuse
	// colour by subtracting. Over three frames ambient x goes 0.8, 0.4, 0.2, 0.1, and diffuse y
	// goes 0.15, 0.05, then stops at 0 instead of -0.05.
	light.decayFunctionType = float3(1.0f, 0.0f, 1.0f);
	const std::uint32_t id = handler.AddLight(light);
	for (int frame = 0; frame < 3; frame++) {
		// The frame moves on before each update, so all three updates age the light.
		gs->frameNum++;
		handler.Update();
	}
	const GL::Light& aged = *handler.GetLight(id);
	EXPECT_FLOAT_EQ(aged.ambientColor.x, 0.1f);
	EXPECT_FLOAT_EQ(aged.ambientColor.z, 0.025f);
	EXPECT_EQ(aged.ambientColor.w, 0.0f) << "multiplying zeroes alpha";
	EXPECT_NEAR(aged.diffuseColor.x, 0.0f, 1e-6f) << "0.25 - 3 * 0.1, clamped";
	EXPECT_EQ(aged.diffuseColor.y, 0.0f);
	EXPECT_EQ(aged.diffuseColor.w, 1.0f) << "subtracting keeps alpha";
}

TEST_F(LightHandlerTest, AFollowedObjectsDeathReachesTheLightAfterSyncedListeners)
{
	// Notes, at the moment it is told of the death, whether the light still holds its pointer to
	// the object. That makes the order of the notifications visible.
	struct CListener : CObject {
		const GL::Light* light = nullptr;
		bool lightStillFollowed = false;
		void DependentDied(CObject*) override { lightStillFollowed = light->trackObject != nullptr; }
	};
	handler.Init(0, 1);
	auto followed = std::make_unique<CObject>();
	CListener listener;
	listener.AddDeathDependence(followed.get(), DependenceType::Attacker);

	GL::Light light = MakeLight(50);
	light.trackObject = followed.get();
	const std::uint32_t id = handler.AddLight(light);
	// The local light lets go of the object, so that only the slot's own dependence is left to be
	// tested.
	light.trackObject = nullptr;
	light.DeleteDeathDependence(followed.get(), DependenceType::LightTracking);
	const GL::Light* slot = handler.GetLight(id);
	listener.light = slot;
	ASSERT_EQ(slot->GetListening(DependenceType::LightTracking).size(), 1u) << "the slot follows for itself";

	followed.reset();
	EXPECT_TRUE(listener.lightStillFollowed) << "synced listeners are told first";
	EXPECT_EQ(slot->trackObject, nullptr);
	// The light still has lifetime left, so this update runs over a light whose object is gone.
	handler.Update();
}
