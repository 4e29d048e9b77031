// The ground-decal functions of the unsynced API: Lua's own decals created,
// placed, textured, tinted and faded, and every decal read back, through the
// decal drawer. With decals off the drawer is the null one, which knows no decal.
// Whether a decal exists depends on this machine's settings, so a synced caller's
// change answers are always false.
#include "LuaHosting/LuaApiRegistry.h"
#include "LuaHosting/LuaContextData.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/Env/Decals/GroundDecal.h"
#include "Rendering/Env/Decals/GroundDecalDrawer.h"
#include "Sim/Objects/SolidObject.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitHandler.h"
#include "System/GlobalRNG.h"
#include "lib/lua/include/lauxlib.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {
// Falloffs are given per second and kept per simulation frame.
constexpr float FramesPerSecond = 30.0f;

// Takes the decal id from argument 1. An argument that is no number raises a Lua error here, and a
// negative one wraps to a large unsigned id instead of being refused, so the drawer's lookup has
// to decide whether it exists.
unsigned DecalID(lua_State* L)
{
	return static_cast<unsigned>(luaL_checkinteger(L, 1));
}

// Looks up the decal a setter is about to change. The null result covers both a missing drawer and
// an unknown id, and callers must test it before touching a field.
GroundDecal* WritableDecal(lua_State* L)
{
	// Read before the drawer is tested, so a bad id raises the same error whether or not there is
	// a drawer.
	const unsigned id = DecalID(L);
	return (groundDecals != nullptr) ? groundDecals->GetDecalById(id) : nullptr;
}

const GroundDecal* ReadableDecal(lua_State* L)
{
	const unsigned id = DecalID(L);
	// std::as_const picks the const overload of GetDecalById, so a getter never goes through the
	// lookup that hands out a writable decal.
	return (groundDecals != nullptr) ? std::as_const(*groundDecals).GetDecalById(id) : nullptr;
}

// Ends the functions that change a decal: pushes one boolean and returns the result count for Lua.
// By the time it runs the change has been made or refused, so a synced caller's change still takes
// effect and only the answer is withheld.
int Answer(lua_State* L, bool ok)
{
	lua_pushboolean(L, ok && !luaContextData::Get(L)->synced);
	return 1;
}

// Reads one optional number. The setters usually pass the field's present value as `current`, so
// an omitted argument leaves that field as it was.
float Opt(lua_State* L, int index, float current, const char* caller)
{
	return luaL_TarnelOpt<float>(L, index, current, caller);
}

// Pushes the values in list order and returns how many there were, which is what a Lua C function
// must return; {mid.x, mid.y} pushes two numbers and returns 2.
int PushNumbers(lua_State* L, std::initializer_list<float> values)
{
	for (const float v : values)
		lua_pushnumber(L, v);
	return static_cast<int>(values.size());
}

float Distance(const float2& a, const float2& b)
{
	const float dx = a.x - b.x;
	const float dy = a.y - b.y;
	return std::sqrt(dx * dx + dy * dy);
}

// The average of the four corners, which also works for a quad that is no rectangle. The y member
// of these float2 values holds the map's z coordinate.
float2 MidPos(const GroundDecal& d)
{
	return {(d.posTL.x + d.posTR.x + d.posBR.x + d.posBL.x) * 0.25f,
	        (d.posTL.y + d.posTR.y + d.posBR.y + d.posBL.y) * 0.25f};
}

// Half extents along the quad's two directions.
float2 HalfSizes(const GroundDecal& d)
{
	// Each sum adds two opposite edges; a quarter of it is half their average length. For corners
	// (0,0), (8,0), (8,4) and (0,4) this gives (8+8)/4 = 4 and (4+4)/4 = 2.
	return {(Distance(d.posTL, d.posTR) + Distance(d.posBR, d.posBL)) * 0.25f,
	        (Distance(d.posTL, d.posBL) + Distance(d.posTR, d.posBR)) * 0.25f};
}

// The length of the half diagonal, used as the height when a script gives none: half sizes 3 and 4
// give 5.
float DefaultHeight(const float2& sizes)
{
	return std::sqrt(sizes.x * sizes.x + sizes.y * sizes.y);
}

