// Golden values of the tests that run a whole simulation. Clients built by other
// compilers, optimisation levels and flags play one game, so a run must give the
// same bits in every build: each such test folds its run into one digest and
// compares it with a constant it keeps. A change that alters the simulation's
// results on purpose sets the new constants in the same commit, saying why.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <vector>

/// A 64-bit FNV-1a digest of 32- and 64-bit words, fed in order.
class CGoldenDigest {
public:
	template <typename T> void Add(T v)
	{
		static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>);
		if constexpr (std::is_same_v<T, float>)
			Word(std::bit_cast<uint32_t>(v));
		else if constexpr (std::is_same_v<T, double>)
			Word(std::bit_cast<uint64_t>(v));
		else
			Word(static_cast<uint64_t>(v));
	}
	template <typename T> void AddAll(const std::vector<T>& values)
	{
		Add(values.size());
		for (const T& v : values)
			Add(v);
	}
	uint64_t Value() const { return hash; }

private:
	void Word(uint64_t w)
	{
		for (int i = 0; i < 8; ++i) {
			hash = (hash ^ ((w >> (8 * i)) & 0xFFu)) * 0x100000001B3ull;
		}
	}
	uint64_t hash = 0xCBF29CE484222325ull;
};

/// Fails the test when `actual` differs from the golden constant, naming the
/// constant and the value this build computed.
inline void ExpectGolden(const char* name, uint64_t golden, uint64_t actual, const char* file, int line)
{
	if (actual == golden)
		return;
	char values[80];
	std::snprintf(values, sizeof(values), "0x%016" PRIX64 "ull, this build computes 0x%016" PRIX64 "ull", golden,
	              actual);
	char fix[40];
	std::snprintf(fix, sizeof(fix), "0x%016" PRIX64 "ull", actual);
	ADD_FAILURE_AT(file, line) << "the simulation's results changed: " << name << " is " << values << ".\n"
	                           << "If the change is meant to alter them, set " << name << " = " << fix
	                           << " and give the reason in the commit message. Otherwise this build "
	                           << "(compiler, optimisation, flags) desyncs from every other one.";
}

/// EXPECT_GOLDEN(GoldenConstant, digest)
#define EXPECT_GOLDEN(constant, actual) ExpectGolden(#constant, (constant), (actual), __FILE__, __LINE__)
