// Calls from the window, context and frame code into parts of the engine that
// own shared GL objects, the event bus, the running game and the error box.
// Each part installs its own entry at start-up; an empty entry does nothing.
// Written before the window exists, read on the main thread. Unsynced.
#pragma once

#include "System/Misc/TarnelTime.h"

struct SGlobalRenderingHooks {
	/// After the driver report: the uniform constants, the per-model uniform text
	/// (binding 1), the render buffers and the shapes, in that order.
	void (*initUniformConstants)() = nullptr;
	void (*initModelUniformDefinition)() = nullptr;
	void (*initRenderBuffers)() = nullptr;
	void (*initShapes)() = nullptr;

	/// PreKill, in that order: uniform constants, render buffers, shapes, shader handler.
	void (*killUniformConstants)() = nullptr;
	void (*killRenderBuffers)() = nullptr;
	void (*killShapes)() = nullptr;
	void (*freeShaderHandler)() = nullptr;

	/// SwapBuffers: advance every render buffer, then fence the stream buffers.
	void (*swapRenderBuffers)() = nullptr;
	void (*putStreamBufferLocks)() = nullptr;
	/// SwapBuffers: the swap interval for the event bus (DbgTimingInfo of the swap kind).
	void (*swapTimingInfo)(tarnel_time start, tarnel_time end) = nullptr;

	/// The running game's ResizeEvent; empty while no game runs.
	void (*gameResizeEvent)() = nullptr;

	/// The error message box (ends the process); tests catch the message instead.
	void (*errorMessageBox)(const char* message, const char* caption, unsigned int flags) = nullptr;
};

extern SGlobalRenderingHooks globalRenderingHooks;

/// Shows the box through the hook, or through ErrorMessageBox when none is installed.
void GlobalRenderingErrorBox(const char* message, const char* caption, unsigned int flags);
