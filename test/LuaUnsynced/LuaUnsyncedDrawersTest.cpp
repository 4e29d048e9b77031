// The drawer-facing functions of the unsynced API over the unit drawer's test world:
// render lists with the drawer's own flags and their changes, unit and definition
// icons, track marks, model textures and lights; the ground decals over the decal
// data without its atlas; and the map, sky, sun and nano-spray parameters.
#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaMemPool.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "Lua/ScriptHandle.h"
#include "Rendering/Common/ModelDrawerConcept.h"
#include "Rendering/Env/Decals/GroundDecal.h"
#include "Rendering/Env/Decals/GroundDecalDrawer.h"
#include "Rendering/Env/Decals/GroundDecalHandlerData.h"
#include "Rendering/Env/ISky.h"
#include "Rendering/Env/MapRendering.h"
#include "Rendering/Env/Particles/Effects/NanoProjectile.h"
#include "Rendering/Env/SkyLight.h"
#include "Rendering/Env/SunLighting.h"
#include "Rendering/GL/LightHandler.h"
#include "Rendering/GLRecorder.h"
#include "Rendering/IconHandler.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Rendering/Units/UnitDrawerFixture.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "System/Config/ConfigHandler.h"
#include "Sound/EFX.h"
#include "TestTempDir.h"
#include "lib/lua/LuaTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace {
// Each test runs Lua snippets in a real script handle and compares the printed results and the C++
// state behind them. The handle, its context flags and the Lua globals U, E, D, A, B and C last
// for one whole test, so later snippets build on earlier ones.
class LuaUnsyncedDrawersTest : public UnitDrawerTest {
protected:
	void SetUp() override
	{
		// The base fixture has to run first, since Spawn below needs its world.
		UnitDrawerTest::SetUp();
		ConfigHandler::InstantiateWithLocations({dir.Path("tarnelsettings.cfg")}, false);
		handle = std::make_unique<CScriptHandle>("", "ui", false, 2000, &InstallUnsyncedApi);
		luaContextData& d = handle->Context();
		// Control and reading are set apart here: fullRead opens reads while ctrlTeam stays 0.
		// That is why the tests can name the second unit and still expect calls that change it to
		// be ignored.
		d.ctrlTeam = 0;
		d.readAllyTeam = 0;
		d.readTeam = 0;
		d.fullRead = true;
		own = Spawn("tank", 300.0f, 300.0f, 0);
		other = Spawn("tank", 600.0f, 600.0f, 2);
		ASSERT_NE(own, nullptr);
		ASSERT_NE(other, nullptr);
		// The ids become Lua globals, so that most snippets can be constant strings: U is the own
		// unit, E the foreign one and D the own unit's definition.
		Run("U = " + std::to_string(own->id) + " E = " + std::to_string(other->id) +
		    " D = " + std::to_string(own->unitDef->id));
	}
	void TearDown() override
	{
		// The icon handler and the decal drawer are globals that outlive the fixture, so a test's
		// icon or drawer would otherwise leak into the next test. The handle goes before the
		// config and the world it was made in.
		icon::iconHandler.Kill();
		groundDecals.reset();
		handle.reset();
		ConfigHandler::Deallocate();
		UnitDrawerTest::TearDown();
	}

public:
	// Static and public because the decal fixture further down hands the same function to its own
	// handle. Both halves of the API are pushed into one table, which is still on top of the stack
	// when it is given its global name.
	static void InstallUnsyncedApi(lua_State* L)
	{
		lua_newtable(L);
		LuaUnsyncedCtrl::PushEntries(L);
		LuaUnsyncedRead::PushEntries(L);
		lua_setglobal(L, "Tarnel");
	}

protected:
	/// The results joined by tabs, or "error: " and the message without the chunk position.
	std::string Run(const std::string& code)
	{
		// A Lua error starts with the chunk's name and line, as in: error: [string "..."]:1:
		// Invalid icon name. The text up to and including "]:1: " is cut, five characters past the
		// match, which leaves "error: Invalid icon name". A snippet must therefore stay on one
		// line, because an error on its second line would keep its prefix.
		const std::string result = EvalLua(handle->State(), code);
		const std::string::size_type at = result.find("]:1: ");
		return (result.starts_with("error: [string ") && at != std::string::npos) ? "error: " + result.substr(at + 5)
		                                                                          : result;
	}

	CTempDir dir;
	std::unique_ptr<CScriptHandle> handle;
	// Plain pointers to the spawned units, which this fixture does not delete.
	CUnit* own = nullptr;
	CUnit* other = nullptr;
};
} // namespace

