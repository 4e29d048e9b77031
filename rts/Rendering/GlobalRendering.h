// The global rendering state of the GL context and the window. Only the
// capability flags that the math layer reads live here so far. Written while
// the context is created on the main thread, read by any thread afterwards.
// Unsynced: simulation code never includes this header.
#pragma once

class CGlobalRendering {
public:
	/// true when the context accepts a clip-space depth range of 0 to 1.
	static bool supportClipSpaceControl;
};
