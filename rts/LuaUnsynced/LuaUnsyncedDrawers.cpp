// The drawer-facing functions of the unsynced API: the unit and feature drawers'
// render lists and their draw flags, track marks, model textures, unit and
// definition icons, build pictures and the window icon. They reach the model
// drawers, the decal drawer, the texture handlers and the window, so they live
// above rendering, with the windowed program that links them.
#include "LuaHosting/LuaApiRegistry.h"
#include "LuaUnsynced/LuaOpenGLStores.h"
#include "LuaUnsynced/LuaUnsyncedCtrl.h"
#include "LuaUnsynced/LuaUnsyncedRead.h"
#include "LuaHosting/LuaUtils.h"
#include "Rendering/Env/Decals/GroundDecalDrawer.h"
#include "Rendering/Features/FeatureDrawer.h"
#include "Rendering/Features/FeatureDrawerData.h"
#include "Rendering/IconHandler.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/IModelParser.h"
#include "Rendering/Textures/Bitmap.h"
#include "Rendering/Textures/Q3OTextureHandler.h"
#include "Rendering/Units/UnitDrawer.h"
#include "Rendering/Units/UnitDrawerData.h"
#include "Sim/Features/Feature.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Rendering/Window/WindowManagerHelper.h"
#include "lib/lua/include/lauxlib.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
// Makes a new table on top of the stack, sized up front, and leaves it there as one return value.
// An empty vector gives an empty table, not nil.
void PushIntegers(lua_State* L, const std::vector<int>& values)
{
	lua_createtable(L, static_cast<int>(values.size()), 0);
	for (size_t i = 0; i < values.size(); ++i) {
		lua_pushinteger(L, values[i]);
		// lua_rawseti pops the pushed number, so the table is back on top for the next round. Lua
		// arrays start at 1, hence i + 1: values {7, 9} become t[1] = 7 and t[2] = 9.
		lua_rawseti(L, -2, static_cast<int>(i + 1));
	}
}

// The ids (and with sendMask the flags) of the listed objects whose drawer record the
// predicate picks. The drawers keep the flags in their own records, not in the objects.
template <class Data, class Pick> int PushRenderObjects(lua_State* L, const Data* data, bool sendMask, Pick pick)
{
	// Without drawer data the caller still gets the result shape it asked for: one empty table, or
	// two with sendMask, so a script can loop over the results without a nil test.
	if (data == nullptr) {
		lua_newtable(L);
		if (!sendMask)
			return 1;
		lua_newtable(L);
		return 2;
	}
	const auto& list = data->GetAllObjects();
	std::vector<int> ids;
	std::vector<int> flags;
	ids.reserve(list.size());
	if (sendMask)
		flags.reserve(list.size());
	// Ids and flags are gathered in the same pass and under the same test, so entry i of both
	// lists belongs to the same object. Keep the two push_back calls together.
	for (const auto* o : list) {
		const auto& rec = data->GetRecord(o);
		if (!pick(rec))
			continue;
		ids.push_back(o->id);
		if (sendMask)
			flags.push_back(rec.drawFlag);
	}
	// The push order is the return order: ids first, flags second.
	PushIntegers(L, ids);
	if (!sendMask)
		return 1;
	PushIntegers(L, flags);
	return 2;
}

// Picks objects that share at least one bit with the mask. A draw flag of 5 (bits 1 and 4) matches
// mask 4 but not mask 2. An omitted mask is 0, which matches no object, so callers must name the
// bits they want.
template <class Data> int GetRenderObjects(lua_State* L, const Data* data)
{
	const int drawMask = luaL_TarnelOpt<int>(L, 1, 0, "GetRenderObjects");
	const bool sendMask = luaL_TarnelOpt<bool>(L, 2, false, "GetRenderObjects");
	return PushRenderObjects(L, data, sendMask, [drawMask](const auto& rec) { return (rec.drawFlag & drawMask) != 0; });
}

// Picks objects whose current flag differs from the previous one in their record. With flag 4 and
// previous flag 1 an object is listed; with 4 and 4 it is not. The comparison is on the whole
// flag, not on single bits.
template <class Data> int GetRenderObjectsDrawFlagChanged(lua_State* L, const Data* data)
{
	const bool sendMask = luaL_TarnelOpt<bool>(L, 1, false, "GetRenderObjectsDrawFlagChanged");
	return PushRenderObjects(L, data, sendMask, [](const auto& rec) { return rec.drawFlag != rec.previousDrawFlag; });
}