TEST_F(LuaUnsyncedDrawersTest, RenderListsReadTheDrawersFlagsAndTheirChanges)
{
	// The expected text depends on order as well as content: the unit spawned first is listed
	// first.
	const std::string both = std::to_string(own->id) + " " + std::to_string(other->id);
	const char* changed = "return table.concat(Tarnel.GetRenderUnitsDrawFlagChanged(), ' ')";
	EXPECT_EQ(Run(changed), "") << "nothing drawn yet";

	Update({0, true});
	// Both units carry flag 17, which is 16 + 1. Mask 1 shares a bit with it and finds them, mask
	// 2 shares none and finds nothing, and without a mask the list is empty although two units are
	// drawn. The select('#') row counts returned values and not units: passing true adds a second
	// table to the answer.
	const struct {
		const char* code;
		std::string result;
	} cases[] = {
	    {"return #Tarnel.GetRenderUnits()", "0"},
	    {"return table.concat(Tarnel.GetRenderUnits(1), ' ')", both},
	    {"return table.concat(Tarnel.GetRenderUnits(2), ' ')", ""},
	    {"local ids, flags = Tarnel.GetRenderUnits(1, true) return #ids, #flags, flags[1]", "2\t2\t17"},
	    {changed, both},
	    {"return Tarnel.GetUnitDrawFlag(U), Tarnel.IsUnitIcon(U)", "17\tfalse"},
	    {"return select('#', Tarnel.GetRenderUnitsDrawFlagChanged(true))", "2"},
	    {"return #Tarnel.GetRenderFeatures(255), #Tarnel.GetRenderFeaturesDrawFlagChanged()", "0\t0"},
	};
	// The rows can run in sequence because reading the changes does not use them up; the changed
	// list is read in the fifth row and again in the seventh.
	for (const auto& c : cases)
		EXPECT_EQ(Run(c.code), c.result) << c.code;

	// A second update with equal input makes the previous flags match the current ones, so nothing
	// counts as changed. Clearing the previous flags then brings the difference back without
	// another update.
	Update({0, true});
	EXPECT_EQ(Run(changed), "") << "the same flags again";
	EXPECT_EQ(Run("Tarnel.ClearUnitsPreviousDrawFlag() Tarnel.ClearFeaturesPreviousDrawFlag()"), "");
	EXPECT_EQ(Run(changed), both) << "cleared: every drawn unit reads as changed";
}

TEST_F(LuaUnsyncedDrawersTest, UnitAndDefinitionIconsTakeOnlyKnownNames)
{
	// The image file does not matter here: the name is known to the handler afterwards, and the
	// name is what the Lua calls look up.
	icon::iconHandler.AddIcon(1, "star", "missing.png", 1.0f, 1.0f, false, 0.0f, 0.0f, 1.0f, 1.0f);
	const std::size_t star = icon::iconHandler.GetIconIdx("star");
	const struct {
		const char* code;
		const char* result;
		// The own unit's customIconIndex expected after the row. The rows share that unit, so a
		// refused name has to leave the star of the first row in place, and leaving the name out
		// puts the index back to -1. The row for E names an unknown icon and still raises no
		// error, which shows that the right to change the unit is checked before the name.
		std::int64_t custom;
	} cases[] = {
	    {"Tarnel.SetUnitIcon(U, 'star')", "", static_cast<std::int64_t>(star)},
	    {"Tarnel.SetUnitIcon(U, 'nosuch')", "error: Invalid icon name \"nosuch\"", static_cast<std::int64_t>(star)},
	    {"Tarnel.SetUnitIcon(E, 'nosuch')", "", static_cast<std::int64_t>(star)},
	    {"Tarnel.SetUnitIcon(U)", "", -1},
	    {"Tarnel.SetUnitIcon('x')", "error: [ParseRawUnit] ID parameter in SetUnitIcon() not a number\n", -1},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(Run(c.code), c.result) << c.code;
		EXPECT_EQ(own->customIconIndex, c.custom) << c.code;
	}

	// Definition 0 is turned down before the icon name is looked at, since 'x' is no icon either
	// and yet no error comes back.
	EXPECT_EQ(Run("Tarnel.SetUnitDefIcon(0, 'x')"), "");
	EXPECT_EQ(Run("Tarnel.SetUnitDefIcon(D, 'nosuch')"), "error: Invalid icon name \"nosuch\"");
	// The error has to come before the write, or the definition would keep a type that the icon
	// handler cannot find.
	EXPECT_NE(own->unitDef->iconType, "nosuch");
	EXPECT_EQ(Run("Tarnel.SetUnitDefIcon(D, 'star')"), "");
	EXPECT_EQ(own->unitDef->iconType, "star");
	EXPECT_EQ(own->definedIconName, "star") << "a unit already built shows the new icon too";
	EXPECT_EQ(Run("Tarnel.SetUnitDefImage(0)"), "");
}

