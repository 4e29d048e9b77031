/*
 * Gives Lua scripts framebuffer objects as userdata, with functions to create, bind, clear and
 * blit them. A record holds the GL name, a size taken from its attachments and a registry
 * reference to a table of script fields; the store lists records so that its destructor can delete
 * the names still left. Creation and field writes bind the object briefly and go through
 * ApplyAttachment and AttachObject, because the GL attach calls act on the bound framebuffer.
 * DeleteFBO and the collector both end in Free, which takes effect once.
 */
#include "LuaUnsynced/LuaFBOs.h"

#include "LuaUnsynced/LuaOpenGL.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaUnsynced/LuaOpenGLSizes.h"
#include "LuaUnsynced/LuaOpenGLUtils.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/GL/myGL.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lua.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace {
// Registry key of the metatable and also the type name in argument errors; creation and the type
// checks must use the same text.
constexpr const char* FBOMetaName = "FBO";

LuaFBOs* FBOStoreOf(lua_State* L)
{
	// Null when the state has no GL stores; Free and CreateFBO then skip the bookkeeping.
	CLuaGLStores* stores = CLuaGLStores::Of(L);
	return stores != nullptr ? &stores->fbos : nullptr;
}

bool IsFramebufferTarget(GLenum target)
{
	return target == GL_FRAMEBUFFER || target == GL_READ_FRAMEBUFFER || target == GL_DRAW_FRAMEBUFFER;
}

/// The framebuffer bound at a framebuffer target; nullopt for other targets.
std::optional<GLuint> BindingOf(GLenum target)
{
	if (!IsFramebufferTarget(target))
		return std::nullopt;
	GLint bound = 0;
	// Only the read target has a separate query; GL_FRAMEBUFFER and GL_DRAW_FRAMEBUFFER are both
	// answered with the draw binding.
	glGetIntegerv(target == GL_READ_FRAMEBUFFER ? GL_READ_FRAMEBUFFER_BINDING : GL_FRAMEBUFFER_BINDING, &bound);
	return static_cast<GLuint>(bound);
}

GLuint CurrentFramebuffer()
{
	// The dereference holds because GL_FRAMEBUFFER passes IsFramebufferTarget.
	return *BindingOf(GL_FRAMEBUFFER);
}

/// Binds a framebuffer for its lifetime and puts the previous one back on every way
/// out, a Lua error raised in between included.
class CScopedFBOBind {
public:
	// The caller must read `previous` before constructing; nothing is queried here.
	CScopedFBOBind(GLenum target, GLuint id, GLuint previous) : target(target), previous(previous)
	{
		glBindFramebufferEXT(target, id);
	}
	~CScopedFBOBind() { glBindFramebufferEXT(target, previous); }
	CScopedFBOBind(const CScopedFBOBind&) = delete;
	CScopedFBOBind& operator=(const CScopedFBOBind&) = delete;

private:
	GLenum target;
	GLuint previous;
};

/// What ActiveFBO changes around the call: the viewport group, optionally identity
/// projection and modelview matrices, and the binding; undone in reverse order.
class CScopedActiveFBO {
public:
	// `target` must be a framebuffer target, since BindingOf gives nullopt for others and the
	// dereference below would be undefined. ActiveFBO tests this first.
	CScopedActiveFBO(const LuaFBOs::LuaFBO& fbo, GLenum target, bool identities) : identities(identities)
	{
		// Covers the viewport but not the matrices, which have their own stacks and are pushed
		// below only on request.
		glPushAttrib(GL_VIEWPORT_BIT);
		glViewport(0, 0, fbo.xsize, fbo.ysize);
		if (identities) {
			glMatrixMode(GL_PROJECTION);
			glPushMatrix();
			glLoadIdentity();
			glMatrixMode(GL_MODELVIEW);
			glPushMatrix();
			glLoadIdentity();
		}
		const GLuint previous = *BindingOf(target);
		// Held in an optional so that the bind can follow the pushes and the destructor can undo
		// it before the pops.
		bind.emplace(target, fbo.id, previous);
	}
	~CScopedActiveFBO()
	{
		bind.reset();
		// Pops only what the constructor pushed; an unmatched pop would take a matrix belonging to
		// the caller.
		if (identities) {
			glMatrixMode(GL_PROJECTION);
			glPopMatrix();
			glMatrixMode(GL_MODELVIEW);
			glPopMatrix();
		}
		glPopAttrib();
	}
	CScopedActiveFBO(const CScopedActiveFBO&) = delete;
	CScopedActiveFBO& operator=(const CScopedActiveFBO&) = delete;

private:
	bool identities;
	std::optional<CScopedFBOBind> bind;
};