// The drawer's flag of a readable object, which the object itself does not carry.
template <class Data, class Object> int PushDrawFlag(lua_State* L, const Data* data, const Object* o, bool iconBit)
{
	// An object the parser did not yield returns no values, which a script can tell apart from a
	// real flag of 0.
	if (o == nullptr)
		return 0;
	// With no drawer the flag counts as 0, so the icon question answers false and the flag
	// question answers 0.
	const std::uint8_t flag = (data != nullptr) ? data->GetRecord(o).drawFlag : 0;
	if (iconBit)
		lua_pushboolean(L, (flag & DRAW_FLAG_ICON) != 0);
	else
		lua_pushinteger(L, flag);
	return 1;
}

// Turns a script's id into a definition, or null when it is out of range. Ids run from 1 to
// NumUnitDefs() inclusive: with 500 definitions, 1 and 500 pass while 0 and 501 give null. A
// non-number argument raises a Lua error instead.
const UnitDef* ValidUnitDef(lua_State* L, int index)
{
	const int id = static_cast<int>(luaL_checkinteger(L, index));
	// The sign test comes first because the cast to unsigned would turn a negative id into a huge
	// number.
	if (id <= 0 || static_cast<unsigned>(id) > unitDefHandler->NumUnitDefs())
		return nullptr;
	return unitDefHandler->GetUnitDefByID(id);
}

class LuaUnsyncedDrawers {
public:
	static int GetRenderUnits(lua_State* L) { return GetRenderObjects(L, CUnitDrawer::GetDrawerData()); }
	static int GetRenderFeatures(lua_State* L) { return GetRenderObjects(L, CFeatureDrawer::GetDrawerData()); }
	static int GetRenderUnitsDrawFlagChanged(lua_State* L)
	{
		return GetRenderObjectsDrawFlagChanged(L, CUnitDrawer::GetDrawerData());
	}
	static int GetRenderFeaturesDrawFlagChanged(lua_State* L)
	{
		return GetRenderObjectsDrawFlagChanged(L, CFeatureDrawer::GetDrawerData());
	}
	// Works on the drawer data as a whole and takes no arguments. It concerns the previous flags
	// that GetRenderUnitsDrawFlagChanged compares against, so when a script calls it affects what
	// that function lists.
	static int ClearUnitsPreviousDrawFlag(lua_State*)
	{
		if (CUnitDrawerData* data = CUnitDrawer::GetDrawerData())
			data->ClearPreviousDrawFlags();
		return 0;
	}
	static int ClearFeaturesPreviousDrawFlag(lua_State*)
	{
		if (CFeatureDrawerData* data = CFeatureDrawer::GetDrawerData())
			data->ClearPreviousDrawFlags();
		return 0;
	}

	static int GetUnitDrawFlag(lua_State* L)
	{
		return PushDrawFlag(L, CUnitDrawer::GetDrawerData(), LuaUnsyncedRead::ParseUnit(L, "GetUnitDrawFlag", 1),
		                    false);
	}
	// Shares its path with GetUnitDrawFlag; the last argument makes it answer with the icon bit as
	// a boolean in place of the whole number.
	static int IsUnitIcon(lua_State* L)
	{
		return PushDrawFlag(L, CUnitDrawer::GetDrawerData(), LuaUnsyncedRead::ParseUnit(L, "IsUnitIcon", 1), true);
	}
	static int GetFeatureDrawFlag(lua_State* L)
	{
		return PushDrawFlag(L, CFeatureDrawer::GetDrawerData(),
		                    LuaUnsyncedRead::ParseFeature(L, "GetFeatureDrawFlag", 1), false);
	}

	static int SetUnitLeaveTracks(lua_State* L)
	{
		CUnit* unit = LuaUnsyncedCtrl::ParseRawUnit(L, "SetUnitLeaveTracks", 1);
		// The second argument is read by Lua truthiness, not type-checked: nil or a missing value
		// turns tracks off, and the number 0 turns them on.
		if (unit != nullptr && groundDecals != nullptr)
			groundDecals->SetUnitLeaveTracks(unit, lua_toboolean(L, 2) != 0);
		return 0;
	}

