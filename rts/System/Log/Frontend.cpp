// Provisional front end: writes every record to standard error. The real
// filter, formatter and sinks replace it.
#include "System/Log/ILog.h"

#include <cstdarg>
#include <cstdio>

extern "C" {

void log_frontend_record(int level, const char* section, const char* format, ...)
{
	(void)level;
	if (section != nullptr && section[0] != '\0')
		std::fprintf(stderr, "[%s] ", section);

	va_list args;
	va_start(args, format);
	std::vfprintf(stderr, format, args);
	va_end(args);
	std::fputc('\n', stderr);
}

bool log_frontend_isEnabled(int level, const char* section)
{
	(void)section;
	return level >= LOG_LEVEL_INFO;
}

void log_frontend_register_section(const char* section) { (void)section; }
void log_frontend_register_runtime_section(int level, const char* section) { (void)level; (void)section; }
void log_frontend_cleanup() { std::fflush(stderr); }
void log_enable_and_disable(bool enable) { (void)enable; }
void log_console_colorizedOutput(bool enable) { (void)enable; }
}
