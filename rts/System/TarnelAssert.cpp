/*
 * Sends every failed assertion through one handler pointer, which is never null: null given to
 * SetHandler restores the default.
 */
#include "System/TarnelAssert.h"

#include "System/Log/ILog.h"

#include <cstdlib>

namespace Assert {
namespace {
	Handler currentHandler = &DefaultHandler;
}

Handler SetHandler(Handler handler)
{
	Handler previous = currentHandler;
	currentHandler = (handler != nullptr) ? handler : &DefaultHandler;
	return previous;
}

void DefaultHandler(const char* expr, const char* file, int line, const char* message)
{
	LOG_L(L_FATAL, "assertion failed: %s (%s:%d) %s", expr, file, line, message);
	log_frontend_cleanup();
	std::abort();
}

void Fail(const char* expr, const char* file, int line, const char* message)
{
	// Returns if the handler does, so the caller may run on past a failed assertion.
	currentHandler(expr, file, line, message);
}
} // namespace Assert
