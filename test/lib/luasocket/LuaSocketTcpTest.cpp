/*
 * Runs Lua snippets against the TCP objects of the socket library and compares the joined results
 * with an expected string, so a value, a nil and an error message are all checked as text. A test
 * first calls StartWithHelpers, which opens the library and defines Server and Pair as Lua
 * globals; later snippets in the same test share that Lua state. The connections run over loopback
 * inside one thread, which works because the system completes a connect from the listen backlog
 * before accept is called. Access rules come from the settings given at the start, or from addRule
 * while the test runs.
 */
#include "LuaSocketTestUtil.h"

#include "System/Log/LogCapture.h"
#include "lib/luasocket/src/LuaSocketRestrictions.h"

#include <fcntl.h>
#include <unistd.h>

namespace {
/// Lua helpers: a listening server on 127.0.0.1 and a connected client with
/// its accepted peer. Every object waits at most five seconds.
constexpr const char* PairCode = R"(
	function Server()
		local server = assert(socket.tcp())
		assert(server:bind("127.0.0.1", 0))
		assert(server:listen())
		server:settimeout(5)
		local _, port = server:getsockname()
		return server, port
	end
	function Pair()
		local server, port = Server()
		local client = assert(socket.tcp())
		client:settimeout(5)
		assert(client:connect("127.0.0.1", port))
		local peer = assert(server:accept())
		peer:settimeout(5)
		return client, peer, server, port
	end
)";

class LuaSocketTcpTest : public LuaSocketTest {
protected:
	// Opens the library first, as Eval needs its Lua state. The chunk just defines functions and
	// returns nothing, so any other text than "" is an error message. A failed ASSERT here leaves
	// this helper but not the test that called it.
	void StartWithHelpers(const Settings& settings = {})
	{
		Start(settings);
		ASSERT_EQ(Eval(PairCode), "");
	}

	/// The port of a fresh listening server kept in the global SERVER.
	int ListeningPort()
	{
		// SERVER has no local in front of it and so becomes a global, which keeps the listener
		// from being collected between Eval calls; only port is local to the chunk.
		const std::string port = Eval("local port SERVER, port = Server() return port");
		// An error text instead of a number makes stoi throw, which fails the test at this point.
		return std::stoi(port);
	}
};
} // namespace

TEST_F(LuaSocketTcpTest, LoopbackEchoWithReceivePatterns)
{
	StartWithHelpers();
	// Line reads end at the newline and drop carriage returns wherever they stand, so "x\ry" comes
	// out as "xy". After the first line "cd" is still buffered, hence dirty is true until
	// receive(2) takes it. A prefix counts towards the requested size: 10 bytes with "PPPP" take
	// just six from the stream, "012345", and leave "6789".
	EXPECT_EQ(Eval(R"(
		local c, p = Pair()
		assert(c:send("ab\r\ncd"))
		local line = p:receive("*l")
		local dirty = p:dirty()
		local rest = p:receive(2)
		assert(c:send("x\ry\nz\n"))
		local stripped, last = p:receive(), p:receive()
		assert(c:send("0123456789"))
		local prefixed = p:receive(10, "PPPP")
		local tail = p:receive(4)
		return line, dirty, rest, stripped, last, prefixed, tail, p:dirty()
	)"),
	          "ab\ttrue\tcd\txy\tz\tPPPP012345\t6789\tfalse");
}

TEST_F(LuaSocketTcpTest, SendTakesStartAndEndIndexes)
{
	StartWithHelpers();
	// Send returns the index of the last byte sent, not a count. For "hello", 2 to -2 is "ell" and
	// gives 4; 4 to 2 is an empty range and gives start minus one, 3; -100 to 100 is cut to 1 to
	// 5. The peer therefore reads "ell" and "hello" joined.
	EXPECT_EQ(Eval(R"(
		local c, p = Pair()
		local middle = c:send("hello", 2, -2)
		local none = c:send("hello", 4, 2)
		local clamped = c:send("hello", -100, 100)
		c:close()
		return middle, none, clamped, p:receive("*a")
	)"),
	          "4\t3\t5\tellhello\tnil\tnil");
}

