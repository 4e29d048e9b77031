// The debugger: a document in a host context that shows the element tree of
// another context, refreshed as the host updates. One at a time; it holds its
// contexts by observer. Main thread only; unsynced.
#pragma once

namespace Rml {
class Context;

namespace Debugger {
/// Creates the debugger's document in the host context; false when already running.
bool Initialise(Context* host_context);
void Shutdown();
/// The context whose tree is shown; false before Initialise.
bool SetContext(Context* context);
void SetVisible(bool visibility);
bool IsVisible();
/// Called by every context after its update.
void OnContextUpdate(Context* context);
} // namespace Debugger
} // namespace Rml
