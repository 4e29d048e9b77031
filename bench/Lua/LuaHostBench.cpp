// Hot paths of Lua hosting: the memory pool (and its small-block allocator alone)
// against the C library's heap on the same allocation pattern, with one thread
// and with several threads sharing one pool; LuaTable reads against raw
// C-interface reads of the same table; the parse of a thousand small info files.
#include "LuaHosting/LuaMemPool.h"
#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "LuaHosting/SmallBlockAllocator.h"
#include "lib/lua/include/lua.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {
/// Sizes of 16 to 512 bytes, spread as small Lua objects are (more small than large).
const std::vector<size_t>& Sizes()
{
	static const std::vector<size_t> sizes = [] {
		std::mt19937 rng(7);
		std::vector<size_t> v(4096);
		for (size_t& s : v) {
			const size_t base = rng() % 64;
			s = 16 + base * (rng() % 8 == 0 ? 7 : 1);
		}
		return v;
	}();
	return sizes;
}

/// Keeps a window of live blocks and replaces the oldest each step: allocations and frees
/// interleave as they do in a running Lua state.
template <typename Alloc, typename Free> void RunPattern(benchmark::State& state, Alloc alloc, Free free)
{
	constexpr size_t Window = 256;
	std::array<void*, Window> live{};
	std::array<size_t, Window> liveSizes{};
	const std::vector<size_t>& sizes = Sizes();
	size_t i = static_cast<size_t>(state.thread_index()) * 997;
	for (auto _ : state) {
		const size_t slot = i % Window;
		if (live[slot] != nullptr)
			free(live[slot], liveSizes[slot]);
		const size_t size = sizes[i % sizes.size()];
		// a const operand takes the library's input-only form: GCC drops the store to live[]
		// after the read-write form
		void* const block = alloc(size);
		benchmark::DoNotOptimize(block);
		live[slot] = block;
		liveSizes[slot] = size;
		++i;
	}
	for (size_t k = 0; k < Window; ++k) {
		if (live[k] != nullptr)
			free(live[k], liveSizes[k]);
	}
	state.SetItemsProcessed(state.iterations());
}

LuaMemPool& SharedBenchPool()
{
	static LuaMemPool* const pool = [] {
		LuaMemPool::InitStatic(true);
		return LuaMemPool::AcquirePtr(false, false);
	}();
	return *pool;
}

void BM_PoolAllocFree(benchmark::State& state)
{
	LuaMemPool& pool = SharedBenchPool();
	RunPattern(
	    state, [&](size_t size) { return pool.Alloc(size); }, [&](void* p, size_t size) { pool.Free(p, size); });
}
BENCHMARK(BM_PoolAllocFree)->Threads(1)->Threads(4)->UseRealTime();

void BM_MallocFree(benchmark::State& state)
{
	RunPattern(
	    state, [](size_t size) { return std::malloc(size); }, [](void* p, size_t) { std::free(p); });
}
BENCHMARK(BM_MallocFree)->Threads(1)->Threads(4)->UseRealTime();

void BM_RawAllocatorAllocFree(benchmark::State& state)
{
	// the pool's buckets without the pool's bookkeeping
	static sm::Allocator* const allocator = [] {
		auto* a = new sm::Allocator();
		a->Init(32, size_t(4) << 20);
		return a;
	}();
	RunPattern(
	    state, [&](size_t size) { return allocator->Allocate(size, 16); },
	    [&](void* p, size_t) { allocator->Free(p); });
}
BENCHMARK(BM_RawAllocatorAllocFree)->Threads(1)->Threads(4)->UseRealTime();

/// A parsed table of 100 number fields and the keys to read it with.
struct SReadFixture {
	SReadFixture() : parser(Chunk(), "", 0, false)
	{
		parser.Execute();
		root = parser.GetRoot();
		for (int i = 0; i < 100; ++i)
			keys.push_back("unitfield" + std::to_string(i));
		parser.PushFunc([](lua_State* state) {
			L = state;
			return true;
		});
	}
	static std::string Chunk()
	{
		std::string chunk = "return {";
		for (int i = 0; i < 100; ++i)
			chunk += "unitField" + std::to_string(i) + " = " + std::to_string(i) + ".5, ";
		return chunk + "}";
	}

	LuaParser parser;
	LuaTable root;
	std::vector<std::string> keys;
	static inline lua_State* L = nullptr;
};

void BM_LuaTableGet(benchmark::State& state)
{
	SReadFixture f;
	size_t i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(f.root.Get(f.keys[i % 100], 0.0f));
		++i;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LuaTableGet);

void BM_RawGetField(benchmark::State& state)
{
	SReadFixture f;
	lua_State* L = SReadFixture::L;
	f.root.PushTable();
	size_t i = 0;
	for (auto _ : state) {
		lua_getfield(L, -1, f.keys[i % 100].c_str());
		benchmark::DoNotOptimize(lua_tonumber(L, -1));
		lua_pop(L, 1);
		++i;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawGetField);

/// One archive's info file as the archive scanner reads it.
std::string InfoFile(int n)
{
	return "local info = {\n"
	       "  name = 'Example Game " +
	       std::to_string(n) +
	       "',\n"
	       "  shortName = 'EG',\n"
	       "  version = '1." +
	       std::to_string(n) +
	       "',\n"
	       "  mutator = '',\n"
	       "  game = 'Example',\n"
	       "  shortGame = 'EG',\n"
	       "  description = 'An archive for the scanner benchmark',\n"
	       "  modtype = 1,\n"
	       "  depend = {'base.qdz', 'Tarnel Content v" +
	       std::to_string(n % 7) +
	       "'},\n"
	       "  replace = {},\n"
	       "}\n"
	       "return info\n";
}

void BM_ParseThousandInfoFiles(benchmark::State& state)
{
	SharedBenchPool();
	std::vector<std::string> files;
	for (int n = 0; n < 1000; ++n)
		files.push_back(InfoFile(n));
	for (auto _ : state) {
		int read = 0;
		for (const std::string& text : files) {
			LuaParser parser(text, "", 0, false);
			if (!parser.Execute())
				continue;
			const LuaTable root = parser.GetRoot();
			read += static_cast<int>(root.Get("name", std::string()).size());
			read += root.Get("modtype", 0);
			std::vector<std::pair<int, std::string>> depend;
			root.SubTable("depend").GetPairs(depend);
			read += static_cast<int>(depend.size());
		}
		const int total = read;
		benchmark::DoNotOptimize(total);
	}
	state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ParseThousandInfoFiles)->Unit(benchmark::kMillisecond);
} // namespace
