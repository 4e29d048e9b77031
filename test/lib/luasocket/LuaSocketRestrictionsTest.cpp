/*
 * Checks the rule lists that decide which hosts and ports Lua sockets may use. Settings are parsed
 * into rules when the global rules object is created, and destroying it logs those rules, which
 * the tests read back to see what was parsed. Other tests ask the object directly or go through
 * the free functions that take a socket. After a dump the object is gone, so rules must be started
 * again before the next query.
 */
#include "LuaSocketTestUtil.h"

#include "System/Config/ConfigHandler.h"
#include "System/Log/Level.h"
#include "System/Log/LogCapture.h"
#include "lib/luasocket/src/LuaSocketRestrictions.h"

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {
using RT = CLuaSocketRestrictions;

/// Settings and rules without a Lua state: the rule object alone.
class LuaSocketRestrictionsTest : public LuaSocketTest {
protected:
	// The settings have to be stored first, because the rules are built from them in InitStatic.
	void StartRules(const Settings& settings)
	{
		for (const auto& [key, value] : settings)
			configHandler->SetString(key, value, true);
		CLuaSocketRestrictions::InitStatic();
	}

	/// The dump lines the rules log when they are destroyed.
	std::vector<std::string> DumpLines()
	{
		// The capture has to be open before KillStatic, since the lines are written during that
		// call.
		CLogCapture capture;
		CLuaSocketRestrictions::KillStatic();
		std::vector<std::string> lines;
		for (const SCapturedRecord& r : capture.Records()) {
			if (r.section == "LuaSocket")
				lines.push_back(r.text);
		}
		return lines;
	}
};
} // namespace

TEST_F(LuaSocketRestrictionsTest, DefaultRulesDumpAtShutdown)
{
	StartRules({});
	// UDP_CONNECT has no line: it gets no rule by default, so such connects are denied.
	EXPECT_EQ(DumpLines(), (std::vector<std::string>{
	                           "[LuaSocket] [~CLuaSocketRestrictions] dumping luasocket rules:",
	                           "[LuaSocket] TCP_CONNECT ALLOW * -1",
	                           "[LuaSocket] TCP_LISTEN  ALLOW * -1",
	                           "[LuaSocket] UDP_LISTEN  ALLOW * -1",
	                       }));
	EXPECT_EQ(luaSocketRestrictions, nullptr);
}

