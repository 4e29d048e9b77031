// The logging front end that every line of the program goes through.
// Plain functions with C linkage so that plug-in callback tables can reach
// them; callable from any thread. Unsynced: logging never feeds the simulation.
#pragma once

#include "System/Log/Level.h"

#ifdef __cplusplus
extern "C" {
#endif

/// Filters the record by the global and section minimum levels and hands an
/// accepted one to the backend. `section` is the empty string for the default
/// section; it must outlive the program (a literal or a runtime-section name).
void log_frontend_record(int level, const char* section, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool log_frontend_isEnabled(int level, const char* section);
void log_frontend_register_section(const char* section);
/// Registers a name made at run time (Lua code's) and sets its minimum level. A name that
/// the run-time store cannot keep falls back to the default section, whose level is left
/// alone; the first such name is reported once.
void log_frontend_register_runtime_section(int level, const char* section);
/// Flushes every sink.
void log_frontend_cleanup();
/// false: saves the global minimum level and lets only Fatal records pass;
/// true: restores the saved level. Calls nest in pairs.
void log_enable_and_disable(bool enable);
/// Switches ANSI colours of the console sink on or off.
void log_console_colorizedOutput(bool enable);

#ifdef __cplusplus
}
#endif

/// The default section: every empty name counts as it.
#define LOG_SECTION_DEFAULT ""

/// Declares and registers the named section of a translation unit during
/// static initialisation; use the name with LOG_SL.
#define LOG_REGISTER_SECTION_GLOBAL(section)                                                                           \
	namespace {                                                                                                        \
		const int logSectionRegistration_ = (log_frontend_register_section(section), 0);                               \
	}

/// A fixed level below the build's minimum removes the call site entirely.
#define LOG_SL(section, level, ...)                                                                                    \
	do {                                                                                                               \
		if constexpr ((level) >= LOG_LEVEL_STATIC_MIN)                                                                 \
			log_frontend_record((level), (section), __VA_ARGS__);                                                      \
	} while (false)

#define LOG_L(level, ...) LOG_SL(LOG_SECTION_DEFAULT, level, __VA_ARGS__)
#define LOG(...) LOG_L(L_INFO, __VA_ARGS__)
