// Bytes as a sequence of calls into the documents' Lua table on a loaded
// document: each call picks an object met so far (the document, its context,
// its elements, styles, values and whatever calls returned), a member name,
// a way to use it (method call, read, write, global function) and arguments
// from a pool of awkward values. The library runs on a render interface that
// draws nothing; one Lua state per input.
#include "Interface/UIDocs/Lua/SolLuaDataModel.h"
#include "Interface/UIDocs/Lua/SolLuaDocument.h"
#include "Interface/UIDocs/Lua/SolLuaPlugin.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"
#include "lib/uidoc/Context.h"
#include "lib/uidoc/Core.h"
#include "lib/uidoc/RenderInterface.h"
#include "lib/uidoc/SystemInterface.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
// Answers the library without drawing. Geometry and textures share one counter, so no two of their
// handles are equal.
class CNullRenderer : public Rml::RenderInterface {
public:
	Rml::CompiledGeometryHandle CompileGeometry(Rml::Span<const Rml::Vertex>, Rml::Span<const int>) override
	{
		return next++;
	}
	void RenderGeometry(Rml::CompiledGeometryHandle, Rml::Vector2f, Rml::TextureHandle) override {}
	void ReleaseGeometry(Rml::CompiledGeometryHandle) override {}
	Rml::TextureHandle LoadTexture(Rml::Vector2i& d, const std::string&) override
	{
		// Any name counts as an 8 by 8 image, so no texture load fails and no file is read.
		d = {8, 8};
		return next++;
	}
	Rml::TextureHandle GenerateTexture(Rml::Span<const Rml::byte>, Rml::Vector2i) override { return next++; }
	void ReleaseTexture(Rml::TextureHandle) override {}
	void EnableScissorRegion(bool) override {}
	void SetScissorRegion(Rml::Rectanglei) override {}

private:
	// Starts at 1 because the library takes a zero handle as a failure or as no texture.
	uintptr_t next = 1;
};

/// Keeps the library's log out of the fuzzer's output.
class CQuietSystem : public Rml::SystemInterface {
public:
	// True tells the library to carry on after the message; false would ask it to break into a
	// debugger.
	bool LogMessage(Rml::Log::Type, const Rml::String&) override { return true; }
};

// Holds the library and one context for the whole run. The library keeps plain pointers to both
// interfaces, so they must live as long as it does. The context is shared by successive inputs,
// which is why each input has to empty it before it returns.
struct SHost {
	CQuietSystem system;
	CNullRenderer renderer;
	Rml::Context* context = nullptr;
	SHost()
	{
		// The interfaces are set before Initialise, which already needs them, and the context can
		// be made only after it.
		Rml::SetSystemInterface(&system);
		Rml::SetRenderInterface(&renderer);
		Rml::Initialise();
		context = Rml::CreateContext("fuzz", {200, 150});
	}
};

// Has elements for the typed views the driver asks for: form controls, a select, a tab set, a
// progress bar and text. The scroll box is 10px high with three paragraphs in it, so it overflows.
// The script sets count before a click adds to it, and data-model='m' needs a model of that name.
constexpr const char* Document = R"(<rml><head><style>
div { display: block; width: 50px; height: 20px; } #s { overflow: scroll; height: 10px; }
</style><script>count = 0</script></head><body id='b'>
<div id='a' class='x y' onclick='count = count + 1'>text<p>one</p></div>
<div id='s'><p>1</p><p>2</p><p>3</p></div>
<form id='f'><input id='i' type='text' value='v'/><input type='checkbox' name='c'/>
<select id='sel'><option value='o1'>1</option><option>2</option></select><textarea id='t'>x</textarea></form>
<div data-model='m'><p data-for='v : list'>{{v}}</p><p data-event-click='f(1)'>{{a}}</p></div>
<tabset id='tabs'><tab>A</tab><panel>a</panel></tabset><progress id='pr' value='0.5'/>
</body></rml>)";

// Takes the input, the document and the context as chunk arguments. Each round draws an object, a
// name, a mode and 0 to 3 arguments. Mode 0 calls a method, 1 reads, 2 writes and 3 calls a member
// of RmlUi without the object. Past the end of the input byte() gives 0, so a round that has begun
// can finish. pcall keeps an error inside its round, and unpack with explicit bounds passes nil
// arguments too. Results join the pool until it holds 96, and about one round in 16 collects
// garbage, which exposes objects that live too briefly.
constexpr const char* Driver = R"(
local input, doc, ctx = ...
local pos = 0
local function byte() pos = pos + 1 return string.byte(input, pos) or 0 end
local As = RmlUi.Element.As
local pool = {doc, ctx, M, doc.style, RmlUi, As, RmlUi.Colourb.new(1, 2, 3), RmlUi.Colourf.new(),
	RmlUi.Vector2f.new(1, 2), RmlUi.Vector2i.new(3, 4), doc:CreateElement('option'), doc:CreateTextNode('t')}
