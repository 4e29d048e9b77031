/*
 * Defines the single static lock object whose active mutex GetScopedLock takes.
 */
#include "Sim/Models/ModelsLock.h"

CModelsLock::LockType CModelsLock::lock;
