// Fallback faces found through fontconfig, over a configuration that lists only
// the test fonts, run in a temporary directory so that "fonts" and
// "fontcache" resolve there.
#include "Rendering/Fonts/glFont.h"

#include "FontTestEnv.h"
#include "System/FileSystem/ScopedEnvironment.h"
#include "System/Log/LogCapture.h"
#include "System/UTF8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace {
// DejaVu Sans Mono lacks it, DejaVu Sans has it
constexpr char32_t OnlyInSans = 0x1C4;

// Each case has its own fontconfig setup on top of the base's copied fonts and recording renderer.
// A case checks fontconfigReady before it relies on a fallback search.
class FontFallbackTest : public FontTestBase {
protected:
	FontFallbackTest()
	{
		const std::string conf = dataDirs.Dir(0) + "fonts.conf";
		std::ofstream(conf) << "<fontconfig><dir>" << FontDir() << "</dir><cachedir>" << dataDirs.Dir(0)
		                    << "fccache</cachedir></fontconfig>\n";
		// Set before InitFontconfig, since fontconfig looks the variable up when it loads its
		// configuration.
		setenv("FONTCONFIG_FILE", conf.c_str(), 1);
		oldDir = std::filesystem::current_path();
		std::filesystem::current_path(dataDirs.Dir(0));
		fontconfigReady = FtLibraryHandlerProxy::InitFontconfig(false);
	}
	~FontFallbackTest() override
	{
		// Clearing the list raises needsClearGlyphs, so the flag is lowered after it; the other
		// way round the next case would start with a clear pending.
		CFontTexture::ClearFallbackFonts();
		CFontTexture::needsClearGlyphs = false;
		FtLibraryHandler::singleton.reset();
		// dataDirs belongs to the base and ends after this body, so the process has left the
		// directory by then.
		std::filesystem::current_path(oldDir);
	}

	std::shared_ptr<CglFont> Mono() { return CglFont::LoadFont("fonts/DejaVuSansMono.ttf", 23, 2, 25.0f); }
	static std::string FamilyOf(const GlyphInfo& g)
	{
		return (g.face != nullptr && g.face->face != nullptr) ? GetFaceKey(*g.face) : "";
	}

	// Built before the constructor body calls setenv, so it meets the variable as it was before
	// the case.
	CScopedEnvironment environment{"FONTCONFIG_FILE"};
	std::filesystem::path oldDir;
	bool fontconfigReady = false;
};
} // namespace

TEST_F(FontFallbackTest, GameFontsAreSearchedFirstAndOnlyThemWithoutSystemFonts)
{
	ASSERT_TRUE(fontconfigReady);
	FtLibraryHandler::singleton->useSystemFonts = false;

	// nothing to search: the font's own missing-glyph symbol
	auto before = Mono();
	// Measuring the text is what loads the glyph; GetGlyph alone only looks up what is there.
	before->GetTextWidth(utf8::FromUnicode(OnlyInSans));
	EXPECT_EQ(before->GetGlyph(OnlyInSans).index, 0u);
	before.reset();

	EXPECT_TRUE(CFontTexture::AddFallbackFont("fonts/DejaVuSans.ttf"));
	EXPECT_TRUE(CFontTexture::needsClearGlyphs);
	EXPECT_TRUE(CFontTexture::AddFallbackFont("fonts/DejaVuSans.ttf")) << "already there";
	CLogCapture log;
	EXPECT_FALSE(CFontTexture::AddFallbackFont("fonts/none.ttf"));
	EXPECT_NE(log.AllText().find("[AddFallbackFont] \"fonts/none.ttf\": Couldn't find font"), std::string::npos);

	auto f = Mono();
	f->GetTextWidth(utf8::FromUnicode(OnlyInSans) + "a");
	const GlyphInfo& g = f->GetGlyph(OnlyInSans);
	EXPECT_NE(g.index, 0u);
	// rfind at position 0 is a prefix test. The hyphen right after "Sans" keeps a key of the Mono
	// face, which goes on with a space, from matching.
	EXPECT_EQ(FamilyOf(g).rfind("DejaVu Sans-Book-", 0), 0u) << FamilyOf(g);
	EXPECT_EQ(FamilyOf(f->GetGlyph('a')).rfind("DejaVu Sans Mono-", 0), 0u) << "the font's own glyphs stay its own";
}

TEST_F(FontFallbackTest, UpdateDropsFallbackGlyphsAfterTheListChanges)
{
	ASSERT_TRUE(fontconfigReady);
	FtLibraryHandler::singleton->useSystemFonts = false;
	ASSERT_TRUE(CFontTexture::AddFallbackFont("fonts/DejaVuSans.ttf"));
	auto f = Mono();
	f->GetTextWidth(utf8::FromUnicode(OnlyInSans));
	ASSERT_NE(f->GetGlyph(OnlyInSans).index, 0u);

	CFontTexture::ClearFallbackFonts();
	EXPECT_TRUE(CFontTexture::needsClearGlyphs);
	CFontTexture::Update();
	EXPECT_FALSE(CFontTexture::needsClearGlyphs);
	// Addresses are compared: a character with no loaded glyph yields the one shared dummyGlyph.
	EXPECT_EQ(&f->GetGlyph(OnlyInSans), &CFontTexture::dummyGlyph) << "the foreign glyph was dropped";
	f->GetTextWidth(utf8::FromUnicode(OnlyInSans));
	EXPECT_EQ(f->GetGlyph(OnlyInSans).index, 0u) << "and is no longer found";
}
