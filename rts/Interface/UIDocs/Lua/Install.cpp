// Fills the backend's Lua seam and the Lua handles' hook with this plugin while
// the program starts, so that LuaUI's state gets the documents' table.
#include "Lua/Synced/LuaUIHooks.h"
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
	InstallHooks(SLuaUIDocHooks{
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
	});
	return true;
}();
} // namespace
