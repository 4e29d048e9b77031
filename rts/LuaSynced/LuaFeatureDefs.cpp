/*
 * Describes feature definitions to the shared proxy code and publishes them to a Lua state.
 * ParamMap builds the field map once, from a static sample, and PushEntries then creates a proxy
 * for each listed definition with a usable id. Later reads and writes enter through
 * FeatureDefIndex and FeatureDefNewIndex, which pass featureTable on to LuaDefs. Those two do not
 * build the map themselves, so ParamMap has to run before a proxy is used.
 */
#include "LuaSynced/LuaDefTables.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaSynced/LuaUtilsObjects.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "lib/lua/include/lauxlib.h"

#include <mutex>
#include <vector>

namespace {
DataElementMap featureParamMap;

const FeatureDef* FeatureDefOf(const void* def)
{
	return static_cast<const FeatureDef*>(def);
}

// Trees and undrawn features have fixed sizes; only model features load their model.
int FeatureModelHeight(lua_State* L, const void* def)
{
	return LuaUtils::PushModelHeight(L, FeatureDefOf(def), false);
}

int FeatureModelRadius(lua_State* L, const void* def)
{
	return LuaUtils::PushModelRadius(L, FeatureDefOf(def), false);
}

int ModelDrawType(lua_State* L, const void* def)
{
	return LuaUtils::PushFeatureModelDrawType(L, FeatureDefOf(def));
}

void InitFeatureParamMap()
{
	// Static, so the members that the offsets are measured from belong to a fully constructed
	// definition.
	static const FeatureDef sample;
	const FeatureDef& s = sample;
	featureParamMap.clear();
	CDataElementMapBuilder b(featureParamMap, &sample);
	// Listed as raw so that field iteration skips them and lua_next yields them from the proxy,
	// once each.
	b.Raw("next");
	b.Raw("pairs");
	b.Func("model", LuaDefs::ModelTable);
	b.Func("collisionVolume", LuaDefs::ColVolTable, &s.collisionVolume);
	b.Func("selectionVolume", LuaDefs::ColVolTable, &s.selectionVolume);
	b.Func("modelname", LuaDefs::ModelName);
	b.Func("modeltype", LuaDefs::ModelType);
	b.Func("modelpath", LuaDefs::ModelPath);
	b.Func("height", FeatureModelHeight);
	b.Func("radius", FeatureModelRadius);
	b.Func("drawTypeString", ModelDrawType);
	b.Func("customParams", LuaDefs::CustomParamsTable, &s.customParams);
	b.Int("id", s.id);
	b.Int("deathFeatureID", s.deathFeatureID);
	b.String("name", s.name);
	b.String("tooltip", s.description);
	b.Float("metal", s.metal);
	b.Float("energy", s.energy);
	b.Float("maxHealth", s.health);
	b.Float("reclaimTime", s.reclaimTime);
	b.Float("mass", s.mass);
	b.Int("xsize", s.xsize);
	b.Int("zsize", s.zsize);
	b.Int("drawType", s.drawType);
	b.Bool("upright", s.upright);
	b.Bool("destructable", s.destructable);
	b.Bool("reclaimable", s.reclaimable);
	b.Bool("autoreclaim", s.autoreclaim);
	b.Bool("blocking", s.blocking);
	b.Bool("burnable", s.burnable);
	b.Bool("floating", s.floating);
	b.Bool("geoThermal", s.geoThermal);
	b.Bool("noSelect", s.noSelect);
	b.Int("resurrectable", s.resurrectable);
	b.Int("smokeTime", s.smokeTime);
	// Reading one of these names logs an error and gives nil, a write is logged and dropped, and
	// iteration passes over them.
	for (const char* removed : {"minx", "miny", "minz", "midx", "midy", "midz", "maxx", "maxy", "maxz", "deathFeature"})
		b.Removed(removed);
}

int FeatureIdOf(const void* def)
{
	return FeatureDefOf(def)->id;
}

const SDefTable featureTable = {"FeatureDefs", "FeatureDefIndex", "FeatureDefNewIndex", &featureParamMap, FeatureIdOf};

int FeatureDefIndex(lua_State* L)
{
	// A direct call keeps this closure the running function, so Index can still read the
	// definition from upvalue 1.
	return LuaDefs::Index(L, featureTable);
}

int FeatureDefNewIndex(lua_State* L)
{
	return LuaDefs::NewIndex(L, featureTable);
}
} // namespace

const DataElementMap& LuaFeatureDefs::ParamMap()
{
	static std::once_flag built;
	// States can be built on the main or the game-load thread; call_once makes a second caller
	// wait until the map is complete.
	std::call_once(built, InitFeatureParamMap);
	return featureParamMap;
}

bool LuaFeatureDefs::PushEntries(lua_State* L)
{
	ParamMap();
	const std::vector<FeatureDef>& defs = featureDefHandler->GetFeatureDefsVec();
	const LuaDefs::CProxyFiller filler(L, Pairs, Next);
	for (const FeatureDef& listed : defs) {
		// Id 0 and ids beyond the list get no proxy: with four entries in the list, only 1 to 3
		// pass.
		if (listed.id <= 0 || listed.id >= static_cast<int>(defs.size()))
			continue;
		// The proxy keeps the pointer the handler gives for the id, not the address of the loop's
		// entry.
		const FeatureDef* def = featureDefHandler->GetFeatureDefByID(listed.id);
		if (def == nullptr)
			continue;
		filler.Push(def, def->id, FeatureDefIndex, FeatureDefNewIndex, LuaDefs::Metatable);
	}
	return true;
}

int LuaFeatureDefs::Pairs(lua_State* L)
{
	return LuaDefs::Pairs(L, Next);
}

int LuaFeatureDefs::Next(lua_State* L)
{
	return LuaUtils::Next(ParamMap(), L);
}
