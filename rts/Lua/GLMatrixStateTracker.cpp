/*
 * Checks the matrix mode and stack depths left at the end of a Lua call-in, logs what was not
 * restored, and puts OpenGL back to modelview with the counted matrices popped. GL is reached
 * through replaceable function pointers that do nothing until set.
 */
#include "Lua/GLMatrixStateTracker.h"

#include "System/Log/ILog.h"

namespace {
void NoMatrixMode(unsigned int) {}
void NoPopMatrix() {}

GLMatrixStateTracker::SGLCalls glCalls{&NoMatrixMode, &NoPopMatrix};
} // namespace

// A null entry selects the no-op, so the pointers can be called without a test.
void GLMatrixStateTracker::SetGLCalls(SGLCalls calls)
{
	glCalls.matrixMode = (calls.matrixMode != nullptr) ? calls.matrixMode : &NoMatrixMode;
	glCalls.popMatrix = (calls.popMatrix != nullptr) ? calls.popMatrix : &NoPopMatrix;
}

void GLMatrixStateTracker::HandleMatrixStateError(int status, const char* callinName)
{
	if (status == 0 && matrixMode != ModelView) {
		LOG_L(L_ERROR, "%s: OpenGL state check error, matrix mode = %d, please restore mode to GL.MODELVIEW before end",
		      callinName, static_cast<int>(matrixMode));
	}
	struct Stack {
		unsigned int mode;
		const char* name;
		int* depth;
	} const stacks[] = {
	    {ModelView, "GL_MODELVIEW", &modelViewDepth},
	    {Projection, "GL_PROJECTION", &projectionDepth},
	    {Texture, "GL_TEXTURE", &textureDepth},
	};
	for (const Stack& s : stacks) {
		if (*s.depth == 0)
			continue;
		// A nonzero status silences the messages, but the stacks are still popped and the mode
		// reset.
		if (status == 0) {
			LOG_L(L_ERROR,
			      "%s: OpenGL stack check error, matrix mode = %s, depth = %d, please make sure to pop all matrices "
			      "before end",
			      callinName, s.name, *s.depth);
		}
		glCalls.matrixMode(s.mode);
		for (int i = 0; i < *s.depth; ++i)
			glCalls.popMatrix();
		*s.depth = 0;
	}
	glCalls.matrixMode(ModelView);
	matrixMode = ModelView;
}
