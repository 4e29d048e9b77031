// The engine's view of GL: the types and enumerants of the system's GL headers,
// and every gl* call redirected to the table that GL::LoadFunctions fills by
// name (no GL library is linked directly). Include this, never <GL/gl.h>.
// Calls are valid only on the thread that holds the context. Unsynced.
#pragma once

#include "Rendering/GL/GLFunctionTable.h"
#include "Rendering/GL/GLLoader.h"

#include "Rendering/GL/GLFunctionMacros.h"