/// An optional clear value as a double: a number as it is, else luaL_TarnelOpt's rule.
double ClearValue(lua_State* L, int index)
{
	// Reading at double precision keeps integer clears exact: 16777217 would turn into 16777216 as
	// a float.
	if (lua_type(L, index) == LUA_TNUMBER)
		return lua_tonumber(L, index);
	return luaL_TarnelOpt<float>(L, index, 0.0f, "ClearBuffer");
}

// Cuts the fraction toward zero and pins the ends: 3.9 gives 3, -3.9 gives -3 and 3e9 gives
// 2147483647.
GLint ClampToInt(double v)
{
	// Compared as doubles: 2^31 itself would wrap, and NaN has no integer.
	if (std::isnan(v))
		return 0;
	if (v >= 2147483648.0)
		return std::numeric_limits<GLint>::max();
	if (v < -2147483648.0)
		return std::numeric_limits<GLint>::min();
	return static_cast<GLint>(v);
}

GLuint ClampToUnsigned(double v)
{
	// Negative values stop at 0, so -1 does not wrap round to the largest value; 5e9 gives
	// 4294967295.
	if (std::isnan(v) || v < 0.0)
		return 0;
	if (v >= 4294967296.0)
		return std::numeric_limits<GLuint>::max();
	return static_cast<GLuint>(v);
}

GLfloat ClampToFloat(double v)
{
	// Beyond the float range the conversion has no defined result: the largest finite float takes its place.
	constexpr double Lowest = std::numeric_limits<float>::lowest();
	constexpr double Max = std::numeric_limits<float>::max();
	// NaN fails both comparisons and stays NaN, unlike in the integer forms; an infinity becomes
	// the largest finite value of its sign.
	if (v < Lowest)
		return std::numeric_limits<float>::lowest();
	if (v > Max)
		return std::numeric_limits<float>::max();
	return static_cast<GLfloat>(v);
}

// The attachment serves the queries about what is attached; the buffer and index serve the
// glClearBuffer calls.
struct SClearTarget {
	GLenum attachment = 0;
	GLenum buffer = 0;
	GLint drawBuffer = 0;
};

/// The clear buffer and draw-buffer index of a GL attachment; nullopt for others.
std::optional<SClearTarget> ClearTargetOf(GLenum attachment)
{
	// The colour enums are consecutive, so the subtraction gives the index: GL_COLOR_ATTACHMENT3
	// yields 3.
	if (attachment >= GL_COLOR_ATTACHMENT0 && attachment <= GL_COLOR_ATTACHMENT15)
		return SClearTarget{attachment, GL_COLOR, static_cast<GLint>(attachment - GL_COLOR_ATTACHMENT0)};
	if (attachment == GL_DEPTH_ATTACHMENT)
		return SClearTarget{attachment, GL_DEPTH, 0};
	if (attachment == GL_STENCIL_ATTACHMENT)
		return SClearTarget{attachment, GL_STENCIL, 0};
	return std::nullopt;
}

