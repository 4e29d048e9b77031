/*
 * Turns address texts into endpoints and sorts out socket errors. ResolveAddr first reads the host
 * as a numeric address and asks the system resolver when that fails, so a numeric host normally
 * costs no blocking lookup.
 */
#include "Net/Transport/Socket.h"

#include "System/Log/ILog.h"

#include <asio/error.hpp>

namespace netcode {
asio::io_context netservice;

asio::ip::address GetAnyAddress(bool IPv6)
{
	if (IPv6)
		return asio::ip::address_v6::any();
	return asio::ip::address_v4::any();
}

asio::ip::address WrapIP(const std::string& text, std::error_code* error)
{
	std::error_code ec;
	// asio tries IPv6 (with its scope suffix) before IPv4.
	const asio::ip::address address = asio::ip::make_address(text, ec);
	if (!ec)
		return address;
	if (error == nullptr)
		asio::detail::throw_error(ec, "make_address");
	*error = ec;
	return asio::ip::address_v4::any();
}

asio::ip::udp::resolver::results_type WrapResolve(asio::ip::udp::resolver& resolver, const std::string& host,
                                                  const std::string& service, std::error_code* error)
{
	std::error_code ec;
	auto results = resolver.resolve(host, service, asio::ip::resolver_base::address_configured, ec);
	if (!ec)
		return results;
	if (error == nullptr)
		asio::detail::throw_error(ec, "resolve");
	*error = ec;
	return {};
}

asio::ip::udp::endpoint ResolveAddr(const std::string& host, int port, std::error_code* error)
{
	// The error pointer must not be null, and its target must be clear on entry: WrapIP leaves it
	// alone on success, so an old error would send a numeric host to the resolver.
	const asio::ip::address numeric = WrapIP(host, error);
	if (!*error)
		return {numeric, static_cast<unsigned short>(port)};

	// Kept for a lookup that succeeds with an empty list; the caller then still gets an error
	// along with port 0.
	const std::error_code parseError = *error;
	*error = {};

	asio::io_context io;
	asio::ip::udp::resolver resolver(io);
	const auto results = WrapResolve(resolver, host, std::to_string(port), error);
	if (!*error && !results.empty())
		return results.begin()->endpoint();
	if (!*error)
		*error = parseError;
	return {asio::ip::address_v4::any(), 0};
}

bool CheckErrorCode(const std::error_code& error)
{
	if (!error || error == asio::error::would_block || error == asio::error::connection_reset)
		return false;
	LOG_L(L_WARNING, "Network error %i: %s", error.value(), error.message().c_str());
	return true;
}
} // namespace netcode
