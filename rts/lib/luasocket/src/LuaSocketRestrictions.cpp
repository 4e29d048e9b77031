/*
 * Decides whether Lua code may connect or bind a socket, using four ordered rule lists, one per
 * RestrictType. Setting texts are cut into words, each word is parsed into host and port, and the
 * result lands in `restrictions`. A question walks a list from the front and the first match
 * decides, so a rule's position is its priority. Adding rules uses that same lookup to find out
 * what is already covered. Socket code reaches the lists through the free functions, which go
 * through the pointer set by InitStatic.
 */
#include "lib/luasocket/src/LuaSocketRestrictions.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "System/TarnelAssert.h"
#include "lib/luasocket/src/Socket.h"

#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <new>

// The four names must match the strings the constructor passes to GetString. Setting text can only
// yield allow rules; a deny rule has to come through the four-argument addRule.
CONFIG(std::string, TCPAllowConnect)
    .defaultValue("*")
    .readOnly(true)
    .description("Hosts and ports Lua code may open TCP connections to: white-space separated \"host:port\" rules "
                 "(port -1 for every port of the host) or \"*\" for every host and port; empty allows none");
CONFIG(std::string, TCPAllowListen)
    .defaultValue("*")
    .readOnly(true)
    .description("Addresses and ports Lua code may bind TCP sockets to: white-space separated \"host:port\" rules "
                 "(port -1 for every port of the host) or \"*\" for every host and port; empty allows none");
CONFIG(std::string, UDPAllowConnect)
    .defaultValue("")
    .readOnly(true)
    .description("Hosts and ports Lua code may send UDP datagrams to or set as a UDP socket's peer: white-space "
                 "separated \"host:port\" rules (port -1 for every port of the host) or \"*\" for every host and "
                 "port; empty allows none");
CONFIG(std::string, UDPAllowListen)
    .defaultValue("*")
    .readOnly(true)
    .description("Addresses and ports Lua code may bind UDP sockets to: white-space separated \"host:port\" rules "
                 "(port -1 for every port of the host) or \"*\" for every host and port; empty allows none");

LOG_REGISTER_SECTION_GLOBAL("LuaSocket")

CLuaSocketRestrictions* luaSocketRestrictions = nullptr;

namespace {
constexpr const char* LogSection = "LuaSocket";

// Raw bytes, so no constructor runs during static initialisation, when configHandler may not be
// set yet, and no destructor runs at exit. The object lives exactly from InitStatic to KillStatic.
alignas(CLuaSocketRestrictions) unsigned char luaSocketRestrictionsMem[sizeof(CLuaSocketRestrictions)];

constexpr int AnyPort = -1;

bool IsRuleSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// Reads a port the way atoi does (blanks, sign, digits, anything else ends
/// it), but saturates where atoi would overflow.
int ParsePort(const std::string& text)
{
	size_t i = 0;
	while (i < text.size() && IsRuleSpace(text[i]))
		i++;
	bool negative = false;
	if (i < text.size() && (text[i] == '+' || text[i] == '-'))
		negative = (text[i++] == '-');
	// Wider than int, so one digit past INT_MAX still fits before the check in the loop returns.
	// "80abc" gives 80, "-1" gives AnyPort, and "abc" gives 0, which addRule refuses as out of
	// range.
	long long value = 0;
	for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
		value = value * 10 + (text[i] - '0');
		if (value > INT_MAX)
			return negative ? INT_MIN : INT_MAX;
	}
	return static_cast<int>(negative ? -value : value);
}

bool IsListType(int type)
{
	// ALL is also the size of `restrictions`, so letting it through would index one past the last
	// list.
	return type >= CLuaSocketRestrictions::TCP_CONNECT && type < CLuaSocketRestrictions::ALL;
}
} // namespace

CLuaSocketRestrictions::CLuaSocketRestrictions()
{
	addRules(TCP_CONNECT, configHandler->GetString("TCPAllowConnect"));
	addRules(TCP_LISTEN, configHandler->GetString("TCPAllowListen"));
	addRules(UDP_CONNECT, configHandler->GetString("UDPAllowConnect"));
	addRules(UDP_LISTEN, configHandler->GetString("UDPAllowListen"));
}

