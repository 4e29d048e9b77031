// Every function of the synced API tables, called with hostile arguments by a
// reader with all rights and by one with none: each raises a Lua error or
// answers, and none crashes or trips the sanitizers. Functions added to the
// tables later join the sweep without an edit here.
#include "Lua/LuaSyncedUnitApiTestUtil.h"
#include "LuaSynced/LuaSyncedCtrlState.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponDefHandler.h"
#include "Sim/World/GlobalSynced.h"

TEST_F(CLuaApiTest, EveryFunctionSurvivesHostileArguments)
{
	Spawn("tank", 300.0f, 300.0f, 0);
	Spawn("post", 500.0f, 500.0f, 2);
	const std::string maxUnits = std::to_string(unitHandler->MaxUnits());
	const std::string sweep = R"(
		local values = {'nil', '{}', '"x"', '"12"', '0/0', '1/0', '-1/0', '-1', '2^31', ')" + maxUnits + R"(', '77',
			'0', '1', '{{1, 2, 3, 4}}', '{x = {}}', 'print'}
		local names = {}
		for name, f in pairs(Tarnel) do
			if type(f) == 'function' then names[#names + 1] = name end
		end
		table.sort(names)
		local calls = 0
		for _, name in ipairs(names) do
			pcall(Tarnel[name])
			for _, v in ipairs(values) do
				local arg = loadstring('return ' .. v)()
				pcall(Tarnel[name], arg)
				pcall(Tarnel[name], 0, arg)
				pcall(Tarnel[name], arg, arg, arg, arg, arg)
				calls = calls + 1
			end
		end
		return #names > 0, calls > 0
	)";
	for (const int reader : {-2, -1, 1}) {
		Access(reader == -2 ? -2 : -1, reader, reader == -2 ? -2 : 0);
		EXPECT_EQ(Run(sweep), "true\ttrue") << reader;
		EXPECT_FALSE(LuaSyncedCtrlState::AnyActive());
	}
}

TEST_F(CLuaApiTest, EveryDefinitionFieldSurvivesHostileReadsAndWrites)
{
	// ids 0, 1, the count and -1 of each table; every field name the maps hold, raw, removed
	// and deprecated ones included, read, iterated and written with hostile values
	std::string names = "local names = {";
	for (const DataElementMap* map : {&LuaUnitDefs::ParamMap(), &LuaWeaponDefs::ParamMap(), &LuaFeatureDefs::ParamMap()}) {
		for (const auto& [name, element] : *map)
			names += "'" + std::string(name) + "', ";
	}
	names += "}\n";
	const std::string sweep = names + R"(
		local values = {nil, {}, 'x', '12', 0/0, 1/0, -1, 2^31, 0, true, print}
		local reads = 0
		for _, defs in ipairs({UnitDefs, WeaponDefs, FeatureDefs}) do
			local count = 0
			for _ in pairs(defs) do count = count + 1 end
			for _, id in ipairs({0, 1, count, -1}) do
				local d = defs[id]
				if d then
					for _, name in ipairs(names) do
						pcall(function() return d[name] end)
						reads = reads + 1
						for i = 1, 11 do pcall(function() d[name] = values[i] end) end
					end
					pcall(function() for k, v in d:pairs() do end end)
					for _, key in ipairs({1, 'zz', true}) do pcall(d.next, d, key) end
				end
			end
		end
		return reads > 0
	)";
	for (const bool editing : {false, true}) {
		gs->editDefsEnabled = editing;
		for (const bool synced : {true, false}) {
			NewHandle();
			handle->Context().synced = synced;
			EXPECT_EQ(Run(sweep), "true") << editing << synced;
		}
	}
	gs->editDefsEnabled = false;
}

