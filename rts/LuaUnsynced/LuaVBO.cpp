/*
 * Connects Lua calls on a VBO value to the C++ buffer object behind it. GetVBO checks the target,
 * makes the object, leaves a weak reference in the environment's store and gives the owning
 * reference to Lua. Each method then finds that object in argument 1, converts the arguments after
 * it and passes the work on. PushEntries must have registered the type before a value is pushed.
 * When the store ends, buffers that Lua still holds lose their GL storage while the objects live
 * on.
 */
#include "LuaUnsynced/LuaVBO.h"

#include "Records/Setup/GlobalUnsynced.h"
#include "LuaUnsynced/LuaBoundTypes.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaHosting/LuaUtils.h"
#include "LuaUnsynced/LuaVBOImpl.h"
#include "Rendering/GL/myGL.h"
#include "System/Log/ILog.h"

#include <array>

namespace {
using LuaBinding::Guarded;

// Argument 1 is the object itself, so a method's own arguments start at stack index 2.
LuaVBOImpl& Self(lua_State* L)
{
	return LuaBinding::Check<LuaVBOImpl>(L, 1, LuaVBOs::TypeName);
}

int Delete(lua_State* L)
{
	Self(L).Delete();
	return 0;
}

int Define(lua_State* L)
{
	LuaVBOImpl& vbo = Self(L);
	// The definition is passed as a stack index, not a value, because it may be a number, a table
	// or absent.
	vbo.Define(L, LuaBinding::CheckInt(L, 2), 3);
	return 0;
}

int Upload(lua_State* L)
{
	// The byte count goes through a float: whole numbers are exact up to 16777216 and rounded
	// above that.
	lua_pushnumber(L, static_cast<float>(Self(L).Upload(L)));
	return 1;
}

int Download(lua_State* L)
{
	Self(L).Download(L);
	return 1;
}

int Clear(lua_State* L)
{
	Self(L).Clear();
	return 0;
}

int ModelsVBO(lua_State* L)
{
	lua_pushnumber(L, static_cast<float>(Self(L).ModelsVBO()));
	return 1;
}

// One body serves both directions, so unbinding passes the same index, range and target checks as
// binding.
template <bool Bind> int BindRange(lua_State* L)
{
	LuaVBOImpl& vbo = Self(L);
	const std::uint32_t index = LuaBinding::CheckUnsigned(L, 2);
	lua_pushnumber(L, static_cast<float>(vbo.BindBufferRange(index, LuaBinding::OptInt(L, 3), LuaBinding::OptInt(L, 4),
	                                                         LuaBinding::OptUnsigned(L, 5), Bind)));
	return 1;
}

int DumpDefinition(lua_State* L)
{
	Self(L).DumpDefinition();
	return 0;
}

int GetBufferSize(lua_State* L)
{
	// Pushed in array order: element count, bytes asked for, bytes the GL buffer holds.
	const std::array<std::uint32_t, 3> sizes = Self(L).GetBufferSize();
	for (const std::uint32_t s : sizes)
		lua_pushnumber(L, static_cast<float>(s));
	return 3;
}

int CopyTo(lua_State* L)
{
	LuaVBOImpl& vbo = Self(L);
	LuaVBOImpl& dst = LuaBinding::Check<LuaVBOImpl>(L, 2, LuaVBOs::TypeName);
	lua_pushboolean(L, vbo.CopyTo(dst, LuaBinding::CheckInt(L, 3)));
	return 1;
}

int GetID(lua_State* L)
{
	lua_pushnumber(L, static_cast<float>(Self(L).GetID()));
	return 1;
}

/// An id or a table of ids; table entries truncated toward zero and saturated, non-numbers 0.
std::vector<std::int32_t> IdsArg(lua_State* L, int index, bool& outList)
{
	std::vector<std::int32_t> ids;
	// The callee needs to know a table from a single id: an empty table is a call with nothing to
	// do, and bounds are tested differently.
	outList = lua_istable(L, index);
	if (lua_type(L, index) == LUA_TNUMBER) {
		ids.push_back(LuaBinding::CheckInt(L, index));
		return ids;
	}
	if (!outList)
		luaL_typerror(L, index, "number or table");
	const std::size_t n = lua_objlen(L, index);
	ids.reserve(n);
	for (std::size_t i = 1; i <= n; ++i) {
		lua_rawgeti(L, index, static_cast<int>(i));
		// A hole or a non-number still yields an id, so positions in the table and in the result
		// stay aligned.
		const lua_Number v = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0.0;
		lua_pop(L, 1);
		// Range and NaN are tested before the cast because converting such a number to an integer
		// is undefined in C++. 3.9 gives 3, -3.9 gives -3 and 1e10 gives 2147483647.
		ids.push_back(
		    !(v == v)
		        ? 0
		        : (v >= 2147483647.0 ? 2147483647 : (v <= -2147483648.0 ? INT32_MIN : static_cast<std::int32_t>(v))));
	}
	return ids;
}

template <LuaVBOImpl::EInstanceKind Kind> int InstanceDataFromObjects(lua_State* L)
{
	LuaVBOImpl& vbo = Self(L);
	bool list = false;
	const std::vector<std::int32_t> ids = IdsArg(L, 2, list);
	const std::int32_t attrib = LuaBinding::CheckInt(L, 3);
	const std::int32_t elemOffset = LuaBinding::OptInt(L, 4).value_or(0);
	// The team is passed as 0 since a record for a unit or feature takes it from the object.
	lua_pushnumber(L, static_cast<float>(vbo.InstanceDataFromImpl(L, Kind, ids, list, attrib, elemOffset, 0)));
	return 1;
}

// A definition belongs to no team, so the team is argument 4 here and the element offset moves to
// argument 5.
template <LuaVBOImpl::EInstanceKind Kind> int InstanceDataFromDefs(lua_State* L)
{
	LuaVBOImpl& vbo = Self(L);
	bool list = false;
	const std::vector<std::int32_t> ids = IdsArg(L, 2, list);
	const std::int32_t attrib = LuaBinding::CheckInt(L, 3);
	const std::optional<std::int32_t> teamArg = LuaBinding::OptInt(L, 4);
	const std::int32_t team = teamArg ? *teamArg : (gu != nullptr ? gu->myTeam : 0);
	const std::int32_t elemOffset = LuaBinding::OptInt(L, 5).value_or(0);
	// The mask keeps the low 16 bits, which is what a record holds: team -1 becomes 65535.
	lua_pushnumber(L, static_cast<float>(vbo.InstanceDataFromImpl(L, Kind, ids, list, attrib, elemOffset,
	                                                              static_cast<std::uint16_t>(team & 0xFFFF))));
	return 1;
}

int MatrixDataFromProjectileIDs(lua_State* L)
{
	LuaVBOImpl& vbo = Self(L);
	bool list = false;
	const std::vector<std::int32_t> ids = IdsArg(L, 2, list);
	const std::int32_t attrib = LuaBinding::CheckInt(L, 3);
	const std::int32_t elemOffset = LuaBinding::OptInt(L, 4).value_or(0);
	lua_pushnumber(L, static_cast<float>(vbo.MatrixDataFromProjectileIDs(L, ids, list, attrib, elemOffset)));
	return 1;
}

int GetVBO(lua_State* L)
{
	const auto target = static_cast<std::uint32_t>(luaL_TarnelOpt<int>(L, 1, GL_ARRAY_BUFFER, "GetVBO"));
	// An unsupported target gives Lua no value at all; the reason is in the log.
	if (!LuaVBOs::CheckAndReportSupported(L, target))
		return 0;
	auto vbo = std::make_shared<LuaVBOImpl>(LuaBinding::OptUnsigned(L, 1).value_or(GL_ARRAY_BUFFER),
	                                        LuaBinding::OptBool(L, 2).value_or(false));
	// Must come before the move below, which empties the local pointer.
	if (CLuaGLStores* stores = CLuaGLStores::Of(L))
		stores->vbos.Add(vbo);
	lua_settop(L, 0);
	LuaBinding::Push(L, LuaVBOs::TypeName, std::move(vbo));
	return 1;
}

constexpr LuaBinding::SMethod Methods[] = {
    {"Delete", Guarded<Delete>},
    {"Define", Guarded<Define>},
    {"Upload", Guarded<Upload>},
    {"Download", Guarded<Download>},
    {"Clear", Guarded<Clear>},
    {"ModelsVBO", Guarded<ModelsVBO>},
    {"InstanceDataFromUnitDefIDs", Guarded<InstanceDataFromDefs<LuaVBOImpl::EInstanceKind::UnitDef>>},
    {"InstanceDataFromFeatureDefIDs", Guarded<InstanceDataFromDefs<LuaVBOImpl::EInstanceKind::FeatureDef>>},
    {"InstanceDataFromUnitIDs", Guarded<InstanceDataFromObjects<LuaVBOImpl::EInstanceKind::Unit>>},
    {"InstanceDataFromFeatureIDs", Guarded<InstanceDataFromObjects<LuaVBOImpl::EInstanceKind::Feature>>},
    {"MatrixDataFromProjectileIDs", Guarded<MatrixDataFromProjectileIDs>},
    {"BindBufferRange", Guarded<BindRange<true>>},
    {"UnbindBufferRange", Guarded<BindRange<false>>},
    {"DumpDefinition", Guarded<DumpDefinition>},
    {"GetBufferSize", Guarded<GetBufferSize>},
    {"CopyTo", Guarded<CopyTo>},
    {"GetID", Guarded<GetID>},
};
} // namespace

