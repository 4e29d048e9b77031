/*
 * Builds the gl table that Lua scripts draw with and keeps the GL state around their calls in
 * order. At program start a static initialiser registers PushEntries as the table's filler and
 * installs the enter, reset and leave functions of the draw call-ins. Init then reads the
 * settings, and PushEntries uses them with the context's extension flags to decide which functions
 * a script gets. CheckDrawingEnabled rejects calls outside drawing, CondWarnDeprecatedGL reports
 * old-style ones, and ResetGLState restores the defaults. The mode, settings and query list are
 * static and so shared by all Lua environments.
 */
#include "LuaUnsynced/LuaOpenGL.h"

#include "LuaHosting/EventHandler.h"
#include "LuaHosting/GLMatrixStateTracker.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaFBOs.h"
#include "LuaSynced/LuaFillerRegistry.h"
#include "LuaUnsynced/LuaFonts.h"
#include "LuaUnsynced/LuaMatTexture.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaUnsynced/LuaRBOs.h"
#include "LuaUnsynced/LuaShaders.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaUnsynced/LuaVAO.h"
#include "LuaUnsynced/LuaVBO.h"
#include "Rendering/GL/FBO.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/GlobalRendering.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <fmt/format.h>

// Off in safe mode and in headless runs; PushEntries then leaves out the shader functions.
CONFIG(bool, LuaShaders).defaultValue(true).safemodeValue(false).headlessValue(false);
// 0 is silent, 1 reports each deprecated function once, and higher values report once for each
// calling place in the scripts.
CONFIG(int, DeprecatedGLWarnLevel).defaultValue(0).safemodeValue(0).headlessValue(0);

LuaOpenGL::DrawMode LuaOpenGL::drawMode = LuaOpenGL::DRAW_NONE;
LuaOpenGL::DrawMode LuaOpenGL::prevDrawMode = LuaOpenGL::DRAW_NONE;
bool LuaOpenGL::safeMode = true;
// Stays null until set, so ResetMatrices tests it before the call.
void (*LuaOpenGL::resetMatrixFunc)() = nullptr;
bool LuaOpenGL::canUseShaders = false;
int LuaOpenGL::deprecatedGLWarnLevel = 0;
// Keys already reported by CondWarnDeprecatedGL; it is not emptied in Free.
std::unordered_set<std::string> LuaOpenGL::deprecatedGLWarned;
// Owning raw pointers: Free deletes both the GL query and the object.
std::vector<LuaOpenGL::OcclusionQuery*> LuaOpenGL::occlusionQueries;
float4 LuaOpenGL::color = {0.0f, 0.0f, 0.0f, 0.0f};
const std::string LuaOpenGL::fixedStateEnumToStringUnk;

// The # operator takes the argument as written, before expansion, so GL_ONE gives the pair 1 and
// "GL_ONE", not "1".
#define GL_ENUM_NAME(e)                                                                                                \
	{                                                                                                                  \
		e, #e                                                                                                          \
	}
