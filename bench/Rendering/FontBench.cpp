// Text measurement and glyph loading, each beside the plain work it must stay
// close to (the *_Plain baselines, in the same run): uncached widths of 10,000
// distinct ASCII strings beside decoding them and summing advances from a
// table; cached widths beside a hash-map find of the same keys; a batch of 95
// glyphs up to the atlas copy beside rendering the same glyphs with FreeType.
#include "BenchSmoke.h"
#include "Rendering/Fonts/FtLibraryHandler.h"
#include "Rendering/Fonts/glFont.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/UTF8.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {
/// The test font in a data directory, the VFS and FreeType for the run.
class CBenchFonts {
public:
	CBenchFonts()
	{
		std::filesystem::create_directories(dataDirs.Dir(0) + "fonts");
		std::filesystem::copy_file(std::string(TARNEL_FONT_BENCH_DIR) + "/DejaVuSans.ttf",
		                           dataDirs.Dir(0) + "fonts/DejaVuSans.ttf");
		CVFSHandler::SetGlobalInstance(new CVFSHandler());
		FtLibraryHandlerProxy::InitFtLibrary();
		CFontTexture::InitFonts();
		// outside loading the font lock does nothing
		CFontTexture::sync.SetActive(CFontTexture::SyncType::NoopIndex);
	}
	~CBenchFonts()
	{
		CFontTexture::sync.SetActive(CFontTexture::SyncType::RealIndex);
		CFontTexture::KillFonts();
		CVFSHandler::FreeGlobalInstance();
	}
	CBenchFonts(const CBenchFonts&) = delete;
	CBenchFonts& operator=(const CBenchFonts&) = delete;

	static std::shared_ptr<CglFont> Font(float weight = 25.0f)
	{
		return CglFont::LoadFont("fonts/DejaVuSans.ttf", 23, 2, weight);
	}

private:
	CScopedDataDirs dataDirs{1};
};

std::vector<std::string> DistinctStrings(std::size_t count)
{
	std::mt19937 rng(7);
	std::uniform_int_distribution<int> ch(33, 126);
	std::vector<std::string> out(count, std::string(20, ' '));
	for (std::string& s : out)
		for (char& c : s)
			c = static_cast<char>(ch(rng));
	return out;
}

std::size_t StringCount()
{
	return tarnel::bench::Size<std::size_t>(10000, 100);
}

void BM_UncachedWidth(benchmark::State& state)
{
	CBenchFonts fonts;
	auto font = CBenchFonts::Font();
	const auto strings = DistinctStrings(StringCount());
	for (auto _ : state)
		for (const std::string& s : strings)
			benchmark::DoNotOptimize(font->GetTextWidth_(s));
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * strings.size()));
}
BENCHMARK(BM_UncachedWidth);

void BM_UncachedWidth_Plain(benchmark::State& state)
{
	CBenchFonts fonts;
	auto font = CBenchFonts::Font();
	std::array<float, 128> advances{};
	for (char32_t c = 0; c < 128; ++c)
		advances[c] = font->GetGlyph(c).advance;
	const auto strings = DistinctStrings(StringCount());
	for (auto _ : state)
		for (const std::string& s : strings) {
			float width = 0.0f;
			for (int pos = 0; pos < static_cast<int>(s.size());)
				width += advances[utf8::GetNextChar(s, pos, true) & 127];
			benchmark::DoNotOptimize(width);
		}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * strings.size()));
}
BENCHMARK(BM_UncachedWidth_Plain);

void BM_CachedWidth(benchmark::State& state)
{
	CBenchFonts fonts;
	auto font = CBenchFonts::Font();
	const auto strings = DistinctStrings(tarnel::bench::Size<std::size_t>(1000, 50));
	for (const std::string& s : strings)
		font->GetTextWidth(s);
	for (auto _ : state)
		for (const std::string& s : strings)
			benchmark::DoNotOptimize(font->GetTextWidth(s));
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * strings.size()));
}
BENCHMARK(BM_CachedWidth);

void BM_CachedWidth_Plain(benchmark::State& state)
{
	const auto strings = DistinctStrings(tarnel::bench::Size<std::size_t>(1000, 50));
	std::unordered_map<std::string, float> widths;
	for (const std::string& s : strings)
		widths.emplace(s, static_cast<float>(s.size()));
	for (auto _ : state)
		for (const std::string& s : strings)
			benchmark::DoNotOptimize(widths.find(s)->second);
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * strings.size()));
}
BENCHMARK(BM_CachedWidth_Plain);

// 95 code points that are not preloaded: U+00A1 to U+00FF
constexpr char32_t BatchFirst = 0xA1;
constexpr char32_t BatchEnd = 0x100;

void BM_GlyphBatch(benchmark::State& state)
{
	CBenchFonts fonts;
	auto keepFace = CBenchFonts::Font();
	float weight = 1.0f;
	for (auto _ : state) {
		state.PauseTiming();
		// a fresh font of the same face each time (other weight), ASCII preloaded
		auto font = CBenchFonts::Font(weight += 1.0f);
		state.ResumeTiming();
		font->LoadWantedGlyphs(BatchFirst, BatchEnd);
		state.PauseTiming();
		font.reset();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (BatchEnd - BatchFirst)));
}
BENCHMARK(BM_GlyphBatch)->Iterations(tarnel::bench::Iterations(200));

void BM_GlyphBatch_Plain(benchmark::State& state)
{
	CBenchFonts fonts;
	auto font = CBenchFonts::Font();
	const std::shared_ptr<FontFace> face = GetRenderFontFace("fonts/DejaVuSans.ttf", 23);
	for (auto _ : state)
		for (char32_t c = BatchFirst; c < BatchEnd; ++c) {
			FT_Load_Glyph(face->face, FT_Get_Char_Index(face->face, c), FT_LOAD_RENDER);
			benchmark::DoNotOptimize(face->face->glyph->bitmap.buffer);
		}
	state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * (BatchEnd - BatchFirst)));
}
BENCHMARK(BM_GlyphBatch_Plain)->Iterations(tarnel::bench::Iterations(200));
} // namespace
