/*
 * Works out how long a socket operation may still wait, and gives Lua a clock and a sleep
 * function. timeout_markstart stores the clock value from which timeout_getretry subtracts, and
 * timeout_getretrymillis converts that result for poll. The start must be marked before the time
 * left is asked for, as timeout_init sets it to zero.
 */
#include "lib/luasocket/src/Timeout.h"

#include "lib/lua/include/lauxlib.h"

#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>

namespace {
// A longer sleep than this is a hang in all but name; clamping keeps the
// conversion to time_t defined for any finite value.
constexpr double MaxSleepSeconds = INT_MAX;

int GetTime(lua_State* L)
{
	lua_pushnumber(L, static_cast<lua_Number>(timeout_gettime()));
	return 1;
}

int Sleep(lua_State* L)
{
	const double seconds = std::min(static_cast<double>(luaL_checknumber(L, 1)), MaxSleepSeconds);
	// Written as a negation so that NaN, which std::min passes through here, also returns at once.
	if (!(seconds > 0.0))
		return 0;
	timespec left;
	left.tv_sec = static_cast<time_t>(seconds);
	// nanosleep rejects a nanosecond field of 1e9 or more, hence the cap; 2.5 seconds gives 2 and
	// 500000000.
	left.tv_nsec = std::min(static_cast<long>((seconds - static_cast<double>(left.tv_sec)) * 1e9), 999999999L);
	timespec rest;
	// After a signal only the unslept remainder is waited for, not the full time again.
	while (nanosleep(&left, &rest) != 0 && errno == EINTR)
		left = rest;
	return 0;
}

const luaL_Reg timeoutFuncs[] = {
    {"gettime", GetTime},
    {"sleep", Sleep},
    {nullptr, nullptr},
};
} // namespace

void timeout_init(t_timeout_* tm, double block, double total)
{
	tm->block = block;
	tm->total = total;
	tm->start = 0.0;
}

t_timeout_* timeout_markstart(t_timeout_* tm)
{
	tm->start = timeout_gettime();
	return tm;
}

double timeout_getretry(const t_timeout_* tm)
{
	if (tm->block < 0.0 && tm->total < 0.0)
		return -1.0;
	const double elapsed = timeout_gettime() - tm->start;
	if (tm->block < 0.0)
		return std::max(tm->total - elapsed, 0.0);
	if (tm->total < 0.0)
		return std::max(tm->block - elapsed, 0.0);
	// With both limits set, block caps each wait in full: block 5, total 8 and 6 seconds elapsed
	// leave min(5, 2) = 2.
	return std::min(tm->block, std::max(tm->total - elapsed, 0.0));
}

bool timeout_iszero(const t_timeout_* tm)
{
	return tm->block == 0.0;
}

int timeout_getretrymillis(const t_timeout_* tm)
{
	const double left = timeout_getretry(tm);
	if (left < 0.0)
		return -1;
	// Limits may be any finite value; poll takes an int.
	return static_cast<int>(std::min(std::ceil(left * 1e3), static_cast<double>(INT_MAX)));
}

double timeout_gettime()
{
	timeval now;
	gettimeofday(&now, nullptr);
	return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1.0e6;
}

int timeout_meth_settimeout(lua_State* L, t_timeout_* tm)
{
	const double value = luaL_optnumber(L, 2, -1);
	const char* mode = luaL_optstring(L, 3, "b");
	switch (mode[0]) {
	case 'b':
		tm->block = value;
		break;
	case 'r':
	case 't':
		tm->total = value;
		break;
	default:
		luaL_argerror(L, 3, "invalid timeout mode");
	}
	lua_pushnumber(L, 1);
	return 1;
}

void timeout_open(lua_State* L)
{
	luaL_register(L, nullptr, timeoutFuncs);
}
