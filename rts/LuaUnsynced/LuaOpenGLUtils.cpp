/*
 * Turns loosely typed Lua input into values GL calls can take, and multiplies projections onto the
 * current matrix. A matrix name is looked up as a kind, and the engine hook then fills one static
 * buffer for that kind, so a later lookup overwrites an earlier result. The number conversions
 * settle NaN and out-of-range input before casting, because C++ leaves such casts undefined.
 */
#include "LuaUnsynced/LuaOpenGLUtils.h"

#include "LuaUnsynced/LuaOpenGL.h"
#include "Rendering/GL/myGL.h"
#include "System/InstalledHooks.h"
#include "lib/lua/include/lua.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace {
struct SMatrixName {
	const char* name;
	LuaOpenGLUtils::MatrixKind kind;
};
// Several names may share a kind, as camera and view do; the first exact match wins.
constexpr SMatrixName MatrixNames[] = {
    {"shadow", LuaOpenGLUtils::MATRIX_SHADOW},
    {"camera", LuaOpenGLUtils::MATRIX_VIEW},
    {"view", LuaOpenGLUtils::MATRIX_VIEW},
    {"caminv", LuaOpenGLUtils::MATRIX_VIEWINVERSE},
    {"viewinverse", LuaOpenGLUtils::MATRIX_VIEWINVERSE},
    {"camprj", LuaOpenGLUtils::MATRIX_PROJECTION},
    {"projection", LuaOpenGLUtils::MATRIX_PROJECTION},
    {"camprjinv", LuaOpenGLUtils::MATRIX_PROJECTIONINVERSE},
    {"projectioninverse", LuaOpenGLUtils::MATRIX_PROJECTIONINVERSE},
    {"viewprojection", LuaOpenGLUtils::MATRIX_VIEWPROJECTION},
    {"viewprojectioninverse", LuaOpenGLUtils::MATRIX_VIEWPROJECTIONINVERSE},
    {"billboard", LuaOpenGLUtils::MATRIX_BILLBOARD},
};

float namedMatrix[16];

// Maps clip depth z to 0.5z + 0.5w, so -1..1 after the divide becomes 0..1. It must run before the
// projection is multiplied on, because GL applies the matrix multiplied last to the vertex first.
void SqueezeDepth(bool clipControl)
{
	if (!clipControl)
		return;
	glTranslatef(0.0f, 0.0f, 0.5f);
	glScalef(1.0f, 1.0f, 0.5f);
}
} // namespace

LuaOpenGLUtils::MatrixKind LuaOpenGLUtils::GetLuaMatrixType(const char* name)
{
	if (name == nullptr)
		return MATRIX_NONE;
	for (const SMatrixName& entry : MatrixNames) {
		if (std::strcmp(entry.name, name) == 0)
			return entry.kind;
	}
	return MATRIX_NONE;
}

const float* LuaOpenGLUtils::GetNamedMatrix(const char* name)
{
	return GetNamedMatrix(GetLuaMatrixType(name));
}

const float* LuaOpenGLUtils::GetNamedMatrix(MatrixKind kind)
{
	if (kind < MATRIX_SHADOW || kind >= MATRIX_NONE)
		return nullptr;
	return InstalledHooks<SLuaOpenGLWorldHooks>().namedMatrix(kind, namedMatrix) ? namedMatrix : nullptr;
}

void LuaOpenGLUtils::Ortho(bool clipControl, double l, double r, double b, double t, double n, double f)
{
	SqueezeDepth(clipControl);
	glOrtho(l, r, b, t, n, f);
}

void LuaOpenGLUtils::Frustum(bool clipControl, double l, double r, double b, double t, double n, double f)
{
	SqueezeDepth(clipControl);
	glFrustum(l, r, b, t, n, f);
}

const char* LuaOpenGLUtils::ErrorText(lua_State* L)
{
	// lua_tostring gives null for a value that is neither string nor number, such as a table.
	const char* text = lua_tostring(L, -1);
	return text != nullptr ? text : "(error object is not a string)";
}

unsigned int LuaOpenGLUtils::ToUnsigned(double value)
{
	if (!(value == value) || value >= 18446744073709551616.0 || value <= -9223372036854775808.0)
		return 0;
	// Going through 64 bits produces the wrap: -1 becomes 4294967295 and 4294967297 becomes 1.
	if (value < 0)
		return static_cast<unsigned int>(static_cast<std::int64_t>(value));
	return static_cast<unsigned int>(static_cast<std::uint64_t>(value));
}

int LuaOpenGLUtils::ToIntSaturated(double value)
{
	if (!(value == value))
		return 0;
	// 2147483647.5 gives INT_MAX, while -2.9 reaches the cast and gives -2.
	if (value >= 2147483647.0)
		return INT_MAX;
	if (value <= -2147483648.0)
		return INT_MIN;
	return static_cast<int>(value);
}
