// The definition tables as Lua code meets them: ids, reads through the live
// definitions, refused and accepted writes, iteration, the computed fields of
// unit, weapon and feature definitions, and the field maps' shape.
#include "Lua/LuaSyncedApiTestUtil.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Units/CategoryHandler.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/Rules/CommonDefHandler.h"
#include "Sim/World/GlobalSynced.h"
#include "System/InstalledHooks.h"
#include "System/Log/LogCapture.h"

#include <map>

namespace {
// The search is by substring over the records of every level, so a caller may pass just the
// telling part of a line.
bool Logged(const CLogCapture& capture, const std::string& text)
{
	for (const SCapturedRecord& record : capture.Records()) {
		if (record.text.find(text) != std::string::npos)
			return true;
	}
	return false;
}

// Drops the const from the shared definition itself, not from a copy, so a change made here is
// what the Lua proxies read next. The lookup's result is dereferenced unchecked: the name must be
// one the fixture has loaded.
UnitDef& Mutable(const std::string& name)
{
	return const_cast<UnitDef&>(*unitDefHandler->GetUnitDefByName(name));
}
} // namespace

// The tests build short Lua snippets, run them through Run and compare the text that comes back:
// several results are joined by tabs, and a raised error appears as "error: " and its message.
class CLuaDefTablesTest : public CLuaApiTest {
protected:
	// Several tests switch definition editing on and leave it so. Clearing it here, where a failed
	// assertion cannot skip it, keeps the flag from reaching the next test, which may count on
	// writes being refused.
	void TearDown() override
	{
		gs->editDefsEnabled = false;
		CLuaApiTest::TearDown();
	}

	// Looks the id up at each call, so the expected texts hold whatever number the loader gave the
	// definition.
	std::string TankId() const { return std::to_string(Def("tank")->id); }
};

