// Fills the engine's GL function table by name and sets the presence flags of
// the core versions and extensions of the current context. The table and the
// flags are process-wide (one GL context per process); they are written on the
// thread that holds the context, at creation, and read by every GL caller.
// Tests fill them with recording shims through the same resolver. Unsynced.
#pragma once

#include <functional>

namespace GL {
struct FunctionTable;
struct ExtensionFlags;

/// Maps an entry-point name ("glClear") to its address; null when unknown.
using ProcResolver = std::function<void*(const char* name)>;

/// The table every engine GL call goes through (see myGL.h).
extern FunctionTable fn;
/// Which core versions and extensions the current context offers.
extern ExtensionFlags ext;

/// Sets every entry of `table` to what `resolve` gives for its name.
void FillFunctionTable(FunctionTable& table, const ProcResolver& resolve);
/// The flag of an extension name ("GL_ARB_clip_control"); null for names the headers do not know.
bool* FindExtensionFlag(ExtensionFlags& flags, const char* name);
/// Sets the flag of every core version up to major.minor and clears the later ones.
void SetVersionFlags(ExtensionFlags& flags, int major, int minor);

/// Fills `fn` through `resolve`, then sets `ext` from the context now current:
/// its version and its extension list, read through the freshly filled table.
void LoadFunctions(const ProcResolver& resolve);
/// Clears `fn` and `ext`, as before the first context.
void UnloadFunctions();
} // namespace GL