for _, e in pairs(doc:QuerySelectorAll('*')) do pool[#pool + 1] = e end
local names = {'AddEventListener', 'AppendChild', 'Blur', 'Click', 'DispatchEvent', 'Focus', 'GetAttribute',
	'GetElementById', 'GetElementsByTagName', 'QuerySelector', 'QuerySelectorAll', 'Matches', 'HasAttribute',
	'HasChildNodes', 'InsertBefore', 'IsClassSet', 'RemoveAttribute', 'RemoveChild', 'ReplaceChild',
	'ScrollIntoView', 'SetAttribute', 'SetClass', 'GetElementsByClassName', 'Clone', 'Closest', 'SetPseudoClass',
	'IsPseudoClassSet', 'ArePseudoClassesSet', 'GetActivePseudoClasses', 'IsPointWithinElement',
	'ProcessDefaultAction', 'IsVisible', 'GetValue', 'GetChild', 'class_name', 'id', 'inner_rml', 'scroll_left',
	'scroll_top', 'attributes', 'child_nodes', 'first_child', 'last_child', 'next_sibling', 'parent_node',
	'owner_document', 'style', 'tag_name', 'address', 'width', 'height', 'color', 'PullToFront', 'Show', 'Hide',
	'Close', 'CreateElement', 'CreateTextNode', 'ReloadStyleSheet', 'LoadInlineScript', 'UpdateDocument',
	'AppendToStyleSheet', 'title', 'context', 'url', 'modal', 'widget', 'LoadDocument', 'CreateDocument',
	'GetDocument', 'Update', 'UnloadDocument', 'ProcessMouseMove', 'ProcessMouseButtonDown',
	'ProcessMouseButtonUp', 'ProcessMouseWheel', 'ProcessKeyDown', 'ProcessTextInput', 'GetElementAtPoint',
	'documents', 'dimensions', 'dp_ratio', 'name', 'root_element', 'OpenDataModel', 'RemoveDataModel', 'red',
	'alpha', 'rgba', 'x', 'y', 'magnitude', 'new', 'text', 'value', 'checked', 'size', 'maxlength', 'max', 'Add',
	'Remove', 'RemoveAll', 'options', 'selection', 'Submit', 'disabled', 'SetSelection', 'GetSelection',
	'active_tab', 'num_tabs', 'SetTab', 'SetPanel', 'RemoveTab', 'Document', 'ElementFormControlInput',
	'ElementFormControlSelect', 'ElementText', 'ElementTabSet', 'ElementForm', 'key_identifier', 'contexts',
	'AddTranslationString', 'GetContext', 'RemoveContext', 'RegisterEventType', 'element', 'size', 'at', 'add',
	'insert', 'erase', 'clear', 'find', 'index_of', 'empty', 'a', 'list', 'z', 'f', '__SetDirty', '__raw',
	'__GetTable', '__len', '__ipairs'}
local strings = {'', 'div', '100px', 'width', 'click', '<p>x</p><div id="n">y</div>', '#a', 'p', 'value',
	'checked', 'x', 'load', 'mouseover', 'body', 'option', 'z\0z', 'return 1', 'count = count + 1', 'if then',
	'div { width: 5px; }', 'fuzz', 'tabchange', 'm', 'a', 'list'}
local numbers = {0, 1, -1, 2.5, 1e30, -2147483648, 0 / 0, 1 / 0, 255, 256, 3}
local function value()
	local b = byte() % 10
	if b == 0 then return nil
	elseif b == 1 then return numbers[byte() % #numbers + 1]
	elseif b == 2 then return strings[byte() % #strings + 1]
	elseif b == 3 then return byte() % 2 == 0
	elseif b <= 6 then return pool[byte() % #pool + 1]
	elseif b == 7 then
		if byte() % 2 == 0 then return {} end
		return {a = 1, list = {1, 2, {z = 'x'}}, f = function(event) local _ = event and event.type end}
	elseif b == 8 then return function(event, element) if event then local _ = event.type end end
	else return doc:CreateElement(strings[byte() % #strings + 1]) end
end
while pos < #input do
	local obj = pool[byte() % #pool + 1]
	local name = names[byte() % #names + 1]
	local mode = byte() % 4
	local n = byte() % 4
	local args = {}
	for i = 1, n do args[i] = value() end
	local ok, r = pcall(function()
		if mode == 0 then return obj[name](obj, unpack(args, 1, n))
		elseif mode == 1 then return obj[name]
		elseif mode == 2 then obj[name] = args[1]
		else return RmlUi[name](unpack(args, 1, n)) end
	end)
	if ok and (type(r) == 'userdata' or type(r) == 'table') and #pool < 96 then pool[#pool + 1] = r end
	if byte() % 16 == 0 then collectgarbage() end
end
)";

// Opens the base, table, string and math libraries and no others, so the scripts find no os or io
// table. Each opener is called through Lua with no results kept, which leaves the stack empty.
lua_State* NewState()
{
	lua_State* L = luaL_newstate();
	for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_string, luaopen_math}) {
		lua_pushcfunction(L, open);
		lua_call(L, 0, 0);
	}
	return L;
}
} // namespace

// Runs one input from start to end: bind a new state, open the model, load the document, run the
// driver, push some input events through the context, then take everything down in a fixed order.
// The context outlives the call, so a document or model left behind would change how the next
// input behaves.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	// Built at the first input and kept, so the library starts once for the whole run.
	static SHost host;
	// Bounds the time for one input. It returns before anything is created, so there is nothing to
	// release.
	if (size > 4096)
		return 0;
	lua_State* L = NewState();
	Rml::SolLua::SolLuaPlugin* plugin = Rml::SolLua::Initialise(L, "rmlDocumentId");
	Rml::SolLua::PushContext(L, host.context);
	lua_setglobal(L, "ctx");
	// The model must exist before the document is loaded, since data-model='m' is bound while the
	// elements are built. The global M also puts it into the driver's pool.
	const char* prelude = "M = ctx:OpenDataModel('m', {a = 1, list = {1, 2}, f = function(event, x) end})";
	if (luaL_loadbuffer(L, prelude, std::char_traits<char>::length(prelude), "=prelude") == 0)
		lua_pcall(L, 0, 0, 0);
	// Clears the error message that a failed load or call would leave on the stack.
	lua_settop(L, 0);
	Rml::ElementDocument* document = host.context->LoadDocumentFromMemory(Document, "fuzz.rml");
	if (document != nullptr) {
		// The driver can close or unload the document, and an update then destroys it. The
		// observer turns null in that case, where a plain pointer would dangle.
		const Rml::ObserverPtr<Rml::Element> alive = document->GetObserverPtr();
		document->Show();
		if (luaL_loadbuffer(L, Driver, std::char_traits<char>::length(Driver), "=driver") == 0) {
			// Pushed with its size, since the input may contain zero bytes. The three pushes
			// follow the order in which the driver unpacks its arguments.
			lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
			// The type is named so that the driver gets the document's own members and not just
			// those of an element.
			Rml::SolLua::PushElement(L, document, Rml::SolLua::types::Document);
			Rml::SolLua::PushContext(L, host.context);
			lua_pcall(L, 3, 0, 0);
		}
		lua_settop(L, 0);
		// Lays out what the driver left behind, then moves to (10, 10) and clicks, so that
		// handlers and changed elements also meet events and drawing after the script has ended.
		host.context->Update();
		host.context->ProcessMouseMove(10, 10, 0);
		host.context->ProcessMouseButtonDown(0, 0);
		host.context->ProcessMouseButtonUp(0, 0);
		host.context->Render();
		// The cast holds because the observer was taken from this very document.
		if (Rml::Element* d = alive.get())
			static_cast<Rml::ElementDocument*>(d)->Close();
	}
	// The plugin lets go of its Lua items first, while the state is open and the documents still
	// exist. The unloading and the update after it then remove what is left in the context, and
	// only then is the plugin unregistered.
	plugin->RemoveLuaItems();
	host.context->UnloadAllDocuments();
	host.context->Update();
	Rml::UnregisterPlugin(plugin);
	// What the backend's update does after a removal: the removed models go, then
	// the records behind them.
	host.context->Update();
	Rml::SolLua::datamodel::FreeReleased();
	Rml::SolLua::FreeDetachedListeners();
	// The state is closed last, after the model records and listeners that came from it have been
	// freed.
	lua_close(L);
	return 0;
}
