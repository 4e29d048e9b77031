/*
 * Holds the quit-flag object; `gu` is set before dynamic initialisation.
 */
#include "Game/GlobalUnsynced.h"

namespace {
CGlobalUnsynced globalUnsynced;
}

CGlobalUnsynced* gu = &globalUnsynced;
