// The host of the document library's fuzz programs: files served from
// memory, a render interface that hands out handles and draws nothing, a
// silent system interface, one context with the test font, started once per
// process. Single-threaded (one fuzz input at a time).
#pragma once

#include "../MemoryFiles.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/Core.h"
#include "lib/uidoc/FileInterface.h"
#include "lib/uidoc/RenderInterface.h"
#include "lib/uidoc/SystemInterface.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace uidocfuzz {
/// Hands out handles and draws nothing; checks that what is drawn was made.
class Renderer : public Rml::RenderInterface {
public:
	// Shared by all kinds of handle and starting at 1, so 0 is not handed out.
	uintptr_t next = 1;
	Rml::CompiledGeometryHandle CompileGeometry(Rml::Span<const Rml::Vertex> v, Rml::Span<const int> indices) override
	{
		// An index outside the vertices stops the process at once, which the fuzzer reports as a
		// crash with the input that caused it.
		for (int i : indices)
			if (i < 0 || size_t(i) >= v.size())
				__builtin_trap();
		return next++;
	}
	void RenderGeometry(Rml::CompiledGeometryHandle, Rml::Vector2f, Rml::TextureHandle) override {}
	void ReleaseGeometry(Rml::CompiledGeometryHandle) override {}
	Rml::TextureHandle LoadTexture(Rml::Vector2i& d, const std::string&) override
	{
		// Every source loads, as an 8 by 8 texture, so image code runs whatever name the input
		// gives.
		d = {8, 8};
		return next++;
	}
	Rml::TextureHandle GenerateTexture(Rml::Span<const Rml::byte> s, Rml::Vector2i d) override
	{
		if (s.size() != size_t(d.x) * size_t(d.y) * 4)
			__builtin_trap();
		return next++;
	}
	void ReleaseTexture(Rml::TextureHandle) override {}
	void EnableScissorRegion(bool) override {}
	void SetScissorRegion(Rml::Rectanglei) override {}
	Rml::CompiledFilterHandle CompileFilter(const std::string&, const Rml::Dictionary&) override { return next++; }
	Rml::CompiledShaderHandle CompileShader(const std::string&, const Rml::Dictionary&) override { return next++; }
	Rml::CompiledFilterHandle SaveLayerAsMaskImage() override { return next++; }
};

/// Data-model values for documents that bind to the model "m".
struct Value {
	Rml::Variant scalar;
	std::vector<Value> list;
	std::map<std::string, Value> members;
};

// One stateless definition serves the whole tree: the pointer passed in is always a Value, and
// Child pairs this same definition with the address of the nested node. Set replaces only the
// scalar and leaves list and members alone.
class ValueDefinition : public Rml::VariableDefinition {
public:
	ValueDefinition() : Rml::VariableDefinition(Rml::DataVariableType::Scalar) {}
	bool Get(void* p, Rml::Variant& out) override
	{
		out = static_cast<Value*>(p)->scalar;
		return true;
	}
	bool Set(void* p, const Rml::Variant& in) override
	{
		static_cast<Value*>(p)->scalar = in;
		return true;
	}
	int Size(void* p) override { return int(static_cast<Value*>(p)->list.size()); }
	Rml::DataVariable Child(void* p, const Rml::DataAddressEntry& a) override
	{
		Value* v = static_cast<Value*>(p);
		// An index of 0 or more selects from the list, and a negative one means the entry is a
		// name. For items[1].name the first step picks list[1] and the second finds "name", which
		// holds "x"; items[3] is past the end and yields an empty variable.
		if (a.index >= 0)
			return a.index < int(v->list.size()) ? Rml::DataVariable(this, &v->list[size_t(a.index)]) : Rml::DataVariable();
		const auto it = v->members.find(a.name);
		return it == v->members.end() ? Rml::DataVariable() : Rml::DataVariable(this, &it->second);
	}
};

struct Host {
	Rml::SystemInterface system;
	uidoctest::MemoryFiles files;
	Renderer renderer;
	Rml::Context* context = nullptr;
	Host()
	{
		Rml::SetSystemInterface(&system);
		Rml::SetFileInterface(&files);
		Rml::SetRenderInterface(&renderer);
		Rml::Initialise();
		std::ifstream in(std::string(TARNEL_UIDOC_FONT_DIR) + "/DejaVuSans.ttf", std::ios::binary);
		std::stringstream bytes;
		bytes << in.rdbuf();
		files.Add("font.ttf", bytes.str());
		Rml::LoadFontFace("font.ttf", true);
		context = Rml::CreateContext("fuzz", {640, 480});
		// Each variable first holds its own name as text; n is then overwritten with the number 2,
		// and items also gets three entries numbered 0 to 2.
		for (const char* name : {"n", "s", "c", "a", "b", "items"})
			values[name].scalar = Rml::Variant(std::string(name));
		values["n"].scalar = Rml::Variant(2);
		for (int i = 0; i < 3; ++i) {
			Value item;
			item.scalar = Rml::Variant(i);
			item.members["name"].scalar = Rml::Variant(std::string("x"));
			values["items"].list.push_back(item);
		}
		Rml::DataModelConstructor m = context->CreateDataModel("m");
		// The model keeps the addresses of these nodes, so the loop must take references, not
		// copies. A std::map does not move its nodes when others are added.
		for (auto& [name, value] : values)
			m.BindVariable(name, Rml::DataVariable(&definition, &value));
		// The callback marks n as changed without altering it, which makes its bindings refresh.
		m.BindEventCallback("f", [](Rml::DataModelHandle h, Rml::Event&, const Rml::VariantList&) { h.DirtyVariable("n"); });
	}
	ValueDefinition definition;
	std::map<std::string, Value> values;
};

inline Host& GetHost()
{
	// Built on the first call and reused for later inputs, so library start-up and font loading
	// are paid for once.
	static Host host;
	return host;
}

/// Input, layout and drawing over whatever is loaded.
inline void Exercise(Rml::Context& c)
{
	// Layout has to exist before the pointer can hit anything, so an update and a frame come
	// before the first click. That click may focus a field for the text and the backspace that
	// follow.
	c.Update();
	c.Render();
	c.ProcessMouseMove(20, 20, 0);
	c.ProcessMouseButtonDown(0, 0);
	c.ProcessMouseButtonUp(0, 0);
	c.ProcessTextInput("ab\n");
	c.ProcessKeyDown(Rml::Input::KI_BACK, 0);
	c.ProcessMouseWheel(2.0f, 0);
	c.ProcessMouseMove(300, 200, 0);
	c.ProcessMouseButtonDown(0, 0);
	c.ProcessMouseButtonUp(0, 0);
	c.Update();
	c.Render();
	// The context is reused, so the pointer is taken away to keep hover from carrying over to the
	// next input.
	c.ProcessMouseLeave();
}
} // namespace uidocfuzz
