/*
 * Defines the single static lock that CModelsLock declares.
 */
#include "Rendering/Models/ModelsLock.h"

CModelsLock::LockType CModelsLock::lock;