// Keyed by value, so two enums with the same number cannot both be listed: GL_LINES is also 1, and
// adding it after GL_ONE would have no effect, because the first pair with a key is kept. Names
// added here must not collide with existing values.
const std::unordered_map<std::uint32_t, std::string> LuaOpenGL::fixedStateEnumToString = {
    GL_ENUM_NAME(GL_ZERO),
    GL_ENUM_NAME(GL_ONE),
    GL_ENUM_NAME(GL_SRC_COLOR),
    GL_ENUM_NAME(GL_ONE_MINUS_SRC_COLOR),
    GL_ENUM_NAME(GL_DST_COLOR),
    GL_ENUM_NAME(GL_ONE_MINUS_DST_COLOR),
    GL_ENUM_NAME(GL_SRC_ALPHA),
    GL_ENUM_NAME(GL_ONE_MINUS_SRC_ALPHA),
    GL_ENUM_NAME(GL_DST_ALPHA),
    GL_ENUM_NAME(GL_ONE_MINUS_DST_ALPHA),
    GL_ENUM_NAME(GL_CONSTANT_COLOR),
    GL_ENUM_NAME(GL_ONE_MINUS_CONSTANT_COLOR),
    GL_ENUM_NAME(GL_CONSTANT_ALPHA),
    GL_ENUM_NAME(GL_ONE_MINUS_CONSTANT_ALPHA),
    GL_ENUM_NAME(GL_FUNC_ADD),
    GL_ENUM_NAME(GL_FUNC_SUBTRACT),
    GL_ENUM_NAME(GL_FUNC_REVERSE_SUBTRACT),
    GL_ENUM_NAME(GL_MIN),
    GL_ENUM_NAME(GL_MAX),
    GL_ENUM_NAME(GL_NEVER),
    GL_ENUM_NAME(GL_LESS),
    GL_ENUM_NAME(GL_EQUAL),
    GL_ENUM_NAME(GL_LEQUAL),
    GL_ENUM_NAME(GL_GREATER),
    GL_ENUM_NAME(GL_NOTEQUAL),
    GL_ENUM_NAME(GL_GEQUAL),
    GL_ENUM_NAME(GL_ALWAYS),
    GL_ENUM_NAME(GL_FLAT),
    GL_ENUM_NAME(GL_SMOOTH),
    GL_ENUM_NAME(GL_POINT_SMOOTH),
    GL_ENUM_NAME(GL_FRONT),
    GL_ENUM_NAME(GL_BACK),
    GL_ENUM_NAME(GL_FRONT_AND_BACK),
    GL_ENUM_NAME(GL_CLEAR),
    GL_ENUM_NAME(GL_SET),
    GL_ENUM_NAME(GL_COPY),
    GL_ENUM_NAME(GL_COPY_INVERTED),
    GL_ENUM_NAME(GL_NOOP),
    GL_ENUM_NAME(GL_INVERT),
    GL_ENUM_NAME(GL_AND),
    GL_ENUM_NAME(GL_NAND),
    GL_ENUM_NAME(GL_OR),
    GL_ENUM_NAME(GL_NOR),
    GL_ENUM_NAME(GL_XOR),
    GL_ENUM_NAME(GL_EQUIV),
    GL_ENUM_NAME(GL_AND_REVERSE),
    GL_ENUM_NAME(GL_AND_INVERTED),
    GL_ENUM_NAME(GL_OR_REVERSE),
    GL_ENUM_NAME(GL_OR_INVERTED),
    GL_ENUM_NAME(GL_LINEAR),
    GL_ENUM_NAME(GL_EXP),
    GL_ENUM_NAME(GL_EXP2),
    GL_ENUM_NAME(GL_POINT),
    GL_ENUM_NAME(GL_LINE),
    GL_ENUM_NAME(GL_FILL),
};
#undef GL_ENUM_NAME

namespace {
// The constant exists only for the side effects of its initialiser, which runs before main and
// connects this code to the registries and hooks.
[[maybe_unused]] const bool installed = [] {
	LuaFillerRegistry::Register(LuaFillerSlot::OpenGL, LuaOpenGL::PushEntries);
	// The engine's own shaders bind textures by these names too; they parse without a Lua state.
	Shader::SetTextureNameParser([](const std::string& name) -> std::unique_ptr<ILuaMatTexture> {
		// The null Lua state marks a name that comes from the engine. A name that does not parse
		// yields a null pointer instead of an empty texture.
		auto tex = std::make_unique<LuaMatTexture>();
		if (!LuaOpenGLUtils::ParseTextureImage(nullptr, *tex, name))
			return nullptr;
		return tex;
	});
	SDrawModeHooks hooks;
	// Files one enter, reset, leave triple under the call-in's number; the order of the three
	// arguments has to match SDrawModeOps.
	const auto set = [&hooks](EDrawModeCallIn which, void (*enter)(), void (*reset)(), void (*leave)()) {
		hooks.ops[static_cast<std::size_t>(which)] = SDrawModeOps{enter, reset, leave};
	};
	using GL = LuaOpenGL;
	set(EDrawModeCallIn::Genesis, GL::EnableDrawGenesis, GL::ResetDrawGenesis, GL::DisableDrawGenesis);
	set(EDrawModeCallIn::World, GL::EnableDrawWorld, GL::ResetDrawWorld, GL::DisableDrawWorld);
	set(EDrawModeCallIn::WorldPreUnit, GL::EnableDrawWorldPreUnit, GL::ResetDrawWorldPreUnit,
	    GL::DisableDrawWorldPreUnit);
	set(EDrawModeCallIn::WorldShadow, GL::EnableDrawWorldShadow, GL::ResetDrawWorldShadow, GL::DisableDrawWorldShadow);
	set(EDrawModeCallIn::WorldReflection, GL::EnableDrawWorldReflection, GL::ResetDrawWorldReflection,
	    GL::DisableDrawWorldReflection);
	set(EDrawModeCallIn::WorldRefraction, GL::EnableDrawWorldRefraction, GL::ResetDrawWorldRefraction,
	    GL::DisableDrawWorldRefraction);
	// The three screen call-ins share one set of functions, so a change to the common screen setup
	// affects all of them.
	for (EDrawModeCallIn screen :
	     {EDrawModeCallIn::Screen, EDrawModeCallIn::ScreenEffects, EDrawModeCallIn::ScreenPost})
		set(screen, GL::EnableDrawScreenCommon, GL::ResetDrawScreenCommon, GL::DisableDrawScreenCommon);
	set(EDrawModeCallIn::InMiniMap, GL::EnableDrawInMiniMap, GL::ResetDrawInMiniMap, GL::DisableDrawInMiniMap);
	set(EDrawModeCallIn::InMiniMapBackground, GL::EnableDrawInMiniMapBackground, GL::ResetDrawInMiniMapBackground,
	    GL::DisableDrawInMiniMapBackground);
	// Has to come after the last set call, as the hooks are handed over here as a finished set.
	InstallHooks(hooks);
	return true;
}();

struct SEntry {
	const char* name;
	lua_CFunction func;
};

// The table must be on top of the stack; it is at -3 once key and value are pushed, and on top
// again after rawset.
void Store(lua_State* L, const char* name, lua_CFunction func)
{
	lua_pushstring(L, name);
	lua_pushcfunction(L, func);
	lua_rawset(L, -3);
}

void StoreAll(lua_State* L, std::initializer_list<SEntry> entries)
{
	for (const SEntry& e : entries)
		Store(L, e.name, e.func);
}
} // namespace

