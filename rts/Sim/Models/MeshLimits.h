// The mesh size the GPU recommends for one draw call, which the model readers
// split larger meshes by. The renderer publishes it once it has read the GL
// limits; a program without a renderer (the headless one) leaves it at 0 and
// the readers keep their own floor. Written on the main thread when the window
// is created, read by loading threads. Unsynced.
#pragma once

#include <atomic>

namespace ModelMeshLimits {
inline std::atomic<int> recommendedIndices{0};
inline std::atomic<int> recommendedVertices{0};
} // namespace ModelMeshLimits
