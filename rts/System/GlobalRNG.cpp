/*
 * Defines the two shared generators, both starting from PCG32's default seed.
 */
#include "System/GlobalRNG.h"

CGlobalSyncedRNG gsRNG;
CGlobalUnsyncedRNG guRNG;
