// Fills the engine's GL function table by name and sets the presence flags of
// the core versions and extensions of the current context; keeps what the
// engine learned of that context besides (queried limits, the shadow of scoped
// state), forgotten whenever the table is filled or cleared. The table, flags
// and record are process-wide (one GL context per process); they are written on
// the thread that holds the context, at creation, and read by every GL caller.
// Tests fill them with recording shims through the same resolver. Unsynced.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace GL {
struct FunctionTable;
struct ExtensionFlags;

/// Maps an entry-point name ("glClear") to its address; null when unknown.
using ProcResolver = std::function<void*(const char* name)>;

/// The table every engine GL call goes through (see myGL.h).
extern FunctionTable fn;
/// Which core versions and extensions the current context offers.
extern ExtensionFlags ext;

/// Values read from the current context on first use and kept until the
/// context goes (or a test swaps the table): never in function-local statics,
/// which would outlive the context they were read from.
struct SContextRecord {
	std::optional<std::uint32_t> uniformOffsetAlignment;
	std::optional<std::uint32_t> storageOffsetAlignment;
};
/// The record of the current context; GL thread only.
SContextRecord& ContextRecord();
/// Forgets the record and the scoped-state shadow: a new context, or a test
/// that changed what the table answers.
void ResetContextRecord();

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

/// Notes that the context became current on the calling thread (true) or was
/// given up there (false). The context's owner calls it on every move.
void SetContextThread(bool current);
/// True on the thread that holds the context, and on any thread while no thread
/// holds one (before the first context, and in tests over stand-in entries).
/// The GL layer's plain statics assert it.
bool IsContextThread();
} // namespace GL