// Uses one word as both the Lua name and the C++ method, so renaming a method also renames the
// function that scripts call.
#define REG(name)                                                                                                      \
	SEntry                                                                                                             \
	{                                                                                                                  \
#name, LuaOpenGL::name                                                                                         \
	}

// Expects the table to fill on top of the stack, and each helper leaves it there. Functions that
// depend on an extension are added only when the context has it; otherwise the field is nil, which
// a script can test before calling.
bool LuaOpenGL::PushEntries(lua_State* L)
{
	LuaOpenGLUtils::ResetState();
	const GL::ExtensionFlags& ext = GL::ext;

	StoreAll(L, {REG(HasExtension), REG(GetNumber), REG(GetString), REG(GetScreenViewTrans), REG(GetViewSizes),
	             REG(GetViewRange)});
	StoreAll(L, {REG(DrawMiniMap), REG(SlaveMiniMap), REG(ConfigMiniMap)});
	StoreAll(L, {REG(ResetState), REG(ResetMatrices), REG(Clear), REG(SwapBuffers), REG(Lighting), REG(ShadeModel),
	             REG(Scissor), REG(Viewport), REG(ColorMask), REG(DepthMask), REG(DepthTest)});
	if (ext.ARB_depth_clamp)
		StoreAll(L, {REG(DepthClamp)});
	StoreAll(L, {REG(Culling), REG(LogicOp), REG(Fog), REG(AlphaTest)});
	if (ext.ARB_multisample)
		StoreAll(L, {REG(AlphaToCoverage)});
	StoreAll(L, {REG(LineStipple), REG(Blending), REG(BlendEquation), REG(BlendFunc)});
	if (ext.EXT_blend_equation_separate)
		StoreAll(L, {REG(BlendEquationSeparate)});
	if (ext.EXT_blend_func_separate)
		StoreAll(L, {REG(BlendFuncSeparate)});
	StoreAll(L, {REG(Material), REG(Color), REG(PolygonMode), REG(PolygonOffset), REG(StencilTest), REG(StencilMask),
	             REG(StencilFunc), REG(StencilOp)});
	if (ext.EXT_stencil_two_side)
		StoreAll(L, {REG(StencilMaskSeparate), REG(StencilFuncSeparate), REG(StencilOpSeparate)});
	StoreAll(L, {REG(LineWidth), REG(PointSize), REG(PointSprite), REG(PointParameter)});
	StoreAll(L, {REG(Texture), REG(CreateTexture), REG(ChangeTextureParams), REG(DeleteTexture), REG(TextureInfo),
	             REG(CopyToTexture)});
	// Render-to-texture needs framebuffer objects; the FBO and RBO functions further down depend
	// on the same test.
	if (FBO::IsSupported())
		StoreAll(L, {REG(DeleteTextureFBO), REG(RenderToTexture)});
	// Tests the loaded function pointer rather than an extension flag, since that pointer is what
	// a call would go through.
	if (GL::fn.GenerateMipmapEXT != nullptr)
		StoreAll(L, {REG(GenerateMipmap)});
	StoreAll(L,
	         {REG(ActiveTexture), REG(TexEnv), REG(MultiTexEnv), REG(TexGen), REG(MultiTexGen), REG(BindImageTexture)});
	StoreAll(L, {REG(CreateTextureAtlas), REG(FinalizeTextureAtlas), REG(DeleteTextureAtlas), REG(AddAtlasTexture),
	             REG(GetAtlasTexture), REG(GetEngineAtlasTextures)});
	StoreAll(L, {REG(Shape), REG(BeginEnd), REG(Vertex), REG(Normal), REG(TexCoord), REG(MultiTexCoord),
	             REG(SecondaryColor), REG(FogCoord), REG(EdgeFlag), REG(Rect), REG(TexRect)});
	StoreAll(L, {REG(DispatchCompute), REG(MemoryBarrier)});
	// The functions that draw units and features live in LuaObjectRenderingGL.cpp, which sets this
	// pointer at program start. If it is null, the table is filled without them.
	if (objectDrawEntries != nullptr)
		objectDrawEntries(L);
	StoreAll(L, {REG(DrawGroundCircle), REG(DrawGroundQuad)});
	StoreAll(L, {REG(Light), REG(ClipPlane), REG(ClipDistance)});
	StoreAll(L, {REG(MatrixMode), REG(LoadIdentity), REG(LoadMatrix), REG(MultMatrix), REG(Translate), REG(Scale),
	             REG(Rotate), REG(Ortho), REG(Frustum), REG(PushMatrix), REG(PopMatrix), REG(PushPopMatrix),
	             REG(Billboard), REG(GetMatrixData)});
	StoreAll(L, {REG(PushAttrib), REG(PopAttrib), REG(UnsafeState)});
	StoreAll(L, {REG(GetFixedState), REG(CreateList), REG(CallList), REG(DeleteList)});
	StoreAll(L, {REG(Flush), REG(Finish)});
	StoreAll(L, {REG(Text), REG(BeginText), REG(EndText), REG(GetTextWidth), REG(GetTextHeight)});
	StoreAll(L, {REG(ReadPixels), REG(SaveImage)});
	if (ext.ARB_occlusion_query)
		StoreAll(L, {REG(CreateQuery), REG(DeleteQuery), REG(RunQuery), REG(GetQuery)});
	StoreAll(L, {REG(GetGlobalTexNames), REG(GetGlobalTexCoords)});
	StoreAll(L, {REG(GetShadowMapParams)});
	StoreAll(L, {REG(GetAtmosphere), REG(GetSun), REG(GetWaterRendering), REG(GetMapRendering)});
	if (ext.KHR_debug)
		StoreAll(L, {REG(ObjectLabel), REG(PushDebugGroup), REG(PopDebugGroup)});
	// Init must have run before this, because canUseShaders is false until it reads the setting.
	if (canUseShaders)
		LuaShaders::PushEntries(L);
	if (FBO::IsSupported()) {
		LuaFBOs::PushEntries(L);
		LuaRBOs::PushEntries(L);
	}
	LuaVAOs::PushEntries(L);
	LuaVBOs::PushEntries(L);
	LuaFonts::PushEntries(L);
	return true;
}

