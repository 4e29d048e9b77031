// The GL matrix mode and stack depths that Lua code changed in one state, kept
// by the Lua GL layer's matrix functions, so that a drawing call-in that
// leaves the stacks unbalanced can be repaired afterwards. Lives in the state's
// context; main thread only. The repair pops the GL stacks through the functions
// that the Lua GL layer (above drawing) leaves with the record whenever it changes
// it; a record nothing above changed is only reset.
#pragma once

#include "System/InstalledHooks.h"

/// How the repair reaches GL: pop `count` matrices of the stack of `mode` (selecting
/// it first), and select a matrix mode.
struct SGLMatrixRepair {
	void (*popMatrices)(unsigned int mode, int count) = [](unsigned int, int) {};
	void (*selectMode)(unsigned int mode) = [](unsigned int) {};
};

class GLMatrixStateTracker {
public:
	static constexpr unsigned int ModelView = 0x1700;  // GL_MODELVIEW
	static constexpr unsigned int Projection = 0x1701; // GL_PROJECTION
	static constexpr unsigned int Texture = 0x1702;    // GL_TEXTURE

	/// True when the mode is GL_MODELVIEW and nothing is left pushed.
	bool IsClean() const
	{
		return matrixMode == ModelView && modelViewDepth == 0 && projectionDepth == 0 && textureDepth == 0;
	}
	/// Pops what the call-in left pushed and selects GL_MODELVIEW again; logs
	/// each fault only when the call-in itself succeeded (status 0).
	void HandleMatrixStateError(int status, const char* callinName);

	unsigned int matrixMode = ModelView;
	int modelViewDepth = 0;
	int projectionDepth = 0;
	int textureDepth = 0;
	/// A display list is being created: the depth limits wait for the list's calls.
	bool listMode = false;
	/// Left by the GL functions that changed the record; null: nothing to pop in GL.
	const SGLMatrixRepair* repair = nullptr;
};
