// The TDF parser on start scripts: a script of about 500 lines of a real game's
// shape (the budget is 2 ms), and an almost empty one, which measures the fixed
// cost of a parse (the parser's Lua state and the parsing script's load).
#include "LuaHosting/LuaMemPool.h"
#include "System/TdfParser.h"
#include "System/TdfTestUtil.h"
#include "TestBaseContent.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {
/// The engine's default: Lua states draw from pools.
void ParseScript(benchmark::State& state, const std::string& script)
{
	LuaMemPool::InitStatic(true);
	const CTestBaseContent content;
	for (auto _ : state) {
		TdfParser parser(script.data(), script.size());
		benchmark::DoNotOptimize(parser.GetRootSection());
	}
	state.counters["lines"] = static_cast<double>(std::count(script.begin(), script.end(), '\n'));
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
	LuaMemPool::KillStatic();
}

void BM_ParseStartScript500Lines(benchmark::State& state)
{
	ParseScript(state, SampleStartScript(20));
}
BENCHMARK(BM_ParseStartScript500Lines)->Unit(benchmark::kMicrosecond);

void BM_ParseTinyScript(benchmark::State& state)
{
	ParseScript(state, "[game]{mapname=m;}");
}
BENCHMARK(BM_ParseTinyScript)->Unit(benchmark::kMicrosecond);
} // namespace
