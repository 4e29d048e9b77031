// Two interface reads against bare C functions in the same run: GetTimer against
// a function reading the same clock and returning one number (the figure: the clock
// read is most of either, so the bare one-number function only shows its weight), and
// a light from a ten-key table (AddModelLight,
// whose handler then refuses it for want of slots) against a function reading the
// same ten keys with lua_getfield.
#include "Lua/LuaHostTestUtil.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "LuaBenchLoop.h"
#include "System/Misc/TarnelTime.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {
constexpr int CallsPerRun = 100;
constexpr const char* LightKeys[] = {"position", "diffuseColor", "specularColor", "ambientColor", "radius",
                                     "ttl",      "priority",     "fov",           "ignoreLOS",    "intensityWeight"};
constexpr const char* LightTable =
    "{position = {1, 2, 3}, diffuseColor = {1, 0.5, 0.25}, specularColor = {0.1, 0.2, 0.3}, "
    "ambientColor = {0, 0, 0}, radius = 100, ttl = 30, priority = 2, fov = 90, ignoreLOS = false, "
    "intensityWeight = {1, 1, 1}}";

int BareNumber(lua_State* L)
{
	lua_pushnumber(L, 1.0f);
	return 1;
}

// Where GetTimer's time goes: the same clock read in a bare function.
int BareClock(lua_State* L)
{
	lua_pushnumber(L, static_cast<float>(tarnel_time::GetTime().ToNanoSecsi() / 1000000));
	return 1;
}

int BareTenKeys(lua_State* L)
{
	float sum = 0.0f;
	for (const char* key : LightKeys) {
		lua_getfield(L, 1, key);
		sum += lua_isnumber(L, -1) ? static_cast<float>(lua_tonumber(L, -1)) : 1.0f;
		lua_pop(L, 1);
	}
	lua_pushnumber(L, sum);
	return 1;
}

lua_State* State()
{
	static const std::unique_ptr<CEngineLuaState> state = [] {
		auto s = std::make_unique<CEngineLuaState>(false);
		s->context.fullRead = true;
		lua_State* L = s->L;
		lua_newtable(L);
		LuaUnsyncedCtrl::PushEntries(L);
		LuaUnsyncedRead::PushEntries(L);
		lua_setglobal(L, "Tarnel");
		lua_register(L, "BareNumber", BareNumber);
		lua_register(L, "BareTenKeys", BareTenKeys);
		lua_register(L, "BareClock", BareClock);
		return s;
	}();
	return state->L;
}

void RunCalls(benchmark::State& bs, const std::string& call)
{
	tarnel::bench::RunLuaLoop(bs, State(), "for i = 1, n do " + call + " end", CallsPerRun);
	bs.SetItemsProcessed(bs.iterations() * CallsPerRun);
}

void BM_BareNumber(benchmark::State& bs)
{
	RunCalls(bs, "local t = BareNumber()");
}
void BM_GetTimer(benchmark::State& bs)
{
	RunCalls(bs, "local t = Tarnel.GetTimer()");
}
void BM_BareClock(benchmark::State& bs)
{
	RunCalls(bs, "local t = BareClock()");
}
void BM_BareTenKeys(benchmark::State& bs)
{
	RunCalls(bs, std::string("local h = BareTenKeys(") + LightTable + ")");
}
void BM_AddModelLight(benchmark::State& bs)
{
	RunCalls(bs, std::string("local h = Tarnel.AddModelLight(") + LightTable + ")");
}
} // namespace

BENCHMARK(BM_BareNumber);
BENCHMARK(BM_GetTimer);
BENCHMARK(BM_BareClock);
BENCHMARK(BM_BareTenKeys);
BENCHMARK(BM_AddModelLight);
