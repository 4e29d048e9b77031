// Helpers the `gl` functions share: the named matrices, the projections with and
// without clip control, error texts of failed protected calls, and the process-wide
// cache of parsed engine texture names that every new `gl` table clears. Main (GL)
// thread only; unsynced.
#pragma once

#include "LuaUnsynced/LuaMatTexture.h"

#include <string>

struct lua_State;
class GLMatrixStateTracker;

class LuaOpenGLUtils {
public:
	enum MatrixKind : int {
		MATRIX_SHADOW = 0,
		MATRIX_VIEW = 1,
		MATRIX_VIEWINVERSE = 2,
		MATRIX_PROJECTION = 3,
		MATRIX_PROJECTIONINVERSE = 4,
		MATRIX_VIEWPROJECTION = 5,
		MATRIX_VIEWPROJECTIONINVERSE = 6,
		MATRIX_BILLBOARD = 7,
		MATRIX_NONE = 8,
	};

	/// Empties the cache of parsed texture names.
	static void ResetState();
	/// The matrix record of the state's environment, for a change made through GL: the
	/// record is left with the GL functions that repair what a call-in leaves pushed.
	static GLMatrixStateTracker& MatrixTracker(lua_State* L);
	/// Parses a texture name into tex; false when it names no texture. L may be null
	/// (the engine's own shaders), which no Lua texture or atlas name parses without.
	static bool ParseTextureImage(lua_State* L, LuaMatTexture& tex, const std::string& name);
	/// The kind of a complete "$" name; LUATEX_NONE for any other.
	static LuaMatTexture::Type GetLuaMatTextureType(const std::string& name);
	/// The kind of a matrix name (case-sensitive); MATRIX_NONE for any other.
	static MatrixKind GetLuaMatrixType(const char* name);
	/// The 16 floats (column-major) of the named matrix as the engine has it now;
	/// null for MATRIX_NONE or when the engine has no such matrix. Valid until the next call.
	static const float* GetNamedMatrix(const char* name);
	static const float* GetNamedMatrix(MatrixKind kind);

	/// glOrtho / glFrustum on the current matrix, first squeezing depth into 0..1 with clip control.
	static void Ortho(bool clipControl, double l, double r, double b, double t, double n, double f);
	static void Frustum(bool clipControl, double l, double r, double b, double t, double n, double f);

	/// A Lua number as a GL enum, mask or name: truncated and wrapped modulo 2^32, as a
	/// cast gives it on the usual targets; NaN and values beyond 64 bits give 0.
	static unsigned int ToUnsigned(double value);
	/// A Lua number as a count or size: truncated, saturating at the int range; NaN gives 0.
	static int ToIntSaturated(double value);

	/// The message on top of the stack after a failed protected call, whatever its type.
	static const char* ErrorText(lua_State* L);
};
