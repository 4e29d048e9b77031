#include "Rendering/GlobalRendering.h"

bool CGlobalRendering::supportClipSpaceControl = false;
