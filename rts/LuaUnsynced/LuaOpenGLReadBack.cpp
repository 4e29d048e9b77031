// Pixel read-back and image saving of the `gl` table.
#include "LuaUnsynced/LuaOpenGL.h"

#include "LuaHosting/LuaContextData.h"
#include "LuaHosting/LuaIO.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Textures/Bitmap.h"
#include "System/FileSystem/DataDirsAccess.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {
/// The largest read-back side: a framebuffer is never larger.
constexpr int MaxReadSide = 16384;

int ValuesPerPixel(GLenum format)
{
	switch (format) {
	case GL_COLOR_INDEX:
	case GL_STENCIL_INDEX:
	case GL_DEPTH_COMPONENT:
	case GL_RED:
	case GL_GREEN:
	case GL_BLUE:
	case GL_ALPHA:
	case GL_LUMINANCE:
		return 1;
	case GL_LUMINANCE_ALPHA:
		return 2;
	case GL_RGB:
	case GL_BGR:
		return 3;
	default:
		return 4;
	}
}

void PushPixelData(lua_State* L, const float* pixel, int values)
{
	if (values == 1) {
		lua_pushnumber(L, pixel[0]);
		return;
	}
	lua_createtable(L, values, 0);
	for (int i = 0; i < values; ++i) {
		lua_pushnumber(L, pixel[i]);
		lua_rawseti(L, -2, i + 1);
	}
}

/// The rectangle's pixels in the order GL packs them (rows from the bottom), read a
/// band of rows at a time: the scratch memory stays small for any rectangle, and what
/// grows with it is only the Lua result, within the Lua state's memory limit.
class CPixelRows {
public:
	CPixelRows(int x, int y, int w, int h, GLenum format, int values)
	    : x(x), y(y), w(w), h(h), format(format), values(values), bandRows(std::max(1, BandPixels / w))
	{
	}
	/// The values of the next pixel; valid until the next call.
	const float* Next()
	{
		if (at == band.size())
			ReadBand();
		const float* pixel = band.data() + at;
		at += std::size_t(values);
		return pixel;
	}

private:
	static constexpr int BandPixels = 1 << 16;

	void ReadBand()
	{
		const int rows = std::min(bandRows, h - nextRow);
		band.assign(std::size_t(w) * std::size_t(rows) * std::size_t(values), 0.0f);
		// rows that far above the framebuffer hold nothing anyway
		const int bandY = int(std::min<std::int64_t>(std::int64_t(y) + nextRow, INT_MAX));
		// Rows of any width pack without padding as floats; the alignment is kept as found.
		glReadPixels(x, bandY, w, rows, format, GL_FLOAT, band.data());
		nextRow += rows;
		at = 0;
	}

	int x, y, w, h;
	GLenum format;
	int values;
	int bandRows;
	int nextRow = 0;
	std::vector<float> band;
	std::size_t at = 0;
};

/// An array of the next `count` pixels.
void PushPixelArray(lua_State* L, CPixelRows& pixels, int count, int values)
{
	luaL_checkstack(L, 4, "gl.ReadPixels");
	lua_createtable(L, count, 0);
	for (int i = 0; i < count; ++i) {
		PushPixelData(L, pixels.Next(), values);
		lua_rawseti(L, -2, i + 1);
	}
}

bool OptionBool(lua_State* L, int table, const char* key, bool def)
{
	lua_getfield(L, table, key);
	const bool value = luaL_TarnelOpt(L, -1, def, "SaveImage");
	lua_pop(L, 1);
	return value;
}
} // namespace

int LuaOpenGL::ReadPixels(lua_State* L)
{
	const int x = static_cast<int>(luaL_checkinteger(L, 1));
	const int y = static_cast<int>(luaL_checkinteger(L, 2));
	const int w = std::min(static_cast<int>(luaL_checkinteger(L, 3)), MaxReadSide);
	const int h = std::min(static_cast<int>(luaL_checkinteger(L, 4)), MaxReadSide);
	const GLenum format = static_cast<GLenum>(luaL_TarnelOpt(L, 5, static_cast<int>(GL_RGBA), __func__));
	if (w < 1 || h < 1)
		return 0;
	const int values = ValuesPerPixel(format);
	CPixelRows pixels(x, y, w, h, format, values);
	if (w == 1 && h == 1) {
		const float* pixel = pixels.Next();
		for (int i = 0; i < values; ++i)
			lua_pushnumber(L, pixel[i]);
		return values;
	}
	if (w == 1 || h == 1) {
		PushPixelArray(L, pixels, std::max(w, h), values);
		return 1;
	}
	lua_createtable(L, w, 0);
	for (int i = 0; i < w; ++i) {
		PushPixelArray(L, pixels, h, values);
		lua_rawseti(L, -2, i + 1);
	}
	return 1;
}

int LuaOpenGL::SaveImage(lua_State* L)
{
	const int x = LuaOpenGLUtils::ToIntSaturated(luaL_checknumber(L, 1));
	const int y = LuaOpenGLUtils::ToIntSaturated(luaL_checknumber(L, 2));
	const int w = std::min(LuaOpenGLUtils::ToIntSaturated(luaL_checknumber(L, 3)), MaxReadSide);
	const int h = std::min(LuaOpenGLUtils::ToIntSaturated(luaL_checknumber(L, 4)), MaxReadSide);
	const std::string name = luaL_checkstring(L, 5);
	// Through the one check of content's files, links and settings files included; written
	// by the absolute path it gives, so nothing resolves the name a second time.
	const SContentPath checked = LuaIO::CheckPath(L, "gl.SaveImage", name, EContentAccess::Write);
	if (checked.IsRefused()) {
		if (luaContextData::IsFirstRefusal(L, "gl.SaveImage", name))
			LOG_L(L_WARNING, "gl.SaveImage: tried to write to illegal path localtion (\"%s\" %s)",
			      EscapeForLog(name).c_str(), checked.refusal.c_str());
		return 0;
	}
	const std::string& filename = checked.path;
	if (w < 1 || h < 1) {
		LOG_L(L_WARNING, "gl.SaveImage: tried to write empty image");
		return 0;
	}
	bool alpha = false;
	bool yflip = true;
	bool gray16 = false;
	int readBuffer = 0;
	if (lua_istable(L, 6)) {
		alpha = OptionBool(L, 6, "alpha", false);
		gray16 = OptionBool(L, 6, "grayscale16bit", false);
		lua_getfield(L, 6, "yflip");
		if (lua_isboolean(L, -1))
			yflip = lua_toboolean(L, -1) != 0;
		else
			yflip = luaL_TarnelOpt(L, -1, true, __func__);
		lua_pop(L, 1);
		lua_getfield(L, 6, "readbuffer");
		readBuffer = luaL_TarnelOpt(L, -1, 0, __func__);
		lua_pop(L, 1);
	}
	GLint previousBuffer = 0;
	if (readBuffer != 0) {
		glGetIntegerv(GL_READ_BUFFER, &previousBuffer);
		glReadBuffer(static_cast<GLenum>(readBuffer));
	}
	CBitmap bitmap;
	bitmap.Alloc(w, h, 4);
	glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bitmap.GetRawMem());
	if (yflip)
		bitmap.ReverseYAxis();
	const bool saved = gray16 ? bitmap.SaveGrayScale(filename) : bitmap.Save(filename, !alpha, false, 80);
	lua_pushboolean(L, saved);
	if (readBuffer != 0)
		glReadBuffer(static_cast<GLenum>(previousBuffer));
	return 1;
}
