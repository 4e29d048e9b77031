// The texture handlers' answers to the model readers: the 3DO atlas of
// textureHandler3DO and the images of textureHandlerQ3O. Whoever builds the
// model loader hands these to it. They keep no state of their own and live for
// the process, so a loader never outlives them. Threads as the handlers allow
// (Sim/Models/ModelTextures.h). Unsynced.
#pragma once

#include "Sim/Models/ModelTextures.h"

/// The answers over the process's texture handlers.
IModelTextures& ModelTextureHandlers();
