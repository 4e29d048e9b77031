// The project's assert for broken invariants (programmer errors, never bad
// input). Active in every build: it logs the expression, file and line, then
// aborts, unless a handler (the test main) takes the failure over.
#pragma once

namespace Assert {
/// Receives a failed assertion; the default handler logs it and aborts.
using Handler = void (*)(const char* expr, const char* file, int line, const char* message);

/// Replaces the handler; returns the previous one. Not thread-safe: call at start-up.
Handler SetHandler(Handler handler);

[[noreturn]] void DefaultHandler(const char* expr, const char* file, int line, const char* message);
void Fail(const char* expr, const char* file, int line, const char* message);
} // namespace Assert

#define TARNEL_ASSERT(expr)                                                    \
	do {                                                                       \
		if (!(expr)) [[unlikely]]                                              \
			Assert::Fail(#expr, __FILE__, __LINE__, "");                       \
	} while (false)

#define TARNEL_ASSERT_MSG(expr, message)                                       \
	do {                                                                       \
		if (!(expr)) [[unlikely]]                                              \
			Assert::Fail(#expr, __FILE__, __LINE__, (message));                \
	} while (false)