TEST_F(CLuaUnitApiTest, UnitFunctionsSurviveEdgeWeaponAndPieceNumbers)
{
	// Weapon numbers 0, 1 and count + 1 (the tank has one), piece numbers 0 and count + 1 (the
	// model has three), and MoveCtrl with and without move control, on a live unit of every
	// move type kind; a function that destroyed its unit gets a new one.
	Run("K = {}");
	for (const char* kind : {"tank", "worker", "plane", "gunship", "post"})
		Run(std::string("K.") + kind + " = " + std::to_string(Spawn(kind, 200.0f, 200.0f, 0)->id));
	const std::string sweep = R"(
		local kinds = {'tank', 'worker', 'plane', 'gunship', 'post'}
		local numbers = {0, 1, 2, 3, 4, -1}
		local values = {nil, 0, 1, -1, 1/0, 0/0, 'x', {}, true}
		local function live(def)
			if Tarnel.ValidUnitID(K[def]) then return K[def] end
			K[def] = Tarnel.CreateUnit(def, 300, 10, 300, 0, 0)
			return K[def]
		end
		local names = {}
		for name, f in pairs(Tarnel) do
			if type(f) == 'function' and name:find('Unit') and name ~= 'DestroyUnit' then names[#names + 1] = name end
		end
		table.sort(names)
		local moveNames = {}
		for name in pairs(Tarnel.MoveCtrl) do moveNames[#moveNames + 1] = name end
		table.sort(moveNames)
		local calls = 0
		for _, def in ipairs(kinds) do
			local u = live(def)
			for _, name in ipairs(names) do
				u = live(def)
				for _, n in ipairs(numbers) do
					for i = 1, #values + 1 do
						pcall(Tarnel[name], u, n, values[i], values[i], values[i])
						calls = calls + 1
					end
				end
			end
			for _, enabled in ipairs({false, true}) do
				u = live(def)
				if enabled then Tarnel.MoveCtrl.Enable(u) end
				for _, name in ipairs(moveNames) do
					for i = 1, #values + 1 do
						pcall(Tarnel.MoveCtrl[name], u, values[i], values[i], values[i])
						pcall(Tarnel.MoveCtrl[name], u, 'maxSpeed', values[i])
						calls = calls + 2
					end
				end
				if Tarnel.ValidUnitID(u) then Tarnel.MoveCtrl.Disable(u) end
			end
		end
		return calls > #names + #moveNames
	)";
	for (const int reader : {-2, 1}) {
		Access(reader == -2 ? -2 : -1, reader, reader == -2 ? -2 : 0);
		EXPECT_EQ(Run(sweep), "true") << reader;
		EXPECT_FALSE(LuaSyncedCtrlState::AnyActive());
	}
}

TEST_F(CLuaUnitApiTest, ObjectFunctionsSurviveEdgeIdsSlotsAndNodes)
{
	// Feature and projectile ids, piece numbers, overlay slots and node indices at and past
	// their ends, with an active overlay; objects a call removed are made again.
	Run("GUN = " + std::to_string(weaponDefHandler->GetWeaponDef("gun")->id));
	const std::string sweep = R"(
		local function feature()
			if not (F and Tarnel.ValidFeatureID(F)) then F = Tarnel.CreateFeature('rock', 200, 10, 200) end
			return F
		end
		local function shot()
			if not (P and Tarnel.GetProjectilePosition(P)) then
				P = Tarnel.SpawnProjectile(GUN, {pos = {100, 50, 100}, speed = {1, 0, 0}, ttl = 50})
			end
			return P
		end
		Tarnel.InitPathNodeCostsArray(0, 4, 4)
		Tarnel.SetPathNodeCosts(0)
		local numbers = {0, 1, 3, 4, 15, 16, 1023, 1024, -1, 2^31}
		local values = {nil, 0, 1, -1, 1/0, 0/0, 'x', {}, true}
		local names = {}
		for name, f in pairs(Tarnel) do
			if type(f) == 'function' and not name:find('Unit') then names[#names + 1] = name end
		end
		table.sort(names)
		local calls = 0
		for _, name in ipairs(names) do
			for _, id in ipairs({'feature', 'shot', 0, 1024, -1}) do
				for _, n in ipairs(numbers) do
					for i = 1, #values + 1 do
						local first = (id == 'feature' and feature()) or (id == 'shot' and shot()) or id
						pcall(Tarnel[name], first, n, values[i], values[i], values[i])
						calls = calls + 1
					end
				end
			end
		end
		return calls > #names
	)";
	for (const int reader : {-2, 1}) {
		Access(reader == -2 ? -2 : -1, reader, reader == -2 ? -2 : 0);
		EXPECT_EQ(Run(sweep), "true") << reader;
		EXPECT_FALSE(LuaSyncedCtrlState::AnyActive());
	}
}