/// ClearAttachmentFBO without its logging: "" when it cleared, else the message.
std::string ClearAttachment(lua_State* L)
{
	const GLenum target = static_cast<GLenum>(luaL_TarnelOpt<int>(L, 1, GL_FRAMEBUFFER, "ClearAttachmentFBO"));
	const std::optional<GLuint> bound = BindingOf(target);
	if (!bound)
		return fmt::format(
		    "invalid target type({}) Only GL.READ_FRAMEBUFFER|GL.DRAW_FRAMEBUFFER|GL.FRAMEBUFFER are accepted", target);
	if (*bound == 0)
		return fmt::format("no non-default fbo object is bound for target({})", target);

	SClearTarget clear;
	// Position of the first clear value; it moves to 3 when argument 2 names the attachment.
	int valuesAt = 2;
	// The raw type decides, so a string of digits is parsed as an attachment name and not as a
	// number.
	if (lua_type(L, 2) == LUA_TSTRING) {
		const char* name = lua_tostring(L, 2);
		const std::optional<SClearTarget> parsed = ClearTargetOf(LuaFBOs::ParseAttachment(name));
		if (!parsed)
			return fmt::format("invalid attachment string ({})", name);
		clear = *parsed;
		valuesAt = 3;
	} else if (lua_type(L, 2) == LUA_TNUMBER) {
		const GLenum attachment = LuaOpenGLUtils::ToUnsigned(lua_tonumber(L, 2));
		const std::optional<SClearTarget> parsed = ClearTargetOf(attachment);
		if (!parsed)
			return fmt::format("invalid attachment type ({})", attachment);
		clear = *parsed;
		valuesAt = 3;
	}

	// Starts at 0, which equals GL_NONE: if GL rejects the query and writes nothing, the test
	// below still stops the clear.
	GLint objectType = 0;
	glGetFramebufferAttachmentParameteriv(target, clear.attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &objectType);
	if (objectType == GL_NONE || objectType == GL_FRAMEBUFFER_DEFAULT)
		return fmt::format("invalid attachment object type ({})", objectType);
	GLint objectName = 0;
	glGetFramebufferAttachmentParameteriv(target, clear.attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &objectName);
	if (objectName == 0)
		return fmt::format("invalid attachment object id ({})", objectName);
	GLint componentType = 0;
	glGetFramebufferAttachmentParameteriv(target, clear.attachment, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE,
	                                      &componentType);

	// Four values are read whatever the attachment's format; a missing one is asked for with 0 as
	// its default.
	double values[4];
	for (int i = 0; i < 4; ++i)
		values[i] = ClearValue(L, valuesAt + i);
	// The component type picks the call, because clearing an integer colour buffer with float
	// values, or the reverse, is undefined in GL. Normalized formats take floats.
	switch (componentType) {
	case GL_INT: {
		const GLint v[4] = {ClampToInt(values[0]), ClampToInt(values[1]), ClampToInt(values[2]), ClampToInt(values[3])};
		glClearBufferiv(clear.buffer, clear.drawBuffer, v);
		return "";
	}
	case GL_UNSIGNED_INT: {
		const GLuint v[4] = {ClampToUnsigned(values[0]), ClampToUnsigned(values[1]), ClampToUnsigned(values[2]),
		                     ClampToUnsigned(values[3])};
		glClearBufferuiv(clear.buffer, clear.drawBuffer, v);
		return "";
	}
	case GL_FLOAT:
	case GL_UNSIGNED_NORMALIZED:
	case GL_SIGNED_NORMALIZED: {
		const GLfloat v[4] = {ClampToFloat(values[0]), ClampToFloat(values[1]), ClampToFloat(values[2]),
		                      ClampToFloat(values[3])};
		glClearBufferfv(clear.buffer, clear.drawBuffer, v);
		return "";
	}
	default:
		return fmt::format("invalid attachment component type ({}), means the attachment is invalid", componentType);
	}
}

/// Argument `index` of BlitFBO as a framebuffer: 0 for nil, else an FBO object (argument error otherwise).
LuaFBOs::LuaFBO* BlitObject(lua_State* L, int index, bool& outDeleted)
{
	// Null stands for the default framebuffer. An absent argument is not nil and goes on to the
	// type check, which raises an error.
	if (lua_isnil(L, index))
		return nullptr;
	auto* fbo = static_cast<LuaFBOs::LuaFBO*>(luaL_checkudata(L, index, FBOMetaName));
	// The flag is only ever raised, so one variable gathers the result for both source and
	// destination.
	outDeleted = outDeleted || fbo->id == 0;
	return fbo;
}
} // namespace

// Puts the fields back to their defaults and frees nothing, so use it only on a record that owns
// no name or reference.
void LuaFBOs::LuaFBO::Init()
{
	*this = LuaFBO{};
}

void LuaFBOs::LuaFBO::Free(lua_State* L)
{
	// DeleteFBO may run first and __gc later on the same record; the cleared reference turns the
	// second call into a no-op.
	if (luaRef == LUA_NOREF)
		return;
	luaL_unref(L, LUA_REGISTRYINDEX, luaRef);
	luaRef = LUA_NOREF;
	glDeleteFramebuffersEXT(1, &id);
	id = 0;
	// The entry must go too: the store's destructor would otherwise delete the name again, when GL
	// may already have given it to another framebuffer.
	if (LuaFBOs* store = FBOStoreOf(L))
		store->Remove(this);
}

LuaFBOs::~LuaFBOs()
{
	// Without the loaded GL function there is nothing to call.
	if (GL::fn.DeleteFramebuffersEXT == nullptr)
		return;
	// Uses the name copied into the entry and does not touch the userdata block, which is memory
	// owned by Lua.
	for (const SEntry& e : fbos)
		glDeleteFramebuffersEXT(1, &e.id);
}

