// The "math" library of the interpreter. Every result comes from the
// deterministic single-precision functions, so synced scripts get the same
// bits on every machine; arguments may be infinite or NaN, which synced code
// needs to be able to test for. The random functions are the unsynced ones.
#include "lib/lua/include/LuaRandom.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"
#include "lib/lua/src/LuaDo.h"
#include "lib/lua/src/LuaState.h"
#include "streflop/streflop_math.h"

#include <bit>
#include <limits>

namespace {
constexpr float Pi = std::bit_cast<float>(0x40490FDBu);
constexpr float Tau = std::bit_cast<float>(0x40C90FDBu);
constexpr float RadiansPerDegree = std::bit_cast<float>(0x3C8EFA35u);

/// Argument n as a number: straight from its slot when it is one, else through the checks.
float Arg(lua_State* L, int n)
{
	const TValue* o = L->base + (n - 1);
	if (o < L->top && ttisnumber(o))
		return nvalue(o);
	return luaL_checknumber_noassert(L, n);
}

/// lua_pushnumber in place.
void PushNumber(lua_State* L, float x)
{
	setnvalue(L->top, x);
	incr_top(L);
}

/// The body of every function of one number argument and one result.
template <float (*F)(float)> int Unary(lua_State* L)
{
	PushNumber(L, F(Arg(L, 1)));
	return 1;
}

template <float (*F)(float, float)> int Binary(lua_State* L)
{
	PushNumber(L, F(Arg(L, 1), Arg(L, 2)));
	return 1;
}

float Degrees(float x)
{
	return x / RadiansPerDegree;
}

float Radians(float x)
{
	return x * RadiansPerDegree;
}

int MathFrexp(lua_State* L)
{
	int exponent = 0;
	lua_pushnumber(L, streflop_libm::__frexpf(Arg(L, 1), &exponent));
	lua_pushinteger(L, exponent);
	return 2;
}

int MathLdexp(lua_State* L)
{
	lua_pushnumber(L, streflop_libm::__ldexpf(Arg(L, 1), luaL_checkint(L, 2)));
	return 1;
}

int MathModf(lua_State* L)
{
	const float x = Arg(L, 1);
	if (streflop_libm::__isnanf(x)) {
		lua_pushnumber(L, x);
		lua_pushnumber(L, x);
		return 2;
	}
	if (streflop_libm::__isinff(x)) {
		lua_pushnumber(L, x);
		lua_pushnumber(L, 0.0f);
		return 2;
	}
	const float fraction = streflop_libm::__ieee754_fmodf(x, 1.0f); // keeps the sign of x
	lua_pushnumber(L, x - fraction);
	lua_pushnumber(L, fraction);
	return 2;
}

/// Strict comparisons only: a NaN start value stays, later NaNs never replace anything.
template <bool Larger> int Extreme(lua_State* L)
{
	const int n = lua_gettop(L);
	float best = Arg(L, 1);
	for (int i = 2; i <= n; i++) {
		const float x = Arg(L, i);
		if (Larger ? (x > best) : (x < best))
			best = x;
	}
	lua_pushnumber(L, best);
	return 1;
}

const luaL_Reg Functions[] = {
    {"abs", Unary<streflop_libm::__fabsf>},
    {"acos", Unary<streflop_libm::__ieee754_acosf>},
    {"asin", Unary<streflop_libm::__ieee754_asinf>},
    {"atan", Unary<streflop_libm::__atanf>},
    {"atan2", Binary<streflop_libm::__ieee754_atan2f>},
    {"ceil", Unary<streflop_libm::__ceilf>},
    {"cos", Unary<streflop_libm::__cosf>},
    {"cosh", Unary<streflop_libm::__ieee754_coshf>},
    {"deg", Unary<Degrees>},
    {"exp", Unary<streflop_libm::__ieee754_expf>},
    {"floor", Unary<streflop_libm::__floorf>},
    {"fmod", Binary<streflop_libm::__ieee754_fmodf>},
    {"frexp", MathFrexp},
    {"ldexp", MathLdexp},
    {"log", Unary<streflop_libm::__ieee754_logf>},
    {"log10", Unary<streflop_libm::__ieee754_log10f>},
    {"max", Extreme<true>},
    {"min", Extreme<false>},
    {"modf", MathModf},
    {"pow", Binary<streflop_libm::__ieee754_powf>},
    {"rad", Unary<Radians>},
    {"random", tarnel_lua_unsynced_rand},
    {"randomseed", tarnel_lua_unsynced_srand},
    {"sin", Unary<streflop_libm::__sinf>},
    {"sinh", Unary<streflop_libm::__ieee754_sinhf>},
    {"sqrt", Unary<math::sqrt>},
    {"tan", Unary<streflop_libm::__tanf>},
    {"tanh", Unary<streflop_libm::__tanhf>},
    {nullptr, nullptr},
};
} // namespace

int luaopen_math(lua_State* L)
{
	luaL_register(L, LUA_MATHLIBNAME, Functions);
	lua_pushnumber(L, Pi);
	lua_setfield(L, -2, "pi");
	lua_pushnumber(L, Tau);
	lua_setfield(L, -2, "tau");
	lua_pushnumber(L, std::numeric_limits<float>::infinity());
	lua_setfield(L, -2, "huge");
	return 1;
}
