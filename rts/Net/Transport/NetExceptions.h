// The network layer's exceptions: builders refuse messages that would break
// their size fields, readers refuse short or damaged messages, and the
// connection layer reports its own failures as the project's network_error.
// Plain values; thrown and caught on any thread.
#pragma once

#include "System/Exceptions.h"

#include <stdexcept>

namespace netcode {
using network_error = ::network_error;

/// A message builder would exceed a size field or the 65535-byte message limit.
class PackPacketException : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};

/// A read past the end of a message, or a field a reader refuses.
class UnpackPacketException : public std::runtime_error {
public:
	using std::runtime_error::runtime_error;
};
} // namespace netcode
