/*
 * Copies the colour-indicator setting into one global object, so that text code can test a plain
 * flag instead of querying the configuration.
 */
#include "System/FontHandler.h"

#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"

CONFIG(bool, TextDisableOldColorIndicators)
    .defaultValue(false)
    .description("Disable support for old color indicators. The old color indicators don't allow writing some "
                 "characters.");

CFontHandler fontHandler;

void CFontHandler::Init()
{
	if (configHandler != nullptr)
		disableOldColorIndicators = configHandler->Get<bool>("TextDisableOldColorIndicators");
}
