/*
 * Checks how address texts become endpoints and which socket errors are worth reporting. A failure
 * is handed back through the optional error_code, together with the IPv4 wildcard address as a
 * result; without an error_code it is thrown. The tests use numeric addresses, the loopback
 * interface and a name that cannot resolve.
 */
#include "Net/Transport/Socket.h"
#include "System/Log/LogCapture.h"

#include <asio/error.hpp>
#include <gtest/gtest.h>

#include <net/if.h>

using netcode::ResolveAddr;

namespace {
// The resolver refuses a label longer than 63 characters itself: no query leaves the machine.
const std::string Unresolvable = std::string(70, 'x') + ".invalid";
} // namespace

TEST(Socket, NumericAddressesNeedNoResolver)
{
	std::error_code error;
	const auto v4 = ResolveAddr("127.0.0.1", 8452, &error);
	EXPECT_FALSE(error);
	EXPECT_EQ(v4, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 8452));

	const auto v6 = ResolveAddr("::1", 8452, &error);
	EXPECT_FALSE(error);
	EXPECT_TRUE(v6.address().is_v6());

	// The system assigns interface indexes, so the expected scope is looked up; 0 would mean that
	// there is no such interface.
	const unsigned loIndex = if_nametoindex("lo");
	ASSERT_NE(loIndex, 0u);
	const auto scoped = ResolveAddr("fe80::1%lo", 1, &error);
	EXPECT_FALSE(error);
	EXPECT_EQ(scoped.address().to_v6().scope_id(), loIndex);
	EXPECT_EQ(scoped.address().to_string(), "fe80::1%lo") << "link-local scopes are named by interface";
}

TEST(Socket, NamesResolveOrReportTheError)
{
	std::error_code error;
	const auto local = ResolveAddr("localhost", 99, &error);
	EXPECT_FALSE(error);
	// Either loopback address will do, since the system decides whether localhost is IPv4 or IPv6.
	EXPECT_TRUE(local.address().is_loopback());
	EXPECT_EQ(local.port(), 99);

	const auto none = ResolveAddr(Unresolvable, 99, &error);
	EXPECT_TRUE(error);
	// A failed lookup drops the requested port 99 as well.
	EXPECT_EQ(none, asio::ip::udp::endpoint(asio::ip::address_v4::any(), 0));

	EXPECT_THROW(netcode::WrapIP("not an address"), std::system_error);
	EXPECT_EQ(netcode::WrapIP("not an address", &error), asio::ip::address(asio::ip::address_v4::any()));
	EXPECT_TRUE(error);
}

TEST(Socket, AnyAddressAndErrorFilter)
{
	EXPECT_EQ(netcode::GetAnyAddress(true).to_string(), "::");
	EXPECT_EQ(netcode::GetAnyAddress(false).to_string(), "0.0.0.0");

	CLogCapture capture;
	EXPECT_FALSE(netcode::CheckErrorCode({}));
	EXPECT_FALSE(netcode::CheckErrorCode(asio::error::would_block));
	EXPECT_FALSE(netcode::CheckErrorCode(asio::error::connection_reset));
	EXPECT_TRUE(capture.Texts().empty());

	// Number and text of this error differ between systems, so the expected line is built from the
	// code itself.
	const std::error_code unreachable = asio::error::network_unreachable;
	EXPECT_TRUE(netcode::CheckErrorCode(unreachable));
	ASSERT_EQ(capture.Texts().size(), 1u);
	EXPECT_EQ(capture.Texts()[0],
	          "Warning: Network error " + std::to_string(unreachable.value()) + ": " + unreachable.message());
}