const char* KindName(std::uint32_t kind)
{
	switch (kind) {
	case GroundDecalKind::Plate:
		return "plate";
	case GroundDecalKind::Explosion:
		return "explosion";
	case GroundDecalKind::Track:
		return "track";
	case GroundDecalKind::Lua:
		return "lua";
	default:
		return "unknown";
	}
}

// A channel of 0..1 to a byte: the low 8 bits of its unsigned conversion, as the
// format always took it (2.0 gives 254); negative values give 0.
std::uint8_t ChannelByte(float value)
{
	const float scaled = value * 255.0f;
	// Written as a negated comparison so that NaN, for which every comparison is false, returns 0
	// here as well and does not reach the integer conversion.
	if (!(scaled > 0.0f))
		return 0;
	// The literal rounds to 2^64 as a float. Converting a value that large, or infinity, to 64
	// bits would be undefined, so it saturates instead.
	if (scaled >= 18446744073709551615.0f)
		return 0xFF;
	// The fraction is cut off, not rounded, and larger values wrap: 0.5 gives 127.5 and so 127,
	// while 1.01 gives 257 and so 1.
	return static_cast<std::uint8_t>(static_cast<std::uint64_t>(scaled) & 0xFFu);
}

// Leaves one new table on top of the stack, holding the texts in order from index 1, as Lua arrays
// count. Pushing by length keeps any zero byte inside a text.
void PushStrings(lua_State* L, const std::vector<std::string>& texts)
{
	lua_createtable(L, static_cast<int>(texts.size()), 0);
	for (size_t i = 0; i < texts.size(); ++i) {
		lua_pushlstring(L, texts[i].data(), texts[i].size());
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
}

// Holds no state: the static functions are only grouped here so that the entry table can name
// them. Setters that write fields themselves look the decal up first and answer false if there is
// none, usually before reading further arguments.
class LuaUnsyncedDecals {
public:
	static int CreateGroundDecal(lua_State* L)
	{
		const unsigned id = (groundDecals != nullptr) ? groundDecals->CreateLuaDecal() : 0;
		// Id 0 stands for failure, be it a missing drawer or a refusal by it; the script then
		// receives no value at all.
		if (id == 0)
			return 0;
		lua_pushinteger(L, id);
		return 1;
	}

	static int DestroyGroundDecal(lua_State* L)
	{
		const unsigned id = DecalID(L);
		const GroundDecal* d = (groundDecals != nullptr) ? std::as_const(*groundDecals).GetDecalById(id) : nullptr;
		// Only decals of the Lua kind may be deleted, so the id of a plate, an explosion mark or a
		// track answers false. A non-null d also proves that groundDecals is set, which the last
		// operand relies on.
		return Answer(L, d != nullptr && d->GetKind() == GroundDecalKind::Lua && groundDecals->DeleteLuaDecal(id));
	}

	static int GetAllGroundDecals(lua_State* L)
	{
		lua_newtable(L);
		// Without a drawer the script still gets a table, an empty one, and can loop over it
		// without a nil test.
		if (groundDecals == nullptr)
			return 1;
		int n = 0;
		for (const GroundDecal& d : groundDecals->decals) {
			// Entries that are not alive are skipped without advancing n, so the resulting array
			// has no holes.
			if (!d.IsAlive())
				continue;
			lua_pushinteger(L, d.GetId());
			lua_rawseti(L, -2, ++n);
		}
		return 1;
	}

	static int SetGroundDecalPosAndDims(lua_State* L)
	{
		GroundDecal* d = WritableDecal(L);
		if (d == nullptr)
			return Answer(L, false);
		// Centre and half sizes are taken from the old corners, as defaults, before any corner is
		// overwritten.
		const float2 mid = MidPos(*d);
		const float2 half = HalfSizes(*d);
		const char* f = "SetGroundDecalPosAndDims";
		const float midX = Opt(L, 2, mid.x, f);
		const float midZ = Opt(L, 3, mid.y, f);
		const float sizeX = Opt(L, 4, half.x, f);
		const float sizeZ = Opt(L, 5, half.y, f);
		// The quad is rebuilt as a rectangle along the map axes, so a skewed one loses its shape
		// even if no sizes are given. The sizes are half extents: centre (100, 200) with sizes 10
		// and 20 gives posTL (90, 180) and posBR (110, 220).
		d->posTL = {midX - sizeX, midZ - sizeZ};
		d->posTR = {midX + sizeX, midZ - sizeZ};
		d->posBR = {midX + sizeX, midZ + sizeZ};
		d->posBL = {midX - sizeX, midZ + sizeZ};
		// An omitted height is derived from the new sizes; the decal's previous height is not
		// kept.
		d->height = Opt(L, 6, DefaultHeight({sizeX, sizeZ}), f);
		return Answer(L, true);
	}

	static int SetGroundDecalQuadPosAndHeight(lua_State* L)
	{
		GroundDecal* d = WritableDecal(L);
		if (d == nullptr)
			return Answer(L, false);
		const char* f = "SetGroundDecalQuadPosAndHeight";
		// The corner order must stay that of GetGroundDecalQuadPos, so that its eight numbers can
		// be passed back unchanged. Corner i reads arguments 2+2i and 3+2i; posBR, with i = 2,
		// reads 6 and 7.
		float2* corners[] = {&d->posTL, &d->posTR, &d->posBR, &d->posBL};
		for (int i = 0; i < 4; ++i) {
			corners[i]->x = Opt(L, 2 + 2 * i, corners[i]->x, f);
			corners[i]->y = Opt(L, 3 + 2 * i, corners[i]->y, f);
		}
		// Must follow the loop: the default height is computed from the corners just written.
		d->height = Opt(L, 10, DefaultHeight(HalfSizes(*d)), f);
		return Answer(L, true);
	}

	static int SetGroundDecalRotation(lua_State* L)
	{
		GroundDecal* d = WritableDecal(L);
		if (d == nullptr)
			return Answer(L, false);
		// A draw is scaled by 2^-24 and then by a full turn, so a draw of 2^23 gives about
		// 3.14159. The bound of 2^24 keeps the integers exact as floats. The default is computed
		// before the argument is looked at, so the generator advances even when the script gives
		// an angle.
		const float randomAngle = static_cast<float>(guRNG.NextInt(1u << 24)) * (1.0f / 16777216.0f) * 6.2831855f;
		d->rot = Opt(L, 2, randomAngle, "SetGroundDecalRotation");
		return Answer(L, true);
	}

	static int SetGroundDecalTexture(lua_State* L)
	{
		const unsigned id = DecalID(L);
		// The arguments are read before the drawer is tested, so a missing name raises an error
		// even when there is no drawer.
		const std::string name = luaL_checkstring(L, 2);
		const bool mainTex = luaL_TarnelOpt<bool>(L, 3, false, "SetGroundDecalTexture");
		return Answer(L, groundDecals != nullptr && groundDecals->SetDecalTexture(id, name, mainTex));
	}

	static int SetGroundDecalTextureParams(lua_State* L)
	{
		GroundDecal* d = WritableDecal(L);
		if (d == nullptr)
			return Answer(L, false);
		const char* f = "SetGroundDecalTextureParams";
		d->uvWrapDistance = Opt(L, 2, d->uvWrapDistance, f);
		d->uvTraveledDistance = Opt(L, 3, d->uvTraveledDistance, f);
		return Answer(L, true);
	}

	static int SetGroundDecalAlpha(lua_State* L)
	{
		GroundDecal* d = WritableDecal(L);
		if (d == nullptr)
			return Answer(L, false);
		const char* f = "SetGroundDecalAlpha";
		d->alpha = Opt(L, 2, d->alpha, f);
		// The stored falloff is turned into a per-second value to serve as the default, and the
		// result is divided back either way. A script's 0.3 per second is stored as 0.01 per
		// frame.
		d->alphaFalloff = Opt(L, 3, d->alphaFalloff * FramesPerSecond, f) / FramesPerSecond;
		return Answer(L, true);
	}

	static int SetGroundDecalNormal(lua_State* L)
	{
		GroundDecal* d = WritableDecal(L);
		if (d == nullptr)
			return Answer(L, false);
		const char* f = "SetGroundDecalNormal";
		// An omitted component counts as 0 instead of keeping the stored one, so giving only 1 for
		// y yields (0, 1, 0). The vector is normalized before it is stored, so only its direction
		// matters.
		float3 normal(Opt(L, 2, 0.0f, f), Opt(L, 3, 0.0f, f), Opt(L, 4, 0.0f, f));
		d->forcedNormal = normal.SafeNormalize();
		return Answer(L, true);
	}

	static int SetGroundDecalTint(lua_State* L)
	{
		GroundDecal* d = WritableDecal(L);
		if (d == nullptr)
			return Answer(L, false);
		const char* f = "SetGroundDecalTint";
		// Channel i takes argument 2+i, in the order GetGroundDecalTint returns them.
		std::uint8_t* channels[] = {&d->tintColor.r, &d->tintColor.g, &d->tintColor.b, &d->tintColor.a};
		for (int i = 0; i < 4; ++i)
			*channels[i] = ChannelByte(Opt(L, 2 + i, *channels[i] / 255.0f, f));
		return Answer(L, true);
	}

	static int SetGroundDecalMisc(lua_State* L)
	{
		GroundDecal* d = WritableDecal(L);
		if (d == nullptr)
			return Answer(L, false);
		const char* f = "SetGroundDecalMisc";
		// Arguments 2 to 6 follow the order of GetGroundDecalMisc's results, so a script can read
		// all five, alter one and pass them back.
		d->dotElimExp = Opt(L, 2, d->dotElimExp, f);
		d->refHeight = Opt(L, 3, d->refHeight, f);
		d->minHeight = Opt(L, 4, d->minHeight, f);
		d->maxHeight = Opt(L, 5, d->maxHeight, f);
		d->forceHeightMode = Opt(L, 6, d->forceHeightMode, f);
		return Answer(L, true);
	}

	static int SetGroundDecalCreationFrame(lua_State* L)
	{
		GroundDecal* d = WritableDecal(L);
		if (d == nullptr)
			return Answer(L, false);
		const char* f = "SetGroundDecalCreationFrame";
		d->createFrameMin = Opt(L, 2, d->createFrameMin, f);
		d->createFrameMax = Opt(L, 3, d->createFrameMax, f);
		return Answer(L, true);
	}

	static int SetGroundDecalGlowParams(lua_State* L)
	{
		GroundDecal* d = WritableDecal(L);
		if (d == nullptr)
			return Answer(L, false);
		const char* f = "SetGroundDecalGlowParams";
		d->glow = Opt(L, 2, d->glow, f);
		// The same conversion as for alphaFalloff: 3 per second is kept as 0.1 per frame.
		d->glowFalloff = Opt(L, 3, d->glowFalloff * FramesPerSecond, f) / FramesPerSecond;
		return Answer(L, true);
	}

	static int SetGroundDecalUserData(lua_State* L)
	{
		GroundDecal* d = WritableDecal(L);
		// Read before the decal is tested, so a missing index raises an error even for an unknown
		// id.
		const lua_Number index = luaL_checknumber(L, 2);
		// The accepted range leaves slots 0 and 1; 1.9 truncates to slot 1, while -0.5 is refused
		// instead of becoming 0. The negated form turns NaN away too, before the cast below.
		if (d == nullptr || !(index >= 0.0 && index < 2.0))
			return Answer(L, false);
		float4& data = d->userDefined[static_cast<size_t>(index)];
		const char* f = "SetGroundDecalUserData";
		data.x = Opt(L, 3, data.x, f);
		data.y = Opt(L, 4, data.y, f);
		data.z = Opt(L, 5, data.z, f);
		data.w = Opt(L, 6, data.w, f);
		return Answer(L, true);
	}

	static int GetGroundDecalType(lua_State* L)
	{
		const GroundDecal* d = ReadableDecal(L);
		// A decal that is found but no longer alive has no type to report, and the script receives
		// no value.
		if (d == nullptr || !d->IsAlive())
			return 0;
		lua_pushstring(L, KindName(d->GetKind()));
		return 1;
	}

	static int GetGroundDecalOwner(lua_State* L)
	{
		const unsigned id = DecalID(L);
		const CSolidObject* owner = (groundDecals != nullptr) ? groundDecals->GetDecalSolidObjectOwner(id) : nullptr;
		if (owner == nullptr)
			return 0;
		// Units and other solid objects are numbered separately, so the id of a non-unit is
		// shifted up by MaxUnits to fit both in one number. If MaxUnits were 32000, object 5 would
		// be returned as 32005.
		const bool isUnit = dynamic_cast<const CUnit*>(owner) != nullptr;
		lua_pushinteger(L, isUnit ? owner->id : owner->id + unitHandler->MaxUnits());
		return 1;
	}

	static int GetGroundDecalMiddlePos(lua_State* L)
	{
		const GroundDecal* d = ReadableDecal(L);
		if (d == nullptr)
			return 0;
		const float2 mid = MidPos(*d);
		return PushNumbers(L, {mid.x, mid.y});
	}

	static int GetGroundDecalQuadPos(lua_State* L)
	{
		const GroundDecal* d = ReadableDecal(L);
		if (d == nullptr)
			return 0;
		return PushNumbers(
		    L, {d->posTL.x, d->posTL.y, d->posTR.x, d->posTR.y, d->posBR.x, d->posBR.y, d->posBL.x, d->posBL.y});
	}

	static int GetGroundDecalSizeAndHeight(lua_State* L)
	{
		const GroundDecal* d = ReadableDecal(L);
		if (d == nullptr)
			return 0;
		const float2 half = HalfSizes(*d);
		// These are half extents, not full widths, in the order that arguments 4 to 6 of
		// SetGroundDecalPosAndDims take them.
		return PushNumbers(L, {half.x, half.y, d->height});
	}

	static int GetGroundDecalRotation(lua_State* L)
	{
		const GroundDecal* d = ReadableDecal(L);
		return (d == nullptr) ? 0 : PushNumbers(L, {d->rot});
	}

	static int GetGroundDecalTexture(lua_State* L)
	{
		const unsigned id = DecalID(L);
		const bool mainTex = luaL_TarnelOpt<bool>(L, 2, true, "GetGroundDecalTexture");
		// Without a drawer the result is an empty string, where the getters that read a decal's
		// fields return nothing.
		const std::string name = (groundDecals != nullptr) ? groundDecals->GetDecalTexture(id, mainTex) : "";
		lua_pushlstring(L, name.data(), name.size());
		return 1;
	}

	static int GetGroundDecalTextureParams(lua_State* L)
	{
		const GroundDecal* d = ReadableDecal(L);
		return (d == nullptr) ? 0 : PushNumbers(L, {d->uvWrapDistance, d->uvTraveledDistance});
	}

	static int GetGroundDecalAlpha(lua_State* L)
	{
		const GroundDecal* d = ReadableDecal(L);
		// Scaled back to per second, the unit SetGroundDecalAlpha takes: a stored 0.01 is returned
		// as 0.3.
		return (d == nullptr) ? 0 : PushNumbers(L, {d->alpha, d->alphaFalloff * FramesPerSecond});
	}

	static int GetGroundDecalNormal(lua_State* L)
	{
		const GroundDecal* d = ReadableDecal(L);
		// Returns the normalized vector as stored, which may differ in length from the numbers a
		// script passed in.
		return (d == nullptr) ? 0 : PushNumbers(L, {d->forcedNormal.x, d->forcedNormal.y, d->forcedNormal.z});
	}

	static int GetGroundDecalTint(lua_State* L)
	{
		const GroundDecal* d = ReadableDecal(L);
		if (d == nullptr)
			return 0;
		const SColor& c = d->tintColor;
		return PushNumbers(L, {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f});
	}

	static int GetGroundDecalMisc(lua_State* L)
	{
		const GroundDecal* d = ReadableDecal(L);
		if (d == nullptr)
			return 0;
		return PushNumbers(L, {d->dotElimExp, d->refHeight, d->minHeight, d->maxHeight, d->forceHeightMode});
	}

	static int GetGroundDecalCreationFrame(lua_State* L)
	{
		const GroundDecal* d = ReadableDecal(L);
		return (d == nullptr) ? 0 : PushNumbers(L, {d->createFrameMin, d->createFrameMax});
	}

	static int GetGroundDecalGlowParams(lua_State* L)
	{
		const GroundDecal* d = ReadableDecal(L);
		return (d == nullptr) ? 0 : PushNumbers(L, {d->glow, d->glowFalloff * FramesPerSecond});
	}

	static int GetGroundDecalUserData(lua_State* L)
	{
		const GroundDecal* d = ReadableDecal(L);
		const lua_Number index = luaL_checknumber(L, 2);
		// The same index rule as in SetGroundDecalUserData, but a refusal returns no value instead
		// of false.
		if (d == nullptr || !(index >= 0.0 && index < 2.0))
			return 0;
		const float4& data = d->userDefined[static_cast<size_t>(index)];
		return PushNumbers(L, {data.x, data.y, data.z, data.w});
	}

	static int GetGroundDecalTextures(lua_State* L)
	{
		// Three cases must reach the drawer: true, false and no choice made. The optional stays
		// empty for an absent or nil argument; anything else that is not a boolean raises an
		// error.
		std::optional<bool> mainTex;
		if (!lua_isnoneornil(L, 1)) {
			luaL_checktype(L, 1, LUA_TBOOLEAN);
			mainTex = lua_toboolean(L, 1) != 0;
		}
		const bool getFileNames = luaL_TarnelOpt<bool>(L, 2, false, "GetGroundDecalTextures");
		const std::vector<std::string> names =
		    (groundDecals != nullptr) ? groundDecals->GetDecalTextures(mainTex) : std::vector<std::string>();
		PushStrings(L, names);
		if (!getFileNames)
			return 1;
		// The file names are looked up from the very names pushed above. This table lands on top
		// of the first, so the script receives the names first and the file names second.
		PushStrings(L, (groundDecals != nullptr) ? groundDecals->GetDecalTextureFileNames(names)
		                                         : std::vector<std::string>());
		return 2;
	}
};

// A new function is reachable from Lua only once it has an entry here. Those that change an
// existing decal are marked Acts and finish through Answer; creation and the readers are Absent.
// The last number counts up from 0 separately for each table.
std::span<const SLuaApiEntry> DecalsEntries()
{
	using D = LuaUnsyncedDecals;
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	// Static storage is required because the returned span only points at the array; a local one
	// would be gone after the return.
	static constexpr SLuaApiEntry entries[] = {
	    {"CreateGroundDecal", Section::Decals, D::CreateGroundDecal, Policy::Absent, Table::UnsyncedCtrl, 0},
	    {"DestroyGroundDecal", Section::Decals, D::DestroyGroundDecal, Policy::Acts, Table::UnsyncedCtrl, 1},
	    {"SetGroundDecalPosAndDims", Section::Decals, D::SetGroundDecalPosAndDims, Policy::Acts, Table::UnsyncedCtrl,
	     2},
	    {"SetGroundDecalQuadPosAndHeight", Section::Decals, D::SetGroundDecalQuadPosAndHeight, Policy::Acts,
	     Table::UnsyncedCtrl, 3},
	    {"SetGroundDecalRotation", Section::Decals, D::SetGroundDecalRotation, Policy::Acts, Table::UnsyncedCtrl, 4},
	    {"SetGroundDecalTexture", Section::Decals, D::SetGroundDecalTexture, Policy::Acts, Table::UnsyncedCtrl, 5},
	    {"SetGroundDecalTextureParams", Section::Decals, D::SetGroundDecalTextureParams, Policy::Acts,
	     Table::UnsyncedCtrl, 6},
	    {"SetGroundDecalAlpha", Section::Decals, D::SetGroundDecalAlpha, Policy::Acts, Table::UnsyncedCtrl, 7},
	    {"SetGroundDecalNormal", Section::Decals, D::SetGroundDecalNormal, Policy::Acts, Table::UnsyncedCtrl, 8},
	    {"SetGroundDecalTint", Section::Decals, D::SetGroundDecalTint, Policy::Acts, Table::UnsyncedCtrl, 9},
	    {"SetGroundDecalMisc", Section::Decals, D::SetGroundDecalMisc, Policy::Acts, Table::UnsyncedCtrl, 10},
	    {"SetGroundDecalCreationFrame", Section::Decals, D::SetGroundDecalCreationFrame, Policy::Acts,
	     Table::UnsyncedCtrl, 11},
	    {"SetGroundDecalGlowParams", Section::Decals, D::SetGroundDecalGlowParams, Policy::Acts, Table::UnsyncedCtrl,
	     12},
	    {"SetGroundDecalUserData", Section::Decals, D::SetGroundDecalUserData, Policy::Acts, Table::UnsyncedCtrl, 13},
	    {"GetAllGroundDecals", Section::Decals, D::GetAllGroundDecals, Policy::Absent, Table::UnsyncedRead, 0},
	    {"GetGroundDecalMiddlePos", Section::Decals, D::GetGroundDecalMiddlePos, Policy::Absent, Table::UnsyncedRead,
	     1},
	    {"GetGroundDecalQuadPos", Section::Decals, D::GetGroundDecalQuadPos, Policy::Absent, Table::UnsyncedRead, 2},
	    {"GetGroundDecalSizeAndHeight", Section::Decals, D::GetGroundDecalSizeAndHeight, Policy::Absent,
	     Table::UnsyncedRead, 3},
	    {"GetGroundDecalRotation", Section::Decals, D::GetGroundDecalRotation, Policy::Absent, Table::UnsyncedRead, 4},
	    {"GetGroundDecalTexture", Section::Decals, D::GetGroundDecalTexture, Policy::Absent, Table::UnsyncedRead, 5},
	    {"GetGroundDecalTextures", Section::Decals, D::GetGroundDecalTextures, Policy::Absent, Table::UnsyncedRead, 6},
	    {"GetGroundDecalTextureParams", Section::Decals, D::GetGroundDecalTextureParams, Policy::Absent,
	     Table::UnsyncedRead, 7},
	    {"GetGroundDecalAlpha", Section::Decals, D::GetGroundDecalAlpha, Policy::Absent, Table::UnsyncedRead, 8},
	    {"GetGroundDecalNormal", Section::Decals, D::GetGroundDecalNormal, Policy::Absent, Table::UnsyncedRead, 9},
	    {"GetGroundDecalTint", Section::Decals, D::GetGroundDecalTint, Policy::Absent, Table::UnsyncedRead, 10},
	    {"GetGroundDecalMisc", Section::Decals, D::GetGroundDecalMisc, Policy::Absent, Table::UnsyncedRead, 11},
	    {"GetGroundDecalCreationFrame", Section::Decals, D::GetGroundDecalCreationFrame, Policy::Absent,
	     Table::UnsyncedRead, 12},
	    {"GetGroundDecalOwner", Section::Decals, D::GetGroundDecalOwner, Policy::Absent, Table::UnsyncedRead, 13},
	    {"GetGroundDecalType", Section::Decals, D::GetGroundDecalType, Policy::Absent, Table::UnsyncedRead, 14},
	    {"GetGroundDecalGlowParams", Section::Decals, D::GetGroundDecalGlowParams, Policy::Absent, Table::UnsyncedRead,
	     15},
	    {"GetGroundDecalUserData", Section::Decals, D::GetGroundDecalUserData, Policy::Absent, Table::UnsyncedRead, 16},
	};
	return entries;
}

// The constant exists for its initializer, which hands the entries to the registry during static
// initialization, before any decal function can be called through it.
const bool decalsRegistered = LuaApiRegistry::Add(DecalsEntries());
} // namespace
