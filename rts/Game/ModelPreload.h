// The model step of a game load, which both programs run: with the setting
// "PreloadModels" every unit, feature and weapon definition's model is loaded
// on the thread pool and waited for, failures end the load with one report,
// and the models lock drops to its no-op form since no load runs concurrently
// afterwards. The view's upload of the geometry follows it. Game-load thread.
// Unsynced: models are only read by the simulation.
#pragma once

namespace ModelPreload {
/// Throws content_error when a preloaded model failed (each failure is logged first).
void PreloadDefinitionModels();
} // namespace ModelPreload
