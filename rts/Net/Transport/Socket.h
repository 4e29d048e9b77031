// Address helpers over asio: the program-wide io_context that owns the UDP
// sockets, parsing and resolving address texts into endpoints, the wildcard
// address to bind to, and the filter for socket errors that are not real
// failures. Reentrant; resolution blocks the calling thread. Unsynced.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/udp.hpp>

#include <string>
#include <system_error>

namespace netcode {
/// Owns the sockets of the UDP connections and the listener; lives for the whole run.
extern asio::io_context netservice;

/// The unspecified address of the family: :: or 0.0.0.0.
asio::ip::address GetAnyAddress(bool IPv6);

/// Parses a numeric IPv6 (with an optional "%" scope) or IPv4 text. With
/// `error` a failure is stored there and 0.0.0.0 returned; without, asio's
/// system error is thrown.
asio::ip::address WrapIP(const std::string& text, std::error_code* error = nullptr);

/// Resolves host and service synchronously. With `error` a failure is stored
/// there and the result is empty; without, asio's system error is thrown.
asio::ip::udp::resolver::results_type WrapResolve(asio::ip::udp::resolver& resolver, const std::string& host,
                                                  const std::string& service, std::error_code* error = nullptr);

/// A numeric address, else the first endpoint the system resolver lists for
/// the name (configured families only). On failure 0.0.0.0 port 0 with the
/// resolver's or the parser's error in `error`.
asio::ip::udp::endpoint ResolveAddr(const std::string& host, int port, std::error_code* error);

/// False for success, would-block and connection-reset; otherwise logs
/// "Network error %i: %s" and returns true.
bool CheckErrorCode(const std::error_code& error);
} // namespace netcode