#undef REG

void LuaOpenGL::Init()
{
	// Without a context (a start-up that made no window) there is no GL state to set.
	if (GL::fn.Enable != nullptr)
		glEnable(GL_PROGRAM_POINT_SIZE);
	// Without a config handler, shaders are off and deprecation warnings are silent.
	canUseShaders = configHandler != nullptr && configHandler->Get<bool>("LuaShaders");
	deprecatedGLWarnLevel = configHandler != nullptr ? configHandler->Get<int>("DeprecatedGLWarnLevel") : 0;
	// Sized for the kind of key: level 1 stores at most one per function name, higher levels one
	// per calling place, which can be far more. Reserving only avoids rehashing; the set can still
	// grow.
	if (deprecatedGLWarnLevel == 1)
		deprecatedGLWarned.reserve(64);
	else if (deprecatedGLWarnLevel > 1)
		deprecatedGLWarned.reserve(4096);
}

void LuaOpenGL::Free()
{
	if (GL::fn.Disable != nullptr)
		glDisable(GL_PROGRAM_POINT_SIZE);
	// The GL query is deleted before the object that holds its name. Without a GL context only the
	// object is freed. Clearing the list afterwards keeps a second call from freeing the same
	// pointers again.
	for (OcclusionQuery* query : occlusionQueries) {
		if (GL::fn.DeleteQueries != nullptr)
			glDeleteQueries(1, &query->id);
		delete query;
	}
	occlusionQueries.clear();
}