TEST_F(LuaUnsyncedDrawersTest, TracksAndModelTextures)
{
	EXPECT_EQ(Run("Tarnel.SetUnitLeaveTracks(U, false)"), "") << "no decal drawer: nothing";
	// The function asks only whether a decal drawer exists, so the null one is enough to make the
	// flag writable. The flag is set by hand first, so that the change to false can be seen.
	groundDecals = std::make_unique<NullGroundDecalDrawer>();
	own->leaveTracks = true;
	EXPECT_EQ(Run("Tarnel.SetUnitLeaveTracks(U, nil)"), "");
	EXPECT_FALSE(own->leaveTracks);
	EXPECT_EQ(Run("Tarnel.SetUnitLeaveTracks(U, 'yes')"), "") << "any value, by its truth";
	EXPECT_TRUE(own->leaveTracks);
	other->leaveTracks = true;
	// Reading E is allowed by fullRead, but changing it is not, and the refusal is silent.
	EXPECT_EQ(Run("Tarnel.SetUnitLeaveTracks(E, false)"), "");
	EXPECT_TRUE(other->leaveTracks) << "a foreign unit";

	// The two failures differ: without a name the answer is nil, for the name 'x' it is false. Lua
	// treats both as untrue, so a plain condition covers them, while a comparison with false
	// misses the nil.
	EXPECT_EQ(Run("return Tarnel.LoadModelTextures(), Tarnel.LoadModelTextures(''), Tarnel.LoadModelTextures('x')"),
	          "nil\tnil\tfalse");
}

