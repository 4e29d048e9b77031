// The graphics half of the Platform table: what the renderer learned about the
// GPU, the GL driver, SDL and the displays when the window opened. Linked only
// by the windowed program, which installs it while the program starts.
#include "LuaUnsynced/LuaConstPlatform.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/GlobalRendering.h"
#include "Rendering/GlobalRenderingInfo.h"

#include <string>

namespace {
/// The driver's texts are null until the context exists.
std::string Text(const char* text)
{
	// Building a std::string from a null pointer is undefined, so null becomes an empty text and
	// the key still exists in the table.
	return (text == nullptr) ? std::string() : std::string(text);
}

void PushVideoModes(lua_State* L)
{
	// The key goes on the stack first and the array after it; both stay there while the loop fills
	// the array, until the rawset at the end.
	const auto& modes = globalRenderingInfo.availableVideoModes;
	lua_pushliteral(L, "availableVideoModes");
	lua_createtable(L, static_cast<int>(modes.size()), 0);
	for (size_t i = 0; i < modes.size(); ++i) {
		const AvailableVideoMode& m = modes[i];
		// Six hash slots for the six fields below; a preallocation, not a limit.
		lua_createtable(L, 0, 6);
		LuaPushNamedNumber(L, "display", static_cast<float>(m.display));
		LuaPushNamedString(L, "displayName", m.displayName);
		LuaPushNamedNumber(L, "w", static_cast<float>(m.w));
		LuaPushNamedNumber(L, "h", static_cast<float>(m.h));
		LuaPushNamedNumber(L, "bpp", static_cast<float>(m.bpp));
		LuaPushNamedNumber(L, "hz", static_cast<float>(m.hz));
		// Lua arrays start at 1, so mode 0 becomes entry 1. The call pops the mode's table and
		// leaves the array on top for the next round.
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
	// Pops the key and the array, which leaves the Platform table on top again.
	lua_rawset(L, -3);
}

// Expects the Platform table on top of the stack and leaves it there. The facts come from a global
// object, not through a pointer, so no null test is needed here.
void PushDriverFacts(lua_State* L)
{
	const GlobalRenderingInfo& info = globalRenderingInfo;
	LuaPushNamedString(L, "gpu", Text(info.gpuName));
	LuaPushNamedString(L, "gpuVendor", Text(info.gpuVendor));
	LuaPushNamedNumber(L, "gpuMemorySize", static_cast<float>(info.gpuMemorySize[0]));
	LuaPushNamedString(L, "glVersionShort", info.glVersionShort);
	LuaPushNamedNumber(L, "glVersionNum", static_cast<float>(info.glVersionNum));
	LuaPushNamedString(L, "glslVersionShort", info.glslVersionShort);
	LuaPushNamedNumber(L, "glslVersionNum", static_cast<float>(info.glslVersionNum));
	LuaPushNamedString(L, "glVersion", Text(info.glVersion));
	LuaPushNamedString(L, "glVendor", Text(info.glVendor));
	LuaPushNamedString(L, "glRenderer", Text(info.glRenderer));
	LuaPushNamedString(L, "glslVersion", Text(info.glslVersion));
	LuaPushNamedString(L, "gladVersion", Text(info.gladVersion));
	LuaPushNamedString(L, "glewVersion", Text(info.gladVersion));
	LuaPushNamedNumber(L, "sdlVersionCompiledMajor", info.sdlVersionCompiled[0]);
	LuaPushNamedNumber(L, "sdlVersionCompiledMinor", info.sdlVersionCompiled[1]);
	LuaPushNamedNumber(L, "sdlVersionCompiledPatch", info.sdlVersionCompiled[2]);
	LuaPushNamedNumber(L, "sdlVersionLinkedMajor", info.sdlVersionLinked[0]);
	LuaPushNamedNumber(L, "sdlVersionLinkedMinor", info.sdlVersionLinked[1]);
	LuaPushNamedNumber(L, "sdlVersionLinkedPatch", info.sdlVersionLinked[2]);
	PushVideoModes(L);
}

void PushCapabilities(lua_State* L)
{
	// Without the renderer object these keys are left out, so a script reads nil for them, not
	// false.
	if (globalRendering == nullptr)
		return;
	const CGlobalRendering& gr = *globalRendering;
	LuaPushNamedNumber(L, "numDisplays", static_cast<float>(gr.numDisplays));
	// Written as a constant, without asking the driver; glHaveGLSL below is the same.
	LuaPushNamedBool(L, "glSupportNonPowerOfTwoTex", true);
	LuaPushNamedBool(L, "glSupportTextureQueryLOD", gr.supportTextureQueryLOD);
	LuaPushNamedBool(L, "glSupportMSAAFrameBuffer", gr.supportMSAAFrameBuffer);
	LuaPushNamedBool(L, "glHaveAMD", gr.haveAMD);
	LuaPushNamedBool(L, "glHaveNVidia", gr.haveNvidia);
	LuaPushNamedBool(L, "glHaveIntel", gr.haveIntel);
	LuaPushNamedBool(L, "glHaveGLSL", true);
	LuaPushNamedBool(L, "glHaveGL4", gr.haveGL4);
	LuaPushNamedNumber(L, "glSupportDepthBufferBitDepth", static_cast<float>(gr.supportDepthBufferBitDepth));
	LuaPushNamedBool(L, "glSupportRestartPrimitive", gr.supportRestartPrimitive);
	LuaPushNamedBool(L, "glSupportClipSpaceControl", gr.supportClipSpaceControl);
	LuaPushNamedBool(L, "glSupportFragDepthLayout", gr.supportFragDepthLayout);
	LuaPushNamedBool(L, "glSupportSeamlessCubeMaps", gr.supportSeamlessCubeMaps);
	LuaPushNamedBool(L, "glSupportPolygonModeLine", gr.supportPolygonModeLine);
}

void PushGraphics(lua_State* L)
{
	// Comes first and does not depend on globalRendering, so the driver facts are present even
	// when the capabilities are skipped.
	PushDriverFacts(L);
	PushCapabilities(L);
}

// Only the pointer is stored while statics are initialised; PushGraphics itself runs later, each
// time PushEntries fills a table.
const bool graphicsFactsInstalled = [] {
	LuaConstPlatform::SetGraphicsFiller(PushGraphics);
	return true;
}();
} // namespace
