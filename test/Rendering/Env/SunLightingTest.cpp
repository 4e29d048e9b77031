/*
 * Checks the sun's lighting values and the sky light's direction frame. The lighting cases change
 * members by name, from a loaded map or by assignment, then compare them one at a time or as whole
 * objects through the class's own equality. Cases that touch the global instance begin and end
 * with it reset, and a probe client counts the events its assignments raise. The sky light cases
 * build their objects directly and need no map.
 */
#include "Rendering/Env/SunLighting.h"
#include "Rendering/Env/SkyLight.h"

#include "LuaHosting/EventClient.h"
#include "LuaHosting/EventHandler.h"
#include "Map/MapTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {
// Registered for exactly as long as it lives. AddClient is called from the constructor body, when
// calls is already zero and this class's overrides are in force; the destructor unregisters, since
// a client left behind would dangle.
class CSunProbe : public CEventClient {
public:
	CSunProbe() : CEventClient("SunProbe", 1, false) { eventHandler.AddClient(this); }
	~CSunProbe() override { eventHandler.RemoveClient(this); }
	bool WantsEvent(const std::string& name) override { return name == "SunChanged"; }
	void SunChanged() override { ++calls; }
	int calls = 0;
};

/// The global instance put back to its start state around each case.
class SunLightingTest : public CLoadedMapTest {
protected:
	SunLightingTest() { sunLightingInst->Reset(); }
	// A probe declared in a test body is destroyed before this runs, so the closing reset cannot
	// add to its count. The reset also clears the NaN that one case leaves in the global instance.
	~SunLightingTest() override { sunLightingInst->Reset(); }
};

// Multiplies by 33 and adds each character, wrapping modulo 2^32. The cast through int8_t makes
// bytes above 127 count as negative whether or not plain char is signed, and constexpr lets a
// collision be proved at compile time.
constexpr uint32_t Djb2(const char* s)
{
	uint32_t h = 5381;
	for (; *s != 0; ++s)
		h = h * 33 + static_cast<uint32_t>(static_cast<int8_t>(*s));
	return h;
}

// Each component is checked within four units in the last place, so a failure names the one that
// is off.
void ExpectFloat4(const float4& v, const float4& want)
{
	EXPECT_FLOAT_EQ(v.x, want.x);
	EXPECT_FLOAT_EQ(v.y, want.y);
	EXPECT_FLOAT_EQ(v.z, want.z);
	EXPECT_FLOAT_EQ(v.w, want.w);
}
} // namespace