	// Answers nil for an empty or missing name, false when no usable model has the name, and true
	// once a matching model has been handed to the texture handler.
	static int LoadModelTextures(lua_State* L)
	{
		const std::string name = luaL_TarnelOptString(L, 1, "", "LoadModelTextures");
		if (name.empty()) {
			lua_pushnil(L);
			return 1;
		}
		// Model slots count from 1, so the loop includes GetNumModels() itself.
		for (std::uint32_t slot = 1; slot <= modelLoader.GetNumModels(); ++slot) {
			const S3DModel& model = modelLoader.GetModelSlot(slot);
			if (model.name != name)
				continue;
			// A 3DO model does not go through this handler. The break ends the search and falls
			// through to the false answer.
			if (model.modelType == MODELTYPE_3DO)
				break;
			// The loader owns its models; binding their textures is the handler's change to make.
			textureHandlerQ3O.LoadTexture(const_cast<S3DModel*>(&model));
			lua_pushboolean(L, true);
			return 1;
		}
		lua_pushboolean(L, false);
		return 1;
	}

	static int SetUnitIcon(lua_State* L)
	{
		CUnit* unit = LuaUnsyncedCtrl::ParseRawUnit(L, "SetUnitIcon", 1);
		if (unit == nullptr)
			return 0;
		if (lua_isnoneornil(L, 2)) {
			// -1 stands for no custom icon; the other branch stores an index from the icon
			// handler.
			unit->customIconIndex = -1;
		} else {
			const std::string name = luaL_checkstring(L, 2);
			const auto it = icon::iconHandler.FindIconIdx(name);
			// The name is checked before the unit is touched, so an unknown icon raises an error
			// and leaves the current one in place.
			if (!icon::iconHandler.IsIconDefined(it))
				luaL_error(L, "Invalid icon name \"%s\"", name.c_str());
			unit->customIconIndex = static_cast<std::int64_t>(it->second);
		}
		// The index is stored on the unit even without a drawer; only the refresh of the shown
		// icon is skipped.
		if (CUnitDrawerData* data = CUnitDrawer::GetDrawerData())
			data->UpdateCurrentUnitIcon(unit);
		return 0;
	}

	static int SetUnitDefIcon(lua_State* L)
	{
		const UnitDef* def = ValidUnitDef(L, 1);
		if (def == nullptr)
			return 0;
		const std::string name = luaL_checkstring(L, 2);
		// Checked ahead of the first write, so a bad name changes no definition.
		if (!icon::iconHandler.IsIconDefined(icon::iconHandler.FindIconIdx(name)))
			luaL_error(L, "Invalid icon name \"%s\"", name.c_str());

		// Icon types are a drawing matter that synced code never reads (the definition
		// tables hide them from it), so a machine may change its own.
		const auto setIcon = [&name](const UnitDef* d) { const_cast<UnitDef*>(d)->iconType = name; };
		setIcon(def);
		// A decoy and the definition it poses as must share an icon, or the icon would give the
		// decoy away. If 7 and 9 are decoys of 3, a call for 7 sets 7 and 3, then walks the decoy
		// list of 3 and sets 9 as well.
		const UnitDef* real = def;
		if (def->decoyDef != nullptr) {
			setIcon(def->decoyDef);
			real = def->decoyDef;
		}
		if (const std::vector<int>* decoys = unitDefHandler->GetDecoyDefIDs(real->id)) {
			for (const int id : *decoys) {
				if (id > 0 && static_cast<unsigned>(id) <= unitDefHandler->NumUnitDefs())
					setIcon(unitDefHandler->GetUnitDefByID(id));
			}
		}
		CUnitDrawerData* data = CUnitDrawer::GetDrawerData();
		// The definitions are already changed here; without a drawer only the work on existing
		// units is left out.
		if (data == nullptr)
			return 0;
		// The units already built show their definition's icon by the name they were given.
		for (const CUnit* unit : data->GetAllObjects()) {
			if (unit->unitDef == def)
				const_cast<CUnit*>(unit)->definedIconName = name;
		}
		// Follows the loop so that the new names are in place when the drawer updates its icons.
		data->UpdateUnitIconsByUnitDef(def);
		return 0;
	}

