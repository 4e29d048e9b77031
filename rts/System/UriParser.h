// Parsing of the two address schemes the engine accepts: "tarnel://" game
// addresses and "zarvo://" package tags. Stateless free functions; any thread
// may call them. The password read from an address is only handed back to
// the caller, never logged.
#pragma once

#include <string>
#include <string_view>

/// Reads tarnel://[user[:password]@]host[:port][/anything]. False when the
/// scheme is missing (no output touched) or the port is not a number from 0 to
/// 65535 (port becomes 0). Outputs that the address lacks stay untouched,
/// except username and host, which always receive their (possibly empty) part.
[[nodiscard]] bool ParseTarnelUri(std::string_view address, std::string& username, std::string& password,
                                  std::string& host, int& port);

/// Gives the text after "zarvo://" in tag; true when that text is not empty.
/// Any other address gives false and leaves tag untouched.
[[nodiscard]] bool ParseZarvoUri(std::string_view address, std::string& tag);
