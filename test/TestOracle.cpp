/*
 * Looks programs up one at a time through HaveTool and reads the environment switch that tolerates
 * absent ones.
 */
#include "TestOracle.h"

#include "TestProcess.h"

#include <cstdlib>
#include <cstring>

std::string MissingOracles(std::initializer_list<const char*> programs)
{
	std::string missing;
	for (const char* program : programs) {
		if (HaveTool(program))
			continue;
		if (!missing.empty())
			missing += ' ';
		missing += program;
	}
	return missing;
}

bool MissingOraclesAllowed()
{
	const char* allow = std::getenv("TARNEL_ALLOW_MISSING_ORACLES");
	// Only the exact text "1" counts; "true" or "01" does not.
	return allow != nullptr && std::strcmp(allow, "1") == 0;
}