// A state without context data counts as not drawing, so a missing context ends in the Lua error
// below and not in a null access.
bool LuaOpenGL::IsDrawingEnabled(lua_State* L)
{
	const luaContextData* lcd = luaContextData::Get(L);
	return lcd != nullptr && lcd->drawingEnabled;
}

// luaL_error does not return, so callers can treat the code after this check as inside drawing. It
// belongs before any GL change, which the error would otherwise leave in place.
void LuaOpenGL::CheckDrawingEnabled(lua_State* L, const char* name)
{
	if (!IsDrawingEnabled(L)) [[unlikely]]
		luaL_error(L, "%s(): OpenGL calls can only be used in Draw() call-ins, or while creating display lists", name);
}

void LuaOpenGL::CondWarnDeprecatedGL(lua_State* L, const char* name)
{
	if (deprecatedGLWarnLevel < 1) [[likely]]
		return;
	// At level 1 the key is the function name alone, so the first call anywhere silences the rest.
	std::string key = name;
	lua_Debug info;
	// Stack level 0 is the gl function itself, level 1 the code that called it. The key then
	// becomes name[source]:line Caller: function, so each line of a script is reported once. If
	// Lua can't give the information, the key stays the bare name.
	if (deprecatedGLWarnLevel > 1 && lua_getstack(L, 1, &info) != 0 && lua_getinfo(L, "nSl", &info) != 0)
		key += fmt::format("[{}]:{} Caller: {}", info.short_src, info.currentline,
		                   info.name != nullptr ? info.name : "<unknown>");
	// insert reports false for a key that is already there, so looking up and marking are one
	// step.
	if (!deprecatedGLWarned.insert(key).second)
		return;
	// The detailed message skips the name at the front of the key, as it is already printed: for
	// UnitMultMatrix the text starts 14 characters in.
	if (deprecatedGLWarnLevel == 1)
		LOG_L(L_NOTICE, "gl.%s: Attempt to call a deprecated OpenGL function from Lua OpenGL", name);
	else
		LOG_L(L_NOTICE, "gl.%s: Attempt to call a deprecated OpenGL function from Lua OpenGL in %s", name,
		      key.c_str() + std::char_traits<char>::length(name));
}

