// Hot paths of the table and math libraries as game scripts use them:
// sorting lists with and without a comparator, growing and shrinking lists,
// joining text, and drawing unsynced random numbers (one lock per draw).
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {
/// A state with the table and math libraries and one compiled function `run(n)` from `source`.
class CBenchState {
public:
	explicit CBenchState(const std::string& source) : L(luaL_newstate())
	{
		for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_math}) {
			lua_pushcfunction(L, open);
			lua_call(L, 0, 0);
		}
		if (luaL_dostring(L, source.c_str()) != 0)
			abort();
		// The function stays on the stack for the object's whole life, and Run copies it from
		// there.
		lua_getglobal(L, "run");
	}
	~CBenchState() { lua_close(L); }
	// A copy would hold the same lua_State, and the second destructor would close it again.
	CBenchState(const CBenchState&) = delete;
	CBenchState& operator=(const CBenchState&) = delete;

	void Run(int n)
	{
		// lua_pcall pops the function it calls, so a copy is spent and the original stays on top
		// for the next Run.
		lua_pushvalue(L, -1);
		lua_pushinteger(L, n);
		if (lua_pcall(L, 1, 0, 0) != 0)
			abort();
	}

private:
	lua_State* L;
};

// From x = 1 the list starts 149, 11249, 57305 and is the same in each run. Values stay below
// 65537, so a list of 100000 must hold duplicates.
const char* const SortSource = R"(
function run(n)
  local t, x = {}, 1
  for i = 1, n do x = (x * 75 + 74) % 65537; t[i] = x end
  table.sort(t)
end)";

// The comparison is strict: one that also held for equal elements could make table.sort raise an
// "invalid order function" error, and the longer list has equal elements.
const char* const SortComparatorSource = R"(
local function greater(a, b) return a > b end
function run(n)
  local t, x = {}, 1
  for i = 1, n do x = (x * 75 + 74) % 65537; t[i] = x end
  table.sort(t, greater)
end)";

// Only the 16 inserts at position 1 shift the whole list; the rest works at its end. With n =
// 10000 the list peaks at 10016 elements, though n items are reported.
const char* const InsertRemoveSource = R"(
function run(n)
  local t = {}
  for i = 1, n do table.insert(t, i) end
  for i = 1, 16 do table.insert(t, 1, i) end
  while #t > 0 do table.remove(t) end
end)";

const char* const ConcatSource = R"(
function run(n)
  local t = {}
  for i = 1, n do t[i] = "item" .. (i % 10) end
  return table.concat(t, ",")
end)";

const char* const RandomSource = R"(
local random = math.random
function run(n)
  local s = 0
  for i = 1, n do s = s + random(1, 100) end
  return s
end)";

const char* const TrigSource = R"(
local sin, cos, sqrt = math.sin, math.cos, math.sqrt
function run(n)
  local s = 0
  for i = 1, n do s = s + sin(i) * cos(i) + sqrt(i) end
  return s
end)";

// arguments within [0, 1]: no large-angle reduction
const char* const TrigSmallSource = R"(
local sin, cos, sqrt = math.sin, math.cos, math.sqrt
function run(n)
  local s, k = 0, 1 / n
  for i = 1, n do local a = i * k; s = s + sin(a) * cos(a) + sqrt(a) end
  return s
end)";

// Source is the address of a pointer variable because a string literal cannot itself be a template
// argument.
template <const char* const* Source> void BM_Script(benchmark::State& state)
{
	CBenchState s(*Source);
	const int n = static_cast<int>(state.range(0));
	for (auto _ : state)
		s.Run(n);
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK_TEMPLATE(BM_Script, &SortSource)->Name("TableSort")->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_Script, &SortComparatorSource)->Name("TableSortComparator")->Arg(1000)->Arg(100000);
BENCHMARK_TEMPLATE(BM_Script, &InsertRemoveSource)->Name("TableInsertRemove")->Arg(10000);
BENCHMARK_TEMPLATE(BM_Script, &ConcatSource)->Name("TableConcat")->Arg(10000);
BENCHMARK_TEMPLATE(BM_Script, &RandomSource)->Name("MathRandom")->Arg(10000);
BENCHMARK_TEMPLATE(BM_Script, &TrigSource)->Name("MathTrig")->Arg(10000);
BENCHMARK_TEMPLATE(BM_Script, &TrigSmallSource)->Name("MathTrigSmallAngles")->Arg(10000);
} // namespace
