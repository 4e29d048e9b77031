// A pressed action runs through the unsynced registry (lower-casing the word,
// the hash lookup, the cheat gate, the executor's virtual call); it should cost
// at most about what a plain unordered_map find of the same lower-cased word
// and the same virtual call cost. And "destroy" with 5,000 unit ids reads its
// numbers as formatted stream input does; that should stay within twice a
// std::from_chars loop over the same words.
#include "BenchSmoke.h"
#include "Game/GameCommands.h"
#include "Net/Protocol/Action.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
// Executors that change a flag or call a do-nothing seam, in the cases keys arrive in.
const std::vector<Action>& Presses()
{
	static const std::vector<Action> presses = [] {
		std::vector<Action> list;
		for (const char* word :
		     {"MoveForward", "mouse1", "DrawSky", "GameInfo", "SelectCycle", "MOVEBACK", "Select", "movefast"}) {
			Action action(word);
			// The word in the case it was typed: the lookup lower-cases it.
			action.command = word;
			list.push_back(action);
		}
		return list;
	}();
	return presses;
}

UnsyncedGameCommands& Registry()
{
	static UnsyncedGameCommands* registry = [] {
		UnsyncedGameCommands* r = UnsyncedGameCommands::CreateInstance();
		r->AddDefaultActionExecutors();
		return r;
	}();
	return *registry;
}

void BM_ActionPressed(benchmark::State& state)
{
	const UnsyncedGameCommands& registry = Registry();
	size_t i = 0;
	for (auto _ : state) {
		const Action& action = Presses()[i++ % Presses().size()];
		benchmark::DoNotOptimize(registry.ActionPressed(action, false));
	}
}
BENCHMARK(BM_ActionPressed);

void BM_PlainUnorderedMapBaseline(benchmark::State& state)
{
	std::unordered_map<std::string, IUnsyncedActionExecutor*> plain;
	for (const auto& [name, executor] : Registry().GetSortedActionExecutors())
		plain.emplace(name, executor);
	size_t i = 0;
	for (auto _ : state) {
		const Action& action = Presses()[i++ % Presses().size()];
		std::string key = action.command;
		for (char& c : key)
			c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
		const auto it = plain.find(key);
		benchmark::DoNotOptimize(it->second->Execute(UnsyncedAction(action, false)));
	}
}
BENCHMARK(BM_PlainUnorderedMapBaseline);

const std::vector<std::string>& UnitIDWords()
{
	static const std::vector<std::string> words = [] {
		std::vector<std::string> list;
		const int n = tarnel::bench::Size(5000, 50);
		for (int i = 0; i < n; ++i)
			list.push_back(std::to_string((i * 7919) % 32000));
		return list;
	}();
	return words;
}

void BM_DestroyArgumentReading(benchmark::State& state)
{
	const std::vector<std::string>& words = UnitIDWords();
	for (auto _ : state) {
		long long sum = 0;
		for (const std::string& word : words)
			sum += StringToInt<int>(word);
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_DestroyArgumentReading);

void BM_FromCharsBaseline(benchmark::State& state)
{
	const std::vector<std::string>& words = UnitIDWords();
	for (auto _ : state) {
		long long sum = 0;
		for (const std::string& word : words) {
			int value = 0;
			std::from_chars(word.data(), word.data() + word.size(), value);
			sum += value;
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_FromCharsBaseline);
} // namespace
