// The front end's job is to reject unwanted records before anything is
// formatted; accepted ones go to the backend.
#include "System/Log/ILog.h"

#include "System/Log/Backend.h"
#include "System/Log/DefaultFilter.h"

#include <cstdarg>

extern "C" {

bool log_frontend_isEnabled(int level, const char* section)
{
	return level >= log_filter_global_getMinLevel() && level >= log_filter_section_getMinLevel(section);
}

void log_frontend_record(int level, const char* section, const char* format, ...)
{
	if (!log_frontend_isEnabled(level, section))
		return;

	va_list args;
	va_start(args, format);
	log_backend_record(level, section, format, args);
	va_end(args);
}

void log_frontend_cleanup()
{
	log_backend_cleanup();
}
}