// Answers null for a value of another type, where luaL_checkudata would raise an error.
LuaFBOs::LuaFBO* LuaFBOs::GetLuaFBO(lua_State* L, int index)
{
	if (lua_type(L, index) != LUA_TUSERDATA || lua_getmetatable(L, index) == 0)
		return nullptr;
	luaL_getmetatable(L, FBOMetaName);
	const bool same = lua_rawequal(L, -1, -2) != 0;
	lua_pop(L, 2);
	// Both metatables are popped by now, so a negative index names the same value as on entry.
	return same ? static_cast<LuaFBO*>(lua_touserdata(L, index)) : nullptr;
}

bool LuaFBOs::CreateMetatable(lua_State* L)
{
	luaL_newmetatable(L, FBOMetaName);
	lua_pushcfunction(L, MetaGC);
	lua_setfield(L, -2, "__gc");
	lua_pushcfunction(L, MetaIndex);
	lua_setfield(L, -2, "__index");
	lua_pushcfunction(L, MetaNewindex);
	lua_setfield(L, -2, "__newindex");
	lua_pop(L, 1);
	return true;
}

bool LuaFBOs::PushEntries(lua_State* L)
{
	// Leaves the stack as it was, so the table to fill is still on top for the loop below.
	CreateMetatable(L);
	const struct {
		const char* name;
		lua_CFunction func;
	} entries[] = {{"CreateFBO", CreateFBO},
	               {"DeleteFBO", DeleteFBO},
	               {"IsValidFBO", IsValidFBO},
	               {"ActiveFBO", ActiveFBO},
	               {"RawBindFBO", RawBindFBO}};
	for (const auto& e : entries) {
		lua_pushcfunction(L, e.func);
		lua_setfield(L, -2, e.name);
	}
	// Without the GL feature the function is not added, so a script can test for nil before it
	// calls.
	if (GL::ext.VERSION_3_0) {
		lua_pushcfunction(L, ClearAttachmentFBO);
		lua_setfield(L, -2, "ClearAttachmentFBO");
	}
	if (GL::ext.EXT_framebuffer_blit) {
		lua_pushcfunction(L, BlitFBO);
		lua_setfield(L, -2, "BlitFBO");
	}
	return true;
}

// Answers 0 for an unknown name, which callers treat as no attachment. `name` must not be null.
std::uint32_t LuaFBOs::ParseAttachment(const char* name)
{
	if (std::strcmp(name, "depth") == 0)
		return GL_DEPTH_ATTACHMENT;
	if (std::strcmp(name, "stencil") == 0)
		return GL_STENCIL_ATTACHMENT;
	if (std::strncmp(name, "color", 5) != 0)
		return 0;
	const char* digits = name + 5;
	const std::size_t n = std::strlen(digits);
	// Exactly the spellings "color0" to "color15": no sign, no leading zero.
	if (n == 0 || n > 2 || (n == 2 && digits[0] != '1'))
		return 0;
	int number = 0;
	for (std::size_t i = 0; i < n; ++i) {
		if (digits[i] < '0' || digits[i] > '9')
			return 0;
		number = number * 10 + (digits[i] - '0');
	}
	// "color12" gives 1 * 10 + 2 = 12; "color16" passes the length test and is turned down here.
	return number <= 15 ? GL_COLOR_ATTACHMENT0 + static_cast<std::uint32_t>(number) : 0;
}

// Works on the framebuffer bound at fboTarget, so the caller binds first. Throws opengl_error for
// a target it cannot attach; `func` only goes into that text.
void LuaFBOs::AttachObjectTexTarget(const char* func, std::uint32_t fboTarget, std::uint32_t texTarget,
                                    std::uint32_t texId, std::uint32_t attachment, std::int32_t level)
{
	switch (texTarget) {
	case GL_TEXTURE_1D:
		glFramebufferTexture1DEXT(fboTarget, attachment, texTarget, texId, level);
		return;
	case GL_TEXTURE_2D:
		glFramebufferTexture2DEXT(fboTarget, attachment, texTarget, texId, level);
		return;
	case GL_TEXTURE_2D_MULTISAMPLE:
		// Multisample textures have no mipmaps and GL accepts only level 0, so `level` is not
		// used.
		glFramebufferTexture2DEXT(fboTarget, attachment, texTarget, texId, 0);
		return;
	case GL_TEXTURE_3D:
	case GL_TEXTURE_CUBE_MAP:
	case GL_TEXTURE_2D_ARRAY:
		// glFramebufferTexture attaches the whole level with its layers or faces, and is core from
		// 3.2 on.
		if (!GL::ext.VERSION_3_2)
			throw opengl_error(
			    fmt::format("[LuaFBO::{}] Using of the attachment target {} requires OpenGL >= 3.2", func, texTarget));
		glFramebufferTexture(fboTarget, attachment, texId, level);
		return;
	default:
		throw opengl_error(fmt::format("[LuaFBO::{}] Incorrect texture attach target {}", func, texTarget));
	}
}

