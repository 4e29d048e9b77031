// One whole document drawn through the backend and compared with a small
// golden image: text in the fallback face, a rounded bordered box, a linear
// gradient, a blurred and a drop-shadowed panel, a texture element and an
// inline SVG.
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Interface/UIDocs/Backend.h"
#include "Interface/UIDocs/TextureElement.h"
#include "lib/uidoc/Context.h"
#include "lib/uidoc/ElementDocument.h"

#include "Rendering/GLTestImage.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "UIDocsTestEnv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {
// These match the body's size in the document text; the framebuffer, the resize event and the
// golden image depend on them too.
constexpr int GW = 128;
constexpr int GH = 96;

// A file that cannot be opened gives an empty string, which the caller has to check for.
std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Every element has a fixed place and size, so a change in one cannot push the others around. The
// svg has no source here; the test sets it after loading.
const char* const Document = R"(<rml><head><style>
body { position: absolute; left: 0px; top: 0px; width: 128px; height: 96px; font-size: 14px; color: #ffffff; }
div { display: block; position: absolute; }
#title { left: 4px; top: 2px; width: 120px; height: 18px; }
#box { left: 4px; top: 24px; width: 34px; height: 22px; background-color: #2040a0;
       border-width: 2px; border-color: #ffcc00; border-radius: 6px; }
#grad { left: 46px; top: 24px; width: 36px; height: 24px; decorator: linear-gradient(90deg, #ff0000, #0000ff); }
#blur { left: 92px; top: 26px; width: 26px; height: 18px; background-color: #00c000; filter: blur(3px); }
#shadow { left: 6px; top: 58px; width: 28px; height: 24px; background-color: #e0e0e0;
          filter: drop-shadow(#ff00ff 4px 4px 2px); }
#tex { display: block; position: absolute; left: 48px; top: 58px; width: 32px; height: 32px; }
#pic { display: block; position: absolute; left: 88px; top: 58px; width: 32px; height: 32px; }
</style></head><body>
<div id="title">Tarnel 42</div>
<div id="box"/>
<div id="grad"/>
<div id="blur"/>
<div id="shadow"/>
<texture id="tex" src="checker"/>
<svg id="pic"/>
</body></rml>)";

// The picture is passed as the src attribute itself, as markup and not as the name of a file.
const char* const Picture = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\">"
                            "<circle cx=\"16\" cy=\"16\" r=\"14\" fill=\"#ffa000\" stroke=\"#ffffff\" "
                            "stroke-width=\"3\"/><path d=\"M8 16 L16 24 L25 9\" stroke=\"#003000\" stroke-width=\"3\" "
                            "fill=\"none\"/></svg>";
} // namespace

TEST(DocumentGolden, ADocumentOfEveryKindOfPaintMatchesItsImage)
{
	// The fallback face the backend asks for, served from a data directory.
	CScopedDataDirs dataDirs(1);
	const std::string font = ReadFile(UIDOCS_TEST_FONT);
	ASSERT_FALSE(font.empty()) << UIDOCS_TEST_FONT;
	// Written before the backend starts, so the face can be found whenever it is asked for.
	dataDirs.Write(0, "fonts/FreeSansBold.otf", font);

	ScopedRealContext context({GW, GH});
	ASSERT_TRUE(context.ok) << "no surfaceless GL context on this machine";
	int luaStorage = 0;
	// Starts the backend as well as binding the state, so no Initialize call is needed. The state
	// is only the address of an int, and no Lua may run on it.
	ASSERT_TRUE(RmlGui::InitializeLua(reinterpret_cast<lua_State*>(&luaStorage)));
	SDL_Event resize{};
	resize.type = SDL_WINDOWEVENT;
	resize.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
	resize.window.data1 = GW;
	resize.window.data2 = GH;
	// Sent before the context is made, which then takes 128 by 96 as its size from the start.
	RmlGui::ProcessEvent(resize);

	// An 8 x 8 checker of two greys behind the name "checker".
	GLuint checker = 0;
	glGenTextures(1, &checker);
	glBindTexture(GL_TEXTURE_2D, checker);
	std::vector<std::uint8_t> px(8 * 8 * 4);
	for (int y = 0; y < 8; ++y)
		for (int x = 0; x < 8; ++x) {
			// Halving the coordinates makes squares of 2 by 2 texels: x 0 and 1 in row 0 give 60,
			// x 2 and 3 give 230.
			const std::uint8_t v = ((x / 2 + y / 2) % 2) != 0 ? 230 : 60;
			std::uint8_t* p = &px[std::size_t(y * 8 + x) * 4];
			p[0] = p[1] = p[2] = v;
			p[3] = 255;
		}
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
	// The default minifying filter needs mipmaps, and without them the texture would be
	// incomplete. Nearest also keeps the squares' edges sharp when 8 texels are stretched over 32
	// pixels.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glBindTexture(GL_TEXTURE_2D, 0);
	// Any other name is refused with an empty reference. The texture id is captured by value, so
	// the parser must be taken out before the texture is deleted.
	RmlGui::SetTextureNameParser([checker](lua_State*, RmlGui::LuaTextureRef& out, const std::string& name) {
		out = {};
		if (name != "checker")
			return false;
		out = {checker, 8, 8};
		return true;
	});

	Rml::Context* ctx = RmlGui::GetOrCreateContext("golden");
	ASSERT_NE(ctx, nullptr);
	Rml::ElementDocument* doc = ctx->LoadDocumentFromMemory(Document, "golden.rml");
	ASSERT_NE(doc, nullptr);
	// The source is set before the first Show and Update, so the frame below already has the
	// picture.
	doc->GetElementById("pic")->SetAttribute("src", Rml::String(Picture));
	doc->Show();
	RmlGui::Update();

	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glViewport(0, 0, GW, GH);
	glClearColor(0.1f, 0.1f, 0.15f, 1.0f);
	// Gives the frame a known colour to start from, since whatever the framebuffer held before
	// could show around the elements.
	glClear(GL_COLOR_BUFFER_BIT);
	RmlGui::RenderFrame();

	STestImage image(GW, GH);
	std::vector<std::uint8_t> rows(std::size_t(GW) * GH * 4);
	glReadPixels(0, 0, GW, GH, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
	// GL returns the bottom row first and the image wants the top row first, so row 0 is copied
	// from row 95. A row is 128 * 4 = 512 bytes, which the default pack alignment of 4 leaves
	// without padding.
	for (int y = 0; y < GH; ++y)
		std::copy_n(&rows[std::size_t(GH - 1 - y) * GW * 4], GW * 4, &image.rgba[std::size_t(y) * GW * 4]);
	// GL keeps an error until it is asked for, so this also catches one raised during setup or
	// drawing.
	EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

	// Text edges and the blur may differ by a few steps between Mesa versions.
	EXPECT_TRUE(MatchesGolden(image, "document", {6, 0.01}, std::string(TARNEL_TEST_DATA_DIR) + "/uidocs"));

	// Taken down from the user to the used: first the parser that hands out the texture, then the
	// backend, then the texture and the shaders, all while the context still exists.
	RmlGui::SetTextureNameParser(nullptr);
	RmlGui::Shutdown();
	glDeleteTextures(1, &checker);
	CShaderHandler::FreeInstance();
}
