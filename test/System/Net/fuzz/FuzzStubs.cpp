// What the network fuzz programs need of the logging front end, which they do
// not link: lines go nowhere, so the readers' warnings cost nothing.
#include "System/Log/ILog.h"

void log_frontend_record(int, const char*, const char*, ...) {}
bool log_frontend_isEnabled(int, const char*)
{
	return false;
}
void log_frontend_register_section(const char*) {}
void log_frontend_register_runtime_section(int, const char*) {}
void log_frontend_cleanup() {}
void log_enable_and_disable(bool) {}
void log_console_colorizedOutput(bool) {}
