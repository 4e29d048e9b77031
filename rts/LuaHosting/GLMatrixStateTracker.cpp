/*
 * Checks and repairs the matrix state a call-in left behind. It logs what is unbalanced, pops
 * surplus matrices through the repair functions, and resets the recorded mode and depths.
 */
#include "LuaHosting/GLMatrixStateTracker.h"

#include "System/Log/ILog.h"

void GLMatrixStateTracker::HandleMatrixStateError(int status, const char* callinName)
{
	if (status == 0 && matrixMode != ModelView) {
		LOG_L(L_ERROR, "%s: OpenGL state check error, matrix mode = %d, please restore mode to GL.MODELVIEW before end",
		      callinName, static_cast<int>(matrixMode));
	}
	struct Stack {
		const char* name;
		unsigned int mode;
		int* depth;
	} const stacks[] = {
	    {"GL_MODELVIEW", ModelView, &modelViewDepth},
	    {"GL_PROJECTION", Projection, &projectionDepth},
	    {"GL_TEXTURE", Texture, &textureDepth},
	};
	static constexpr SGLMatrixRepair recordOnly;
	// Without a repair record, the default functions do nothing, so the depths are reset and no GL
	// call is made.
	const SGLMatrixRepair& gl = repair != nullptr ? *repair : recordOnly;
	for (const Stack& s : stacks) {
		if (*s.depth == 0)
			continue;
		if (status == 0) {
			LOG_L(L_ERROR,
			      "%s: OpenGL stack check error, matrix mode = %s, depth = %d, please make sure to pop all matrices "
			      "before end",
			      callinName, s.name, *s.depth);
		}
		// A negative depth only arises inside list creation, whose pops GL replays later.
		if (*s.depth > 0)
			gl.popMatrices(s.mode, *s.depth);
		*s.depth = 0;
	}
	// popMatrices selects the mode of the stack it pops, so GL_MODELVIEW has to be selected after
	// the loop.
	gl.selectMode(ModelView);
	matrixMode = ModelView;
}