void LuaFBOs::Add(LuaFBO* fbo)
{
	// The stored position lets Remove find the entry without a search.
	fbo->index = static_cast<std::int32_t>(fbos.size());
	fbos.push_back({fbo, fbo->id});
}

void LuaFBOs::Remove(LuaFBO* fbo)
{
	const std::int32_t at = fbo->index;
	fbo->index = -1;
	// A record that never entered the store (CreateFBO ended by an error) is not this store's to move.
	if (at < 0 || static_cast<std::size_t>(at) >= fbos.size() || fbos[at].block != fbo)
		return;
	// The last entry fills the gap: removing A from A, B, C leaves C, B, and C's index becomes 0.
	// The order of entries is therefore not kept.
	fbos[at] = fbos.back();
	fbos[at].block->index = at;
	fbos.pop_back();
}

// Takes an object directly or a table of object, target and level. The framebuffer must already be
// bound at fbo->target.
bool LuaFBOs::ApplyAttachment(lua_State* L, int index, LuaFBO* fbo, std::uint32_t attachment)
{
	if (attachment == 0)
		return false;
	if (!lua_istable(L, index))
		return AttachObject("ApplyAttachment", L, index, fbo, attachment, 0, 0);
	// The pushes below would shift a negative index, so it is made absolute first: with 5 values
	// on the stack, -1 becomes 5.
	const int table = index < 0 ? lua_gettop(L) + index + 1 : index;
	lua_rawgeti(L, table, 1);
	lua_rawgeti(L, table, 2);
	lua_rawgeti(L, table, 3);
	const GLenum target = lua_isnumber(L, -2) != 0 ? LuaOpenGLUtils::ToUnsigned(lua_tonumber(L, -2)) : 0;
	const GLint level = lua_isnumber(L, -1) != 0 ? LuaOpenGLUtils::ToIntSaturated(lua_tonumber(L, -1)) : 0;
	// After the three pushes the object is at -3, the target at -2 and the level at -1. A target
	// of 0 means the object's own.
	const bool attached = AttachObject("ApplyAttachment", L, -3, fbo, attachment, target, level);
	lua_pop(L, 3);
	return attached;
}

bool LuaFBOs::AttachObject(const char* func, lua_State* L, int index, LuaFBO* fbo, std::uint32_t attachment,
                           std::uint32_t target, std::int32_t level)
{
	if (lua_isnil(L, index)) {
		// The value does not tell which kind was attached, so nil clears the point both as texture
		// and as renderbuffer.
		glFramebufferTexture2DEXT(fbo->target, attachment, GL_TEXTURE_2D, 0, 0);
		glFramebufferRenderbufferEXT(fbo->target, attachment, GL_RENDERBUFFER, 0);
		return true;
	}
	if (lua_type(L, index) == LUA_TSTRING) {
		CLuaGLStores* stores = CLuaGLStores::Of(L);
		if (stores == nullptr)
			return false;
		const LuaTextures::Texture* tex = stores->textures.GetByIndex(stores->textures.GetIdx(lua_tostring(L, index)));
		if (tex == nullptr)
			return false;
		const GLenum texTarget = target != 0 ? target : tex->target;
		std::string error;
		try {
			AttachObjectTexTarget(func, fbo->target, texTarget, tex->id, attachment, level);
		} catch (const opengl_error& e) {
			error = e.what();
		}
		// Raised after the catch block has ended, from a copy of the text, because luaL_error does
		// not return.
		if (!error.empty())
			luaL_error(L, "%s", error.c_str());
		// The latest attachment sets the size, which ActiveFBO uses as its viewport: a 512 by 256
		// texture gives a viewport of 512 by 256.
		fbo->xsize = tex->xsize;
		fbo->ysize = tex->ysize;
		fbo->zsize = tex->zsize;
		return true;
	}
	const LuaRBOs::RBO* rbo = LuaRBOs::GetLuaRBO(L, index);
	if (rbo == nullptr)
		return false;
	glFramebufferRenderbufferEXT(fbo->target, attachment, target != 0 ? target : rbo->target, rbo->id);
	fbo->xsize = rbo->xsize;
	fbo->ysize = rbo->ysize;
	fbo->zsize = 0;
	return true;
}

