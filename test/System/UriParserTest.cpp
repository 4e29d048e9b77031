/*
 * Checks how ParseTarnelUri splits an address into user, password, host and port, and how
 * ParseZarvoUri extracts its tag. Both return success as a bool and write their results through
 * reference parameters. Those parameters hold marker values before the call, so the tests can tell
 * a part that was left alone from one that was set to empty or zero.
 */
#include "System/UriParser.h"

#include <gtest/gtest.h>

#include <string>

namespace {
const std::string Untouched = "<untouched>";
// Lies outside the accepted ports 0 to 65535, so a parsed port cannot be mistaken for it.
constexpr int UntouchedPort = -7;

// Serves both as the actual result and as the expected one in the case table. The defaults are the
// markers, so a field the parser does not write still shows its marker.
struct UriResult {
	bool ok = false;
	std::string username = Untouched;
	std::string password = Untouched;
	std::string host = Untouched;
	int port = UntouchedPort;
};

UriResult Parse(const std::string& address)
{
	UriResult r;
	r.ok = ParseTarnelUri(address, r.username, r.password, r.host, r.port);
	return r;
}
} // namespace

TEST(UriParser, TarnelAddressesFillTheirParts)
{
	struct Case {
		std::string address;
		UriResult expected;
		const char* why;
	};
	// Missing parts are not treated alike: without user text the name becomes empty, while an
	// absent password or port keeps the caller's value. In "bob:pa:ss" the first colon ends the
	// name and the rest, "pa:ss", is the password. A port without digits fails the call, yet the
	// user name and host have been written by then and the port is 0.
	const Case cases[] = {
	    {"tarnel://host", {true, "", Untouched, "host", UntouchedPort}, "host only"},
	    {"tarnel://bob:pa:ss@example.org:8452/some/path",
	     {true, "bob", "pa:ss", "example.org", 8452},
	     "password keeps its colons, path ignored"},
	    {"tarnel://bob@host", {true, "bob", Untouched, "host", UntouchedPort}, "user without password"},
	    {"tarnel://:secret@host:1", {true, "", "secret", "host", 1}, "empty user name"},
	    {"tarnel://host:abc", {false, "", Untouched, "host", 0}, "port without digits"},
	    {"tarnel://host:8452x", {true, "", Untouched, "host", 8452}, "port reading stops at the first non-digit"},
	    {"tarnel://host: 80", {true, "", Untouched, "host", 80}, "leading white space before the port"},
	    {"tarnel://host:", {true, "", Untouched, "host", UntouchedPort}, "empty port text"},
	    {"tarnel://host/x:99", {true, "", Untouched, "host", UntouchedPort}, "colon in the path is ignored"},
	    {"tarnel://", {true, "", Untouched, "", UntouchedPort}, "scheme only"},
	    {"tarnel://host:0", {true, "", Untouched, "host", 0}, "lowest port"},
	    {"tarnel://host:65535", {true, "", Untouched, "host", 65535}, "highest port"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::string(c.why) + ": " + c.address);
		const UriResult r = Parse(c.address);
		EXPECT_EQ(r.ok, c.expected.ok);
		EXPECT_EQ(r.username, c.expected.username);
		EXPECT_EQ(r.password, c.expected.password);
		EXPECT_EQ(r.host, c.expected.host);
		EXPECT_EQ(r.port, c.expected.port);
	}
}

TEST(UriParser, PortsOutsideTheValidRangeAreRefused)
{
	// 65536 is one past the highest port, and the eleven-digit values do not fit a 32-bit int, so
	// the number reading must cope with overflow in both directions.
	const char* addresses[] = {"tarnel://host:65536", "tarnel://host:-1", "tarnel://host:99999999999",
	                           "tarnel://host:-99999999999"};
	for (const char* address : addresses) {
		SCOPED_TRACE(address);
		const UriResult r = Parse(address);
		EXPECT_FALSE(r.ok);
		// A refused port is set to 0, so a default the caller stored there beforehand is lost.
		EXPECT_EQ(r.port, 0);
	}
}

TEST(UriParser, OtherSchemesTouchNothing)
{
	// The scheme must match in case and include both slashes; otherwise the outputs stay as they
	// were, unlike after a bad port.
	const char* addresses[] = {"http://host:80", "TARNEL://host", "tarnel:/host", ""};
	for (const char* address : addresses) {
		SCOPED_TRACE(address);
		const UriResult r = Parse(address);
		EXPECT_FALSE(r.ok);
		EXPECT_EQ(r.username, Untouched);
		EXPECT_EQ(r.password, Untouched);
		EXPECT_EQ(r.host, Untouched);
		EXPECT_EQ(r.port, UntouchedPort);
	}
}

TEST(UriParser, ZarvoTagIsTheTextAfterTheScheme)
{
	std::string tag = Untouched;
	EXPECT_TRUE(ParseZarvoUri("zarvo://game:test", tag));
	EXPECT_EQ(tag, "game:test");

	// An empty tag fails but still overwrites the output, which is why the marker is put back
	// before the next call.
	EXPECT_FALSE(ParseZarvoUri("zarvo://", tag));
	EXPECT_EQ(tag, "");

	tag = Untouched;
	EXPECT_FALSE(ParseZarvoUri("tarnel://game:test", tag));
	EXPECT_EQ(tag, Untouched);
}
