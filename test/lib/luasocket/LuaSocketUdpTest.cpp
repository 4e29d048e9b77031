/*
 * Checks the UDP objects of the socket library: which calls the access rules refuse, how datagrams
 * and their errors reach Lua, and which methods each connection state allows. Tests open the
 * library through StartWithHelpers and then compare the text from Eval. The default rules refuse
 * setpeername and sendto, so tests that need traffic allow "*" when they start.
 */
#include "LuaSocketTestUtil.h"

#include "System/Log/LogCapture.h"
#include "lib/luasocket/src/LuaSocketRestrictions.h"

namespace {
/// Lua helper: an unconnected UDP object bound to 127.0.0.1 and its port.
constexpr const char* BoundCode = R"(
	function Bound()
		local u = assert(socket.udp())
		assert(u:setsockname("127.0.0.1", 0))
		u:settimeout(5)
		local _, port = u:getsockname()
		return u, port
	end
)";

class LuaSocketUdpTest : public LuaSocketTest {
protected:
	void StartWithHelpers(const Settings& settings = {})
	{
		Start(settings);
		// Defining the function yields no results, so "" means that the chunk loaded and ran.
		ASSERT_EQ(Eval(BoundCode), "");
	}
};
} // namespace

TEST_F(LuaSocketUdpTest, DefaultRulesRefuseEveryUdpConnectAndSend)
{
	StartWithHelpers();
	CLogCapture capture;
	// Binding with setsockname is allowed while both ways of naming a peer are refused. Sendto
	// takes numeric addresses and treats a host name as a bad argument, before any rule matters.
	// Unlike a refused TCP connect, a refused setpeername leaves the object's class as it was.
	const struct {
		const char* code;
		const char* expected;
	} cases[] = {
	    {"return socket.udp():setpeername('127.0.0.1', 9)", "nil\tconnect denied"},
	    {"return socket.udp():setpeername('*')", "nil\tconnect denied"},
	    {"return socket.udp():sendto('x', '127.0.0.1', 9)", "nil\tsendto: access not allowed"},
	    {"return socket.udp():setsockname('*', 0)", "1"},
	    {"return socket.udp():sendto('x', 'localhost', 9)", "error: bad argument #2 to 'sendto' (invalid ip address)"},
	    {"local u = socket.udp() u:setpeername('127.0.0.1', 9) return (tostring(u):match('^[^:]+'))",
	     "udp{unconnected}"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_EQ(Eval(c.code), c.expected);
	}
	// The three lines come from the setpeername calls in the first, second and last case. A
	// missing port is logged as 0.
	EXPECT_EQ(capture.Texts(),
	          (std::vector<std::string>{"Error: Access to '127.0.0.1:9' denied", "Error: Access to '*:0' denied",
	                                    "Error: Access to '127.0.0.1:9' denied"}))
	    << "sendto is refused without a log line";
}

TEST_F(LuaSocketUdpTest, DatagramsTravelBetweenLoopbackSockets)
{
	StartWithHelpers({{"UDPAllowConnect", "*"}});
	// Each receive takes one whole datagram: receive(3) gives "tru" and the rest is lost, so the
	// next read meets the empty datagram and not "ncated". An empty datagram comes back as nil
	// with "refused". The object a is unconnected while it uses receivefrom, connected for send,
	// and setpeername("*") releases it again.
	EXPECT_EQ(Eval(R"(
		local a, aport = Bound()
		local b, bport = Bound()
		local sent = b:sendto("hello", "127.0.0.1", aport)
		local data, ip, port = a:receivefrom()
		assert(a:setpeername("127.0.0.1", bport))
		local class = tostring(a):match('^[^:]+')
		local _, peerPort = a:getpeername()
		a:send("back")
		local back = b:receive(1e9)
		a:send("truncated")
		local cut = b:receive(3)
		a:send("")
		local empty, emptyErr = b:receive()
		assert(a:setpeername("*"))
		return sent, data, ip, port == bport, class, peerPort == bport, back, cut, empty, emptyErr,
			tostring(a):match('^[^:]+'), a:dirty()
	)"),
	          "5\thello\t127.0.0.1\ttrue\tudp{connected}\ttrue\tback\ttru\tnil\trefused\tudp{unconnected}\tfalse");
	EXPECT_EQ(Eval("local a = Bound() a:settimeout(0) return a:receive()"), "nil\ttimeout");
	// A closed UDP object also reports "refused", where a TCP object says "closed".
	EXPECT_EQ(Eval("local a = Bound() a:close() return a:receive()"), "nil\trefused");
}

TEST_F(LuaSocketUdpTest, RunTimeDenyRuleHoldsForEveryFormOfTheAddress)
{
	StartWithHelpers({{"UDPAllowConnect", "*"}});
	// GAME is a global, so the bound socket outlives this chunk and keeps its port; the last
	// case's new socket can't be given the same one.
	const std::string port = Eval("local port GAME, port = Bound() return port");
	luaSocketRestrictions->addRule(CLuaSocketRestrictions::UDP_CONNECT, "127.0.0.1", std::stoi(port), false);
	const struct {
		std::string code;
		const char* expected;
	} cases[] = {
	    {"return socket.udp():sendto('x', '127.0.0.1', " + port + ")", "nil\tsendto: access not allowed"},
	    {"return socket.udp():sendto('x', '127.1', " + port + ")", "nil\tsendto: access not allowed"},
	    {"return socket.udp():sendto('x', '0x7f.0.0.1', " + port + ")", "nil\tsendto: access not allowed"},
	    {"return socket.udp():setpeername('localhost', " + port + ")", "nil\tconnect denied"},
	    {"return socket.udp():setpeername('127.1', " + port + ")", "nil\tconnect denied"},
	    {"local other, p = Bound() return socket.udp():sendto('x', '127.0.0.1', p)", "1"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_EQ(Eval(c.code), c.expected);
	}
}

TEST_F(LuaSocketUdpTest, ClassErrors)
{
	StartWithHelpers({{"UDPAllowConnect", "*"}});
	// The allow rule matters here: without it setpeername would be refused, the object would stay
	// unconnected and the receivefrom and sendto cases would not raise their class errors.
	const struct {
		const char* code;
		const char* expected;
	} cases[] = {
	    {"return socket.udp():getpeername()",
	     "error: calling 'getpeername' on bad self (udp{connected} expected, got userdata)"},
	    {"return socket.udp():send('x')", "error: calling 'send' on bad self (udp{connected} expected, got userdata)"},
	    {"local a, p = Bound() local u = socket.udp() u:setpeername('127.0.0.1', p) return u:receivefrom()",
	     "error: calling 'receivefrom' on bad self (udp{unconnected} expected, got userdata)"},
	    {"local a, p = Bound() local u = socket.udp() u:setpeername('127.0.0.1', p) return u:sendto('x', '127.0.0.1', "
	     "p)",
	     "error: calling 'sendto' on bad self (udp{unconnected} expected, got userdata)"},
	    {"local u = socket.udp() return u.close(socket.tcp())",
	     "error: bad argument #1 to 'close' (udp{any} expected)"},
	    {"return (tostring(socket.udp()):gsub('0x%x+$', 'ADDR'))", "udp{unconnected}: ADDR"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_EQ(Eval(c.code), c.expected);
	}
}
