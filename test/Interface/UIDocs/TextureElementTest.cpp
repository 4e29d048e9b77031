// The "texture" element: names parsed through the Lua texture seam, source
// rectangles, intrinsic sizes and the density ratio, which changes rebuild
// its quad, and what it draws.
#include "Interface/UIDocs/TextureElement.h"

#include "Rendering/GL/myGL.h"
#include "Interface/UIDocs/RenderInterfaceGL3.h"

#include "BackendTestEnv.h"

#include <gtest/gtest.h>

namespace {
// Runs the texture element through real documents and GL, with a stub in place of the Lua texture
// name parser. The stub knows one name, "green", and records the state it was called with and how
// often. Tests load an element through Load, let the context update or render, then read back its
// size, UVs, build count or screen pixels. The parser refers to the fixture and the texture
// belongs to it, so both are released in TearDown before the base class finishes.
class TextureElementTest : public CBackendTest {
protected:
	void SetUp() override
	{
		CBackendTest::SetUp();
		// The address of an int serves as a recognisable token for the Lua state. The stub parser
		// only stores it for comparison and must not call Lua with it.
		ASSERT_TRUE(RmlGui::InitializeLua(reinterpret_cast<lua_State*>(&luaStorage)));
		// A 64 x 32 texture of opaque green stands behind the name "green".
		glGenTextures(1, &green);
		glBindTexture(GL_TEXTURE_2D, green);
		const std::vector<std::uint8_t> pixels(64 * 32 * 4, 0);
		std::vector<std::uint8_t> px(pixels);
		// Sets bytes 1 and 3 of every four, giving the RGBA value 0, 255, 0, 255.
		for (std::size_t i = 0; i < px.size(); i += 4)
			px[i + 1] = px[i + 3] = 255;
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
		// The default minifying filter needs mipmaps. Only level 0 is uploaded, so without this
		// the texture would be incomplete.
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		glBindTexture(GL_TEXTURE_2D, 0);
		const GLuint name = green;
		RmlGui::SetTextureNameParser([name, this](lua_State* L, RmlGui::LuaTextureRef& out, const std::string& src) {
			parsedWith = L;
			++parses;
			// Cleared first, so a failed name leaves no texture or size from an earlier call.
			out = {};
			if (src != "green")
				return false;
			out = {name, 64, 32};
			return true;
		});
	}
	void TearDown() override
	{
		// The parser captures this fixture, so it is removed before the fixture goes away.
		RmlGui::SetTextureNameParser(nullptr);
		glDeleteTextures(1, &green);
		CBackendTest::TearDown();
	}

	// Returns null if the document did not load or the element is not a texture element. The
	// document is kept in doc so that callers can close it or reach its context.
	RmlGui::ElementLuaTexture* Load(const std::string& attributes, const std::string& style = "display: block;")
	{
		doc = ShowBox("t", 0, 0, 64, 64, "<texture id=\"t\" " + attributes + " style=\"" + style + "\"/>");
		if (doc == nullptr)
			return nullptr;
		return dynamic_cast<RmlGui::ElementLuaTexture*>(doc->GetElementById("t"));
	}

	static std::pair<Rml::Vector2f, float> Intrinsic(RmlGui::ElementLuaTexture* e)
	{
		Rml::Vector2f d;
		// An impossible ratio that shows whether the call wrote one. The unknown name in the size
		// cases expects it back unchanged.
		float ratio = -7.0f;
		e->GetIntrinsicDimensions(d, ratio);
		return {d, ratio};
	}

	int luaStorage = 0;
	GLuint green = 0;
	lua_State* parsedWith = nullptr;
	int parses = 0;
	Rml::ElementDocument* doc = nullptr;
};
} // namespace