TEST_F(LuaSocketTcpTest, ReceiveEndsAtCloseAndTimeout)
{
	StartWithHelpers();
	// A receive gives three results: the data, the error and the partial data. On success the last
	// two are nil; on failure the data is nil and whatever had arrived, prefix included, moves to
	// the third place. A failed send puts the index of the last byte sent there, 0 if none went
	// out.
	const struct {
		const char* code;
		const char* expected;
		const char* why;
	} cases[] = {
	    {"c:send('xyz') c:close() return p:receive('*a')", "xyz\tnil\tnil", "*a gives everything up to the close"},
	    {"c:close() return p:receive('*a')", "nil\tclosed\t", "*a with nothing received"},
	    {"c:send('par') c:close() return p:receive()", "nil\tclosed\tpar", "a line cut by the close"},
	    {"c:send('abc') c:close() return p:receive(1e30)", "nil\tclosed\tabc", "a huge count is clamped"},
	    {"p:settimeout(0) return p:receive()", "nil\ttimeout\t", "nothing to read"},
	    {"local r, w = socket.select(nil, {c}, 1e30) return #w", "1", "a huge limit is clamped for the wait"},
	    {"p:settimeout(0) return p:receive(5, 'ab')", "nil\ttimeout\tab", "partial data holds the prefix"},
	    {"p:settimeout(0) return p:receive(2, 'abc')", "abc\tnil\tnil", "a count met by the prefix waits for nothing"},
	    {"p:settimeout(0) return p:receive(-5)", "\tnil\tnil", "a negative count reads nothing"},
	    {"return p:receive(1/0)",
	     "error: bad argument #1 to 'receive' (number expected, got +-Inf (check your code for div0))",
	     "infinite count"},
	    {"return p:receive('x')", "error: bad argument #1 to 'receive' (invalid receive pattern)", "unknown pattern"},
	    {"return p:receive('*x')", "error: bad argument #1 to 'receive' (invalid receive pattern)", "unknown star"},
	    {"p:close() return p:receive()", "nil\tclosed\t", "a closed object"},
	    {"p:close() return p:send('x')", "nil\tclosed\t0", "sending on a closed object"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Each case gets a fresh pair in the locals c and p, so a close or a zero timeout in one
		// case can't reach the next.
		EXPECT_EQ(Eval(std::string("local c, p = Pair() ") + c.code), c.expected);
	}
}

TEST_F(LuaSocketTcpTest, StatisticsCountBytesAndClampCounts)
{
	StartWithHelpers();
	// Five bytes travel from c to p, so p counts 5 received and 0 sent while c counts 5 sent.
	// Setstats then takes -3 as 0 and keeps a huge count above 1e18. The age is compared with >=
	// because time goes on between the two calls.
	EXPECT_EQ(Eval(R"(
		local c, p = Pair()
		c:send("hello")
		p:receive(5)
		local received, sent = p:getstats()
		local _, csent = c:getstats()
		p:setstats(-3, 1e30, 10)
		local r2, s2, age = p:getstats()
		return received, sent, csent, r2, s2 > 1e18, age >= 10
	)"),
	          "5\t0\t5\t0\ttrue\ttrue");
}

TEST_F(LuaSocketTcpTest, ClassNamesAndClassErrors)
{
	StartWithHelpers();
	// The outer parentheses around gsub and match cut the results to one value, as gsub also
	// returns its number of replacements. The address in the object's text differs from run to
	// run, so it is replaced or cut off at the colon. A wrong state in a colon call reads "calling
	// ... on bad self", while a function taken from one object and called with another value
	// reports "bad argument #1". Shutting down the sending half ends the peer's "*a" read although
	// c stays open.
	const struct {
		const char* code;
		const char* expected;
	} cases[] = {
	    {"return (tostring(socket.tcp()):gsub('0x%x+$', 'ADDR'))", "tcp{master}: ADDR"},
	    {"return (tostring(Server()):match('^[^:]+'))", "tcp{server}"},
	    {"local c, p = Pair() return tostring(c):match('^[^:]+'), tostring(p):match('^[^:]+')",
	     "tcp{client}\ttcp{client}"},
	    {"return socket.tcp().class", "tcp{master}"},
	    {"return socket.tcp():accept()", "error: calling 'accept' on bad self (tcp{server} expected, got userdata)"},
	    {"return socket.tcp():receive()", "error: calling 'receive' on bad self (tcp{client} expected, got userdata)"},
	    {"return Server():bind('*', 0)", "error: calling 'bind' on bad self (tcp{master} expected, got userdata)"},
	    {"local t = socket.tcp() return t.close(socket.udp())",
	     "error: bad argument #1 to 'close' (tcp{any} expected)"},
	    {"local t = socket.tcp() return t.getfd({})", "error: bad argument #1 to 'getfd' (tcp{any} expected)"},
	    {"local c, p = Pair() return p:shutdown('sx')",
	     "error: bad argument #1 to 'shutdown' (invalid shutdown method)"},
	    {"local c, p = Pair() return p:shutdown('xyz')", "1"},
	    {"local c, p = Pair() c:send('bye') c:shutdown('send') return p:receive('*a')", "bye\tnil\tnil"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_EQ(Eval(c.code), c.expected);
	}
}

TEST_F(LuaSocketTcpTest, WaitsEndInTimeoutsAndRefusals)
{
	StartWithHelpers();
	// With a timeout of zero accept doesn't wait, so an empty backlog shows at once as a timeout.
	EXPECT_EQ(Eval("local s = Server() s:settimeout(0) return s:accept()"), "nil\ttimeout");
	// A port bound but not listening refuses the connection.
	EXPECT_EQ(Eval(R"(
		local idle = assert(socket.tcp())
		assert(idle:bind("127.0.0.1", 0))
		local _, port = idle:getsockname()
		local c = socket.tcp()
		c:settimeout(5)
		return c:connect("127.0.0.1", port)
	)"),
	          "nil\tconnection refused");
}

TEST_F(LuaSocketTcpTest, RefusedConnectStillMakesAClientAndIsCheckedAgain)
{
	// The empty setting leaves no rule that allows a TCP connect, while listening keeps its
	// default so that Server still works.
	StartWithHelpers({{"TCPAllowConnect", ""}});
	CLogCapture capture;
	// The first refusal already turns the master object into a client. The second call is thus
	// made on a client object, and the rules must be asked again there instead of being passed
	// over.
	EXPECT_EQ(Eval(R"(
		local _, port = Server()
		local c = socket.tcp()
		local r1, e1 = c:connect("127.0.0.1", port)
		local class = tostring(c):match('^[^:]+')
		local r2, e2 = c:connect("127.0.0.1", port)
		return r1, e1, class, r2, e2
	)"),
	          "nil\tconnect denied\ttcp{client}\tnil\tconnect denied");
	const std::vector<std::string> texts = capture.Texts();
	ASSERT_EQ(texts.size(), 2u);
	// Finding the prefix at position 0 is a "starts with" check; the port after it is chosen by
	// the system and can't be written into the expectation. Equal texts show that both attempts
	// were checked against the same address and port.
	EXPECT_EQ(texts[0].rfind("Error: Access to '127.0.0.1:", 0), 0u) << texts[0];
	EXPECT_EQ(texts[0], texts[1]);
}

TEST_F(LuaSocketTcpTest, ConnectByHostNameGivesTheAddressTheRule)
{
	StartWithHelpers({{"TCPAllowConnect", ""}});
	const int port = ListeningPort();
	// The rule names the host while the second connect below gives the numeric address, so it
	// passes only if the name was resolved for the rule. Nobody accepts these connections; the
	// listener held in SERVER completes them from its backlog.
	luaSocketRestrictions->addRule(CLuaSocketRestrictions::TCP_CONNECT, "localhost", port, true);
	const std::string portText = std::to_string(port);
	EXPECT_EQ(Eval("local c = socket.tcp() c:settimeout(5) return c:connect('localhost', " + portText + ")"), "1");
	EXPECT_EQ(Eval("local c = socket.tcp() c:settimeout(5) return c:connect('127.0.0.1', " + portText + ")"), "1");
	// A neighbouring port shows that the rule is bound to its port: with a listener on 40000 the
	// attempt goes to 39999. Port 1 would give 0, so 2 is taken there.
	EXPECT_EQ(Eval("return socket.tcp():connect('127.0.0.1', " + std::to_string(port == 1 ? 2 : port - 1) + ")"),
	          "nil\tconnect denied");
}

TEST_F(LuaSocketTcpTest, RulesAreCheckedOnTheNormalisedAddress)
{
	StartWithHelpers();
	const int port = ListeningPort();
	// The default rules let loopback connects through, as the other tests rely on, so the refusals
	// below come from this added rule.
	luaSocketRestrictions->addRule(CLuaSocketRestrictions::TCP_CONNECT, "127.0.0.1", port, false);
	const std::string portText = std::to_string(port);
	CLogCapture capture;
	// The short form "127.1" and the name "localhost" both stand for 127.0.0.1. If rules were
	// compared with the text as given, these two would slip past the deny rule.
	for (const char* address : {"127.1", "localhost", "127.0.0.1"}) {
		SCOPED_TRACE(address);
		EXPECT_EQ(Eval(std::string("return socket.tcp():connect('") + address + "', " + portText + ")"),
		          "nil\tconnect denied");
	}
	for (const std::string& text : capture.Texts())
		EXPECT_EQ(text, "Error: Access to '127.0.0.1:" + portText + "' denied");
	// The loop above would pass with no log lines at all, so the count makes sure that each of the
	// three attempts was logged.
	EXPECT_EQ(capture.Texts().size(), 3u);
}

TEST_F(LuaSocketTcpTest, RefusedBindKeepsTheSocketAndFailedBindClosesIt)
{
	StartWithHelpers({{"TCPAllowListen", "127.0.0.1:-1"}});
	EXPECT_EQ(Eval(R"(
		local t = socket.tcp()
		local r, e = t:bind("*", 0)
		return r, e, t:getfd() >= 0
	)"),
	          "nil\tbind denied\ttrue");
	// Here the rules agree but the port is taken by the server, which the local "_" keeps alive.
	// The failed system call closes the object: its descriptor reads -1 and a later listen fails
	// on it.
	EXPECT_EQ(Eval(R"(
		local _, port = Server()
		local t = socket.tcp()
		local r, e = t:bind("127.0.0.1", port)
		local fd = t:getfd()
		return r, e, fd, t:listen()
	)"),
	          "nil\taddress already in use\t-1\tnil\tBad file descriptor");
}

TEST_F(LuaSocketTcpTest, SetfdTakesOnlyDescriptorsOfTheLibrary)
{
	StartWithHelpers();
	// A real, open descriptor that isn't a socket of the library; a number that isn't open at all
	// would not show that ownership is what gets checked.
	const int file = open("/dev/null", O_RDONLY | O_CLOEXEC);
	ASSERT_GE(file, 0);
	EXPECT_EQ(Eval("return socket.tcp():setfd(" + std::to_string(file) + ")"),
	          "error: bad argument #1 to 'setfd' (not a descriptor of the socket library)");
	close(file);
	EXPECT_EQ(Eval("return socket.udp():setfd(0)"),
	          "error: bad argument #1 to 'setfd' (not a descriptor of the socket library)");
	// A descriptor held by two objects stays open until both let it go.
	EXPECT_EQ(Eval(R"(
		local c1, p1 = Pair()
		local c2 = Pair()
		local fd = c1:getfd()
		c2:setfd(fd)
		c1:close()
		local sent = c2:send("hi")
		local got = p1:receive(2)
		c2:close()
		local ok = pcall(c2.setfd, c2, fd)
		c2:setfd(-1)
		return sent, got, ok, c2:getfd(), c2:send("x")
	)"),
	          "2\thi\tfalse\t-1\tnil\tclosed\t0");
}

TEST_F(LuaSocketTcpTest, SelectSeesPendingConnectionsAndWritableClients)
{
	StartWithHelpers();
	// The connection is left unaccepted on purpose, since a waiting connection is what makes a
	// listener readable. Select's tables are filled twice, by position and by object, so r[server]
	// gives the index 1 and #r counts one entry.
	EXPECT_EQ(Eval(R"(
		local server, port = Server()
		local c = socket.tcp()
		c:settimeout(5)
		assert(c:connect("127.0.0.1", port))
		local r, w = socket.select({ server }, { c }, 5)
		return r[server], w[c], #r, #w
	)"),
	          "1\t1\t1\t1");
}

TEST_F(LuaSocketTcpTest, LuaHalfConnectBindTryAndChoose)
{
	StartWithHelpers();
	EXPECT_EQ(Eval(R"(
		local server = assert(socket.bind("127.0.0.1", 0))
		local _, port = server:getsockname()
		local c = assert(socket.connect("127.0.0.1", port))
		local p = assert(server:accept())
		c:send("via helpers\n")
		return tostring(server):match('^[^:]+'), p:receive()
	)"),
	          "tcp{server}\tvia helpers\tnil\tnil");
	// Try raises its message wrapped in a table, so the text is found at err[1] and not in err
	// itself.
	EXPECT_EQ(Eval(R"(
		local _, err = pcall(socket.try, nil, "failed")
		return type(err), err[1]
	)"),
	          "table\tfailed");
	// A first argument that isn't a string picks the "default" entry and is passed on as its
	// argument, so pick(2) gives "default 2". An unknown name raises an error; the match takes its
	// end, without the position in front.
	EXPECT_EQ(Eval(R"(
		local pick = socket.choose({ default = function(a) return "default " .. a end, x = function(a) return "x " .. a end })
		return pick("x", 1), pick(2), (select(2, pcall(pick, "y")):match("unknown key %(y%)$"))
	)"),
	          "x 1\tdefault 2\tunknown key (y)");
}

TEST_F(LuaSocketTcpTest, LuaHalfSourcesAndSinks)
{
	StartWithHelpers();
	// The calls depend on their order. Sink(nil) closes c, which later ends the stream for p. The
	// by-length source takes exactly "chunk" and then gives nil, leaving " one, chunk two" to the
	// second source, which reads to the close and then closes p. Both descriptors are therefore
	// -1, and select finds nothing to wait for in the finished source.
	EXPECT_EQ(Eval(R"(
		local c, p = Pair()
		local sink = socket.sink("close-when-done", c)
		assert(sink("chunk one, "))
		assert(sink("chunk two"))
		sink(nil)
		local byLength = socket.source("by-length", p, 5)
		local first = byLength()
		local rest = {}
		local untilClosed = socket.source(p)
		for chunk in untilClosed do rest[#rest + 1] = chunk end
		local r, _, err = socket.select({ untilClosed }, nil, 0)
		return first, byLength(), table.concat(rest), c:getfd(), p:getfd(), #r, err
	)"),
	          "chunk\tnil\t one, chunk two\t-1\t-1\t0\ttimeout");
}