TEST_F(SunLightingTest, SetValueAcceptsItsNamesByHashAndNothingElse)
{
	const float4 v(0.1f, 0.2f, 0.3f, 0.4f);
	// An accepted row sets exactly one of the two member pointers, a refused row neither.
	struct SCase {
		const char* name;
		bool accepted;
		float4 CSunLighting::*colour;
		float CSunLighting::*scalar;
		const char* why;
	};
	const SCase cases[] = {
	    {"unitDiffuseColor", true, &CSunLighting::modelDiffuseColor, nullptr,
	     "the map info's name of the model colour"},
	    {"modelDiffuseColor", true, &CSunLighting::modelDiffuseColor, nullptr, "its model name"},
	    {"unitAmbientColor", true, &CSunLighting::modelAmbientColor, nullptr, "ambient by its unit name"},
	    {"modelSpecularColor", true, &CSunLighting::modelSpecularColor, nullptr, "specular by its model name"},
	    {"groundSpecularColor", true, &CSunLighting::groundSpecularColor, nullptr, "a ground colour"},
	    {"modelShadowDensity", true, nullptr, &CSunLighting::modelShadowDensity, "a scalar takes x alone"},
	    {"groundShadowDensity", true, nullptr, &CSunLighting::groundShadowDensity, "the ground density"},
	    {"specularExponent", true, nullptr, &CSunLighting::specularExponent, "the exponent"},
	    {"unitShadowDensity", false, nullptr, nullptr, "the map info's key is not a setter name"},
	    {"", false, nullptr, nullptr, "an empty name"},
	    {"groundambientcolor", false, nullptr, nullptr, "names are case-sensitive"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		CSunLighting sl;
		const CSunLighting before(sl);
		EXPECT_EQ(sl.SetValue(c.name, v), c.accepted);
		if (c.colour != nullptr)
			ExpectFloat4(sl.*c.colour, v);
		if (c.scalar != nullptr) {
			EXPECT_FLOAT_EQ(sl.*c.scalar, 0.1f);
			// nothing else moved: put the one member back and compare the rest
			sl.*c.scalar = 0.0f;
		}
		// Default colours equal float4(), so this undoes the one accepted change. A refused name
		// reaches the comparison below with the object untouched.
		if (c.colour != nullptr)
			sl.*c.colour = float4();
		EXPECT_TRUE(sl == before);
	}
}

TEST_F(SunLightingTest, NamesAreMatchedByTheirHashAlone)
{
	EXPECT_EQ(Djb2("specularExponent"), 2502407445u);
	// 'o' * 33 + 'S' == 'n' * 33 + 't': the same hash, another text
	static_assert(Djb2("specularExponeoS") == Djb2("specularExponent"));
	CSunLighting sl;
	// The two endings contribute the same 3746 to the hash (111 * 33 + 83 and 110 * 33 + 116), so
	// the misspelt name sets specularExponent from x.
	EXPECT_TRUE(sl.SetValue("specularExponeoS", float4(7.0f, 0.0f, 0.0f, 0.0f)));
	EXPECT_FLOAT_EQ(sl.specularExponent, 7.0f);
}

TEST_F(SunLightingTest, InitCopiesTheMapLightingKeepingTheAlphaOfRgbColours)
{
	LoadMap(MakeMapSpec(128, 128, [](int, int) { return uint16_t(0); }), R"(return {lighting = {
		groundAmbientColor = {0.1, 0.2, 0.3}, groundDiffuseColor = {0.4, 0.5, 0.6},
		groundSpecularColor = {0.7, 0.8, 0.9}, unitAmbientColor = {0.15, 0.25, 0.35},
		unitDiffuseColor = {0.45, 0.55, 0.65}, unitSpecularColor = {0.75, 0.85, 0.95},
		specularExponent = 12, groundShadowDensity = 0.3, unitShadowDensity = 0.6}})");
	CSunLighting sl;
	// Marks the alphas with a value the map does not supply, so a colour written as RGB alone
	// still shows 0.5 afterwards.
	for (float4* c : sl.colors)
		c->w = 0.5f;
	sl.updated = false;
	sl.Init();
	ExpectFloat4(sl.groundAmbientColor, {0.1f, 0.2f, 0.3f, 0.5f});
	ExpectFloat4(sl.groundDiffuseColor, {0.4f, 0.5f, 0.6f, 0.5f});
	ExpectFloat4(sl.groundSpecularColor, {0.7f, 0.8f, 0.9f, 0.5f});
	// Unit ambient and unit diffuse end with alpha 1, so Init writes all four of their components;
	// the other four colours keep the 0.5.
	ExpectFloat4(sl.modelAmbientColor, {0.15f, 0.25f, 0.35f, 1.0f});
	ExpectFloat4(sl.modelDiffuseColor, {0.45f, 0.55f, 0.65f, 1.0f});
	ExpectFloat4(sl.modelSpecularColor, {0.75f, 0.85f, 0.95f, 0.5f});
	EXPECT_FLOAT_EQ(sl.specularExponent, 12.0f);
	EXPECT_FLOAT_EQ(sl.groundShadowDensity, 0.3f);
	EXPECT_FLOAT_EQ(sl.modelShadowDensity, 0.6f);
	EXPECT_TRUE(sl.updated);
}

TEST_F(SunLightingTest, TheGlobalInstanceFiresSunChangedOnlyForRealChanges)
{
	CSunProbe probe;
	CSunLighting copy(*sunLightingInst);
	// colors holds pointers to the object's own members. A copy that took over the source's
	// pointers would write into the global instance.
	EXPECT_NE(copy.colors[0], sunLightingInst->colors[0]);
	EXPECT_EQ(copy.colors[4], &copy.modelDiffuseColor);

	sunLightingInst->updated = false;
	*sunLightingInst = copy;
	EXPECT_EQ(probe.calls, 0) << "equal values";

	copy.groundDiffuseColor.y += 2e-5f;
	*sunLightingInst = copy;
	EXPECT_EQ(probe.calls, 1) << "a change below the float4 tolerance still counts";
	*sunLightingInst = copy;
	EXPECT_EQ(probe.calls, 1) << "the same values again";
	EXPECT_FLOAT_EQ(sunLightingInst->groundDiffuseColor.y, 2e-5f);
	EXPECT_FALSE(sunLightingInst->updated) << "copying leaves the flag alone";

	// Both assignments below fire, the second too although nothing changed in between: 1 + 2 = 3
	// calls.
	copy.modelShadowDensity = std::numeric_limits<float>::quiet_NaN();
	*sunLightingInst = copy;
	*sunLightingInst = copy;
	EXPECT_EQ(probe.calls, 3) << "a NaN member never equals itself";

	CSunLighting other;
	// The event belongs to the global instance: other receives different values here and the count
	// stays at 3.
	other = copy;
	other = CSunLighting();
	EXPECT_EQ(probe.calls, 3) << "copies never fire";
}

