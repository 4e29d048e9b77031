// The documents' Lua table on its hot paths, each beside its plain floor in the
// same run: element:GetAttribute("x") from Lua against calls of a bare C
// function returning a string (budget 4x), and reading items[i].name of a
// 1,000-row data model through the variable definition's Child and Get
// against a C loop of raw gets over the same tables (budget 3x). The library
// runs on a render interface that draws nothing.
#include "BenchSmoke.h"
#include "Interface/UIDocs/Lua/SolLuaDataModel.h"
#include "Interface/UIDocs/Lua/SolLuaPlugin.h"
#include "lib/lua/include/lauxlib.h"
#include "lib/lua/include/lualib.h"
#include "lib/uidoc/Context.h"
#include "lib/uidoc/Core.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/RenderInterface.h"
#include "lib/uidoc/SystemInterface.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

namespace {
// Hands out the handle 1 for whatever is compiled, loaded or generated. Nothing stands behind it,
// so drawing and releasing have nothing to do, and the timings hold no rendering work.
class CNullRenderer : public Rml::RenderInterface {
public:
	Rml::CompiledGeometryHandle CompileGeometry(Rml::Span<const Rml::Vertex>, Rml::Span<const int>) override
	{
		return 1;
	}
	void RenderGeometry(Rml::CompiledGeometryHandle, Rml::Vector2f, Rml::TextureHandle) override {}
	void ReleaseGeometry(Rml::CompiledGeometryHandle) override {}
	Rml::TextureHandle LoadTexture(Rml::Vector2i&, const std::string&) override { return 1; }
	Rml::TextureHandle GenerateTexture(Rml::Span<const Rml::byte>, Rml::Vector2i) override { return 1; }
	void ReleaseTexture(Rml::TextureHandle) override {}
	void EnableScissorRegion(bool) override {}
	void SetScissorRegion(Rml::Rectanglei) override {}
};

// Drops the library's messages, so that no log output mixes with the benchmark's results.
class CQuietSystem : public Rml::SystemInterface {
public:
	bool LogMessage(Rml::Log::Type, const Rml::String&) override { return true; }
};

/// The library with one context, a Lua state with the table, a document in `e`'s parent.
class CBenchHost {
public:
	CBenchHost()
	{
		// The interfaces must be in place before Initialise, and the library must be running
		// before a context can be created.
		Rml::SetSystemInterface(&system);
		Rml::SetRenderInterface(&renderer);
		Rml::Initialise();
		context = Rml::CreateContext("bench", {64, 64});
		L = luaL_newstate();
		// Each opener is run through lua_call, as Lua expects of library openers, rather than
		// called directly from C. Only these four libraries are there for the benchmark scripts.
		for (lua_CFunction open : {luaopen_base, luaopen_table, luaopen_string, luaopen_math}) {
			lua_pushcfunction(L, open);
			lua_call(L, 0, 0);
		}
		plugin = Rml::SolLua::Initialise(L, "rmlDocumentId");
		document = context->LoadDocumentFromMemory("<rml><body><div id='e' x='value'/></body></rml>", "bench.rml");
		// Push leaves the object on the stack and lua_setglobal takes it off again. The scripts
		// below rely on the globals `e` and `ctx` under just these names.
		Rml::SolLua::PushElement(L, document->GetElementById("e"));
		lua_setglobal(L, "e");
		Rml::SolLua::PushContext(L, context);
		lua_setglobal(L, "ctx");
	}
	~CBenchHost()
	{
		// Close only asks for the document to go; the context's next Update lets go of it. The Lua
		// state is closed before Shutdown, so finalizers that lua_close runs still find the
		// library up.
		document->Close();
		context->Update();
		Rml::UnregisterPlugin(plugin);
		lua_close(L);
		Rml::Shutdown();
	}
	CBenchHost(const CBenchHost&) = delete;
	CBenchHost& operator=(const CBenchHost&) = delete;

	// Compiles and runs a chunk with no arguments or results, so a successful run leaves the stack
	// as it was. A syntax or runtime error becomes an exception with Lua's message, which ends the
	// benchmark instead of timing a broken loop.
	void Run(const std::string& code) const
	{
		if (luaL_loadbuffer(L, code.data(), code.size(), "=bench") != 0 || lua_pcall(L, 0, 0, 0) != 0)
			throw std::runtime_error(lua_tostring(L, -1));
	}

