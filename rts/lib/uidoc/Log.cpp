/*
 * Formats each message into a fixed stack buffer, which vsnprintf always terminates, and passes it
 * to Emit, where it is dropped if no system interface is set.
 */
#include "lib/uidoc/Log.h"

#include "lib/uidoc/Core.h"
#include "lib/uidoc/SystemInterface.h"

#include <cstdarg>
#include <cstdio>

namespace Rml {
namespace {
void Emit(Log::Type type, const String& message)
{
	if (SystemInterface* system = GetSystemInterface())
		system->LogMessage(type, message);
}
} // namespace

void Log::Message(Type type, const char* format, ...)
{
	char buffer[4096];
	va_list args;
	va_start(args, format);
	std::vsnprintf(buffer, sizeof(buffer), format, args);
	va_end(args);
	Emit(type, buffer);
}

void Log::ParseError(const String& source, int line, const char* format, ...)
{
	char buffer[4096];
	va_list args;
	va_start(args, format);
	std::vsnprintf(buffer, sizeof(buffer), format, args);
	va_end(args);
	String message = source.empty() ? String() : source + ":";
	if (line > 0)
		message += std::to_string(line) + ":";
	if (!message.empty())
		message += " ";
	Emit(LT_WARNING, message + buffer);
}
} // namespace Rml
