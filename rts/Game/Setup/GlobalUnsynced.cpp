/*
 * Holds the one static instance and points gu at it.
 */
#include "Game/Setup/GlobalUnsynced.h"

namespace {
CGlobalUnsynced globalUnsynced;
}

CGlobalUnsynced* gu = &globalUnsynced;