TEST_F(TextureElementTest, RectanglesWidthsAndTheDensityRatioSizeTheElement)
{
	// For the first case, x runs from 16 to 48 of 64 texels, so u goes from 0.25 to 0.75, and the
	// full height gives v from 0 to 1. With only width="100" the height stays 32, and the ratio is
	// 100 / 32 = 3.125.
	const struct {
		std::string attributes;
		Rml::Vector2f size;
		float ratio;
		Rml::Vector2f uv0, uv1;
	} cases[] = {
	    {"src=\"green\" rect=\"16 0 32 32\"", {32, 32}, 1.0f, {0.25f, 0}, {0.75f, 1}},
	    {"src=\"green\"", {64, 32}, 2.0f, {0, 0}, {1, 1}},
	    {"src=\"green\" width=\"100\"", {100, 32}, 3.125f, {0, 0}, {1, 1}},
	    {"src=\"green\" width=\"100\" height=\"10\"", {100, 10}, 10.0f, {0, 0}, {1, 1}},
	    // an unknown name: no texture, no size, and no NaN ratio
	    {"src=\"nothing\"", {0, 0}, -7.0f, {0, 0}, {1, 1}},
	};
	for (const auto& c : cases) {
		RmlGui::ElementLuaTexture* e = Load(c.attributes);
		ASSERT_NE(e, nullptr) << c.attributes;
		RmlGui::RenderFrame();
		const auto [size, ratio] = Intrinsic(e);
		EXPECT_EQ(size, c.size) << c.attributes;
		EXPECT_FLOAT_EQ(ratio, c.ratio) << c.attributes;
		EXPECT_EQ(e->GetTopLeftUV(), c.uv0) << c.attributes;
		EXPECT_EQ(e->GetBottomRightUV(), c.uv1) << c.attributes;
		EXPECT_EQ(parsedWith, reinterpret_cast<lua_State*>(&luaStorage));
		// Closing takes effect at the next update, so both steps are needed before another
		// document is loaded.
		doc->Close();
		RmlGui::Update();
	}

	// Twice the density: parsed again, twice the size.
	RmlGui::ElementLuaTexture* e = Load("src=\"green\" rect=\"16 0 32 32\"");
	ASSERT_NE(e, nullptr);
	const int parsesBefore = parses;
	// The 32 x 32 rectangle should now measure 64 x 64.
	doc->GetContext()->SetDensityIndependentPixelRatio(2.0f);
	doc->GetContext()->Update();
	EXPECT_EQ(Intrinsic(e).first, Rml::Vector2f(64, 64));
	EXPECT_GT(parses, parsesBefore);
}

TEST_F(TextureElementTest, ABadRectangleWarnsAndShowsTheWholeTexture)
{
	// Installed before the load so that warnings raised while the attributes are read are kept as
	// well.
	CDocLogCapture log;
	RmlGui::ElementLuaTexture* e = Load("src=\"green\" rect=\"1 2 3\"");
	ASSERT_NE(e, nullptr);
	RmlGui::RenderFrame();
	bool warned = false;
	for (const auto& m : log.messages)
		warned |= m.type == Rml::Log::LT_WARNING &&
		          m.text.find("has an invalid 'rect' attribute; rect requires 4 space-separated values, found 3.") !=
		              std::string::npos;
	EXPECT_TRUE(warned);
	EXPECT_EQ(Intrinsic(e).first, Rml::Vector2f(64, 32));
	EXPECT_EQ(e->GetBottomRightUV(), Rml::Vector2f(1, 1));
}

TEST_F(TextureElementTest, ImageColourAndOpacityRebuildTheQuadAtOnceTextColourDoesNot)
{
	RmlGui::ElementLuaTexture* e = Load("src=\"green\"");
	ASSERT_NE(e, nullptr);
	RmlGui::RenderFrame();
	const struct {
		const char* property;
		const char* value;
		int rebuilds;
	} cases[] = {{"opacity", "0.5", 1}, {"image-color", "#ff0000", 1}, {"color", "#00ff00", 0}};
	for (const auto& c : cases) {
		// Taken anew for each property, because the same element is reused and its build count
		// keeps growing.
		const int before = e->GetGeometryBuilds();
		e->SetProperty(c.property, c.value);
		doc->GetContext()->Update();
		EXPECT_EQ(e->GetGeometryBuilds() - before, c.rebuilds) << c.property;
	}
}

TEST_F(TextureElementTest, ItDrawsItsTextureAndNothingForAFailedName)
{
	for (const char* src : {"green", "nothing"}) {
		// Wipes the previous pass, or the green square would still be there when the failed name
		// is expected to draw nothing.
		glBindFramebuffer(GL_FRAMEBUFFER, 0);
		glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
		glClear(GL_COLOR_BUFFER_BIT);
		RmlGui::ElementLuaTexture* e = Load(std::string("src=\"") + src + "\" width=\"16\" height=\"16\"");
		ASSERT_NE(e, nullptr);
		RmlGui::RenderFrame();
		const std::array<int, 4> expected =
		    std::string(src) == "green" ? std::array<int, 4>{0, 255, 0, 255} : std::array<int, 4>{0, 0, 0, 0};
		EXPECT_EQ(ScreenPixel(8, 8, SCREEN_H), expected) << src;
		// Four pixels right of the 16 pixel wide element, so it stays empty unless the quad
		// ignores the width attribute.
		EXPECT_EQ(ScreenPixel(20, 8, SCREEN_H), (std::array<int, 4>{0, 0, 0, 0})) << src;
		doc->Close();
		RmlGui::Update();
	}
}

TEST_F(TextureElementTest, WithoutALuaStateNoNameIsParsed)
{
	// Lua has to be gone before the load, as the load is what would trigger parsing.
	ASSERT_TRUE(RmlGui::RemoveLua());
	parses = 0;
	RmlGui::ElementLuaTexture* e = Load("src=\"green\"");
	ASSERT_NE(e, nullptr);
	RmlGui::RenderFrame();
	EXPECT_EQ(parses, 0);
	EXPECT_EQ(Intrinsic(e).first, Rml::Vector2f(0, 0));
}