TEST_F(CLuaDefTablesTest, ProxiesReadLiveDefinitionsByTheirIds)
{
	const std::string tank = "UnitDefs[" + TankId() + "]";
	// Index 0 is empty for units and features but a real entry for weapons. An unknown key can be
	// set and then lies raw in the proxy, while a real field such as name is absent from rawget.
	// The metatable is hidden behind a function: getmetatable hands out that function, calling it
	// returns nothing, so "function" is the whole result, and setmetatable is refused.
	const std::pair<std::string, std::string> cases[] = {
	    {"return UnitDefs[0], FeatureDefs[0]", "nil\tnil"},
	    {"return WeaponDefs[0].name, WeaponDefs[0].id", weaponDefHandler->GetWeaponDefByID(0)->name + "\t0"},
	    {"return " + tank + ".name, " + tank + ".health, " + tank + "['id'] == " + TankId(), "tank\t300\ttrue"},
	    {"return " + tank + ".noSuchField, rawget(" + tank + ", 'name')", "nil\tnil"},
	    {"local d = " + tank + "; d.extra = 5; return d.extra, rawget(d, 'extra')", "5\t5"},
	    {"return type(getmetatable(" + tank + ")), getmetatable(" + tank + ")()", "function"},
	    {"return pcall(setmetatable, " + tank + ", {})", "false\tcannot change a protected metatable"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
	// the proxy reads the definition, not a copy made when the state was built
	Mutable("tank").health = 123.0f;
	// Run again in the same state, after the C++ side changed the member: a value cached by the
	// earlier read of 300 would show up here.
	EXPECT_EQ(Run("return " + tank + ".health"), "123");
}

TEST_F(CLuaDefTablesTest, PairsWalksRawEntriesAndTheProxyPairsTheFieldsFirst)
{
	// Walks the same proxy twice: the global pairs sees the raw entries, d:pairs() goes through
	// the definition's fields and then those raw entries. Lua gives raw keys in no fixed order, so
	// zzExtra may be in any of the last three places, and the raw list is sorted before it is
	// compared.
	const std::string iterate = R"(
		local d = UnitDefs[)" + TankId() + R"(]
		d.zzExtra = 1
		local raw = {}
		for k in pairs(d) do raw[#raw + 1] = k end
		table.sort(raw)
		local fields, last, sawDeprecated, extraAt = 0, nil, false, nil
		for k, v in d:pairs() do
			fields = fields + 1
			if k == 'builder' or k == 'moveData' then sawDeprecated = true end
			if k == 'zzExtra' then extraAt = fields end
			last = k
		end
		return table.concat(raw, ','), fields, sawDeprecated, extraAt == fields - 2 or extraAt == fields - 1 or extraAt == fields
	)";
	// 255 fields less the 8 deprecated ones and the 2 raw ones, then next, pairs and the extra key
	EXPECT_EQ(Run(iterate), "next,pairs,zzExtra\t248\tfalse\ttrue");
	// The function is fetched from the proxy but called with a number in its place, so it has to
	// check its argument. Called through pcall it has no name Lua could report, hence the '?'.
	EXPECT_EQ(Run("return pcall(UnitDefs[" + TankId() + "].pairs, 5)"),
	          "false\tbad argument #1 to '?' (table expected, got number)");
}

TEST_F(CLuaDefTablesTest, WritesNeedDefinitionEditingInASyncedState)
{
	const std::string id = TankId();
	const std::string tank = "UnitDefs[" + id + "]";
	// Editing is still off at this point, so even a plain string field refuses the write, and the
	// definition must be unchanged afterwards.
	EXPECT_EQ(Run(tank + ".name = 'x'"), "error: Attempt to write UnitDefs[" + id + "].name");
	EXPECT_EQ(Def("tank")->name, "tank");

	gs->editDefsEnabled = true;
	// With editing on, each write is still checked by the kind of its field. Computed fields stay
	// read-only. Argument #-1 in the messages is the stack's top, the value being assigned.
	// Strings that hold numbers convert, and an integer field drops the fraction: '7.9' becomes 7.
	// For canFly, 0 counts as true, as it does everywhere in Lua. The raw key pairs is simply
	// replaced in the proxy.
	const std::pair<std::string, std::string> cases[] = {
	    {tank + ".model = 1", "error: Can not write to model"},
	    {tank + ".isBuilder = true", "error: Can not write to isBuilder"},
	    {tank + ".speed = 1/0", "error: bad argument #-1 to '?' (number expected, got +-Inf (check your code for div0))"},
	    {tank + ".speed = 0/0", "error: bad argument #-1 to '?' (number expected, got +-NaN (check your code for div0))"},
	    {tank + ".humanName = {}", "error: bad argument #-1 to '?' (string expected, got table)"},
	    {tank + ".pairs = 7; return rawget(" + tank + ", 'pairs')", "7"},
	    {tank + ".maxThisUnit = '7.9'; return " + tank + ".maxThisUnit", "7"},
	    {tank + ".canFly = 0; return " + tank + ".canFly", "true"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
	// Looks at the member after both the infinite and the NaN write: the check has to come before
	// the store.
	EXPECT_EQ(Def("tank")->speed, 30.0f) << "a refused number leaves the field alone";

	EXPECT_EQ(Run(tank + ".name = 'renamed'"), "");
	// A second Lua state with its own tables sees the new name, since the write went to the shared
	// definition and not into the first state's proxy.
	CScriptHandle second("", "second", true, 2001, [](lua_State* L) { CLuaApiTest::InstallDefTables(L); });
	EXPECT_EQ(EvalLua(second.State(), "return UnitDefs[" + id + "].name"), "renamed");

	// one machine's unsynced code must not change what every machine simulates
	second.Context().synced = false;
	// Editing is still enabled here, so the refusal can come from nothing but the state being
	// unsynced.
	EXPECT_NE(EvalLua(second.State(), "UnitDefs[" + id + "].name = 'y'").find("Attempt to write UnitDefs"),
	          std::string::npos);
	EXPECT_EQ(Def("tank")->name, "renamed");
}

TEST_F(CLuaDefTablesTest, DeprecatedAndRemovedFieldsLogAndAnswerTheirFixedValues)
{
	const std::string tank = "UnitDefs[" + TankId() + "]";
	const std::string featureId = std::to_string(featureDefHandler->GetFeatureDef("rock", false)->id);
	// Each case holds the code, its answer and a part of the line it must log. The deprecated unit
	// fields answer without raising an error, so old scripts keep running; the weapon and feature
	// keys of the error kind answer nil.
	const std::tuple<std::string, std::string, std::string> cases[] = {
	    {"return " + tank + ".builder", "false", "builder - deprecated field!"},
	    {"return " + tank + ".moveData", "nil", "moveData - deprecated field!"},
	    {"return " + tank + ".type", "", "type - deprecated field!"},
	    {"return " + tank + ".maxSlope", "-1", "maxSlope - deprecated field!"},
	    {"return WeaponDefs[0].areaOfEffect", "nil",
	     "[WeaponDefIndex] ERROR_TYPE for key \"areaOfEffect\" in WeaponDefs __index"},
	    {"return FeatureDefs[" + featureId + "].minx", "nil",
	     "[FeatureDefIndex] ERROR_TYPE for key \"minx\" in FeatureDefs __index"},
	};
	for (const auto& [code, expected, line] : cases) {
		// A fresh capture for each case, so that a line logged by an earlier one cannot satisfy
		// this check.
		CLogCapture capture;
		EXPECT_EQ(Run(code), expected) << code;
		EXPECT_TRUE(Logged(capture, line)) << line;
	}
	gs->editDefsEnabled = true;
	CLogCapture capture;
	// Writing such a key raises no Lua error either: the result is empty and the log line is the
	// one sign that nothing was stored.
	EXPECT_EQ(Run("WeaponDefs[0].restTime = 3"), "");
	EXPECT_TRUE(Logged(capture, "[WeaponDefNewIndex] ERROR_TYPE for key \"restTime\" in WeaponDefs __newindex"));
}

TEST_F(CLuaDefTablesTest, FieldMapsHoldEveryKindInTheirCounts)
{
	// The unit counts add up to 32 + 102 + 65 + 10 + 44 + 2 = 255, the total that the iteration
	// test starts from. Adding or removing a field means changing both.
	const std::pair<const DataElementMap*, std::map<int, int>> tables[] = {
	    {&LuaUnitDefs::ParamMap(),
	     {{INT_TYPE, 32}, {FLOAT_TYPE, 102}, {BOOL_TYPE, 65}, {STRING_TYPE, 10}, {FUNCTION_TYPE, 44}, {RAW_TYPE, 2}}},
	    {&LuaWeaponDefs::ParamMap(),
	     {{INT_TYPE, 13},
	      {FLOAT_TYPE, 63},
	      {BOOL_TYPE, 32},
	      {STRING_TYPE, 4},
	      {FUNCTION_TYPE, 13},
	      {ERROR_TYPE, 4},
	      {RAW_TYPE, 2}}},
	    {&LuaFeatureDefs::ParamMap(),
	     {{INT_TYPE, 7},
	      {FLOAT_TYPE, 5},
	      {BOOL_TYPE, 9},
	      {STRING_TYPE, 2},
	      {FUNCTION_TYPE, 10},
	      {ERROR_TYPE, 10},
	      {RAW_TYPE, 2}}},
	};
	for (const auto& [map, expected] : tables) {
		std::map<int, int> counts;
		for (const auto& [name, element] : *map)
			++counts[element.kind];
		// Whole maps are compared, so a kind that is not listed fails the test just as a wrong
		// count does.
		EXPECT_EQ(counts, expected);
	}
	// two names of one member read the same bytes
	const std::pair<std::string_view, std::string_view> aliases[] = {
	    {"totalEnergyOut", "energyMake"},       {"tooltip", "description"},
	    {"wreckName", "corpse"},                {"buildpicname", "buildPic"},
	    {"canSelfD", "canSelfDestruct"},        {"selfDCountdown", "selfDestructCountdown"},
	    {"losHeight", "sightEmitHeight"},       {"losRadius", "sightDistance"},
	    {"airLosRadius", "airSightDistance"},   {"radarRadius", "radarDistance"},
	    {"sonarRadius", "sonarDistance"},       {"jammerRadius", "radarDistanceJam"},
	    {"sonarJamRadius", "sonarDistanceJam"}, {"seismicRadius", "seismicDistance"},
	    {"targfac", "isTargetingUpgrade"},      {"kamikazeDist", "kamikazeDistance"},
	    {"wantedHeight", "cruiseAltitude"},     {"scriptName", "scriptPath"},
	};
	const DataElementMap& units = LuaUnitDefs::ParamMap();
	for (const auto& [first, second] : aliases) {
		// These must be assertions: the lines below dereference both iterators, which is undefined
		// for a name that was not found.
		ASSERT_NE(units.find(first), units.end()) << first;
		ASSERT_NE(units.find(second), units.end()) << second;
		EXPECT_EQ(units.find(first)->second.offset, units.find(second)->second.offset) << first;
		EXPECT_EQ(units.find(first)->second.kind, units.find(second)->second.kind) << first;
	}
	// The counterpart to the aliases: these two similar names must lead to separate members.
	EXPECT_NE(units.find("radarEmitHeight")->second.offset, units.find("sightEmitHeight")->second.offset);
}

TEST_F(CLuaDefTablesTest, UnitClassifiersFollowMovementBuildingAndWeapons)
{
	WeaponDef& bomb = const_cast<WeaponDef&>(*weaponDefHandler->GetWeaponDef("boom"));
	bomb.type = "AircraftBomb";
	const WeaponDef* gun = weaponDefHandler->GetWeaponDef("gun");
	// One way to shape the definition, with the flags Lua should then read. The shapes are lambdas
	// without captures, as a plain function pointer requires, so the two weapons come in as
	// parameters.
	struct SCase {
		const char* what;
		void (*shape)(UnitDef&, const WeaponDef* gun, const WeaponDef* bomb);
		// transport immobile building builder mobileBuilder staticBuilder factory extractor
		// ground air strafing hovering fighter bomber
		const char* expected;
	};
	// Each digit answers one flag in the order given above. For the factory, 01110110000000 reads
	// as immobile, building, builder, static builder and factory, with all others off.
	const SCase cases[] = {
	    {"immobile", [](UnitDef&, const WeaponDef*, const WeaponDef*) {}, "01000000000000"},
	    {"factory",
	     [](UnitDef& d, const WeaponDef*, const WeaponDef*) {
		     d.builder = true;
		     d.buildSpeed = d.buildDistance = 1.0f;
		     // A single yard map cell is enough. It alone separates this case from the next one,
		     // which loses the building and factory flags but stays a static builder.
		     d.yardmap.assign(1, YARDMAP_YARD);
	     },
	     "01110110000000"},
	    {"static builder without yard map",
	     [](UnitDef& d, const WeaponDef*, const WeaponDef*) {
		     d.builder = true;
		     d.buildSpeed = d.buildDistance = 1.0f;
	     },
	     "01010100000000"},
	    {"builder flag without build speed",
	     [](UnitDef& d, const WeaponDef*, const WeaponDef*) {
		     // With buildSpeed left out, the flag and the distance do not suffice: none of the
		     // builder digits is set.
		     d.builder = true;
		     d.buildDistance = 1.0f;
	     },
	     "01000000000000"},
	    {"speed without move class or flight", [](UnitDef& d, const WeaponDef*, const WeaponDef*) { d.speed = 5.0f; },
	     "00000000000000"},
	    {"ground unit", [](UnitDef& d, const WeaponDef*, const WeaponDef*) { d.pathType = 0; }, "00000000100000"},
	    {"hovering aircraft without weapons",
	     [](UnitDef& d, const WeaponDef*, const WeaponDef*) {
		     // hoverAttack moves the aircraft from the strafing digit to the hovering one. Without
		     // weapons it is neither fighter nor bomber.
		     d.canFly = true;
		     d.hoverAttack = true;
	     },
	     "00000000010100"},
	    {"aircraft without weapons", [](UnitDef& d, const WeaponDef*, const WeaponDef*) { d.canFly = true; },
	     "00000000011000"},
	    {"fighter",
	     [](UnitDef& d, const WeaponDef* g, const WeaponDef*) {
		     d.canFly = true;
		     d.weapons[0].def = g;
	     },
	     "00000000011010"},
	    {"bomber",
	     [](UnitDef& d, const WeaponDef*, const WeaponDef* b) {
		     d.canFly = true;
		     d.weapons[0].def = b;
	     },
	     "00000000011001"},
	    {"air transport",
	     [](UnitDef& d, const WeaponDef* g, const WeaponDef*) {
		     // Carrying capacity outweighs the gun: the same weapon that makes a fighter above
		     // leaves this one a hovering transport with the fighter digit off.
		     d.canFly = true;
		     d.transportCapacity = 1;
		     d.transportMass = 1.0f;
		     d.weapons[0].def = g;
	     },
	     "10000000010100"},
	    {"extractor",
	     [](UnitDef& d, const WeaponDef*, const WeaponDef*) { d.extractsMetal = d.extractRange = 1.0f; },
	     "01000001000000"},
	};
	// The key list must keep the order of the expected digits, since the script appends one digit
	// for each key and the comparison is by position.
	const std::string read = R"(
		local d, bits = UnitDefs[)" + std::to_string(Def("single")->id) + R"(], ''
		for _, k in ipairs({'isTransport', 'isImmobile', 'isBuilding', 'isBuilder', 'isMobileBuilder',
				'isStaticBuilder', 'isFactory', 'isExtractor', 'isGroundUnit', 'isAirUnit', 'isStrafingAirUnit',
				'isHoveringAirUnit', 'isFighterAirUnit', 'isBomberAirUnit'}) do
			bits = bits .. (d[k] and '1' or '0')
		end
		return bits
	)";
	UnitDef& single = Mutable("single");
	// A full copy, put back before every case and once more after the loop, so no shape builds on
	// the one before it.
	const UnitDef original = single;
	for (const SCase& c : cases) {
		single = original;
		// Has to follow the reset, which brings back the loaded path type. With -1 the unit has no
		// move class, and the ground unit case sets 0 to get one.
		single.pathType = -1;
		c.shape(single, gun, &bomb);
		EXPECT_EQ(Run(read), c.expected) << c.what;
	}
	single = original;
	EXPECT_EQ(Run("return UnitDefs[" + std::to_string(Def("single")->id) + "].builder"), "false")
	    << "the placeholder never reports the builder flag";
}

TEST_F(CLuaDefTablesTest, UnitTablesListWeaponsBuildOptionsMovementAndSounds)
{
	UnitDef& post = Mutable("post");
	const WeaponDef* gun = weaponDefHandler->GetWeaponDef("gun");
	const WeaponDef* boom = weaponDefHandler->GetWeaponDef("boom");
	// Slot 2 is passed over and slot 3 filled: Lua still reports two weapons, so the one behind
	// the gap is not counted. C++ slot 0 is entry 1 in Lua, which makes slot 1, with the bad
	// target category, w[2].
	post.weapons[0].def = gun;
	post.weapons[1].def = boom;
	post.weapons[3].def = gun;
	post.weapons[1].badTargetCat = CCategoryHandler::Instance()->GetCategory("vtol");
	// Option 2 names no unit and is dropped, and the list closes up: "Single", stored under 3,
	// comes out as b[2]. Its capital letter does not keep it from finding the unit "single".
	post.buildOptions.clear();
	post.buildOptions[1] = "tank";
	post.buildOptions[2] = "nosuchunit";
	post.buildOptions[3] = "Single";
	// Gives the tank a move class to report, while the post shows the other case: its moveDef is
	// an empty table rather than nil, so scripts can index it.
	Mutable("tank").pathType = 0;
	const std::string d = "UnitDefs[" + std::to_string(post.id) + "]";
	const std::pair<std::string, std::string> cases[] = {
	    {"local w = " + d + ".weapons; return #w, w[1].weaponDef, w[2].weaponDef, next(w[2].badTargets), w[1].maxAngleDif",
	     "2\t" + std::to_string(gun->id) + "\t" + std::to_string(boom->id) + "\tvtol\t-1"},
	    {"local b = " + d + ".buildOptions; return #b, b[1], b[2]", "2\t" + TankId() + "\t" + std::to_string(Def("single")->id)},
	    {"return next(" + d + ".moveDef)", "nil"},
	    {"local m = UnitDefs[" + TankId() + "].moveDef; return m.name, m.xsize, m.isSubmarine", "tank2\t3\tfalse"},
	    {"return " + d + ".iconType", "nil"},
	    {"local s = " + d + ".sounds; return #s.select, type(s.deactivate)", "0\ttable"},
	    {"return " + d + ".decoyDef, UnitDefs[" + std::to_string(Def("fake")->id) + "].decoyDef",
	     "nil\t" + std::to_string(Def("bigtank")->id)},
	    {"return " + d + ".modCategories ~= nil, " + d + ".xsize, " + d + ".zsize", "true\t4\t2"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;

	// icon types are drawing state: only unsynced code sees them
	handle->Context().synced = false;
	EXPECT_EQ(Run("return " + d + ".iconType"), "default");
}

TEST_F(CLuaDefTablesTest, SoundIdsComeFromTheSoundSideInUnsyncedStatesOnly)
{
	UnitDef& post = Mutable("post");
	// Emptied first, so that the entry added next is sure to be the set's first and the script's
	// select[1] is the beep.
	post.sounds.select = GuiSoundSet();
	CommonDefHandler::AddSoundSetData(post.sounds.select, "beep", 0.5f);
	// The entry's values and its keys, in a fixed order.
	const std::string entry = "local e = UnitDefs[" + std::to_string(post.id) + "].sounds.select[1]; ";
	// The sorted key list tells an absent id from one that is present: e.id alone would read nil
	// without showing which keys the entry holds.
	const std::string code = entry + "local keys = {}; for k in pairs(e) do keys[#keys + 1] = k end; "
	                                 "table.sort(keys); return e.name, e.volume, e.id, table.concat(keys, ',')";
	// Without any hit sound the empty table stands in, so the script reports false for the name
	// instead of failing on a nil index.
	const std::string weapon = "local s = WeaponDefs[" +
	                           std::to_string(weaponDefHandler->GetWeaponDef("gun")->id) +
	                           "].hitSound[1] or {}; return s.name ~= nil, rawget(s, 'id')";

	// The hook is shared by the whole program, so the one in place is kept and put back at the
	// end. The checks in between are expectations, which do not leave the test early.
	const SDefinitionSoundIds saved = InstalledHooks<SDefinitionSoundIds>();
	// Multiplying by ten makes an id that went through the hook differ from the bare index, unless
	// that index is 0.
	InstallHooks(SDefinitionSoundIds{[](size_t index) { return static_cast<int>(index) * 10; }});
	const std::string index = std::to_string(post.sounds.select.firstIndex * 10);
	EXPECT_EQ(Run(code), "beep\t0.5\tnil\tname,volume") << "the same in every program: no id at all";
	EXPECT_EQ(Run(weapon), "true\tnil") << "the weapons' sound sets alike";
	handle->Context().synced = false;
	EXPECT_EQ(Run(code), "beep\t0.5\t" + index + "\tid,name,volume");
	EXPECT_EQ(Run(weapon), "true\t" + std::to_string(weaponDefHandler->GetWeaponDef("gun")->hitSound.firstIndex * 10));
	// An empty hook differs from a synced state: the id key stays in the entry and holds -1, where
	// synced code finds no key.
	InstallHooks(SDefinitionSoundIds{});
	EXPECT_EQ(Run(code), "beep\t0.5\t-1\tid,name,volume") << "no sound side: unresolved";
	InstallHooks(saved);
}

TEST_F(CLuaDefTablesTest, WeaponAndFeatureFieldsConvertTheirMembers)
{
	WeaponDef& gun = const_cast<WeaponDef&>(*weaponDefHandler->GetWeaponDef("gun"));
	// The member is divided by 30 on the way out: 45 gives 1.5. The expected 1.50000012 is the
	// next single-precision number above it, as multiplying by a 1/30 that was rounded up yields.
	gun.salvoWindup = 45;
	// Two bits are set, so two of the three collision fields must read true and the third,
	// noEnemyCollide, false.
	gun.collisionFlags = 0x02 | 0x40;
	const std::string w = "WeaponDefs[" + std::to_string(gun.id) + "]";
	const FeatureDef* tree = featureDefHandler->GetFeatureDef("tree", false);
	const FeatureDef* marker = featureDefHandler->GetFeatureDef("marker", false);
	const std::string t = "FeatureDefs[" + std::to_string(tree->id) + "]";
	const std::string m = "FeatureDefs[" + std::to_string(marker->id) + "]";
	const std::pair<std::string, std::string> cases[] = {
	    {"return " + w + ".windup", "1.50000012"},
	    {"local d = " + w + ".damages; return d[0], d.impulseFactor, #d >= 0", "1\t1\ttrue"},
	    {"return " + w + ".noFriendlyCollide, " + w + ".noEnemyCollide, " + w + ".noGroundCollide", "true\tfalse\ttrue"},
	    {"return " + w + ".visuals.beamWeapon, #" + w + ".hitSound == " + std::to_string(gun.hitSound.NumSounds()),
	     "false\ttrue"},
	    {"return " + w + ".range, " + w + ".cylinderTargeting == " + w + ".cylinderTargetting", "300\ttrue"},
	    {"return " + t + ".drawTypeString, " + t + ".height, " + t + ".radius", "tree\t40\t20"},
	    {"return " + m + ".drawTypeString, " + m + ".height, " + m + ".radius", "none\t0\t0"},
	    {"return " + t + ".maxHealth, " + t + ".noSelect, " + t + ".tooltip ~= nil", "5\tfalse\ttrue"},
	};
	for (const auto& [code, expected] : cases)
		EXPECT_EQ(Run(code), expected) << code;
	// Checked after the height and radius were read, since those reads are what could have loaded
	// a model.
	EXPECT_EQ(tree->model, nullptr) << "a tree's size comes without loading a model";

	gs->editDefsEnabled = true;
	// Writes through one spelling and reads through the other: both names must reach the same
	// member.
	EXPECT_EQ(Run(w + ".cylinderTargeting = 3; return " + w + ".cylinderTargetting"), "3");
}