	// The library is given the addresses of these two members. They outlive the destructor's body,
	// and with it the call to Shutdown.
	CQuietSystem system;
	CNullRenderer renderer;
	Rml::Context* context = nullptr;
	Rml::ElementDocument* document = nullptr;
	Rml::SolLua::SolLuaPlugin* plugin = nullptr;
	lua_State* L = nullptr;
};

// Pushes the same five characters that the attribute `x` holds and ignores its arguments, so it
// costs a C call and a string push. The 1 returned is the number of results.
int BareString(lua_State* L)
{
	lua_pushlstring(L, "value", 5);
	return 1;
}

int64_t Calls()
{
	return tarnel::bench::Size<int64_t>(1000000, 1000);
}

void BM_GetAttribute(benchmark::State& state)
{
	CBenchHost host;
	// The loop runs inside Lua, so one compile and one protected call per iteration are spread
	// over all its calls.
	const std::string loop = "for i = 1, " + std::to_string(Calls()) + " do e:GetAttribute('x') end";
	for (auto _ : state)
		host.Run(loop);
	state.SetItemsProcessed(state.iterations() * Calls());
}
BENCHMARK(BM_GetAttribute)->Unit(benchmark::kMillisecond);

void BM_GetAttribute_PlainCFunction(benchmark::State& state)
{
	CBenchHost host;
	lua_register(host.L, "bare", BareString);
	// Passes the same two arguments that `e:GetAttribute('x')` passes, counting the element
	// itself.
	const std::string loop = "for i = 1, " + std::to_string(Calls()) + " do bare(e, 'x') end";
	for (auto _ : state)
		host.Run(loop);
	state.SetItemsProcessed(state.iterations() * Calls());
}
BENCHMARK(BM_GetAttribute_PlainCFunction)->Unit(benchmark::kMillisecond);

constexpr int Rows = 1000;

// Fills rows named row1 to row1000 and opens them as the data model `m`. `model` is deliberately
// not a local: as a global it can be reached by later chunks.
void OpenRows(CBenchHost& host)
{
	host.Run("local items = {} for i = 1, " + std::to_string(Rows) +
	         " do items[i] = {name = 'row' .. i} end model = ctx:OpenDataModel('m', {items = items})");
}

void BM_ModelRowNames(benchmark::State& state)
{
	CBenchHost host;
	OpenRows(host);
	auto model = Rml::SolLua::datamodel::Find(host.context, "m");
	// A variable pairs a definition with a pointer to the data, here the model's own entry for
	// `items`, so the model must stay open while it is used.
	const Rml::DataVariable items(model->objectDef.get(), &model->references.at("items"));
	// Built once, so the loop does not pay for making the key's string.
	const Rml::DataAddressEntry name(std::string("name"));
	Rml::Variant value;
	for (auto _ : state) {
		for (int i = 0; i < Rows; ++i) {
			// Rows are addressed from 0 here, 0 to 999, while the raw loop below uses Lua's own 1
			// to 1000.
			items.Child(Rml::DataAddressEntry(i)).Child(name).Get(value);
			benchmark::DoNotOptimize(value);
		}
	}
	state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_ModelRowNames)->Unit(benchmark::kMicrosecond);

void BM_ModelRowNames_PlainRawGets(benchmark::State& state)
{
	CBenchHost host;
	OpenRows(host);
	lua_State* L = host.L;
	// Fetches the table behind the model, so that the raw gets read the rows directly.
	host.Run("rows = model.__GetTable().items");
	lua_getglobal(L, "rows");
	// An absolute index, which still names the table when the loop pushes values above it.
	const int rows = lua_gettop(L);
	for (auto _ : state) {
		for (int i = 1; i <= Rows; ++i) {
			lua_rawgeti(L, rows, i);
			lua_pushstring(L, "name");
			// Replaces the key on top with the row's value, which leaves two slots, row and name,
			// for the pop at the end.
			lua_rawget(L, -2);
			size_t len = 0;
			const char* s = lua_tolstring(L, -1, &len);
			// Copies the text, as the pointer is only sure to be valid while the string is on the
			// stack.
			benchmark::DoNotOptimize(std::string(s, len));
			lua_pop(L, 2);
		}
	}
	lua_settop(L, 0);
	state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_ModelRowNames_PlainRawGets)->Unit(benchmark::kMicrosecond);
} // namespace
