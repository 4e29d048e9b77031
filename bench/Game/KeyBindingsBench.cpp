// A key press looks its actions up in the binding table (two maps, exact and
// Any forms, chain filtering, the merge); it should cost about what a lookup
// of the key's text in a plain ordered map costs, copying the list. Parsing a
// key text whose commas can be read many ways must stay polynomial: a bad first
// piece before twenty commas against a valid chain of twenty-one keys.
#include "Interface/UI/KeyBindings.h"
#include "Records/Keys/KeyCodes.h"
#include "Records/Keys/ScanCodes.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {
struct SPress {
	const char* text;
	int keyCode;
	int scanCode;
	unsigned char modifiers;
};

// A mix of the defaults: several actions, one, exact and Any phases, nothing.
const std::vector<SPress>& Presses()
{
	static const std::vector<SPress> presses = {
	    {"q", 0x71, 20, 0},
	    {"a", 0x61, 4, 0},
	    {"Ctrl+a", 0x61, 4, CKeySet::KS_CTRL},
	    {"up", CKeyCodes::K(82), 82, 0},
	    {"enter", 0x0D, 40, 0},
	    {"tab", 0x09, 43, 0},
	    {"backspace", 0x08, 42, 0},
	    {"Alt+y", 0x79, 28, CKeySet::KS_ALT},
	};
	return presses;
}

CKeyBindings& Defaults()
{
	static CKeyBindings table;
	static const bool loaded = [] {
		keyCodes.Reset();
		scanCodes.Reset();
		table.Init();
		table.LoadDefaults();
		return true;
	}();
	(void)loaded;
	return table;
}

void BM_PressLookup(benchmark::State& state)
{
	const CKeyBindings& bindings = Defaults();
	size_t i = 0;
	for (auto _ : state) {
		const SPress& press = Presses()[i++ % Presses().size()];
		CKeyBindings::ActionList actions = bindings.GetActionList(press.keyCode, press.scanCode, press.modifiers);
		benchmark::DoNotOptimize(actions);
	}
}
BENCHMARK(BM_PressLookup);

void BM_PlainMapLookupBaseline(benchmark::State& state)
{
	const CKeyBindings& bindings = Defaults();
	std::map<std::string, CKeyBindings::ActionList> plain;
	for (const SPress& press : Presses())
		plain[press.text] = bindings.GetActionList(press.keyCode, press.scanCode, press.modifiers);
	size_t i = 0;
	for (auto _ : state) {
		const SPress& press = Presses()[i++ % Presses().size()];
		const auto it = plain.find(press.text);
		CKeyBindings::ActionList actions = it->second;
		benchmark::DoNotOptimize(actions);
	}
}
BENCHMARK(BM_PlainMapLookupBaseline);

std::string Chain(const std::string& first)
{
	std::string text = first;
	for (int i = 0; i < 20; ++i)
		text += ",a";
	return text;
}

void BM_ParseKeyChainBadFirstPiece(benchmark::State& state)
{
	Defaults();
	const std::string text = Chain("nokey");
	for (auto _ : state) {
		CKeyChain chain;
		benchmark::DoNotOptimize(ParseKeyChain(text, chain));
	}
}
BENCHMARK(BM_ParseKeyChainBadFirstPiece);

void BM_ParseKeyChainValidBaseline(benchmark::State& state)
{
	Defaults();
	const std::string text = Chain("a");
	for (auto _ : state) {
		CKeyChain chain;
		benchmark::DoNotOptimize(ParseKeyChain(text, chain));
	}
}
BENCHMARK(BM_ParseKeyChainValidBaseline);
} // namespace
