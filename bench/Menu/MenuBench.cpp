// The menus' name lists: 10,000 archive-like names put in natural order should
// cost within 3x a plain strcmp sort of the same names, and a typed letter's
// filter of a 10,000-entry list (then the Backspace that shows all again)
// within 2x a plain loop doing the same with lower-cased prefixes.
#include "Interface/Menu/Alphanum.h"
#include "Interface/Menu/agui/List.h"

#include <SDL2/SDL_keycode.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr int Count = 10'000;

/// Game and map names with versions and sizes, in a fixed pseudo-random order.
const std::vector<std::string>& Names()
{
	static const std::vector<std::string> names = [] {
		const char* stems[] = {"Map", "Quenor Bitmaps", "desert_crossing", "Game of Stones", "Isle", "ridge"};
		std::vector<std::string> out;
		unsigned x = 12345;
		for (int i = 0; i < Count; ++i) {
			x = x * 1103515245u + 12345u;
			const unsigned r = x >> 8;
			out.push_back(std::string(stems[r % 6]) + " " + std::to_string(r % 40) + "x" + std::to_string(r % 17) +
			              " v" + std::to_string(r % 7) + "." + std::to_string(r % 113));
		}
		return out;
	}();
	return names;
}

void BM_SortNatural(benchmark::State& state)
{
	for (auto _ : state) {
		std::vector<std::string> names = Names();
		std::sort(names.begin(), names.end(), alphanum_less{});
		benchmark::DoNotOptimize(names.data());
	}
}

void BM_SortStrcmp(benchmark::State& state)
{
	for (auto _ : state) {
		std::vector<std::string> names = Names();
		std::sort(names.begin(), names.end(),
		          [](const std::string& a, const std::string& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
		benchmark::DoNotOptimize(names.data());
	}
}

void BM_ListFilterLetter(benchmark::State& state)
{
	agui::List list;
	list.SetSize(1.0f, 1.0f);
	for (const std::string& name : Names())
		list.AddItem(name, "");
	for (auto _ : state) {
		list.KeyPressed(SDLK_m, false);
		list.KeyPressed(SDLK_BACKSPACE, false);
		benchmark::DoNotOptimize(list.ShownItems().data());
	}
}

void BM_PlainPrefixLoop(benchmark::State& state)
{
	const std::vector<std::string>& names = Names();
	std::vector<std::string> shown;
	const std::string query = "m";
	for (auto _ : state) {
		shown.clear();
		for (const std::string& name : names) {
			if (name.size() < query.size())
				continue;
			bool same = true;
			for (std::size_t i = 0; i < query.size() && same; ++i)
				same = std::tolower(static_cast<unsigned char>(name[i])) == query[i];
			if (same)
				shown.push_back(name);
		}
		benchmark::DoNotOptimize(shown.data());
		shown.assign(names.begin(), names.end());
		benchmark::DoNotOptimize(shown.data());
	}
}
} // namespace

BENCHMARK(BM_SortNatural)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortStrcmp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListFilterLetter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPrefixLoop)->Unit(benchmark::kMicrosecond);
