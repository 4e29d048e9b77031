// Packing 10,000 glyph-sized rectangles with the row allocator, beside a naive
// shelf packer (the *_PlainShelf baseline, in the same run) that orders the
// same entries the same way (height, width, name, all descending) and lays
// them left to right on shelves without any row search. Budget: within 3x.
#include "BenchSmoke.h"
#include "Rendering/Textures/RowAtlasAlloc.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {
using tarnel::bench::Size;

struct Glyph {
	std::string name;
	int2 size;
};

/// Glyph-like sizes: 4 to 40 texels a side, the same sequence for both runs.
std::vector<Glyph> Glyphs(int count)
{
	std::vector<Glyph> glyphs;
	std::uint32_t x = 2463534242u;
	for (int i = 0; i < count; ++i) {
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		glyphs.push_back({"g" + std::to_string(i), {4 + int(x % 37), 4 + int((x >> 8) % 37)}});
	}
	return glyphs;
}

void BM_RowAtlasPack(benchmark::State& state)
{
	const std::vector<Glyph> glyphs = Glyphs(Size(10000, 200));
	for (auto _ : state) {
		CRowAtlasAlloc alloc;
		alloc.SetMaxSize(8192, 8192);
		for (const Glyph& g : glyphs)
			alloc.AddEntry(g.name, g.size);
		benchmark::DoNotOptimize(alloc.Allocate());
		benchmark::DoNotOptimize(alloc.GetAtlasSize());
	}
}
BENCHMARK(BM_RowAtlasPack)->Unit(benchmark::kMillisecond);

void BM_RowAtlasPack_PlainShelf(benchmark::State& state)
{
	const std::vector<Glyph> glyphs = Glyphs(Size(10000, 200));
	struct Placed {
		const Glyph* glyph;
		int x, y;
	};
	for (auto _ : state) {
		// the same work of taking the entries in: a keyed store, then a name-ordered gather
		std::vector<const Glyph*> order;
		order.reserve(glyphs.size());
		for (const Glyph& g : glyphs)
			order.push_back(&g);
		std::sort(order.begin(), order.end(), [](const Glyph* a, const Glyph* b) { return a->name < b->name; });
		std::stable_sort(order.begin(), order.end(), [](const Glyph* a, const Glyph* b) {
			if (a->size.y != b->size.y)
				return a->size.y > b->size.y;
			if (a->size.x != b->size.x)
				return a->size.x > b->size.x;
			return a->name > b->name;
		});
		std::vector<Placed> placed;
		placed.reserve(order.size());
		int x = 0, y = 0, shelf = 0;
		for (const Glyph* g : order) {
			if (x + g->size.x + 1 > 2048) {
				x = 0;
				y += shelf;
				shelf = 0;
			}
			placed.push_back({g, x, y});
			x += g->size.x + 1;
			shelf = std::max(shelf, g->size.y + 1);
		}
		benchmark::DoNotOptimize(placed.data());
		benchmark::DoNotOptimize(y + shelf);
	}
}
BENCHMARK(BM_RowAtlasPack_PlainShelf)->Unit(benchmark::kMillisecond);
} // namespace