// Draw buffers are state of the bound framebuffer, so callers bind first. False means the value
// was of another type, or a table without ARB_draw_buffers.
bool LuaFBOs::ApplyDrawBuffers(lua_State* L, int index)
{
	if (lua_type(L, index) == LUA_TNUMBER) {
		glDrawBuffer(LuaOpenGLUtils::ToUnsigned(lua_tonumber(L, index)));
		return true;
	}
	if (lua_istable(L, index) && GL::ext.ARB_draw_buffers) {
		int buffers[32] = {};
		// The 32 caps how many values are parsed, which keeps the loop below inside both arrays.
		const int count = LuaUtils::ParseIntArray(L, index, buffers, 32);
		GLenum enums[32] = {};
		for (int i = 0; i < count; ++i)
			enums[i] = static_cast<GLenum>(buffers[i]);
		glDrawBuffersARB(count, enums);
		return true;
	}
	return false;
}

int LuaFBOs::CreateFBO(lua_State* L)
{
	LuaFBO record;
	record.Init();
	lua_newtable(L);
	// This table holds the fields scripts set on the object; the registry reference keeps it alive
	// until Free.
	record.luaRef = luaL_ref(L, LUA_REGISTRYINDEX);
	if (record.luaRef == LUA_NOREF)
		return 0;

	const GLuint previous = CurrentFramebuffer();
	glGenFramebuffersEXT(1, &record.id);

	auto* fbo = static_cast<LuaFBO*>(lua_newuserdata(L, sizeof(LuaFBO)));
	*fbo = record;
	// The metatable comes after the record is copied in, so __gc cannot see raw memory, and before
	// any attaching, so the collector can free the name if an attachment raises an error.
	luaL_getmetatable(L, FBOMetaName);
	lua_setmetatable(L, -2);
	{
		// An attach error below leaves through here: the previous binding comes back first.
		const CScopedFBOBind bind(fbo->target, fbo->id, previous);
		if (lua_istable(L, 1)) {
			for (lua_pushnil(L); lua_next(L, 1) != 0; lua_pop(L, 1)) {
				// lua_tostring would convert a number key in place and confuse lua_next, so other
				// key types are skipped; `continue` still runs the pop in the loop header.
				if (lua_type(L, -2) != LUA_TSTRING)
					continue;
				const char* key = lua_tostring(L, -2);
				if (const std::uint32_t attachment = ParseAttachment(key); attachment != 0)
					ApplyAttachment(L, -1, fbo, attachment);
				else if (std::strcmp(key, "drawbuffers") == 0)
					ApplyDrawBuffers(L, -1);
			}
		}
	}
	if (fbo->luaRef != LUA_NOREF)
		if (LuaFBOs* store = FBOStoreOf(L))
			store->Add(fbo);
	return 1;
}

int LuaFBOs::DeleteFBO(lua_State* L)
{
	// Only an explicit nil is ignored; a call with no argument reaches luaL_checkudata and fails.
	if (lua_isnil(L, 1))
		return 0;
	static_cast<LuaFBO*>(luaL_checkudata(L, 1, FBOMetaName))->Free(L);
	return 0;
}

int LuaFBOs::IsValidFBO(lua_State* L)
{
	// Values other than userdata give false, but userdata of another type raises an argument
	// error.
	if (lua_type(L, 1) != LUA_TUSERDATA) {
		lua_pushboolean(L, false);
		return 1;
	}
	const LuaFBO* fbo = static_cast<const LuaFBO*>(luaL_checkudata(L, 1, FBOMetaName));
	const GLenum target = static_cast<GLenum>(luaL_TarnelOpt<int>(L, 2, static_cast<int>(fbo->target), "IsValidFBO"));
	const std::optional<GLuint> previous = BindingOf(target);
	// These cases return false alone; once GL is asked, the status follows as a second result.
	if (fbo->id == 0 || fbo->luaRef == LUA_NOREF || !previous) {
		lua_pushboolean(L, false);
		return 1;
	}
	GLenum status = 0;
	{
		const CScopedFBOBind bind(target, fbo->id, *previous);
		status = glCheckFramebufferStatus(target);
	}
	lua_pushboolean(L, status == GL_FRAMEBUFFER_COMPLETE);
	lua_pushnumber(L, status);
	return 2;
}