	// Takes the picture from one of three sources: nil restores the definition's own build
	// picture, a plain string is passed on as an image name, and a string starting with '!' names
	// a texture held in the calling Lua state's stores.
	static int SetUnitDefImage(lua_State* L)
	{
		const UnitDef* def = ValidUnitDef(L, 1);
		CUnitDrawerData* data = CUnitDrawer::GetDrawerData();
		if (def == nullptr || data == nullptr)
			return 0;
		if (lua_isnoneornil(L, 2)) {
			data->SetUnitDefImage(def, def->buildPic);
			return 0;
		}
		const std::string image = luaL_checkstring(L, 2);
		if (!image.starts_with('!')) {
			data->SetUnitDefImage(def, image);
			return 0;
		}
		const CLuaGLStores* stores = CLuaGLStores::Of(L);
		if (stores == nullptr)
			return 0;
		const LuaTextures::Texture* tex = stores->textures.GetByIndex(stores->textures.GetIdx(image));
		// An unknown texture name leaves the picture as it was and raises no error.
		if (tex != nullptr)
			data->SetUnitDefImage(def, tex->id, tex->xsize, tex->ysize);
		return 0;
	}

	static int SetWMIcon(lua_State* L)
	{
		const std::string fileName = luaL_checkstring(L, 1);
		const bool force = luaL_TarnelOpt<bool>(L, 2, false, "SetWMIcon");
		CBitmap bitmap;
		// A file that fails to load raises a Lua error before the window is touched, so the old
		// icon stays.
		if (!bitmap.Load(fileName, 1.0f))
			luaL_error(L, "Failed to load image from file \"%s\"", fileName.c_str());
		WindowManagerHelper::SetIcon(&bitmap, force);
		return 0;
	}
};

std::span<const SLuaApiEntry> DrawersEntries()
{
	using D = LuaUnsyncedDrawers;
	using Policy = EUnsyncedSyncedPolicy;
	using Section = ELuaApiSection;
	using Table = ELuaApiTable;
	// Must stay static: the function returns a span that only points at this array. The last
	// number is the entry's place within its section and table, shared with the draw control
	// entries: GetUnitDrawFlag at 6 fits between their 5 and 7. A new entry needs a place that
	// neither list uses.
	static constexpr SLuaApiEntry entries[] = {
	    {"SetUnitLeaveTracks", Section::ObjectDrawing, D::SetUnitLeaveTracks, Policy::Acts, Table::UnsyncedCtrl, 7},
	    {"LoadModelTextures", Section::ObjectDrawing, D::LoadModelTextures, Policy::Acts, Table::UnsyncedCtrl, 16},
	    {"SetUnitIcon", Section::Icons, D::SetUnitIcon, Policy::Acts, Table::UnsyncedCtrl, 6},
	    {"SetWMIcon", Section::Icons, D::SetWMIcon, Policy::Acts, Table::UnsyncedCtrl, 7},
	    {"SetUnitDefIcon", Section::Icons, D::SetUnitDefIcon, Policy::Acts, Table::UnsyncedCtrl, 8},
	    {"SetUnitDefImage", Section::Icons, D::SetUnitDefImage, Policy::Acts, Table::UnsyncedCtrl, 9},
	    {"IsUnitIcon", Section::ObjectDrawing, D::IsUnitIcon, Policy::Absent, Table::UnsyncedRead, 0},
	    {"GetUnitDrawFlag", Section::ObjectDrawing, D::GetUnitDrawFlag, Policy::Absent, Table::UnsyncedRead, 6},
	    {"GetFeatureDrawFlag", Section::ObjectDrawing, D::GetFeatureDrawFlag, Policy::Absent, Table::UnsyncedRead, 11},
	    {"GetRenderUnits", Section::ObjectDrawing, D::GetRenderUnits, Policy::Absent, Table::UnsyncedRead, 12},
	    {"GetRenderUnitsDrawFlagChanged", Section::ObjectDrawing, D::GetRenderUnitsDrawFlagChanged, Policy::Absent,
	     Table::UnsyncedRead, 13},
	    {"GetRenderFeatures", Section::ObjectDrawing, D::GetRenderFeatures, Policy::Absent, Table::UnsyncedRead, 14},
	    {"GetRenderFeaturesDrawFlagChanged", Section::ObjectDrawing, D::GetRenderFeaturesDrawFlagChanged,
	     Policy::Absent, Table::UnsyncedRead, 15},
	    {"ClearUnitsPreviousDrawFlag", Section::ObjectDrawing, D::ClearUnitsPreviousDrawFlag, Policy::Absent,
	     Table::UnsyncedRead, 16},
	    {"ClearFeaturesPreviousDrawFlag", Section::ObjectDrawing, D::ClearFeaturesPreviousDrawFlag, Policy::Absent,
	     Table::UnsyncedRead, 17},
	};
	return entries;
}

// The variable exists for its initializer, which registers the entries during static
// initialization, before any script can call them.
const bool drawersRegistered = LuaApiRegistry::Add(DrawersEntries());
} // namespace