// Sets the functions and factors of features it turns off as well, so that a script enabling one
// later starts from known values and not from another script's. Matrices are not touched;
// ResetMatrices handles those.
void LuaOpenGL::ResetGLState()
{
	const GL::ExtensionFlags& ext = GL::ext;
	glDisable(GL_DEPTH_TEST);
	glDepthFunc(GL_LEQUAL);
	// With the mask off, GL blocks clearing the depth buffer as well as writing it while drawing.
	glDepthMask(GL_FALSE);
	if (ext.ARB_depth_clamp)
		glDisable(GL_DEPTH_CLAMP);
	glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	glEnable(GL_BLEND);
	if (GL::fn.BlendEquation != nullptr)
		glBlendEquation(GL_FUNC_ADD);
	// Ordinary transparency: at alpha 0.25 the result is 0.25 of the new colour plus 0.75 of the
	// one already there.
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glDisable(GL_ALPHA_TEST);
	// Has no effect while the test is off; once enabled, it keeps fragments with alpha above 0.5.
	glAlphaFunc(GL_GREATER, 0.5f);
	glDisable(GL_LIGHTING);
	glShadeModel(GL_SMOOTH);
	glDisable(GL_COLOR_LOGIC_OP);
	glLogicOp(GL_INVERT);
	glDisable(GL_CULL_FACE);
	glCullFace(GL_BACK);
	glDisable(GL_SCISSOR_TEST);
	glDisable(GL_STENCIL_TEST);
	// All bits set, so every stencil bit can be written again.
	glStencilMask(~0u);
	if (ext.EXT_stencil_two_side)
		glDisable(GL_STENCIL_TEST_TWO_SIDE_EXT);
	// These texture switches and the environment mode belong to the active texture unit only;
	// other units keep theirs.
	glDisable(GL_TEXTURE_2D);
	glDisable(GL_TEXTURE_GEN_S);
	glDisable(GL_TEXTURE_GEN_T);
	glDisable(GL_TEXTURE_GEN_R);
	glDisable(GL_TEXTURE_GEN_Q);
	glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
	glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
	glDisable(GL_POLYGON_OFFSET_FILL);
	glDisable(GL_POLYGON_OFFSET_LINE);
	glDisable(GL_POLYGON_OFFSET_POINT);
	glDisable(GL_LINE_STIPPLE);
	// Only planes 4 and 5 are turned off; the lower ones are left as they are.
	glDisable(GL_CLIP_PLANE4);
	glDisable(GL_CLIP_PLANE5);
	glLineWidth(1.0f);
	glPointSize(1.0f);
	glDisable(GL_POINT_SPRITE);
	// GL scales point size by 1 / sqrt(a + b*d + c*d*d). With 1, 0, 0 that is 1 at any distance d,
	// so points keep their set size.
	const GLfloat attenuation[3] = {1.0f, 0.0f, 0.0f};
	glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
	glPointParameterf(GL_POINT_SIZE_MIN, 0.0f);
	glPointParameterf(GL_POINT_SIZE_MAX, 1.0e9f);
	glPointParameterf(GL_POINT_FADE_THRESHOLD_SIZE, 1.0f);
	glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
	// These are GL's own initial material values, so lit drawing starts as in a fresh context.
	const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
	const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
	const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
	glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
	glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
	glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
	glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
	glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
	// Program 0 returns to the fixed pipeline that the settings above apply to. Without shader
	// support the pointer is null and there is no program to unbind.
	if (GL::fn.UseProgram != nullptr)
		glUseProgram(0);
}

int LuaOpenGL::ResetState(lua_State* L)
{
	// __func__ is the bare method name, which matches the Lua name because REG uses the same word
	// for both.
	CheckDrawingEnabled(L, __func__);
	ResetGLState();
	return 0;
}

int LuaOpenGL::ResetMatrices(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	if (lua_gettop(L) != 0)
		luaL_error(L, "gl.ResetMatrices takes no arguments");
	// Before any draw mode was entered (the intro's load screen at start-up) there is
	// nothing to reset to.
	if (resetMatrixFunc != nullptr)
		resetMatrixFunc();
	return 0;
}

// Runs a Lua function with one GL capability switched on, or off when the optional boolean in
// argument 2 is true. Arguments after the function are passed on to it.
int LuaOpenGL::UnsafeState(lua_State* L)
{
	CheckDrawingEnabled(L, __func__);
	const GLenum cap = static_cast<GLenum>(luaL_checkinteger(L, 1));
	int funcIndex = 2;
	bool reverse = false;
	if (lua_isboolean(L, 2)) {
		reverse = lua_toboolean(L, 2) != 0;
		funcIndex = 3;
	}
	if (!lua_isfunction(L, funcIndex))
		luaL_error(L, "expecting a function");

	// Comes after the last argument check, so a wrong argument raises its error with the
	// capability unchanged.
	reverse ? glDisable(cap) : glEnable(cap);
	// The function and its arguments are the last values on the stack and can be called in place.
	// For (cap, true, f, a, b) funcIndex is 3 and the top is 5, which gives 2 arguments.
	const int error = lua_pcall(L, lua_gettop(L) - funcIndex, 0, 0);
	// The protected call returns even when the script fails, so this line runs either way. It sets
	// the opposite of the state above and does not look up what was set before the call.
	reverse ? glEnable(cap) : glDisable(cap);
	// Unlike in gl.DrawFuncAtUnit, the error is only logged and the calling script carries on.
	if (error != 0)
		LOG_L(L_ERROR, "gl.UnsafeState: error(%i) = %s", error, LuaOpenGLUtils::ErrorText(L));
	return 0;
}