int LuaFBOs::ActiveFBO(lua_State* L)
{
	// Arguments are the object, an optional target, an optional boolean for identity matrices, the
	// function and then its own arguments.
	LuaOpenGL::CheckDrawingEnabled(L, __func__);
	const LuaFBO* fbo = static_cast<const LuaFBO*>(luaL_checkudata(L, 1, FBOMetaName));
	// A deleted object ends the call quietly, and the function is not run.
	if (fbo->id == 0)
		return 0;
	GLenum target = fbo->target;
	int next = 2;
	if (lua_isnumber(L, next) != 0)
		target = LuaOpenGLUtils::ToUnsigned(lua_tonumber(L, next++));
	bool identities = false;
	if (lua_isboolean(L, next))
		identities = lua_toboolean(L, next++) != 0;
	if (!lua_isfunction(L, next))
		luaL_error(L, "Incorrect arguments to gl.ActiveFBO()");
	if (!IsFramebufferTarget(target))
		return 0;

	int error = 0;
	{
		const CScopedActiveFBO scope(*fbo, target, identities);
		// What follows the function is passed to it: with 5 values and the function at 3, the 2 at
		// 4 and 5. The protected call keeps an error back until the scope has restored the GL
		// state; it is raised again below.
		error = lua_pcall(L, lua_gettop(L) - next, 0, 0);
	}
	if (error != 0) {
		const char* text = lua_isstring(L, -1) != 0 ? lua_tostring(L, -1) : "";
		LOG_L(L_ERROR, "gl.ActiveFBO: error(%i) = %s", error, text);
		lua_error(L);
	}
	return 0;
}

int LuaFBOs::RawBindFBO(lua_State* L)
{
	// With nil the third argument is a raw framebuffer name, 0 by default, so a script can pass
	// back a name this function returned. No scope is used: the binding stays after the call.
	if (lua_isnil(L, 1)) {
		const GLenum target = static_cast<GLenum>(luaL_TarnelOpt<int>(L, 2, GL_FRAMEBUFFER, "RawBindFBO"));
		const GLuint name = static_cast<GLuint>(luaL_TarnelOpt<int>(L, 3, 0, "RawBindFBO"));
		glBindFramebufferEXT(target, name);
		return 0;
	}
	const LuaFBO* fbo = static_cast<const LuaFBO*>(luaL_checkudata(L, 1, FBOMetaName));
	if (fbo->id == 0)
		return 0;
	// Read before the bind below replaces it.
	const GLuint previous = CurrentFramebuffer();
	glBindFramebufferEXT(static_cast<GLenum>(luaL_TarnelOpt<int>(L, 2, static_cast<int>(fbo->target), "RawBindFBO")),
	                     fbo->id);
	lua_pushnumber(L, previous);
	return 1;
}

int LuaFBOs::ClearAttachmentFBO(lua_State* L)
{
	const std::string error = ClearAttachment(L);
	if (!error.empty())
		LOG_L(L_ERROR, "[gl.%s] Error: %s", "ClearAttachmentFBO", error.c_str());
	// An empty text means the clear was issued, so scripts get true; failures are logged and give
	// false without a Lua error.
	lua_pushboolean(L, error.empty());
	return 1;
}

