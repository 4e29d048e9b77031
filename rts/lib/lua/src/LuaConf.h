// Build limits and number primitives of the interpreter. Every arithmetic
// operation on lua_Number goes through the functions here, so the source of
// the deterministic floor/pow/fmod is decided in this one place.
// Header-only; pure functions, callable from any thread.
#pragma once

#include "lib/lua/include/lua.h"
#include "streflop/streflop_libm.h"

#include <bit>
#include <climits>
#include <cstdint>

typedef unsigned char lu_byte;
typedef unsigned int lu_int32;
typedef size_t lu_mem;
typedef ptrdiff_t l_mem;
typedef lu_int32 Instruction;

constexpr int MAX_INT = INT_MAX - 2; // growth limits stay below the real maximum
constexpr size_t MAX_SIZET = ~size_t(0) - 2;
constexpr lu_mem MAX_LUMEM = ~lu_mem(0) - 2;

constexpr int LUAI_MAXCCALLS = 200;
constexpr int LUAI_MAXCALLS = 20000;
constexpr int LUAI_MAXCSTACK = 8000;
constexpr int LUAI_MAXVARS = 200;
constexpr int LUAI_MAXUPVALUES = 60;
constexpr int LUA_IDSIZE = 200;
constexpr int LUAI_GCPAUSE = 200;
constexpr int LUAI_GCMUL = 200;
constexpr int LUAI_MAXNUMBER2STR = 32;
constexpr int BASIC_CI_SIZE = 8;
constexpr int BASIC_STACK_SIZE = 2 * LUA_MINSTACK;
constexpr int EXTRA_STACK = 5;
constexpr int MINSTRTABSIZE = 32;
constexpr int LUA_MINBUFFER = 32;
constexpr int MAXTAGLOOP = 100;
constexpr int LUAI_BITSINT = 32;

#define cast(t, exp) ((t)(exp))
#define cast_byte(i) cast(lu_byte, (i))
#define cast_num(i) cast(lua_Number, (i))
#define cast_int(i) cast(int, (i))

inline lua_Number luai_numadd(lua_Number a, lua_Number b)
{
	return a + b;
}
inline lua_Number luai_numsub(lua_Number a, lua_Number b)
{
	return a - b;
}
inline lua_Number luai_nummul(lua_Number a, lua_Number b)
{
	return a * b;
}
inline lua_Number luai_numdiv(lua_Number a, lua_Number b)
{
	return a / b;
}
inline lua_Number luai_numunm(lua_Number a)
{
	return -a;
}
inline bool luai_numeq(lua_Number a, lua_Number b)
{
	return a == b;
}
inline bool luai_numlt(lua_Number a, lua_Number b)
{
	return a < b;
}
inline bool luai_numle(lua_Number a, lua_Number b)
{
	return a <= b;
}
inline bool luai_numisnan(lua_Number a)
{
	return a != a;
}

/// Floor of a float: the same bits as the deterministic library's floor on every machine.
/// Below 2^23 in magnitude a float may have a fraction and its truncation through an int is
/// exact: the floor is that truncation, one less for a negative number with a fraction.
/// Every step is exact, and a floor has the sign of its number (a zero keeps its own), so
/// the sign is copied over: no branch on whether the number was integral, which the
/// remainder of irregular numbers would mispredict. Beyond, every float is integral,
/// infinite or NaN.
inline lua_Number luai_numfloor(lua_Number a)
{
	if (a > -8388608.0f && a < 8388608.0f) {
		const lua_Number t = static_cast<lua_Number>(static_cast<int32_t>(a));
		return __builtin_copysignf(t - ((t > a) ? 1.0f : 0.0f), a);
	}
	const int32_t exponent = (std::bit_cast<int32_t>(a) >> 23) & 0xff;
	return (exponent == 0xff) ? a + a : a;
}

/// Float power with the IEEE special cases, computed in software: the same on every machine.
/// A power of one half of a positive number is its square root, which IEEE arithmetic
/// rounds correctly, as the software power does on that path: the hardware root gives
/// the same bits faster.
inline lua_Number luai_numpow(lua_Number a, lua_Number b)
{
	if (b == 0.5f && a >= 0.0f && std::bit_cast<int32_t>(a) > 0)
		return __builtin_sqrtf(a);
	return streflop_libm::__ieee754_powf(a, b);
}

/// Floor-based modulo; each step is rounded to float on its own.
inline lua_Number luai_nummod(lua_Number a, lua_Number b)
{
	const lua_Number q = a / b;
	const lua_Number f = luai_numfloor(q);
	const lua_Number p = f * b;
	return a - p;
}

/// Truncation toward zero, saturating at the int range; NaN gives 0.
inline int lua_number2int(lua_Number n)
{
	if (n != n)
		return 0;
	if (n >= 2147483648.0f)
		return INT_MAX;
	if (n <= -2147483648.0f)
		return INT_MIN;
	return static_cast<int>(n);
}
