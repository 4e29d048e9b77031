/*
 * Runs short Lua snippets against the socket library and compares the text of what they return.
 * Start has to come first; Eval then runs a snippet and gives its results joined by tabs, or
 * "error: " and the message when the snippet raises. Globals and rules live on between the Eval
 * calls of one test, so the order of its steps matters.
 */
#include "LuaSocketTestUtil.h"

#include "System/Log/LogCapture.h"
#include "lib/luasocket/src/LuaSocketRestrictions.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
/// Both ends of a local stream pair, closed at the end of the test.
class CSocketPair {
public:
	CSocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
	~CSocketPair()
	{
		close(fds[0]);
		close(fds[1]);
	}
	CSocketPair(const CSocketPair&) = delete;
	CSocketPair& operator=(const CSocketPair&) = delete;

	int fds[2] = {-1, -1};
};
} // namespace

TEST_F(LuaSocketTest, CoreTableAndHelpers)
{
	Start();
	// The cases share one Start, so those after socket.__unload() also show that the library still
	// works. A TTL of 1000 passes the Lua argument check and fails in the system call, which gives
	// nil and a message, whereas a wrong argument raises an error.
	const struct {
		const char* code;
		const char* expected;
	} cases[] = {
	    {"return socket._VERSION", "LuaSocket 2.0.2"},
	    {"return socket.skip(1, 'a', 'b', 'c')", "b\tc"},
	    {"return select('#', socket.skip(5, 'a'))", "0"},
	    {"return socket.skip(-3, 'a', 'b')", "a\tb"},
	    {"return socket.__unload()", ""},
	    {"return type(socket.gettime())", "number"},
	    {"return socket.sleep(-1)", ""},
	    {"return socket.sleep(0)", ""},
	    {"return socket.sleep(1/0)",
	     "error: bad argument #1 to 'sleep' (number expected, got +-Inf (check your code for div0))"},
	    {"return socket.tcp():settimeout(0.5, 'x')", "error: bad argument #2 to 'settimeout' (invalid timeout mode)"},
	    {"return socket.tcp():settimeout(1/0)",
	     "error: bad argument #1 to 'settimeout' (number expected, got +-Inf (check your code for div0))"},
	    {"return socket.tcp():settimeout()", "1"},
	    {"return socket.udp():settimeout(2, 'total')", "1"},
	    {"return socket.tcp():setoption('oooooooooooooooooooooooooooooooooooooooo', true)",
	     "error: bad argument #1 to 'setoption' (unsupported option `ooooooooooooooooooooooooooooooooooo')"},
	    {"return socket.tcp():setoption('keepalive', 1)",
	     "error: bad argument #2 to 'setoption' (boolean expected, got number)"},
	    {"return socket.tcp():setoption('linger', {on = true})",
	     "error: bad argument #2 to 'setoption' (number 'timeout' field expected)"},
	    {"return socket.tcp():setoption('linger', {on = true, timeout = 2})", "1"},
	    {"return socket.udp():setoption('ip-add-membership', {multiaddr = 'x', interface = '*'})",
	     "error: bad argument #2 to 'setoption' (invalid 'multiaddr' ip address)"},
	    {"return socket.udp():setoption('ip-multicast-ttl', 4)", "1"},
	    {"return socket.udp():setoption('ip-multicast-ttl', 1000)", "nil\tsetsockopt failed"},
	    {"return type(socket.dns.gethostname())", "string"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_EQ(Eval(c.code), c.expected);
	}
}

TEST_F(LuaSocketTest, NewtryAndProtectTurnFailuresIntoNilAndMessage)
{
	Start();
	// The first call hands nil to try, which runs the finalizer and raises; protect turns that
	// into nil and the message. The second passes 7 and "fine" through, so the finalizer count
	// stays at 1.
	EXPECT_EQ(Eval(R"(
		local finalized = 0
		local try = socket.newtry(function() finalized = finalized + 1 end)
		local f = socket.protect(function(ok, msg)
			local a, b = try(ok, msg)
			return a, b
		end)
		local r1, r2 = f(nil, "went wrong")
		local r3, r4 = f(7, "fine")
		return r1, r2, r3, r4, finalized
	)"),
	          "nil\twent wrong\t7\tfine\t1");
	// A finalizer that fails must not replace the message of the failure it was called for. False
	// counts as a failure just like nil.
	EXPECT_EQ(Eval(R"(
		local try = socket.newtry(function() error("finalizer fails") end)
		return socket.protect(function() try(false, "first") end)()
	)"),
	          "nil\tfirst");
	// protect catches what try raises, a table as the next check shows, and lets an ordinary
	// string error pass.
	EXPECT_EQ(Eval("return socket.protect(function() error('plain') end)()"), "error: plain");
	EXPECT_EQ(Eval("return pcall(socket.try, nil, 'msg')"), "false\ttable");
}

TEST_F(LuaSocketTest, ToipIsRefusedBeforeAnyLookupWithoutRules)
{
	Start(NoRules());
	CLogCapture capture;
	EXPECT_EQ(Eval("return socket.dns.toip('localhost')"), "nil\thostname not in allowed list");
	EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error: Access to 'localhost' denied"});
}

TEST_F(LuaSocketTest, ToipNeedsARuleForEveryPort)
{
	// With both listen lists empty, port 80 is the host's one rule, and a lookup asks for port -1,
	// which that rule does not cover.
	Start({{"TCPAllowConnect", "localhost:80"}, {"TCPAllowListen", ""}, {"UDPAllowListen", ""}});
	EXPECT_EQ(Eval("return socket.dns.toip('localhost')"), "nil\thostname not in allowed list");
	luaSocketRestrictions->addRule(CLuaSocketRestrictions::UDP_LISTEN, "localhost", -1, true);
	// The rule for port -1 lets the lookup run, and the address found takes over the host's rules:
	// TCP connects to port 80 pass, 81 stays denied.
	EXPECT_EQ(Eval("return socket.dns.toip('localhost')"), "127.0.0.1\ttable");
	EXPECT_TRUE(luaSocketRestrictions->isAllowed(CLuaSocketRestrictions::TCP_CONNECT, "127.0.0.1", 80))
	    << "the lookup gave the address the host's rules";
	EXPECT_FALSE(luaSocketRestrictions->isAllowed(CLuaSocketRestrictions::TCP_CONNECT, "127.0.0.1", 81));
}

TEST_F(LuaSocketTest, ResolverAnswersFromTheHostsFile)
{
	Start();
	EXPECT_EQ(Eval(R"(
		local ip, t = socket.dns.toip('localhost')
		return ip, t.name, t.ip[1], type(t.alias)
	)"),
	          "127.0.0.1\tlocalhost\t127.0.0.1\ttable");
	EXPECT_EQ(Eval("local n, t = socket.dns.tohostname('127.0.0.1') return n, t.ip[1]"), "localhost\t127.0.0.1");
	// An empty label fails in the resolver itself, before any query is sent.
	EXPECT_EQ(Eval("return socket.dns.tohostname('bad..name')"), "nil\thost not found");
	EXPECT_EQ(Eval("return socket.dns.toip('bad..name')"), "nil\thost not found");
}

TEST_F(LuaSocketTest, SelectReturnsDirtyObjectsAtOnce)
{
	Start();
	// nofd has no getfd and negative gives -5, so both are left out, even though nofd calls itself
	// dirty. The remaining object is at r[1], and r[dirty] holds its position, 1. Being dirty, it
	// ends the call without the 5 second wait.
	EXPECT_EQ(Eval(R"(
		local dirty = { getfd = function() return 0 end, dirty = function() return true end }
		local nofd = { dirty = function() return true end }
		local negative = { getfd = function() return -5 end }
		local r, w, err = socket.select({ nofd, negative, dirty }, nil, 5)
		return #r, r[1] == dirty, r[dirty], #w, err
	)"),
	          "1\ttrue\t1\t0\tnil");
	EXPECT_EQ(Eval("local r, w, err = socket.select({}, {}, 0) return #r, #w, err"), "0\t0\ttimeout");
	EXPECT_EQ(Eval("return socket.select('x')"), "error: bad argument #1 to 'select' (table expected, got string)");
}

TEST_F(LuaSocketTest, SelectWatchesDescriptorsPastTheSelectSetSize)
{
	Start();
	CSocketPair pair;
	// A descriptor number a fixed-size select set cannot hold.
	const int high = fcntl(pair.fds[0], F_DUPFD_CLOEXEC, 1500);
	// fcntl gives -1 where the process may not open that many descriptors, and the test stops
	// here.
	ASSERT_GE(high, 1500);
	// The copy shares its stream with fds[0], so one byte sent from the other end makes it
	// readable; with nothing queued it is writable too.
	ASSERT_EQ(write(pair.fds[1], "x", 1), 1);
	lua_pushinteger(L, high);
	lua_setglobal(L, "HIGH");
	EXPECT_EQ(Eval(R"(
		local obj = { getfd = function() return HIGH end }
		local r, w = socket.select({ obj }, { obj }, 5)
		return #r, r[obj], #w, w[obj]
	)"),
	          "1\t1\t1\t1");
	// HIGH keeps the number, so the next snippet waits on a descriptor that is no longer open.
	close(high);
	EXPECT_EQ(Eval(R"(
		local obj = { getfd = function() return HIGH end }
		return socket.select({ obj }, nil, 0)
	)"),
	          "table\ttable\tBad file descriptor")
	    << "a closed descriptor fails the wait, as it always did";
}

TEST_F(LuaSocketTest, WithoutRulesEveryAccessIsDenied)
{
	Start();
	// As after shutdown: the library is still loaded, its rules are gone.
	CLuaSocketRestrictions::KillStatic();
	// Each access is refused with nil and a message, not with a raised error, although no rules
	// object is left to ask.
	const struct {
		const char* code;
		const char* expected;
	} cases[] = {
	    {"return socket.dns.toip('localhost')", "nil\thostname not in allowed list"},
	    {"return socket.tcp():connect('127.0.0.1', 80)", "nil\tconnect denied"},
	    {"return socket.tcp():bind('127.0.0.1', 0)", "nil\tbind denied"},
	    {"return socket.udp():setsockname('*', 0)", "nil\tbind denied"},
	    {"return socket.udp():sendto('x', '127.0.0.1', 9)", "nil\tsendto: access not allowed"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_EQ(Eval(c.code), c.expected);
	}
}
