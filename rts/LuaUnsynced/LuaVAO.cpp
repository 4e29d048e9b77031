/*
 * Exposes vertex array objects to Lua as thin wrappers: a bound function reads its arguments from
 * the stack and hands them to a LuaVAOImpl, which does the checking and the GL work. GetVAO
 * creates the object, notes a weak reference in the environment's stores and gives Lua the owning
 * pointer. The method table wraps its functions in Guarded, and PushEntries registers that table
 * before it adds GetVAO.
 */
#include "LuaUnsynced/LuaVAO.h"

#include "LuaUnsynced/LuaBoundTypes.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaUnsynced/LuaVAOImpl.h"
#include "LuaUnsynced/LuaVBO.h"
#include "LuaUnsynced/LuaVBOImpl.h"
#include "Rendering/GL/VBO.h"
#include "Rendering/GL/myGL.h"
#include "System/Log/ILog.h"

#include <cmath>
#include <limits>

namespace {
using LuaBinding::Guarded;
using Kind = LuaVAOImpl::EObjectKind;

// A vao:Method() call puts the object at stack index 1, so the methods' own arguments start at 2.
LuaVAOImpl& ThisVAO(lua_State* L)
{
	return LuaBinding::Check<LuaVAOImpl>(L, 1, LuaVAOs::TypeName);
}

// Check runs first, so the pointer from To can be dereferenced. The shared pointer is returned by
// value, which lets the vertex array keep the buffer alive along with Lua.
std::shared_ptr<LuaVBOImpl> VBOArg(lua_State* L, int index)
{
	LuaBinding::Check<LuaVBOImpl>(L, index, LuaVBOs::TypeName);
	return *LuaBinding::To<LuaVBOImpl>(L, index, LuaVBOs::TypeName);
}

int DeleteVAO(lua_State* L)
{
	ThisVAO(L).Delete();
	return 0;
}

// The member pointer is a template argument, so each attach method becomes a plain function that
// fits the method table.
template <void (LuaVAOImpl::*Attach)(const std::shared_ptr<LuaVBOImpl>&)> int AttachBuffer(lua_State* L)
{
	LuaVAOImpl& vao = ThisVAO(L);
	(vao.*Attach)(VBOArg(L, 2));
	return 0;
}

// Arguments after the mode are optional and stay empty when absent, because DrawCheck treats a
// missing value differently from zero.
int DrawArrays(lua_State* L)
{
	LuaVAOImpl& vao = ThisVAO(L);
	const std::uint32_t mode = LuaBinding::CheckUnsigned(L, 2);
	LuaVAOImpl::DrawCheckType p;
	p.drawCount = LuaBinding::OptInt(L, 3);
	p.first = LuaBinding::OptInt(L, 4);
	p.instanceCount = LuaBinding::OptInt(L, 5);
	p.baseInstance = LuaBinding::OptInt(L, 6);
	vao.DrawArrays(mode, p);
	return 0;
}

int DrawElements(lua_State* L)
{
	LuaVAOImpl& vao = ThisVAO(L);
	const std::uint32_t mode = LuaBinding::CheckUnsigned(L, 2);
	LuaVAOImpl::DrawCheckType p;
	p.drawCount = LuaBinding::OptInt(L, 3);
	p.first = LuaBinding::OptInt(L, 4);
	p.instanceCount = LuaBinding::OptInt(L, 5);
	// baseVertex takes position 6 here, which moves baseInstance to 7; in DrawArrays baseInstance
	// is at 6.
	p.baseVertex = LuaBinding::OptInt(L, 6);
	p.baseInstance = LuaBinding::OptInt(L, 7);
	vao.DrawElements(mode, p);
	return 0;
}

int ClearSubmission(lua_State* L)
{
	ThisVAO(L).ClearSubmission();
	return 0;
}

/// A list entry as an id: truncated toward zero and saturated; anything but a number is 0.
std::int32_t ListId(lua_State* L, int index)
{
	if (lua_type(L, index) != LUA_TNUMBER)
		return 0;
	const lua_Number v = lua_tonumber(L, index);
	if (std::isnan(v))
		return 0;
	// Casting an out-of-range value to an integer is undefined, so the limits are tested first:
	// 3e9 gives 2147483647, while -2.7 passes and becomes -2.
	if (v >= 2147483647.0)
		return std::numeric_limits<std::int32_t>::max();
	if (v <= -2147483648.0)
		return std::numeric_limits<std::int32_t>::min();
	return static_cast<std::int32_t>(v);
}

// Takes one id or an array of ids. A bad array entry becomes id 0 instead of being dropped, so ids
// and positions stay aligned. The result is the zero-based position of the first new command, as
// RemoveFromSubmission expects it.
template <Kind K> int AddToSubmission(lua_State* L)
{
	LuaVAOImpl& vao = ThisVAO(L);
	std::vector<std::int32_t> ids;
	if (lua_type(L, 2) == LUA_TNUMBER) {
		ids.push_back(LuaBinding::CheckInt(L, 2));
	} else if (lua_istable(L, 2)) {
		const std::size_t n = lua_objlen(L, 2);
		ids.reserve(n);
		for (std::size_t i = 1; i <= n; ++i) {
			lua_rawgeti(L, 2, static_cast<int>(i));
			ids.push_back(ListId(L, -1));
			lua_pop(L, 1);
		}
	} else {
		luaL_typerror(L, 2, "number or table");
	}
	lua_pushnumber(L, static_cast<float>(vao.AddToSubmission(K, ids)));
	return 1;
}

int RemoveFromSubmission(lua_State* L)
{
	LuaVAOImpl& vao = ThisVAO(L);
	vao.RemoveFromSubmission(LuaBinding::CheckInt(L, 2));
	return 0;
}

int Submit(lua_State* L)
{
	ThisVAO(L).Submit();
	return 0;
}

int GetVAO(lua_State* L)
{
	// Without the needed extensions the script receives no value, and the log shows which ones are
	// absent.
	if (!LuaVAOImpl::Supported()) {
		LOG_L(L_ERROR,
		      "[LuaVAOs::%s] Important OpenGL extensions are not supported by the system\n  "
		      "\tGL_ARB_vertex_buffer_object "
		      "= %d; GL_ARB_vertex_array_object = %d; GL_ARB_instanced_arrays = %d; GL_ARB_draw_elements_base_vertex = "
		      "%d; GL_ARB_multi_draw_indirect = %d",
		      "GetVAO", GL::ext.ARB_vertex_buffer_object ? 1 : 0, GL::ext.ARB_vertex_array_object ? 1 : 0,
		      GL::ext.ARB_instanced_arrays ? 1 : 0, GL::ext.ARB_draw_elements_base_vertex ? 1 : 0,
		      GL::ext.ARB_multi_draw_indirect ? 1 : 0);
		return 0;
	}
	auto vao = std::make_shared<LuaVAOImpl>();
	// The weak reference is stored before the move below empties the local pointer.
	if (CLuaGLStores* stores = CLuaGLStores::Of(L))
		stores->vaos.Add(vao);
	lua_settop(L, 0);
	LuaBinding::Push(L, LuaVAOs::TypeName, std::move(vao));
	return 1;
}

constexpr LuaBinding::SMethod VAOMethods[] = {
    {"Delete", Guarded<DeleteVAO>},
    {"AttachVertexBuffer", Guarded<AttachBuffer<&LuaVAOImpl::AttachVertexBuffer>>},
    {"AttachInstanceBuffer", Guarded<AttachBuffer<&LuaVAOImpl::AttachInstanceBuffer>>},
    {"AttachIndexBuffer", Guarded<AttachBuffer<&LuaVAOImpl::AttachIndexBuffer>>},
    {"DrawArrays", Guarded<DrawArrays>},
    {"DrawElements", Guarded<DrawElements>},
    {"ClearSubmission", Guarded<ClearSubmission>},
    {"AddUnitsToSubmission", Guarded<AddToSubmission<Kind::Unit>>},
    {"AddFeaturesToSubmission", Guarded<AddToSubmission<Kind::Feature>>},
    {"AddUnitDefsToSubmission", Guarded<AddToSubmission<Kind::UnitDef>>},
    {"AddFeatureDefsToSubmission", Guarded<AddToSubmission<Kind::FeatureDef>>},
    {"RemoveFromSubmission", Guarded<RemoveFromSubmission>},
    {"Submit", Guarded<Submit>},
};
} // namespace

// Lua may still hold some of these objects, so their GL resources are released explicitly.
// Collected ones lock to null and are skipped, and the later Delete from a survivor's destructor
// finds nothing left to release.
LuaVAOs::~LuaVAOs()
{
	for (const std::weak_ptr<LuaVAOImpl>& weak : vaos)
		if (const std::shared_ptr<LuaVAOImpl> vao = weak.lock())
			vao->Delete();
}

bool LuaVAOs::PushEntries(lua_State* L)
{
	LuaBinding::RegisterType(L, TypeName, LuaBinding::Collect<LuaVAOImpl>, VAOMethods, std::size(VAOMethods));
	lua_pushcfunction(L, GetVAO);
	lua_setfield(L, -2, "GetVAO");
	// Assigning nil leaves no "VAO" field in the table.
	lua_pushnil(L);
	lua_setfield(L, -2, "VAO");
	return true;
}
