/*
 * Registers the queue's entries, type and tag counter for saving.
 */
#include "Sim/Units/CommandAI/CommandQueue.h"

CR_BIND(CCommandQueue)
CR_REG_METADATA(CCommandQueue, (CR_MEMBER(queue), CR_MEMBER(queueType), CR_MEMBER(tagCounter)))