CLuaSocketRestrictions::~CLuaSocketRestrictions()
{
	LOG_SL(LogSection, L_NOTICE, "[%s] dumping luasocket rules:", "~CLuaSocketRestrictions");
	for (int type = TCP_CONNECT; type < ALL; type++) {
		for (const SocketRule& rule : restrictions[type]) {
			LOG_SL(LogSection, L_NOTICE, "%s %s %s %d", ruleToStr(type), rule.allowed ? "ALLOW" : "DENY ",
			       rule.hostname.c_str(), rule.port);
		}
	}
}

void CLuaSocketRestrictions::InitStatic()
{
	TARNEL_ASSERT_MSG(luaSocketRestrictions == nullptr, "socket rules created twice");
	// The pointer is set only after the constructor has returned, so isAllowedByRules refuses
	// until all four texts are read.
	luaSocketRestrictions = new (luaSocketRestrictionsMem) CLuaSocketRestrictions();
}

void CLuaSocketRestrictions::KillStatic()
{
	CLuaSocketRestrictions* instance = luaSocketRestrictions;
	if (instance == nullptr)
		return;
	// Cleared first, so that nothing asks a half-destroyed object.
	luaSocketRestrictions = nullptr;
	// Called by hand because the object sits in a static array, which delete must not touch.
	instance->~CLuaSocketRestrictions();
}

void CLuaSocketRestrictions::addRules(RestrictType type, const std::string& text)
{
	std::string rule;
	for (const char c : text) {
		if (!IsRuleSpace(c)) {
			rule += c;
			continue;
		}
		if (!rule.empty())
			addRule(type, rule);
		rule.clear();
	}
	// The last word has no blank after it and is still pending here: "a:1 b:2" adds a:1 inside the
	// loop and b:2 at this point.
	if (!rule.empty())
		addRule(type, rule);
}

void CLuaSocketRestrictions::addRule(RestrictType type, const std::string& rule)
{
	if (!IsListType(type)) {
		LOG_SL(LogSection, L_ERROR, "Invalid rule type %d for rule %s", static_cast<int>(type), rule.c_str());
		return;
	}
	// The wildcard skips the checks below, so it may be given twice.
	if (rule == "*") {
		restrictions[type].push_back({"*", AnyPort, true});
		return;
	}
	// The first colon splits the rule: "host:80:90" passes "80:90" to ParsePort, which stops at
	// the second colon and gives 80.
	const size_t colon = rule.find(':');
	if (colon == std::string::npos) {
		LOG_SL(LogSection, L_ERROR, "Invalid %d rule: %s, rule has to be hostname:port", static_cast<int>(type),
		       rule.c_str());
		return;
	}
	addRule(type, rule.substr(0, colon), ParsePort(rule.substr(colon + 1)), true);
}

void CLuaSocketRestrictions::addRule(RestrictType type, const std::string& hostname, int port, bool allowed)
{
	if (!IsListType(type)) {
		LOG_SL(LogSection, L_ERROR, "Invalid rule type %d for %s %d", static_cast<int>(type), hostname.c_str(), port);
		return;
	}
	if (port != AnyPort && (port < 1 || port > 65535)) {
		LOG_SL(LogSection, L_ERROR, "Invalid port specified: %d", port);
		return;
	}
	// "Exists" means covered with the same verdict, not spelled the same. With "*" in the list,
	// allowing host:80 finds the wildcard and is skipped, while denying host:80 finds a different
	// verdict and goes in front of it. An allow rule that meets a matching deny is still appended,
	// but the deny keeps winning.
	if (const SocketRule* existing = getRule(type, hostname, port);
	    existing != nullptr && existing->allowed == allowed) {
		LOG_SL(LogSection, L_ERROR, "Rule already exists: %s %d", hostname.c_str(), port);
		return;
	}
	// Deny rules added at run time (the engine's own ports) must beat every allow rule.
	std::vector<SocketRule>& list = restrictions[type];
	if (allowed)
		list.push_back({hostname, port, allowed});
	else
		list.insert(list.begin(), {hostname, port, allowed});
}

