// Time limits of socket operations and the clock they are measured with, and
// the `socket.gettime` and `socket.sleep` functions. Each timeout belongs to
// one socket object and is used on the thread of that object's Lua state.
#pragma once

struct lua_State;

struct t_timeout_ {
	/// Seconds allowed for one blocking call; negative means no limit.
	double block;
	/// Seconds allowed for the whole operation; negative means no limit.
	double total;
	/// Clock value when the operation began.
	double start;
};

void timeout_init(t_timeout_* tm, double block, double total);
/// Marks the start of an operation; returns tm.
t_timeout_* timeout_markstart(t_timeout_* tm);
/// Seconds left for the next wait; negative means no limit.
double timeout_getretry(const t_timeout_* tm);
/// True when a blocking call must give up at once.
bool timeout_iszero(const t_timeout_* tm);
/// Milliseconds for poll: -1 without a limit, rounded up so that a short limit still waits.
int timeout_getretrymillis(const t_timeout_* tm);
/// Seconds since the epoch with microsecond resolution.
double timeout_gettime();

/// The `settimeout` method: (value [, mode]); raises "invalid timeout mode".
int timeout_meth_settimeout(lua_State* L, t_timeout_* tm);
/// Adds `gettime` and `sleep` to the table on top of the stack.
void timeout_open(lua_State* L);