LuaVBOs::~LuaVBOs()
{
	// Entries whose buffer was already collected fail to lock and are skipped. Delete also makes a
	// surviving buffer forget the environment's budget, so its later destruction does not release
	// into it.
	for (const std::weak_ptr<LuaVBOImpl>& weak : vbos)
		if (const std::shared_ptr<LuaVBOImpl> vbo = weak.lock())
			vbo->Delete();
}

bool LuaVBOs::PushEntries(lua_State* L)
{
	LuaBinding::RegisterType(L, TypeName, LuaBinding::Collect<LuaVBOImpl>, Methods, std::size(Methods));
	lua_pushcfunction(L, GetVBO);
	lua_setfield(L, -2, "GetVBO");
	// Assigning nil leaves the table without a "VBO" field, whatever it held before.
	lua_pushnil(L);
	lua_setfield(L, -2, "VBO");
	return true;
}

bool LuaVBOs::CheckAndReportSupported(lua_State*, std::uint32_t target)
{
	struct STarget {
		std::uint32_t target;
		const char* name;
		const char* extension;
	};
	static constexpr STarget Targets[] = {
	    {GL_ARRAY_BUFFER, "GL_ARRAY_BUFFER", "ARB_vertex_buffer_object"},
	    {GL_ELEMENT_ARRAY_BUFFER, "GL_ELEMENT_ARRAY_BUFFER", "ARB_vertex_buffer_object"},
	    {GL_UNIFORM_BUFFER, "GL_UNIFORM_BUFFER", "ARB_uniform_buffer_object"},
	    {GL_SHADER_STORAGE_BUFFER, "GL_SHADER_STORAGE_BUFFER", "ARB_shader_storage_buffer_object"},
	};
	// The first matching row decides; a target outside the table falls through to the error below.
	for (const STarget& t : Targets) {
		if (t.target != target)
			continue;
		const bool supported = LuaVBOImpl::Supported(target);
		if (!supported)
			LOG_L(L_ERROR, "[LuaVBOs:%s]: important OpenGL extension %s is not supported for buffer type %s",
			      "CheckAndReportSupported", t.extension, t.name);
		return supported;
	}
	LOG_L(L_ERROR, "[LuaVBOs:%s]: Supplied invalid OpenGL buffer type [%u]", "CheckAndReportSupported", target);
	return false;
}