const SocketRule* CLuaSocketRestrictions::getRule(RestrictType type, const std::string& hostname, int port) const
{
	// ALL becomes the range 0 to 4, UDP_LISTEN the range 3 to 4; any other value outside the enum
	// fails the check below. The pointer returned points into a vector, so it must not be kept
	// across an addRule to that list.
	const int firstList = (type == ALL) ? TCP_CONNECT : type;
	const int endList = (type == ALL) ? ALL : type + 1;
	if (!IsListType(firstList))
		return nullptr;
	for (int list = firstList; list < endList; list++) {
		for (const SocketRule& rule : restrictions[list]) {
			if ((rule.hostname == hostname || rule.hostname == "*") && (rule.port == AnyPort || rule.port == port))
				return &rule;
		}
	}
	return nullptr;
}

bool CLuaSocketRestrictions::isAllowed(RestrictType type, const std::string& hostname, int port) const
{
	const SocketRule* rule = getRule(type, hostname, port);
	// No match means refusal, so an empty list denies everything.
	return rule != nullptr && rule->allowed;
}

void CLuaSocketRestrictions::addIP(const std::string& hostname, const std::string& address)
{
	for (int type = TCP_CONNECT; type < ALL; type++) {
		const RestrictType list = static_cast<RestrictType>(type);
		// Copies are appended or prepended to the list being walked, so walk by index over the original rules.
		const size_t count = restrictions[type].size();
		// Held by value, because addRule may reallocate the list and leave references into it
		// dangling.
		std::vector<SocketRule> copies;
		for (size_t i = 0; i < count; i++) {
			const SocketRule& rule = restrictions[type][i];
			if (rule.hostname == hostname && getRule(list, address, rule.port) == nullptr)
				copies.push_back(rule);
		}
		for (const SocketRule& rule : copies) {
			// Asked again because a copy just added may cover the next one: if the host has rules
			// for port -1 and then 80, the address gets -1 first, and that already matches 80.
			if (getRule(list, address, rule.port) == nullptr)
				addRule(list, address, rule.port, rule.allowed);
		}
	}
}

const char* CLuaSocketRestrictions::ruleToStr(int type)
{
	switch (type) {
	case TCP_CONNECT:
		return "TCP_CONNECT";
	case TCP_LISTEN:
		return "TCP_LISTEN ";
	case UDP_CONNECT:
		return "UDP_CONNECT";
	case UDP_LISTEN:
		return "UDP_LISTEN ";
	default:
		return "INVALID";
	}
}

bool isAllowed(int sock, const char* hostname, int port, bool connect)
{
	int sockType = 0;
	socklen_t len = sizeof(sockType);
	if (const int res = getsockopt(sock, SOL_SOCKET, SO_TYPE, &sockType, &len); res < 0) {
		LOG_L(L_ERROR, "Socket error (%d): %s", res, socket_strerror(errno));
		return false;
	}
	CLuaSocketRestrictions::RestrictType type;
	// Every socket type other than a stream is judged by the UDP lists.
	if (sockType == SOCK_STREAM)
		type = connect ? CLuaSocketRestrictions::TCP_CONNECT : CLuaSocketRestrictions::TCP_LISTEN;
	else
		type = connect ? CLuaSocketRestrictions::UDP_CONNECT : CLuaSocketRestrictions::UDP_LISTEN;
	if (!isAllowedByRules(type, hostname, port)) {
		LOG_L(L_ERROR, "Access to '%s:%d' denied", hostname, port);
		return false;
	}
	return true;
}

bool isAllowedByRules(CLuaSocketRestrictions::RestrictType type, const char* hostname, int port)
{
	// Before start-up or after shutdown there are no rules, and no rule means deny.
	return luaSocketRestrictions != nullptr && luaSocketRestrictions->isAllowed(type, hostname, port);
}

void addIPToRules(const char* hostname, const char* address)
{
	if (luaSocketRestrictions != nullptr)
		luaSocketRestrictions->addIP(hostname, address);
}
