// The library's own font engine over FreeType: faces read through the file
// interface, their metrics, kerned widths, fallback faces, the glyph atlas that
// grows as text is measured, and broken text.
#include "UidocTestSupport.h"

#include "lib/uidoc/FontEngineInterface.h"
#include "lib/uidoc/RenderManager.h"

using namespace uidoctest;

namespace {
// The tests share one face at size 24. A handle of 0 stands for no face.
class FontEngine : public UidocFixture {
protected:
	Rml::FontEngineInterface* fonts = nullptr;
	Rml::FontFaceHandle face = 0;
	void SetUp() override
	{
		UidocFixture::SetUp();
		fonts = Rml::GetFontEngineInterface();
		face = fonts->GetFontFaceHandle("DejaVu Sans", Rml::Style::FontStyle::Normal, Rml::Style::FontWeight::Normal, 24);
		ASSERT_NE(face, 0u);
	}
};

TEST_F(FontEngine, FacesHaveMetricsAndKernedWidths)
{
	const Rml::FontMetrics& m = fonts->GetFontMetrics(face);
	EXPECT_FLOAT_EQ(m.size, 24.0f);
	EXPECT_GT(m.ascent, 15.0f);
	EXPECT_GT(m.descent, 2.0f);
	EXPECT_NEAR(m.lineSpacing, m.ascent + m.descent, 2.0f);
	EXPECT_GT(m.xHeight, 5.0f);
	// Measured one at a time, the letters have no neighbour, so their sum is the width without
	// kerning.
	const float a = fonts->GetStringWidth(face, "A"), v = fonts->GetStringWidth(face, "V");
	EXPECT_LT(fonts->GetStringWidth(face, "AV"), a + v) << "the pair is kerned";
	// The last argument names the character before the string, so text measured in pieces adds up
	// to the width of the whole.
	EXPECT_FLOAT_EQ(fonts->GetStringWidth(face, "V", 'A'), fonts->GetStringWidth(face, "AV") - a)
		<< "kerned against the character before";
	EXPECT_EQ(fonts->GetFontFaceHandle("DejaVu Sans", Rml::Style::FontStyle::Normal, Rml::Style::FontWeight::Normal, 24), face);
	// Bold was asked for as well, yet the handle is the very face from SetUp.
	EXPECT_EQ(fonts->GetFontFaceHandle("No Such Family", Rml::Style::FontStyle::Normal, Rml::Style::FontWeight::Bold, 24), face)
		<< "an unknown family falls back";
	EXPECT_EQ(fonts->GetFontFaceHandle("DejaVu Sans", Rml::Style::FontStyle::Normal, Rml::Style::FontWeight::Normal, 0), 0u);
}

TEST_F(FontEngine, TheAtlasGrowsWithNewGlyphsAndReachesTheInterfaceOnce)
{
	fonts->GetStringWidth(face, "abc");
	// Measuring alone puts glyphs into the atlas, and the version moves only when a new one goes
	// in. The second "abc" adds none, while "xyz" and the accented letter do.
	const int before = fonts->GetVersion(face);
	fonts->GetStringWidth(face, "abc");
	EXPECT_EQ(fonts->GetVersion(face), before) << "known glyphs change nothing";
	fonts->GetStringWidth(face, "xyz\xc3\xa9");
	EXPECT_GT(fonts->GetVersion(face), before);
	Rml::TexturedMeshList meshes;
	// All the glyphs lie in one atlas, so one mesh is enough. Six letters at four vertices each
	// make 24.
	fonts->GenerateString(context->GetRenderManager(), face, "abc xyz", {10.0f, 30.0f}, {255, 255, 255, 255}, meshes);
	ASSERT_EQ(meshes.size(), 1u);
	EXPECT_EQ(meshes[0].mesh.vertices.size(), 6u * 4u) << "a quad per visible glyph, none for the space";
	for (const Rml::Vertex& vtx : meshes[0].mesh.vertices) {
		EXPECT_GE(vtx.tex_coord.x, 0.0f);
		EXPECT_LE(vtx.tex_coord.y, 1.0f);
	}
	// Clears the recorded calls, so that the count below covers only the two GetHandle calls: the
	// first creates the texture and the second returns the same handle.
	render.Clear();
	const Rml::TextureHandle atlas = meshes[0].texture.GetHandle();
	EXPECT_NE(atlas, 0u);
	EXPECT_EQ(meshes[0].texture.GetHandle(), atlas);
	EXPECT_EQ(render.Count("GenerateTexture"), 1u) << "made on first use only";
}

TEST_F(FontEngine, BrokenTextAndMissingFacesDoNotFail)
{
	EXPECT_GT(fonts->GetStringWidth(face, "\xff\xfe"), 0.0f) << "invalid bytes measure as replacement characters";
	EXPECT_FLOAT_EQ(fonts->GetStringWidth(0, "abc"), 0.0f);
	EXPECT_FALSE(Rml::LoadFontFace("fonts/none.ttf"));
	// This file can be opened, so the failure comes from its content, unlike the missing file
	// above.
	files.Add("fonts/garbage.ttf", "not a font at all");
	EXPECT_FALSE(Rml::LoadFontFace("fonts/garbage.ttf"));
	Rml::TexturedMeshList meshes;
	// Without a face nothing is added, and the list stays as empty as it was passed in.
	fonts->GenerateString(context->GetRenderManager(), 0, "abc", {}, {}, meshes);
	EXPECT_TRUE(meshes.empty());
}
} // namespace