TEST_F(SunLightingTest, EqualityIsExactAndCoversEveryMember)
{
	struct SCase {
		void (*edit)(CSunLighting&);
		const char* why;
	};
	const SCase cases[] = {
	    {[](CSunLighting& s) { s.groundAmbientColor.w = 1e-30f; }, "a colour's alpha"},
	    {[](CSunLighting& s) { s.modelSpecularColor.x = 1e-30f; }, "the last colour"},
	    {[](CSunLighting& s) { s.specularExponent = 1.0f; }, "the exponent"},
	    {[](CSunLighting& s) { s.groundShadowDensity = 0.5f; }, "the ground density"},
	    {[](CSunLighting& s) { s.modelShadowDensity = 0.5f; }, "the model density"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		CSunLighting a;
		CSunLighting b;
		EXPECT_TRUE(a == b);
		c.edit(b);
		EXPECT_FALSE(a == b);
		// Assignment has to carry the edited member over; one it left out would keep a and b
		// unequal.
		a = b;
		EXPECT_TRUE(a == b);
	}
	CSunLighting z;
	z.groundAmbientColor.x = -0.0f;
	EXPECT_TRUE(z == CSunLighting()) << "ordinary float comparison: -0 equals 0";
}

TEST(SkyLight, PolarFrameUsesTheApproximateNormalisation)
{
	struct SCase {
		float4 dir;
		float3 axisZ;
		float3 axisX;
		float3 polar;
		float tol;
		const char* why;
	};
	// axisZ points horizontally towards the sun, axisX is (-z, 0, x) of it, and polar holds height
	// in y and horizontal length in z: (0.6, 0.8, 0) gives an axisZ near +x and a polar of (0,
	// 0.8, 0.6). Overhead there is no horizontal part, and +x takes its place.
	const SCase cases[] = {
	    {{0.0f, 1.0f, 0.0f, 1.0f}, {0.9999956f, 0, 0}, {0, 0, 0.9999956f}, {0, 1, 0}, 2e-7f, "straight overhead"},
	    {{0.6f, 0.8f, 0.0f, 1.0f}, {0.9999981f, 0, 0}, {0, 0, 0.9999981f}, {0, 0.8f, 0.6f}, 2e-7f, "towards +x"},
	    {{0.0f, 0.6f, -0.8f, 1.0f}, {0, 0, -1.0f}, {1.0f, 0, 0}, {0, 0.6f, 0.8f}, 1e-5f, "towards -z"},
	};
	for (const SCase& c : cases) {
		SCOPED_TRACE(c.why);
		ISkyLight l(c.dir);
		l.CalcPolarLightDir();
		for (int i = 0; i < 3; ++i) {
			EXPECT_NEAR(l.polarAxisZ[i], c.axisZ[i], c.tol) << i;
			EXPECT_NEAR(l.polarAxisX[i], c.axisX[i], c.tol) << i;
			EXPECT_NEAR(l.polarLightDir[i], c.polar[i], 1e-6f) << i;
		}
	}
	// a horizontal part too short to normalise is kept as it is
	ISkyLight tiny(float4(1e-7f, 1.0f, 0.0f, 1.0f));
	tiny.CalcPolarLightDir();
	// Normalising would have given about 1. An exactly zero horizontal part is different: it
	// becomes +x, as in the overhead case.
	EXPECT_FLOAT_EQ(tiny.polarAxisZ.x, 1e-7f);
}

TEST(SkyLight, StartsFromTheMapSunWithAZeroPreviousDirection)
{
	const ISkyLight l(float4(0.0f, 0.6f, 0.8f, 0.5f));
	EXPECT_FLOAT_EQ(l.lightDir.w, 0.5f);
	EXPECT_EQ(l.prevLightDir.x, 0.0f);
	EXPECT_EQ(l.prevLightDir.w, 0.0f);
	// The axis stays zero until CalcPolarLightDir is called; the constructor does not compute it.
	EXPECT_EQ(l.polarAxisZ.x, 0.0f);
}
