/*
 * Gives Lua scripts extra math functions that read their arguments from the stack by index, push
 * the results and return how many they pushed. The vector functions share SumOfSquares, and the
 * bit functions that take a list of arguments share FoldBits, which cuts the result to what a
 * float can hold. PushEntries ties each function to its script name. No state is kept between
 * calls.
 */
#include "LuaHosting/LuaMathExtra.h"

#include "LuaHosting/LuaUtils.h"
#include "System/TarnelMath.h"
#include "streflop/streflop_libm.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {
/// Lua numbers are floats: the bit operations keep the 24 bits a float holds exactly.
constexpr uint32_t BitMask = 0xFFFFFF;

float Arg(lua_State* L, int index)
{
	return luaL_checknumber_noassert(L, index);
}

/// The sum of the squares of every argument, from the last to the first.
float SumOfSquares(lua_State* L)
{
	float sum = 0.0f;
	// Float addition rounds at each step, so another order could change the last bits of the
	// result. No arguments give 0.
	for (int i = lua_gettop(L); i >= 1; --i) {
		const float v = Arg(L, i);
		sum += v * v;
	}
	return sum;
}

int hypot(lua_State* L)
{
	lua_pushnumber(L, math::hypot(Arg(L, 1), Arg(L, 2)));
	return 1;
}

int diag(lua_State* L)
{
	lua_pushnumber(L, math::sqrt(SumOfSquares(L)));
	return 1;
}

int clamp(lua_State* L)
{
	const float lower = Arg(L, 2);
	const float upper = Arg(L, 3);
	if (lower > upper) {
		luaL_error(L, "Invalid math.%s parameters, lower bound(%f) is greater than upper bound(%f)", "clamp",
		           static_cast<double>(lower), static_cast<double>(upper));
	}
	const float x = Arg(L, 1);
	// in this form a NaN x passes through
	const float m = (lower > x) ? lower : x;
	// For clamp(7, 0, 5), m is 7 and the upper bound turns it into 5.
	lua_pushnumber(L, (upper < m) ? upper : m);
	return 1;
}

int sgn(lua_State* L)
{
	const float x = Arg(L, 1);
	float s = -1.0f;
	// Negative zero equals 0.0f and gives 0; a NaN fails both tests and keeps -1.
	if (x > 0.0f)
		s = 1.0f;
	else if (x == 0.0f)
		s = 0.0f;
	lua_pushnumber(L, s);
	return 1;
}

int mix(lua_State* L)
{
	const float x = Arg(L, 1);
	const float y = Arg(L, 2);
	const float a = Arg(L, 3);
	// The weight is not limited to 0..1: mix(10, 20, 0.25) gives 12.5, and a weight of 2 gives 30.
	lua_pushnumber(L, (y - x) * a + x);
	return 1;
}

int round(lua_State* L)
{
	const float x = Arg(L, 1);
	if (lua_isnoneornil(L, 2)) {
		// Halves go up, not away from zero: 2.5 becomes 3 and -2.5 becomes -2.
		lua_pushnumber(L, math::floor(x + 0.5f));
		return 1;
	}
	static constexpr std::array<float, 8> Powers = {1.0f,     10.0f,     100.0f,     1000.0f,
	                                                10000.0f, 100000.0f, 1000000.0f, 10000000.0f};
	// The clamp keeps the index inside the eight entries of Powers.
	const int digits = std::clamp(static_cast<int>(luaL_checkinteger(L, 2)), 0, 7);
	const float p = Powers[static_cast<size_t>(digits)];
	// Only the fraction is scaled, so a large whole part costs it no precision. For 3.14159 and 2
	// digits: i is 3, 14.159 + 0.5 floors to 14, and 0.14 + 3 gives 3.14.
	const float i = math::floor(x);
	lua_pushnumber(L, math::floor((x - i) * p + 0.5f) / p + i);
	return 1;
}

int erf(lua_State* L)
{
	lua_pushnumber(L, streflop_libm::__erff(Arg(L, 1)));
	return 1;
}

int smoothstep(lua_State* L)
{
	// The leading :: is needed, as the plain name would find this wrapper itself.
	lua_pushnumber(L, ::smoothstep(luaL_checknumber(L, 1), luaL_checknumber(L, 2), luaL_checknumber(L, 3)));
	return 1;
}

int normalize(lua_State* L)
{
	const int n = lua_gettop(L);
	const float sum = SumOfSquares(L);
	const float length = math::sqrt(sum);
	// Results go above the arguments, so indices 1 to n still read the inputs. (3, 4) gives 0.6
	// and 0.8; a vector of almost no length gives zeros instead of a division by zero.
	for (int i = 1; i <= n; ++i)
		lua_pushnumber(L, (sum > 1e-12f) ? Arg(L, i) / length : 0.0f);
	return n;
}

/// Folds the integer arguments from index 1 up to the first absent one.
template <typename Op> uint32_t FoldBits(lua_State* L, uint32_t start, Op op)
{
	uint32_t bits = start;
	// An explicit nil is not absent: it reaches luaL_checkinteger and raises an error.
	for (int i = 1; !lua_isnone(L, i); ++i)
		bits = op(bits, static_cast<uint32_t>(luaL_checkinteger(L, i)));
	return bits & BitMask;
}

int bit_or(lua_State* L)
{
	lua_pushnumber(L, static_cast<float>(FoldBits(L, 0, [](uint32_t a, uint32_t b) { return a | b; })));
	return 1;
}

int bit_and(lua_State* L)
{
	// All bits set is the neutral start for AND; without arguments the result is 16777215.
	lua_pushnumber(L, static_cast<float>(FoldBits(L, ~0u, [](uint32_t a, uint32_t b) { return a & b; })));
	return 1;
}

int bit_xor(lua_State* L)
{
	lua_pushnumber(L, static_cast<float>(FoldBits(L, 0, [](uint32_t a, uint32_t b) { return a ^ b; })));
	return 1;
}

int bit_inv(lua_State* L)
{
	lua_pushnumber(L, static_cast<float>(~static_cast<uint32_t>(luaL_checkinteger(L, 1)) & BitMask));
	return 1;
}

int bit_bits(lua_State* L)
{
	// the shift count is taken modulo 32 as an unsigned value, so negative counts are well defined
	const auto orBit = [](uint32_t a, uint32_t n) { return a | (1u << (n & 31u)); };
	// bit_bits(0, 3) gives 1 + 8 = 9; bits 24 to 31 fall to the mask.
	lua_pushnumber(L, static_cast<float>(FoldBits(L, 0, orBit)));
	return 1;
}
} // namespace

namespace LuaMathExtra {
bool PushEntries(lua_State* L)
{
	LuaPushNamedCFunc(L, "hypot", hypot);
	LuaPushNamedCFunc(L, "diag", diag);
	LuaPushNamedCFunc(L, "clamp", clamp);
	LuaPushNamedCFunc(L, "sgn", sgn);
	LuaPushNamedCFunc(L, "mix", mix);
	LuaPushNamedCFunc(L, "round", round);
	LuaPushNamedCFunc(L, "erf", erf);
	LuaPushNamedCFunc(L, "smoothstep", smoothstep);
	LuaPushNamedCFunc(L, "normalize", normalize);
	LuaPushNamedCFunc(L, "bit_or", bit_or);
	LuaPushNamedCFunc(L, "bit_and", bit_and);
	LuaPushNamedCFunc(L, "bit_xor", bit_xor);
	LuaPushNamedCFunc(L, "bit_inv", bit_inv);
	LuaPushNamedCFunc(L, "bit_bits", bit_bits);
	return true;
}
} // namespace LuaMathExtra
