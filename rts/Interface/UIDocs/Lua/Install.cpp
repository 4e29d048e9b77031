// Fills the backend's Lua seam with this plugin while the program starts, and gives
// LuaUI's builders the documents' Lua side, so that LuaUI's state gets their table.
#include "Interface/UIDocs/Lua/LuaUIDocs.h"
#include "System/TarnelAssert.h"
#include "Interface/UIDocs/Backend.h"
#include "Interface/UIDocs/Lua/SolLuaDataModel.h"
#include "Interface/UIDocs/Lua/SolLuaPlugin.h"
#include "Interface/UIDocs/Lua/TextureNames.h"

namespace {
const bool installed = [] {
	RmlGui::SetLuaBindings({
	    .initialise = [](lua_State* L, RmlSystemInterface* si) -> Rml::Plugin* {
		    Rml::SolLua::SolLuaPlugin* plugin = Rml::SolLua::Initialise(L, "rmlDocumentId");
		    if (plugin != nullptr)
			    plugin->systemInterface = si;
		    return plugin;
	    },
	    .removeItems =
	        [](Rml::Plugin* plugin) {
		        // A handler that closed its own state would return into freed objects; the
		        // handle defers a reload asked for from inside one.
		        TARNEL_ASSERT_MSG(Rml::SolLua::DispatchDepth() == 0,
		                          "the documents' Lua state is removed from inside one of its handlers");
		        static_cast<Rml::SolLua::SolLuaPlugin*>(plugin)->RemoveLuaItems();
	        },
	    .translations = [](Rml::Plugin* plugin) -> TranslationTable* {
		    return &static_cast<Rml::SolLua::SolLuaPlugin*>(plugin)->translationTable;
	    },
	    .update =
	        [] {
		        Rml::SolLua::FreeDetachedListeners();
		        Rml::SolLua::datamodel::FreeReleased();
	        },
	});
	return true;
}();
} // namespace

const SLuaUIDocs& RmlGui::LuaUIDocs()
{
	static constexpr SLuaUIDocs docs{
	    .bindState =
	        [](lua_State* L) {
		        RmlGui::SetTextureNameParser(&RmlGui::ParseEngineTextureName);
		        return RmlGui::InitializeLua(L);
	        },
	    .releaseState =
	        [](lua_State* L) {
		        if (L != nullptr && RmlGui::GetLuaState() == L)
			        RmlGui::RemoveLua();
	        },
	};
	return docs;
}
