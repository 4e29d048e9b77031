// The access rules of the Lua socket library: which hosts and ports Lua code
// may connect to, listen on or send datagrams to. Built once at start-up from
// four read-only settings, extended at run time by the engine (deny rules for
// its own game server and autohost ports) and by name resolution. The one
// instance lives in static storage between InitStatic and KillStatic; every
// question asked without it is answered "denied". Main thread only. Unsynced.
#pragma once

#include <string>
#include <vector>

struct SocketRule {
	/// "*" matches every host.
	std::string hostname;
	/// -1 matches every port; otherwise 1 to 65535.
	int port;
	bool allowed;
};

class CLuaSocketRestrictions {
public:
	enum RestrictType {
		TCP_CONNECT = 0,
		TCP_LISTEN = 1,
		UDP_CONNECT = 2,
		UDP_LISTEN = 3,
		/// Lookups only: the four lists in the order above.
		ALL = 4,
	};

	/// Reads the rule texts of the four settings; needs the configuration handler.
	CLuaSocketRestrictions();
	/// Logs every rule (the rule dump).
	~CLuaSocketRestrictions();
	CLuaSocketRestrictions(const CLuaSocketRestrictions&) = delete;
	CLuaSocketRestrictions& operator=(const CLuaSocketRestrictions&) = delete;

	/// Creates the instance and sets luaSocketRestrictions; must not be called twice without KillStatic.
	static void InitStatic();
	/// Clears luaSocketRestrictions, then destroys the instance; nothing happens without one.
	static void KillStatic();

	/// Adds every rule of a white-space separated rule text as an allow rule.
	void addRules(RestrictType type, const std::string& text);
	/// Adds one rule text: "*" or "host:port".
	void addRule(RestrictType type, const std::string& rule);
	/// Deny rules go in front of the list, allow rules at its end; invalid
	/// ports and duplicates are logged and skipped.
	void addRule(RestrictType type, const std::string& hostname, int port, bool allowed);
	/// The first rule matching the host exactly (or "*") and the port (or -1); null when none does.
	const SocketRule* getRule(RestrictType type, const std::string& hostname, int port) const;
	/// The verdict of the first matching rule; false when none matches.
	bool isAllowed(RestrictType type, const std::string& hostname, int port) const;
	/// Gives an address the rules of the host name it was resolved from,
	/// unless a rule already covers the address on that port.
	void addIP(const std::string& hostname, const std::string& address);

	/// The list's name padded to 11 characters, or "INVALID".
	static const char* ruleToStr(int type);

private:
	std::vector<SocketRule> restrictions[ALL];
};

/// Null before InitStatic and after KillStatic.
extern CLuaSocketRestrictions* luaSocketRestrictions;

/// The socket-side question before a connect (connect true) or a bind: the
/// list is chosen by the socket's type; a refusal is logged. False without the
/// rules object or when the socket's type cannot be read.
bool isAllowed(int sock, const char* hostname, int port, bool connect);
/// isAllowed of the rules object, without a log line; false without one.
bool isAllowedByRules(CLuaSocketRestrictions::RestrictType type, const char* hostname, int port);
/// addIP of the rules object; nothing without one.
void addIPToRules(const char* hostname, const char* address);
