// The document library's hot paths beside plain baselines in the same run:
// style resolution of 1,000 elements under 300 rules against matching every
// rule with every element; an unchanged frame against replaying the render
// calls it makes.
#include "BenchSmoke.h"
#include "lib/uidoc/MemoryFiles.h"

#include "lib/uidoc/Context.h"
#include "lib/uidoc/Core.h"
#include "lib/uidoc/ElementDocument.h"
#include "lib/uidoc/FileInterface.h"
#include "lib/uidoc/RenderInterface.h"
#include "lib/uidoc/Selector.h"
#include "lib/uidoc/StyleSheet.h"
#include "lib/uidoc/SystemInterface.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>

namespace {
/// Does nothing with what it receives, so that both sides of a comparison pay only
/// for reaching it.
class NullRenderer : public Rml::RenderInterface {
public:
	// Geometry and generated textures share this counter. It starts at 1, so neither gets the 0
	// that LoadTexture returns.
	uintptr_t next = 1;
	// A checksum more than a count: drawing handle 5 and then setting a scissor region adds 6. The
	// benchmarks read it at the end so that the additions cannot be optimized away.
	uint64_t draws = 0;
	Rml::CompiledGeometryHandle CompileGeometry(Rml::Span<const Rml::Vertex>, Rml::Span<const int>) override { return next++; }
	void RenderGeometry(Rml::CompiledGeometryHandle g, Rml::Vector2f, Rml::TextureHandle) override { draws += g; }
	void ReleaseGeometry(Rml::CompiledGeometryHandle) override {}
	Rml::TextureHandle LoadTexture(Rml::Vector2i&, const std::string&) override { return 0; }
	Rml::TextureHandle GenerateTexture(Rml::Span<const Rml::byte>, Rml::Vector2i) override { return next++; }
	void ReleaseTexture(Rml::TextureHandle) override {}
	void EnableScissorRegion(bool) override { ++draws; }
	void SetScissorRegion(Rml::Rectanglei) override { ++draws; }
};

/// Records a frame's calls, to replay them against the null renderer.
class Recorder : public NullRenderer {
public:
	struct Call {
		// 0 is RenderGeometry, 1 EnableScissorRegion and 2 SetScissorRegion; the switch in
		// BM_ReplayRecordedFrame relies on these values. Fields an operation does not use stay
		// zero.
		int op;
		uintptr_t handle;
		Rml::Vector2f translation;
		uintptr_t texture;
		Rml::Rectanglei rect;
		bool flag;
	};
	std::vector<Call> calls;
	// While this is false, draw and scissor calls are dropped, so warm-up frames leave no trace in
	// the list.
	bool recording = false;
	void RenderGeometry(Rml::CompiledGeometryHandle g, Rml::Vector2f t, Rml::TextureHandle tex) override
	{
		if (recording)
			calls.push_back({0, g, t, tex, {}, false});
	}
	void EnableScissorRegion(bool e) override
	{
		if (recording)
			calls.push_back({1, 0, {}, 0, {}, e});
	}
	void SetScissorRegion(Rml::Rectanglei r) override
	{
		if (recording)
			calls.push_back({2, 0, {}, 0, r, false});
	}
};

/// Forwards to whichever renderer the phase of the benchmark wants.
class SwitchRenderer : public Rml::RenderInterface {
public:
	// Must be set before the first call, since each method dereferences it unchecked; Host does so
	// before it registers the renderer.
	Rml::RenderInterface* target = nullptr;
	Rml::CompiledGeometryHandle CompileGeometry(Rml::Span<const Rml::Vertex> v, Rml::Span<const int> i) override
	{
		return target->CompileGeometry(v, i);
	}
	void RenderGeometry(Rml::CompiledGeometryHandle g, Rml::Vector2f t, Rml::TextureHandle x) override
	{
		target->RenderGeometry(g, t, x);
	}
	void ReleaseGeometry(Rml::CompiledGeometryHandle g) override { target->ReleaseGeometry(g); }
	Rml::TextureHandle LoadTexture(Rml::Vector2i& d, const std::string& s) override { return target->LoadTexture(d, s); }
	Rml::TextureHandle GenerateTexture(Rml::Span<const Rml::byte> s, Rml::Vector2i d) override
	{
		return target->GenerateTexture(s, d);
	}
	void ReleaseTexture(Rml::TextureHandle t) override { target->ReleaseTexture(t); }
	void EnableScissorRegion(bool e) override { target->EnableScissorRegion(e); }
	void SetScissorRegion(Rml::Rectanglei r) override { target->SetScissorRegion(r); }
};

struct Host {
	Rml::SystemInterface system;
	uidoctest::MemoryFiles files;
	Recorder recorder;
	NullRenderer null;
	SwitchRenderer renderer;
	Rml::Context* context = nullptr;
	Host()
	{
		renderer.target = &recorder;
		Rml::SetSystemInterface(&system);
		Rml::SetFileInterface(&files);
		Rml::SetRenderInterface(&renderer);
		Rml::Initialise();
		// The library reads through the in-memory file interface, so the font is first copied from
		// disk into it under the name that LoadFontFace then asks for.
		std::ifstream in(std::string(TARNEL_UIDOC_FONT_DIR) + "/DejaVuSans.ttf", std::ios::binary);
		std::stringstream bytes;
		bytes << in.rdbuf();
		files.Add("font.ttf", bytes.str());
		Rml::LoadFontFace("font.ttf", true);
		context = Rml::CreateContext("bench", {1920, 1080});
	}
};

// Built on the first call and shared by the benchmarks, so renderer state and loaded documents
// carry over from one to the next unless they are reset.
Host& GetHost()
{
	static Host host;
	return host;
}

/// 300 rules over ids, classes, types, attributes, pseudo-classes and combinators.
std::string Sheet()
{
	std::string s;
	for (int i = 0; i < 100; ++i)
		s += ".c" + std::to_string(i) + " { width: " + std::to_string(10 + i) + "px; height: 4px; }\n";
	// Starting at 100000 keeps the colour at six digits, from #100000 to #100099.
	for (int i = 0; i < 100; ++i)
		s += ".row .k" + std::to_string(i) + " { margin-left: 1px; color: #" + std::to_string(100000 + i) + "; }\n";
	// These ids reach only the first 50 rows, e0 to e49.
	for (int i = 0; i < 50; ++i)
		s += "#e" + std::to_string(i) + " > span { padding: 1px; }\n";
	// Each of these blocks has two selectors, so the 300 blocks hold 350 selectors in total.
	for (int i = 0; i < 50; ++i)
		s += "span[data-k=\"" + std::to_string(i) + "\"]:first-child, div.row:hover span.k" + std::to_string(i) +
			 " { border-left-width: 1px; }\n";
	return s;
}

/// 100 rows of a div and nine spans: 1,000 elements.
std::string Body(int rows, bool text)
{
	std::string s;
	for (int r = 0; r < rows; ++r) {
		s += "<div id=\"e" + std::to_string(r) + "\" class=\"row c" + std::to_string(r % 100) + "\">";
		for (int j = 0; j < 9; ++j) {
			// Row 7, span 5 gives 7 * 9 + 5 = 68, so the classes are k68 and c75 and data-k is 18.
			// The wrap at 100 keeps the class names within those the sheet defines.
			const int k = (r * 9 + j) % 100;
			s += "<span class=\"k" + std::to_string(k) + " c" + std::to_string((k + 7) % 100) + "\" data-k=\"" +
				 std::to_string(k % 50) + "\" style=\"display: inline-block; background-color: #203040\">" +
				 (text && j == 0 ? "Label" : "") + "</span>";
		}
		s += "</div>";
	}
	return s;
}

// Replaces whatever document an earlier benchmark left in the shared context. The context owns the
// result, so the pointer must not be used after the next call of this function.
Rml::ElementDocument* LoadBenchDocument(bool text)
{
	Host& host = GetHost();
	host.context->UnloadAllDocuments();
	host.context->Update();
	const int rows = tarnel::bench::Size(100, 10);
	Rml::ElementDocument* doc = host.context->LoadDocumentFromMemory(
		"<rml><head><style>" + Sheet() + "</style></head><body>" + Body(rows, text) + "</body></rml>", "bench.rml");
	doc->Show();
	// Brings the new document up to date here, so that the first timed iteration does not pay for
	// it.
	host.context->Update();
	return doc;
}

/// The library's resolution of every element's declared properties: the rules
/// indexed under its names and passed by the filter of its ancestors, merged in order.
size_t ResolveTree(const Rml::StyleSheet& sheet, Rml::Element& e, Rml::AncestorFilter& filter)
{
	// Slots start null, and those still null afterwards are properties that no rule declares.
	// Their count only gives the caller a result to keep alive.
	std::array<const Rml::Property*, Rml::NumPropertyIds> winners{};
	sheet.ResolveProperties(e, &filter, winners);
	size_t count = static_cast<size_t>(std::count(winners.begin(), winners.end(), nullptr));
	// Pushed after e itself is resolved, so the filter holds just the ancestors of the element
	// being resolved. The Pop below restores it for e's siblings; an unbalanced pair would filter
	// them by the wrong ancestors.
	filter.Push(e);
	for (int i = 0; i < e.GetNumChildren(); ++i)
		count += ResolveTree(sheet, *e.GetChild(i), filter);
	filter.Pop();
	return count;
}

void BM_StyleResolution(benchmark::State& state)
{
	Rml::ElementDocument* doc = LoadBenchDocument(false);
	const Rml::StyleSheet* sheet = doc->GetStyleSheet();
	for (auto _ : state) {
		Rml::AncestorFilter filter;
		benchmark::DoNotOptimize(ResolveTree(*sheet, *doc, filter));
	}
}
BENCHMARK(BM_StyleResolution)->Unit(benchmark::kMicrosecond);

/// The whole restyle of the document, computed values and change tracking included
/// (no baseline: for scale).
void BM_StyleUpdateDocument(benchmark::State& state)
{
	Rml::ElementDocument* doc = LoadBenchDocument(false);
	for (auto _ : state) {
		// Without marking the style dirty again, later iterations would find nothing left to
		// restyle.
		Rml::ElementAccess::DirtyStyle(*doc, true);
		doc->UpdateStyleOnly();
		benchmark::ClobberMemory();
	}
}
BENCHMARK(BM_StyleUpdateDocument)->Unit(benchmark::kMicrosecond);

/// The floor the index is measured against: each rule matched against each element,
/// the winners merged in order.
void BM_StyleResolutionNaive(benchmark::State& state)
{
	Rml::ElementDocument* doc = LoadBenchDocument(false);
	const Rml::StyleSheet* sheet = doc->GetStyleSheet();
	Rml::ElementList all;
	doc->QuerySelectorAll(all, "*");
	// QuerySelectorAll returns descendants only. The document is added by hand so that this loop
	// covers the root as ResolveTree does.
	all.push_back(doc);
	// Kept outside the loops because clear() retains the capacity, which spares an allocation per
	// element.
	std::vector<const Rml::StyleSheet::RuleEntry*> matched;
	for (auto _ : state) {
		size_t count = 0;
		for (Rml::Element* e : all) {
			if (e->IsTextNode())
				continue;
			matched.clear();
			for (const Rml::StyleSheet::RuleEntry& r : sheet->GetRules())
				if (r.rule->selector.Matches(*e))
					matched.push_back(&r);
			// Ascending specificity, with ties left in the order of GetRules, because the merge
			// below lets the last writer win. An unstable sort could pick a different winner among
			// equal rules.
			std::stable_sort(matched.begin(), matched.end(), [](auto a, auto b) {
				return a->rule->selector.specificity < b->rule->selector.specificity;
			});
			std::array<const Rml::Property*, Rml::NumPropertyIds> winners{};
			for (const auto* r : matched)
				for (const auto& [id, p] : r->rule->properties.Entries())
					winners[size_t(id)] = &p;
			count += static_cast<size_t>(std::count(winners.begin(), winners.end(), nullptr));
		}
		benchmark::DoNotOptimize(count);
	}
}
BENCHMARK(BM_StyleResolutionNaive)->Unit(benchmark::kMicrosecond);

void BM_UnchangedFrame(benchmark::State& state)
{
	Host& host = GetHost();
	LoadBenchDocument(true);
	host.renderer.target = &host.recorder;
	// With recording off, this frame absorbs the one-time work, such as compiling geometry, before
	// timing starts.
	host.context->Render();
	// Handles made by the recorder are now drawn by the null renderer. That works because it only
	// adds the number and looks nothing up.
	host.renderer.target = &host.null;
	for (auto _ : state)
		host.context->Render();
	benchmark::DoNotOptimize(host.null.draws);
	host.renderer.target = &host.recorder;
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

/// The floor of a frame: the same calls replayed from a recording.
void BM_ReplayRecordedFrame(benchmark::State& state)
{
	Host& host = GetHost();
	LoadBenchDocument(true);
	host.renderer.target = &host.recorder;
	// Not recorded, so that calls made only by a first frame stay out of the replay.
	host.context->Render();
	// The recorder outlives this function, which the benchmark library may call several times
	// while it settles on an iteration count. Old calls would otherwise be replayed as well.
	host.recorder.calls.clear();
	host.recorder.recording = true;
	host.context->Render();
	host.recorder.recording = false;
	const std::vector<Recorder::Call> calls = host.recorder.calls;
	// Through the same forwarding interface the library's frame goes through.
	host.renderer.target = &host.null;
	Rml::RenderInterface* target = &host.renderer;
	// Hides the pointer's origin from the compiler, which could otherwise see the concrete type
	// and turn the virtual calls into direct ones, making the floor too low.
	benchmark::DoNotOptimize(target);
	for (auto _ : state) {
		for (const Recorder::Call& c : calls) {
			switch (c.op) {
			case 0: target->RenderGeometry(c.handle, c.translation, c.texture); break;
			case 1: target->EnableScissorRegion(c.flag); break;
			default: target->SetScissorRegion(c.rect); break;
			}
		}
		benchmark::ClobberMemory();
	}
	state.counters["calls"] = double(calls.size());
	benchmark::DoNotOptimize(host.null.draws);
	// Puts back the target that Host set, so that the next document load goes to the recorder
	// again.
	host.renderer.target = &host.recorder;
}
BENCHMARK(BM_ReplayRecordedFrame)->Unit(benchmark::kMicrosecond);
} // namespace