int LuaFBOs::BlitFBO(lua_State* L)
{
	// The mask defaults to colour alone. A script that adds depth or stencil bits must keep the
	// default nearest filter, as GL rejects linear filtering for them.
	const auto mask = [L](int index) {
		return static_cast<GLbitfield>(luaL_TarnelOpt<int>(L, index, GL_COLOR_BUFFER_BIT, "BlitFBO"));
	};
	const auto filter = [L](int index) {
		return static_cast<GLenum>(luaL_TarnelOpt<int>(L, index, GL_NEAREST, "BlitFBO"));
	};
	// Corners inside what a framebuffer can be, either side of the origin: nothing reaches
	// the driver that it must clip from far away.
	const auto coord = [L](int index) {
		return LuaOpenGLSizes::CheckCoordinate(L, "BlitFBO", "corner", luaL_checknumber(L, index),
		                                       GL_MAX_RENDERBUFFER_SIZE, "GL_MAX_RENDERBUFFER_SIZE", true);
	};
	// Starting with a number, the call has eight corners, mask and filter, and copies between the
	// framebuffers already bound. Otherwise it is source, four corners, destination, four corners,
	// mask and filter.
	if (lua_type(L, 1) == LUA_TNUMBER) {
		const GLint c[8] = {coord(1), coord(2), coord(3), coord(4), coord(5), coord(6), coord(7), coord(8)};
		glBlitFramebufferEXT(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], mask(9), filter(10));
		return 0;
	}
	bool deleted = false;
	const LuaFBO* src = BlitObject(L, 1, deleted);
	const LuaFBO* dst = BlitObject(L, 6, deleted);
	// A deleted object has name 0, which would bind the default framebuffer, so the blit is
	// dropped.
	if (deleted)
		return 0;
	// All arguments are read before the first bind, because an argument error after it would leave
	// the blit's framebuffers bound.
	const GLint s[4] = {coord(2), coord(3), coord(4), coord(5)};
	const GLint d[4] = {coord(7), coord(8), coord(9), coord(10)};
	const GLbitfield blitMask = mask(11);
	const GLenum blitFilter = filter(12);
	const GLuint previous = CurrentFramebuffer();
	glBindFramebufferEXT(GL_READ_FRAMEBUFFER, src != nullptr ? src->id : 0);
	glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER, dst != nullptr ? dst->id : 0);
	glBlitFramebufferEXT(s[0], s[1], s[2], s[3], d[0], d[1], d[2], d[3], blitMask, blitFilter);
	glBindFramebufferEXT(GL_FRAMEBUFFER, previous);
	return 0;
}

int LuaFBOs::MetaGC(lua_State* L)
{
	// Harmless after DeleteFBO, since Free returns at once for a record already released.
	static_cast<LuaFBO*>(luaL_checkudata(L, 1, FBOMetaName))->Free(L);
	return 0;
}

int LuaFBOs::MetaIndex(lua_State* L)
{
	const LuaFBO* fbo = static_cast<const LuaFBO*>(luaL_checkudata(L, 1, FBOMetaName));
	// The side table is gone after deletion, so any field then reads as nil.
	if (fbo->luaRef == LUA_NOREF)
		return 0;
	lua_rawgeti(L, LUA_REGISTRYINDEX, fbo->luaRef);
	lua_pushvalue(L, 2);
	// Raw access reads the side table itself and runs no metamethod.
	lua_rawget(L, -2);
	return 1;
}

int LuaFBOs::MetaNewindex(lua_State* L)
{
	LuaFBO* fbo = static_cast<LuaFBO*>(luaL_checkudata(L, 1, FBOMetaName));
	if (fbo->luaRef == LUA_NOREF)
		return 0;
	// Only real strings are examined; lua_tostring would turn a number key into a string in place,
	// and the rawset below would then store it under the wrong key.
	if (lua_type(L, 2) == LUA_TSTRING) {
		const char* key = lua_tostring(L, 2);
		// The write is dropped, so a script cannot change the target the record binds to.
		if (std::strcmp(key, "target") == 0)
			return 0;
		const std::uint32_t attachment = ParseAttachment(key);
		const bool drawBuffers = std::strcmp(key, "drawbuffers") == 0;
		const bool readBuffer = std::strcmp(key, "readbuffer") == 0;
		if (attachment != 0 || drawBuffers || readBuffer) {
			// The attach and buffer calls below act on the bound framebuffer; the previous one
			// returns at the end of this block, even on a Lua error.
			const CScopedFBOBind bind(fbo->target, fbo->id, CurrentFramebuffer());
			if (attachment != 0)
				ApplyAttachment(L, 3, fbo, attachment);
			else if (drawBuffers)
				ApplyDrawBuffers(L, 3);
			else if (lua_type(L, 3) == LUA_TNUMBER)
				glReadBuffer(LuaOpenGLUtils::ToUnsigned(lua_tonumber(L, 3)));
		}
	}
	// GL keys are stored as well as applied, so they can be read back, and the table's reference
	// keeps an attached renderbuffer object from being collected.
	lua_rawgeti(L, LUA_REGISTRYINDEX, fbo->luaRef);
	lua_pushvalue(L, 2);
	lua_pushvalue(L, 3);
	lua_rawset(L, -3);
	return 0;
}