TEST_F(LuaSocketRestrictionsTest, RuleTextsParseIntoRulesOrLoggedErrors)
{
	// In "hosta:-1 hosta:80" the first rule already covers port 80, so the second is logged as a
	// duplicate and dropped. A lone * needs no port and gets -1. In ":80 a:b:80" the first text
	// has an empty host, hence the two blanks in its dump line, and the second splits into host a
	// and port "b:80", which reads as 0 and is refused.
	const struct {
		const char* text;
		std::vector<std::string> rules;
		std::vector<std::string> errors;
		const char* why;
	} cases[] = {
	    {"hosta:80  hostb:443",
	     {"[LuaSocket] TCP_CONNECT ALLOW hosta 80", "[LuaSocket] TCP_CONNECT ALLOW hostb 443"},
	     {},
	     "two rules, two blanks"},
	    {"\thosta:80\v\f", {"[LuaSocket] TCP_CONNECT ALLOW hosta 80"}, {}, "any white space separates"},
	    {"hosta:0", {}, {"[LuaSocket] Error: Invalid port specified: 0"}, "port zero"},
	    {"hosta:70000", {}, {"[LuaSocket] Error: Invalid port specified: 70000"}, "port past 65535"},
	    {"hosta:abc", {}, {"[LuaSocket] Error: Invalid port specified: 0"}, "a word reads as zero"},
	    {"hosta:99999999999",
	     {},
	     {"[LuaSocket] Error: Invalid port specified: 2147483647"},
	     "an overflowing port saturates"},
	    {"hosta", {}, {"[LuaSocket] Error: Invalid 0 rule: hosta, rule has to be hostname:port"}, "no port"},
	    {"hosta:80 hosta:80",
	     {"[LuaSocket] TCP_CONNECT ALLOW hosta 80"},
	     {"[LuaSocket] Error: Rule already exists: hosta 80"},
	     "a duplicate"},
	    {"hosta:-1 hosta:80",
	     {"[LuaSocket] TCP_CONNECT ALLOW hosta -1"},
	     {"[LuaSocket] Error: Rule already exists: hosta 80"},
	     "covered by -1"},
	    {"* *",
	     {"[LuaSocket] TCP_CONNECT ALLOW * -1", "[LuaSocket] TCP_CONNECT ALLOW * -1"},
	     {},
	     "the wildcard skips the duplicate check"},
	    {":80 a:b:80",
	     {"[LuaSocket] TCP_CONNECT ALLOW  80"},
	     {"[LuaSocket] Error: Invalid port specified: 0"},
	     "host before the first colon"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		CLogCapture capture;
		// Emptying the listen lists removes their default wildcards, so the dump holds TCP_CONNECT
		// rules alone.
		StartRules({{"TCPAllowConnect", c.text}, {"TCPAllowListen", ""}, {"UDPAllowListen", ""}});
		std::vector<std::string> errors;
		for (const SCapturedRecord& r : capture.Records()) {
			if (r.section == "LuaSocket" && r.level == LOG_LEVEL_ERROR)
				errors.push_back(r.text);
		}
		EXPECT_EQ(errors, c.errors);
		std::vector<std::string> dump = DumpLines();
		// Erasing from an empty vector is undefined; the line erased next is the dump's heading.
		ASSERT_FALSE(dump.empty());
		dump.erase(dump.begin());
		EXPECT_EQ(dump, c.rules);
	}
	// Line breaks cannot be stored in a setting, but the engine may hand them over.
	StartRules({});
	luaSocketRestrictions->addRules(RT::UDP_CONNECT, "\r\nhostc:7\r\nhostd:8\n");
	EXPECT_TRUE(luaSocketRestrictions->isAllowed(RT::UDP_CONNECT, "hostc", 7));
	EXPECT_TRUE(luaSocketRestrictions->isAllowed(RT::UDP_CONNECT, "hostd", 8));
}

TEST_F(LuaSocketRestrictionsTest, FirstMatchingRuleDecidesAndNoMatchDenies)
{
	StartRules({{"TCPAllowConnect", "hosta:80 HostB:-1"},
	            {"TCPAllowListen", ""},
	            {"UDPAllowConnect", "127.0.0.1:8453 127.0.0.2:-1"},
	            {"UDPAllowListen", "*:5000"}});
	RT& rules = *luaSocketRestrictions;
	// Deny rules added at run time beat the allow rules read from the settings.
	rules.addRule(RT::UDP_CONNECT, "127.0.0.2", 8452, false);

	const struct {
		RT::RestrictType type;
		const char* host;
		int port;
		bool allowed;
		const char* why;
	} cases[] = {
	    {RT::TCP_CONNECT, "hosta", 80, true, "exact rule"},
	    {RT::TCP_CONNECT, "hosta", 81, false, "other port"},
	    {RT::TCP_CONNECT, "hostb", 80, false, "host names match case-sensitively"},
	    {RT::TCP_CONNECT, "HostB", 1234, true, "-1 allows every port"},
	    {RT::TCP_LISTEN, "hosta", 80, false, "an empty list denies"},
	    {RT::ALL, "hosta", -1, false, "a lookup asks for port -1, which a port-80 rule does not give"},
	    {RT::ALL, "HostB", -1, true, "a -1 rule allows the lookup"},
	    {RT::ALL, "127.0.0.2", -1, true, "lookups search every list"},
	    {RT::ALL, "anyhost", -1, false, "a wildcard host with a port does not allow lookups"},
	    {RT::UDP_LISTEN, "anyhost", 5000, true, "wildcard host with a port"},
	    {RT::UDP_LISTEN, "anyhost", 5001, false, "wildcard host, other port"},
	    {RT::UDP_CONNECT, "127.0.0.2", 8452, false, "the run-time deny rule comes first"},
	    {RT::UDP_CONNECT, "127.0.0.2", 8453, true, "same address, other port"},
	    {RT::UDP_CONNECT, "127.0.0.1", 8453, true, "other address"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(rules.isAllowed(c.type, c.host, c.port), c.allowed);
	}
	// A deny rule may follow an allow rule that matches it; a second deny may not.
	CLogCapture capture;
	// The same rule was accepted above, although the -1 allow rule covered it; now an equal deny
	// rule is in the list and the new one is refused.
	rules.addRule(RT::UDP_CONNECT, "127.0.0.2", 8452, false);
	EXPECT_EQ(capture.Texts(), std::vector<std::string>{"[LuaSocket] Error: Rule already exists: 127.0.0.2 8452"});
}

TEST_F(LuaSocketRestrictionsTest, ResolvedAddressInheritsTheHostRules)
{
	StartRules({{"TCPAllowConnect", "game.example:80 game.example:-1"}, {"UDPAllowListen", "game.example:5000"}});
	RT& rules = *luaSocketRestrictions;
	rules.addRule(RT::TCP_CONNECT, "10.1.2.3", 80, false);
	// The deny rule is in place before the host's rules are copied to the address, so port 80
	// stays denied while 443 is allowed.
	rules.addIP("game.example", "10.1.2.3");

	EXPECT_FALSE(rules.isAllowed(RT::TCP_CONNECT, "10.1.2.3", 80)) << "a deny rule already covered the address";
	EXPECT_TRUE(rules.isAllowed(RT::TCP_CONNECT, "10.1.2.3", 443)) << "copied from the -1 rule";
	EXPECT_TRUE(rules.isAllowed(RT::UDP_LISTEN, "10.1.2.3", 5000));
	EXPECT_FALSE(rules.isAllowed(RT::UDP_LISTEN, "10.1.2.3", 5001));
	// Fetching the rule itself tells the two cases apart: isAllowed would give true for a copied
	// rule and for the wildcard alike.
	const SocketRule* listen = rules.getRule(RT::TCP_LISTEN, "10.1.2.3", 80);
	ASSERT_NE(listen, nullptr);
	EXPECT_EQ(listen->hostname, "*") << "the default wildcard is not copied";
}

TEST_F(LuaSocketRestrictionsTest, RuleTypeNames)
{
	// The trailing blank brings the name to the 11 characters of UDP_CONNECT, so the columns of
	// the dump line up.
	EXPECT_STREQ(RT::ruleToStr(RT::TCP_LISTEN), "TCP_LISTEN ");
	EXPECT_STREQ(RT::ruleToStr(RT::UDP_CONNECT), "UDP_CONNECT");
	EXPECT_STREQ(RT::ruleToStr(RT::ALL), "INVALID");
	EXPECT_STREQ(RT::ruleToStr(-1), "INVALID");
}

TEST_F(LuaSocketRestrictionsTest, WithoutTheRulesObjectEverythingIsDenied)
{
	ASSERT_EQ(luaSocketRestrictions, nullptr);
	const int sock = socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_GE(sock, 0);
	CLogCapture capture;
	EXPECT_FALSE(isAllowed(sock, "127.0.0.1", 80, true));
	EXPECT_FALSE(isAllowedByRules(RT::TCP_CONNECT, "127.0.0.1", 80));
	addIPToRules("localhost", "127.0.0.1");
	// One record from three calls: the check on a socket logs its refusal, while isAllowedByRules
	// and addIPToRules log nothing.
	EXPECT_EQ(capture.Texts(), std::vector<std::string>{"Error: Access to '127.0.0.1:80' denied"});
	close(sock);
	// KillStatic also has to cope with there being no rules object.
	CLuaSocketRestrictions::KillStatic();
}

TEST_F(LuaSocketRestrictionsTest, SocketSideCheckPicksTheListBySocketType)
{
	StartRules({{"TCPAllowConnect", "127.0.0.1:80"}, {"UDPAllowConnect", "127.0.0.1:53"}});
	const int tcp = socket(AF_INET, SOCK_STREAM, 0);
	const int udp = socket(AF_INET, SOCK_DGRAM, 0);
	ASSERT_GE(tcp, 0);
	ASSERT_GE(udp, 0);
	// The last argument picks the connect list when true and the listen list when false; the
	// socket's type picks TCP or UDP.
	EXPECT_TRUE(isAllowed(tcp, "127.0.0.1", 80, true));
	EXPECT_TRUE(isAllowed(tcp, "anything", 80, false)) << "TCP_LISTEN holds \"*\"";
	EXPECT_TRUE(isAllowed(udp, "127.0.0.1", 53, true));
	CLogCapture capture;
	EXPECT_FALSE(isAllowed(tcp, "127.0.0.1", 53, true));
	EXPECT_FALSE(isAllowed(udp, "127.0.0.1", 80, true));
	// Closed before the check, so that asking for the socket's type fails; the answer is a
	// refusal, logged as a socket error instead of a denied access.
	close(tcp);
	EXPECT_FALSE(isAllowed(tcp, "127.0.0.1", 80, true)) << "a closed descriptor has no type";
	close(udp);
	const std::vector<std::string> texts = capture.Texts();
	ASSERT_EQ(texts.size(), 3u);
	EXPECT_EQ(texts[0], "Error: Access to '127.0.0.1:53' denied");
	EXPECT_EQ(texts[1], "Error: Access to '127.0.0.1:80' denied");
	EXPECT_EQ(texts[2], "Error: Socket error (-1): Bad file descriptor");
}
