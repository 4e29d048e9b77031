// GL debug output: the driver's debug-message callback that writes each
// message to the log, named debug groups that bracket rendering phases, and
// the bounded drain of the GL error queue. Everything here runs on the thread
// that holds the GL context; the callback runs synchronously on the thread
// whose call raised the message. Unsynced.
#pragma once

#include <memory>

namespace GL {
/// A debug group open for the object's lifetime.
class DebugGroup {
public:
	virtual ~DebugGroup() = default;

	/// A pushed group when the driver has GL_KHR_debug, a no-op otherwise.
	static std::unique_ptr<DebugGroup> GetScoped(unsigned int id, const char* name);
};

class DebugGroupImpl : public DebugGroup {
public:
	DebugGroupImpl(unsigned int id, const char* name);
	~DebugGroupImpl() override;
};

class DebugGroupNoop : public DebugGroup {};
} // namespace GL

/// The callback handed to the driver; `userParam` points at the two options
/// (stack traces, report groups) that ToggleGLDebugOutput keeps.
void glDebugMessageCallbackFunc(unsigned int source, unsigned int type, unsigned int id, unsigned int severity,
                                int length, const char* message, const void* userParam);

/// Empties the GL error queue, at most 10001 reads; `verbose` logs each error
/// (up to 10000) with the caller's class and function names.
void glClearErrors(const char* cls, const char* fn, bool verbose);