TEST_F(LuaUnsyncedDrawersTest, LightsAreParsedEvictedByPriorityAndFollowUnits)
{
	// The recorder stands in for GL, so the light code runs without a context. Integer queries are
	// answered with 8, enough for the two lights asked for below.
	CGLRecorder rec;
	GL_FAKE(
	    rec, GetIntegerv, +[](GLenum, GLint* v) { *v = 8; });
	GL_STUB(rec, Enable);
	GL_STUB(rec, Disable);
	GL_STUB(rec, Lightfv);
	GL_STUB(rec, Lightf);
	GL::LightHandler& lights = CModelDrawerConcept::lightHandler;
	// Two slots are few enough to fill with A and B, so that the third light has to compete for
	// one.
	lights.Init(0, 2);
	// Looks the light up anew from the id in a Lua global, because a pointer kept across calls
	// could belong to a slot that has been given away. The result is null once the id is no longer
	// live. The pop keeps the Lua stack balanced, as the same state goes on running snippets.
	const auto light = [&](const char* name) {
		lua_getglobal(handle->State(), name);
		const auto id = static_cast<std::uint32_t>(lua_tonumber(handle->State(), -1));
		lua_pop(handle->State(), 1);
		return lights.GetLight(id);
	};

	// 4294967296 is 2^32, one more than a 32-bit id can hold, so the failure value cannot be
	// mistaken for a light. The comparison is made in Lua, because the light lambda narrows the
	// number to 32 bits.
	EXPECT_EQ(Run("return Tarnel.AddModelLight({})"), "4294967296") << "no lifetime and no radius";
	// Out-of-range values are corrected and not refused: the radius of 0.5 is raised to 1, and the
	// angle of 270 is cut to 180. For B the angle of -5 becomes 0.
	ASSERT_EQ(Run("A = Tarnel.AddModelLight({ttl = 100, radius = 0.5, fov = 270}) return A ~= 4294967296"), "true");
	ASSERT_NE(light("A"), nullptr);
	EXPECT_EQ(light("A")->radius, 1.0f);
	EXPECT_EQ(light("A")->fov, 180.0f);
	// Arrays that are too short are skipped without an error, so the position keeps its default.
	// Three numbers are enough for a colour and leave its fourth part at 1. The entry under the
	// numeric key 1 is passed over.
	ASSERT_EQ(Run("B = Tarnel.AddModelLight({ttl = 5, radius = 2, fov = -5, priority = -3, position = {1, 2}, "
	              "diffuseColor = {0.5, 0.25, 1}, ignoreLOS = false, [1] = 'x'}) return B ~= 4294967296"),
	          "true");
	EXPECT_EQ(light("B")->fov, 0.0f);
	EXPECT_EQ(light("B")->priority, 0u) << "a negative priority is 0";
	EXPECT_EQ(light("B")->position, float4(0.0f, 0.0f, 1.0f, 1.0f)) << "two numbers leave the position";
	EXPECT_EQ(light("B")->diffuseColor, float4(0.5f, 0.25f, 1.0f, 1.0f));
	EXPECT_FALSE(light("B")->ignoreLOS);

	// Both slots taken: a light replaces only one of strictly lower priority, the first on ties.
	EXPECT_EQ(Run("return Tarnel.AddModelLight({ttl = 1, radius = 1})"), "4294967296");
	EXPECT_EQ(Run("return Tarnel.UpdateModelLight(A, {priority = 1}), Tarnel.UpdateModelLight(B, {priority = 1})"),
	          "true\ttrue");
	// A and B are both at priority 1 now, so a light of priority 2 beats either of them and the
	// tie decides which one goes.
	ASSERT_EQ(Run("C = Tarnel.AddModelLight({ttl = 1, radius = 1, priority = 2}) return C ~= 4294967296"), "true");
	EXPECT_EQ(light("A"), nullptr) << "the first slot of the tie";
	EXPECT_NE(light("B"), nullptr);
	// The old id of A stays dead although C was given a slot since, so ids are not plain slot
	// numbers. The id is checked before the second argument: for the dead A even 'x' gives just
	// false, for the live B it raises an error.
	EXPECT_EQ(Run("return Tarnel.UpdateModelLight(A, 'x'), Tarnel.UpdateModelLight(A, {})"), "false\tfalse");
	EXPECT_EQ(Run("return Tarnel.UpdateModelLight(B, 'x')"), "error: [UpdateModelLight] argument 2 must be a table!");
	EXPECT_EQ(light("B")->ttl, 5u) << "an update keeps what its table leaves out";

	// The E row below means something only if the units belong to different ally teams, hence the
	// check up front.
	ASSERT_NE(other->allyteam, own->allyteam);
	luaContextData& d = handle->Context();
	d.readAllyTeam = own->allyteam;
	// The rows are steps in sequence and cannot be reordered. Stopping before B tracks anything
	// answers false, the first start answers true, a repeated start false, and the later stop true
	// again because there is something to stop. E is refused even though fullRead is set.
	const struct {
		const char* call;
		const char* result;
	} cases[] = {
	    {"Tarnel.SetModelLightTrackingState(B, E)", "false"},
	    {"Tarnel.SetModelLightTrackingState(B, U, false)", "false"},
	    {"Tarnel.SetModelLightTrackingState(B, U)", "true"},
	    {"Tarnel.SetModelLightTrackingState(B, U)", "false"},
	    {"Tarnel.SetModelLightTrackingState(C, 12345, true, false)", "false"},
	    {"Tarnel.SetModelLightTrackingState(B, U, false)", "true"},
	    {"Tarnel.SetModelLightTrackingState(B, 'x')",
	     "error: [SetModelLightTrackingState] 1st and 2nd arguments should be numbers, 3rd and 4th should be booleans"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(std::string("return ") + c.call), c.result) << c.call;
	// Called without return, so the empty result only means that no error was raised; the tracking
	// itself is read from the light.
	EXPECT_EQ(Run("Tarnel.SetModelLightTrackingState(B, U)"), "");
	EXPECT_EQ(light("B")->trackObject, own);
	EXPECT_EQ(light("B")->trackType, 0u);

	// Without full read the function returns no value at all, not the failure id. The select('#')
	// count is needed to tell that apart from a returned nil. The flag is put back at once, so
	// that the synced check below is the one that refuses.
	d.fullRead = false;
	EXPECT_EQ(Run("return select('#', Tarnel.AddModelLight({ttl = 1, radius = 1}))"), "0") << "no full read";
	d.fullRead = true;
	d.synced = true;
	EXPECT_EQ(Run("return select('#', Tarnel.UpdateModelLight(B, {}))"), "0") << "no synced caller";
	d.synced = false;

	// Without a ground drawer the map functions give up before they look at their arguments, so
	// 'x' brings the failure id and not a table error.
	EXPECT_EQ(Run("return Tarnel.AddMapLight({ttl = 1, radius = 1}), Tarnel.AddMapLight('x'), "
	              "Tarnel.UpdateMapLight(1, {})"),
	          "4294967296\t4294967296\tfalse")
	    << "the ground drawer has no lights";
	// The light handler is static and outlives this test, so it is set back to no slots while the
	// GL stubs are still in place.
	lights.Init(0, 0);
}

namespace {
// The decal data with Lua decals and engine plates, without the atlas and GL.
class CLuaDecalDrawer final : public CGroundDecalHandlerData {
public:
	unsigned CreateLuaDecal() override { return Add(GroundDecalKind::Lua); }
	bool DeleteLuaDecal(unsigned id) override { return DeleteLuaDecalById(id); }
	GroundDecal* GetDecalById(unsigned id) override
	{
		// An id is not an index: it is first turned into a position, and an id that is not live
		// gives null. Lua code can hold on to ids of destroyed decals, so callers have to expect
		// that.
		const std::optional<std::size_t> pos = FindLiveDecal(id);
		return pos ? &decals[*pos] : nullptr;
	}
	const GroundDecal* GetDecalById(unsigned id) const override
	{
		const std::optional<std::size_t> pos = FindLiveDecal(id);
		return pos ? &decals[*pos] : nullptr;
	}
	unsigned Add(std::uint32_t kind)
	{
		// The id is needed before the decal is appended, since MakeInfo packs it together with the
		// kind into infoRep. The kind later decides whether Lua may destroy the decal.
		const std::uint32_t id = GetNextId();
		GroundDecal decal;
		decal.alpha = 1.0f;
		decal.infoRep = GroundDecal::MakeInfo(kind, id);
		AppendDecal(decal);
		return id;
	}
};

// A lighter fixture without units or a map; each test puts in the decal drawer it needs.
class LuaUnsyncedDecalsTest : public testing::Test {
protected:
	void SetUp() override
	{
		ConfigHandler::InstantiateWithLocations({dir.Path("tarnelsettings.cfg")}, false);
		// No base class sets up the Lua memory pool here, so it is done by hand. It is started
		// before the handle is made and killed after the handle is gone, which keeps the Lua state
		// within the pool's lifetime.
		LuaMemPool::InitStatic(true);
		handle = std::make_unique<CScriptHandle>("", "ui", false, 2000, &LuaUnsyncedDrawersTest::InstallUnsyncedApi);
	}
	void TearDown() override
	{
		groundDecals.reset();
		handle.reset();
		LuaMemPool::KillStatic();
		ConfigHandler::Deallocate();
	}
	std::string Run(const std::string& code)
	{
		const std::string result = EvalLua(handle->State(), code);
		const std::string::size_type at = result.find("]:1: ");
		return (result.starts_with("error: [string ") && at != std::string::npos) ? "error: " + result.substr(at + 5)
		                                                                          : result;
	}

	CTempDir dir;
	std::unique_ptr<CScriptHandle> handle;
};
} // namespace

TEST_F(LuaUnsyncedDecalsTest, WithoutDecalsNothingIsMadeAndEveryDecalIsMissing)
{
	const char* calls[] = {
	    "return select('#', Tarnel.CreateGroundDecal())",
	    "return #Tarnel.GetAllGroundDecals(), #Tarnel.GetGroundDecalTextures(nil, true)",
	    "return Tarnel.SetGroundDecalAlpha(1, 0.5), Tarnel.DestroyGroundDecal(1), Tarnel.SetGroundDecalTexture(1, 'x')",
	    "return select('#', Tarnel.GetGroundDecalAlpha(1)), select('#', Tarnel.GetGroundDecalType(1))",
	    "return select('#', Tarnel.GetGroundDecalTexture(1)), Tarnel.GetGroundDecalTexture(1, false)",
	};
	// Entry i answers calls[i], so both arrays have to be changed together. The last entry differs
	// from the other reads: the texture function returns one value that prints as nothing, where
	// alpha and type return none.
	const char* results[] = {"0", "0\t0", "false\tfalse\tfalse", "0\t0", "1\t"};
	// The same table runs twice, because an absent drawer and the null drawer must look alike to
	// Lua.
	for (int drawer = 0; drawer < 2; ++drawer) {
		if (drawer == 1)
			groundDecals = std::make_unique<NullGroundDecalDrawer>();
		for (size_t i = 0; i < std::size(calls); ++i)
			EXPECT_EQ(Run(calls[i]), results[i]) << calls[i] << (drawer == 0 ? " (no drawer)" : " (null drawer)");
	}
	// rfind with position 0 can match only at the start, so this compares the beginning and leaves
	// the rest of Lua's message open. An id that is no number is an error, unlike a decal that is
	// missing.
	EXPECT_EQ(Run("Tarnel.SetGroundDecalAlpha('x')").rfind("error: bad argument #1", 0), 0u);
}

TEST_F(LuaUnsyncedDecalsTest, LuaDecalsArePlacedTintedFadedAndReadBack)
{
	auto owned = std::make_unique<CLuaDecalDrawer>();
	// The reference is taken before ownership moves to the global; moving the pointer leaves the
	// object where it is, so it stays usable until TearDown.
	CLuaDecalDrawer& drawer = *owned;
	groundDecals = std::move(owned);
	const unsigned plate = drawer.Add(GroundDecalKind::Plate);
	ASSERT_EQ(Run("D = Tarnel.CreateGroundDecal() return D ~= nil"), "true");
	EXPECT_EQ(Run("return Tarnel.GetGroundDecalType(D), Tarnel.GetGroundDecalType(" + std::to_string(plate) + ")"),
	          "lua\tplate");

	// Wraps a call in Lua code that gathers its results in a table and prints each with four
	// decimals, so 7.07106 reads as 7.0711 and rounding noise does not matter. A call that is not
	// last in the list is cut to its first value by Lua, which is how select(3, ...) adds just the
	// height.
	const auto f = [](const std::string& call) {
		return "local t = {" + call +
		       "} for i, v in ipairs(t) do t[i] = string.format('%.4f', v) end "
		       "return table.concat(t, ' ')";
	};
	// The rows share decal D, and the first three depend on each other: the second sets no new
	// numbers and thereby reads out the square left by the first. The height follows the half
	// diagonal: 7.0711 by 7.0711 gives 10, and 3 by 4 gives 5.
	const struct {
		const char* set;
		std::string read;
		// The tint is held to its range and loses precision: 2 reads back as 0.9961, or 254/255,
		// and 0.5 as 0.4980, or 127/255. The normal (0, 3, 4) is divided by its length 5, but a
		// missing one stays zero and is not divided.
		const char* result;
	} cases[] = {
	    // A diamond around (0, 0) with sides of 10 sqrt(2): a square of half size 5 sqrt(2) once squared up.
	    {"Tarnel.SetGroundDecalQuadPosAndHeight(D, 0, -10, 10, 0, 0, 10, -10, 0)",
	     f("Tarnel.GetGroundDecalSizeAndHeight(D)"), "7.0711 7.0711 10.0000"},
	    {"Tarnel.SetGroundDecalPosAndDims(D)", f("Tarnel.GetGroundDecalQuadPos(D)"),
	     "-7.0711 -7.0711 7.0711 -7.0711 7.0711 7.0711 -7.0711 7.0711"},
	    {"Tarnel.SetGroundDecalPosAndDims(D, 100, 200, 3, 4)",
	     f("select(3, Tarnel.GetGroundDecalSizeAndHeight(D)), Tarnel.GetGroundDecalMiddlePos(D)"),
	     "5.0000 100.0000 200.0000"},
	    {"Tarnel.SetGroundDecalAlpha(D, 0.5, 3)", f("Tarnel.GetGroundDecalAlpha(D)"), "0.5000 3.0000"},
	    {"Tarnel.SetGroundDecalGlowParams(D, 2)", f("Tarnel.GetGroundDecalGlowParams(D)"), "2.0000 0.0000"},
	    {"Tarnel.SetGroundDecalTint(D, 2, -1, 0.5)", f("Tarnel.GetGroundDecalTint(D)"), "0.9961 0.0000 0.4980 1.0000"},
	    {"Tarnel.SetGroundDecalNormal(D, 0, 3, 4)", f("Tarnel.GetGroundDecalNormal(D)"), "0.0000 0.6000 0.8000"},
	    {"Tarnel.SetGroundDecalNormal(D)", f("Tarnel.GetGroundDecalNormal(D)"), "0.0000 0.0000 0.0000"},
	    {"Tarnel.SetGroundDecalMisc(D, 1, 2, 3, 4, 5)", f("Tarnel.GetGroundDecalMisc(D)"),
	     "1.0000 2.0000 3.0000 4.0000 5.0000"},
	    {"Tarnel.SetGroundDecalCreationFrame(D, 7)", f("Tarnel.GetGroundDecalCreationFrame(D)"), "7.0000 0.0000"},
	    {"Tarnel.SetGroundDecalTextureParams(D, 8, 9)", f("Tarnel.GetGroundDecalTextureParams(D)"), "8.0000 9.0000"},
	    {"Tarnel.SetGroundDecalUserData(D, 1, 1, 2, 3, 4)", f("Tarnel.GetGroundDecalUserData(D, 1)"),
	     "1.0000 2.0000 3.0000 4.0000"},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(Run(std::string("return ") + c.set), "true") << c.set;
		EXPECT_EQ(Run(c.read), c.result) << c.set;
	}

	// Index 1 was accepted above, while 2 and -1 lie outside the range. The setter answers false
	// for them; the getter returns no value.
	EXPECT_EQ(Run("return Tarnel.SetGroundDecalUserData(D, 2, 1), Tarnel.SetGroundDecalUserData(D, -1, 1)"),
	          "false\tfalse");
	EXPECT_EQ(Run("return select('#', Tarnel.GetGroundDecalUserData(D, -1))"), "0");
	// Without an angle the setter draws a random one. Both must lie within one full turn, 6.2832
	// being 2 pi rounded up.
	EXPECT_EQ(Run("Tarnel.SetGroundDecalRotation(D) local a = Tarnel.GetGroundDecalRotation(D) "
	              "Tarnel.SetGroundDecalRotation(D) local b = Tarnel.GetGroundDecalRotation(D) "
	              "return a ~= b, a >= 0 and a < 6.2832, b >= 0 and b < 6.2832"),
	          "true\ttrue\ttrue")
	    << "two random angles";
	// 1 / 0 is a number to Lua, so infinity has to be refused separately before it reaches the
	// decal.
	EXPECT_EQ(Run("return Tarnel.SetGroundDecalAlpha(D, 1 / 0)").rfind("error: bad argument #2", 0), 0u);

	luaContextData::Get(handle->State())->synced = true;
	EXPECT_EQ(Run("return Tarnel.SetGroundDecalAlpha(D, 0.25)"), "false") << "no machine's answer for synced code";
	luaContextData::Get(handle->State())->synced = false;

	EXPECT_EQ(Run("return Tarnel.DestroyGroundDecal(" + std::to_string(plate) + ")"), "false") << "engine decals stay";
	// The second call finds no live decal under the id any more, so destroying twice is harmless
	// and answers false.
	EXPECT_EQ(Run("return Tarnel.DestroyGroundDecal(D), Tarnel.DestroyGroundDecal(D)"), "true\tfalse");
	EXPECT_EQ(Run("return select('#', Tarnel.GetGroundDecalType(D)), table.concat(Tarnel.GetAllGroundDecals(), ' ')"),
	          "0\t" + std::to_string(plate));
	EXPECT_EQ(Run("return Tarnel.SetGroundDecalMisc(D, 1)"), "false") << "a destroyed decal is missing";
}

namespace {
using LuaUnsyncedEnvironmentTest = LuaUnsyncedDecalsTest;
} // namespace

TEST_F(LuaUnsyncedEnvironmentTest, MapRenderingParamsTakeFourNumbersAndKnownKeys)
{
	// The map rendering values are global and the second row changes them for real, so a copy is
	// kept and put back at the end.
	const CMapRendering saved = *mapRenderingInst;
	// Too few numbers are an error while extra ones are dropped. Unknown keys are errors for
	// arrays and booleans, but a string value and a numeric key are passed over. The values
	// checked after the loop come from the second row, so the failing rows behind it must not
	// disturb them.
	const struct {
		const char* call;
		const char* result;
	} cases[] = {
	    {"Tarnel.SetMapRenderingParams({splatTexScales = {1, 2, 3}})",
	     "error: [SetMapRenderingParams] unexpected size 3 for array key \"splatTexScales\""},
	    {"Tarnel.SetMapRenderingParams({splatTexScales = {1, 2, 3, 4, 5}, voidWater = true, [1] = {}, x = 'y'})", ""},
	    {"Tarnel.SetMapRenderingParams({splatTexes = {1, 2, 3, 4}})",
	     "error: [SetMapRenderingParams] unknown array key \"splatTexes\""},
	    {"Tarnel.SetMapRenderingParams({voidAir = false})",
	     "error: [SetMapRenderingParams] unknown boolean key \"voidAir\""},
	    {"Tarnel.SetMapRenderingParams('x')", "error: [SetMapRenderingParams] incorrect arguments"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(Run(c.call), c.result) << c.call;
	EXPECT_EQ(mapRenderingInst->splatTexScales, float4(1.0f, 2.0f, 3.0f, 4.0f)) << "four of five are used";
	EXPECT_TRUE(mapRenderingInst->voidWater);
	*mapRenderingInst = saved;
}

TEST_F(LuaUnsyncedEnvironmentTest, SunSkyAndNanoSprayParameters)
{
	// Starts from the defaults, so the density is known to be 0 before the failing call.
	sunLightingInst->Reset();
	EXPECT_EQ(Run("Tarnel.SetSunLighting({groundShadowDensity = 0.25, unitShadowDensity = 0.5})"),
	          "error: [SetSunLighting] unknown scalar key unitShadowDensity");
	// The table holds one good key and one unknown key, and Lua does not fix the order in which
	// they are visited. The density has to stay 0 in either order, so nothing may be stored until
	// the whole table has been read.
	EXPECT_EQ(sunLightingInst->groundShadowDensity, 0.0f) << "an error leaves the sun unchanged";
	EXPECT_EQ(Run("Tarnel.SetSunLighting({groundShadowDensity = 0.25, modelAmbientColor = {0.5, 0.25}})"), "");
	EXPECT_EQ(sunLightingInst->groundShadowDensity, 0.25f);
	EXPECT_EQ(sunLightingInst->modelAmbientColor, float4(0.5f, 0.25f, 0.0f, 0.0f));
	sunLightingInst->Reset();

	// The sun's direction lives in the sky's light, so a sky must exist; the null one carries the
	// values without drawing.
	ISky::sky = std::make_unique<CNullSky>();
	EXPECT_EQ(Run("Tarnel.SetSunDirection(3, 4, 0)"), "");
	const float4 dir = ISky::sky->GetLight()->GetLightDir();
	// The length of (3, 4, 0) is 5, so the exact answer would be 0.6 and 0.8. The expected digits
	// are those of the approximation, and a more exact square root would fail here.
	EXPECT_EQ(dir, float4(0.599997818f, 0.799997091f, 0.0f, 1.0f)) << "the fast inverse square root";
	// The optional fourth number becomes w, which was 1 above when left out. A zero vector is
	// stored as it is and not divided by its length.
	EXPECT_EQ(Run("Tarnel.SetSunDirection(0, 0, 0, 0.5)"), "");
	EXPECT_EQ(ISky::sky->GetLight()->GetLightDir(), float4(0.0f, 0.0f, 0.0f, 0.5f)) << "too short to normalise";
	EXPECT_EQ(Run("Tarnel.SetAtmosphere({fogColor = {0.5, 0.25}, fogStart = 0.1, skyColor = {1, 1, 1, 1}})"), "");
	EXPECT_EQ(ISky::sky->fogColor, float4(0.5f, 0.25f, 0.0f, 0.0f)) << "the rest of a short colour is zero";
	EXPECT_EQ(ISky::sky->fogStart, 0.1f);
	EXPECT_EQ(Run("Tarnel.SetAtmosphere({haze = 1})"), "error: [SetAtmosphere] unknown scalar key haze");
	EXPECT_EQ(Run("Tarnel.SetAtmosphere(1)"), "error: Incorrect arguments to SetAtmosphere()");
	ISky::sky.reset();

	EXPECT_EQ(Run("Tarnel.SetNanoProjectileParams(90, 30)"), "");
	// Lua speaks degrees and the static holds radians: 90 becomes pi / 2, and the getter turns it
	// back into 90.
	EXPECT_EQ(CNanoProjectile::rotVal0, 1.57079637f);
	EXPECT_EQ(Run("local v, w = Tarnel.GetNanoProjectileParams() return string.format('%.3f %.3f', v, w)"),
	          "90.000 30.000");
	// This also leaves the static values at zero for whichever test runs next.
	EXPECT_EQ(Run("Tarnel.SetNanoProjectileParams() return Tarnel.GetNanoProjectileParams()"), "0\t0\t0\t0\t0\t0")
	    << "no arguments zero all six";
}

TEST_F(LuaUnsyncedEnvironmentTest, PassSwitchesAndViewReads)
{
	// The four results are the states after the call, first the deferred passes and then the
	// forward ones. Leaving out the last two arguments keeps what was set before.
	EXPECT_EQ(Run("return Tarnel.SetDrawModelsDeferred(false, true)"), "false\ttrue\ttrue\ttrue")
	    << "the forward passes keep their state";
	EXPECT_EQ(Run("return Tarnel.SetDrawModelsDeferred(true, true, false, true)"), "true\ttrue\tfalse\ttrue");
	EXPECT_FALSE(CUnitDrawer::drawForward);
	// A synced caller gets no results, yet the switch itself takes effect, as drawForward shows
	// once the flag is back.
	luaContextData::Get(handle->State())->synced = true;
	EXPECT_EQ(Run("return select('#', Tarnel.SetDrawModelsDeferred(true, true, true, true))"), "0");
	luaContextData::Get(handle->State())->synced = false;
	EXPECT_TRUE(CUnitDrawer::drawForward) << "set all the same";
	EXPECT_EQ(Run("Tarnel.SetEngineBuildSquareRendering(false)"), "");
	EXPECT_FALSE(CUnitDrawer::engineBuildSquareRendering);
	// Put back by hand because the flag is static. The call below passes 1, which is true in Lua
	// but no boolean, and is refused; SetUnitLeaveTracks accepts such values.
	CUnitDrawer::engineBuildSquareRendering = true;
	EXPECT_EQ(Run("Tarnel.SetEngineBuildSquareRendering(1)").rfind("error: bad argument #1", 0), 0u);

	EXPECT_EQ(Run("return Tarnel.HaveAdvShading()"), "true\tfalse") << "no ground drawer";
	EXPECT_EQ(Run("return select('#', Tarnel.GetWaterMode()), Tarnel.GetMapDrawMode(), Tarnel.HaveShadows()"),
	          "0\tnormal\tfalse");
}

TEST_F(LuaUnsyncedEnvironmentTest, WithoutTheEffectsExtensionTheReverbIsLeftAlone)
{
	// A precondition: with the extension present, the calls below could change the reverb and the
	// expectations would not hold.
	ASSERT_FALSE(efx.supported);
	EXPECT_EQ(Run("Tarnel.SetSoundEffectParams(5) Tarnel.SetSoundEffectParams({reverb = {DecayTime = 2}})"), "");
	EXPECT_TRUE(efx.sfxProperties.reverb_props_f.empty());
	EXPECT_EQ(Run("return select('#', Tarnel.GetSoundEffectParams())"), "0");
}
