/*
 * Runs two global model texture handlers on mounted image files and reads the results back from
 * GL. The Q3O handler turns a model's pair of texture names into a material index stored in the
 * model, sharing textures between models. The 3DO handler packs small images into two atlases and
 * finds them by base name. Both need Init before they hold anything, and preloading a model's
 * textures is optional unless flags have to be passed.
 */
#include "Rendering/Textures/3DOTextureHandler.h"
#include "Rendering/Textures/Q3OTextureHandler.h"

#include "AtlasTestEnv.h"
#include "Sim/Models/3DModel.h"

namespace {
class ModelTextureHandlersTest : public AtlasGLTest {
protected:
	void TearDown() override
	{
		// The handlers are globals, so materials and atlases would reach the next test if they
		// were not dropped here, before the base fixture ends.
		textureHandlerQ3O.Kill();
		textureHandler3DO.Kill();
		textureHandler3DO.Reset();
		AtlasGLTest::TearDown();
	}
	static void Name(S3DModel& m, const std::string& name, const std::string& tex1, const std::string& tex2)
	{
		m.name = name;
		m.texs = {tex1, tex2};
	}
	/// An image file of given pixels (RGBA rows), as the library writes the type.
	std::string Image(unsigned ilType, int w, int h, const std::vector<std::uint8_t>& px)
	{
		// The counter gives each image of a test its own file. The name has no extension, so the
		// type comes from ilType alone; the caller picks the mounted name.
		const std::string path = dir.Path("img" + std::to_string(++images));
		EXPECT_TRUE(WriteImageFile(path, ilType, w, h, 4, IL_RGBA, px));
		return ReadFileText(path);
	}
	int images = 0;
};

std::vector<std::uint8_t> Pixels(int n, std::array<std::uint8_t, 4> c)
{
	std::vector<std::uint8_t> px;
	for (int i = 0; i < n; ++i)
		px.insert(px.end(), c.begin(), c.end());
	return px;
}
} // namespace

TEST_F(ModelTextureHandlersTest, PairsOfTexturesShareMaterials)
{
	MountFiles({{"unittextures/a.png", SolidPNG("a", 4, 4, {0, 255, 0, 255})},
	            {"unittextures/b.png", SolidPNG("b", 4, 4, {0, 0, 255, 255})},
	            {"unittextures/c.png", SolidPNG("c", 2, 2, {9, 9, 9, 255})}});
	textureHandlerQ3O.Init();
	S3DModel m1;
	Name(m1, "m1", "a.png", "b.png");
	S3DModel m2;
	// Spells out the folder that m1 leaves out. Sharing goes by the name as written, so this model
	// gets a material of its own.
	Name(m2, "m2", "unittextures/a.png", "unittextures/b.png");
	S3DModel m3;
	Name(m3, "m3", "a.png", "b.png");
	S3DModel m4;
	Name(m4, "m4", "a.png", "c.png");
	// Only m1 is preloaded; the others go straight to LoadTexture and must end up the same way.
	textureHandlerQ3O.PreloadTexture(&m1, false, false);
	for (S3DModel* m : {&m1, &m2, &m3, &m4})
		textureHandlerQ3O.LoadTexture(m);
	EXPECT_EQ(m1.textureType, 2) << "the first material after the two empty ones";
	EXPECT_EQ(m3.textureType, 2) << "the same pair";
	EXPECT_NE(m2.textureType, 2) << "other names are other files";
	EXPECT_NE(m4.textureType, m1.textureType);
	const CQ3OTextureHandler::Q3OTexMat* mat = textureHandlerQ3O.GetTexture(m4.textureType);
	ASSERT_NE(mat, nullptr);
	// c.png is 2x2 while the other two are 4x4, so the size proves which file became the second
	// texture.
	EXPECT_EQ(mat->tex2SizeX, 2);
	EXPECT_EQ(mat->tex1, textureHandlerQ3O.GetTexture(2)->tex1) << "one texture per file";
	EXPECT_EQ(textureHandlerQ3O.GetTexture(99), nullptr);
}

// A missing primary is logged and becomes opaque red, a missing secondary becomes opaque black.
TEST_F(ModelTextureHandlersTest, MissingTexturesGetPlaceholders)
{
	MountFiles({});
	textureHandlerQ3O.Init();
	CLogCapture log;
	S3DModel m;
	Name(m, "tank", "nothere.png", "nothere2.png");
	textureHandlerQ3O.LoadTexture(&m);
	EXPECT_TRUE(
	    LoggedText(log, "[LoadAndCacheTexture] could not load primary texture \"nothere.png\" from model \"tank\""));
	EXPECT_FALSE(LoggedText(log, "nothere2.png")) << "a missing secondary is silent";
	const CQ3OTextureHandler::Q3OTexMat* mat = textureHandlerQ3O.GetTexture(m.textureType);
	ASSERT_NE(mat, nullptr);
	int w = 0, h = 0;
	EXPECT_EQ(TexelAt(ReadLevel(mat->tex1, GL_TEXTURE_2D, 0, w, h), w, 0, 0), (std::vector<int>{255, 0, 0, 255}));
	EXPECT_EQ(TexelAt(ReadLevel(mat->tex2, GL_TEXTURE_2D, 0, w, h), w, 0, 0), (std::vector<int>{0, 0, 0, 255}));

	S3DModel flipped;
	Name(flipped, "inv", "nope.png", "nope2.png");
	// LoadTexture takes no flags, so the inversion can only be asked for here, before it. New
	// names keep the first model's textures out of play. Inverting the placeholder as well would
	// turn its alpha from 255 to 0.
	textureHandlerQ3O.PreloadTexture(&flipped, true, true);
	textureHandlerQ3O.LoadTexture(&flipped);
	const CQ3OTextureHandler::Q3OTexMat* inv = textureHandlerQ3O.GetTexture(flipped.textureType);
	ASSERT_NE(inv, nullptr);
	EXPECT_EQ(TexelAt(ReadLevel(inv->tex1, GL_TEXTURE_2D, 0, w, h), w, 0, 0), (std::vector<int>{255, 0, 0, 255}))
	    << "the placeholder is opaque after the alpha inversion";
}

// Both calls must do nothing before Init. A count of 0 tells this state apart from an initialised
// handler, which already holds two empty materials.
TEST_F(ModelTextureHandlersTest, WithoutInitModelsKeepTheirNames)
{
	S3DModel m;
	Name(m, "m", "a.png", "b.png");
	textureHandlerQ3O.PreloadTexture(&m, false, false);
	textureHandlerQ3O.LoadTexture(&m);
	EXPECT_EQ(m.textureType, -1);
	EXPECT_EQ(textureHandlerQ3O.GetNumMaterials(), 0u);
}

TEST_F(ModelTextureHandlersTest, LegacyAtlasTakesTGAOverBMPAndTeamColours)
{
	// arm: a team-colour texture; pixels (200,0,200), (100,0,100), (100,5,100), (10,20,30)
	const std::vector<std::uint8_t> arm = {200, 0, 200, 255, 100, 0, 100, 255, 100, 5, 100, 255, 10, 20, 30, 255};
	std::string palette;
	// Entry i is (i, 255 - i, 7) plus a zero byte, so entry 7 is (7, 248, 7), the colour expected
	// of ta_color7 below.
	for (int i = 0; i < 256; ++i)
		palette += std::string{char(i), char(255 - i), char(7), char(0)};
	// arm exists in both formats with different pixels, so its texels show which file won. The
	// list has a comment line and blanks around the name, which must not stop arm from counting as
	// a team-colour texture.
	MountFiles({{"unittextures/tatex/arm.tga", Image(IL_TGA, 4, 1, arm)},
	            {"unittextures/tatex/arm.bmp", Image(IL_BMP, 4, 1, Pixels(4, {1, 2, 3, 255}))},
	            {"unittextures/tatex/Core.bmp", Image(IL_BMP, 2, 2, Pixels(4, {50, 60, 70, 255}))},
	            {"unittextures/tatex/teamtex.txt", "// team colours\n  arm  \n"},
	            {"unittextures/tatex/palette.pal", palette}});
	textureHandler3DO.Kill();
	textureHandler3DO.Init();
	ASSERT_NE(textureHandler3DO.GetAtlasTex1(), 0u);
	EXPECT_NE(textureHandler3DO.Get3DOTexture("core"), nullptr) << "base names in lower case";
	EXPECT_EQ(textureHandler3DO.Get3DOTexture("Core"), nullptr);
	EXPECT_EQ(textureHandler3DO.Get3DOTexture("arm.tga"), nullptr);
	ASSERT_NE(textureHandler3DO.Get3DOTexture("ta_color7"), nullptr);

	int w = 0, h = 0;
	const auto px = ReadLevel(textureHandler3DO.GetAtlasTex1(), GL_TEXTURE_2D, 0, w, h);
	// Scales the rectangle's 0 to 1 corner to texels and steps dx to the right. It captures w and
	// h by reference, and the read of the second atlas writes them again, so it belongs to the
	// first atlas and is called before that.
	const auto at = [&](const std::string& name, int dx) {
		const float4* r = textureHandler3DO.Get3DOTexture(name);
		return TexelAt(px, w, int(r->x * float(w)) + dx, int(r->y * float(h)));
	};
	struct Case {
		int dx;
		std::vector<int> rgba;
		const char* why;
	};
	// In a listed texture, magenta without green turns black and its strength moves into alpha:
	// 100 gives 150, 200 gives 300 and is capped. Other pixels keep their colour, with alpha 0
	// instead of the source's 255.
	const Case cases[] = {{0, {0, 0, 0, 255}, "200 * 1.5 capped at 255"},
	                      {1, {0, 0, 0, 150}, "100 * 1.5"},
	                      {2, {100, 5, 100, 0}, "green is not 0: an ordinary pixel"},
	                      {3, {10, 20, 30, 0}, "ordinary"}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(at("arm", c.dx), c.rgba) << "the TGA file's pixels, not the BMP's";
	}
	EXPECT_EQ(at("ta_color7", 0), (std::vector<int>{7, 248, 7, 0}));
	// A texture has the same rectangle in both atlases, so one lookup serves the two.
	const auto second = ReadLevel(textureHandler3DO.GetAtlasTex2(), GL_TEXTURE_2D, 0, w, h);
	const float4* core = textureHandler3DO.Get3DOTexture("core");
	EXPECT_EQ(TexelAt(second, w, int(core->x * float(w)), int(core->y * float(h))), (std::vector<int>{0, 30, 0, 255}));

	textureHandler3DO.Kill();
	EXPECT_EQ(textureHandler3DO.GetAtlasTex1(), 0u);
	EXPECT_EQ(textureHandler3DO.Get3DOTexture("core"), nullptr);
}

TEST_F(ModelTextureHandlersTest, LegacyAtlasThatDoesNotFitKeepsOnlyTheDummy)
{
	// Has to be set before Init builds the atlas: a 40x40 image cannot fit within 16. No GL
	// texture results, yet the dummy entry can still be looked up.
	globalRendering->maxTextureSize = 16;
	MountFiles({{"unittextures/tatex/huge.bmp", Image(IL_BMP, 40, 40, Pixels(1600, {1, 1, 1, 255}))}});
	CLogCapture log;
	textureHandler3DO.Kill();
	textureHandler3DO.Init();
	EXPECT_TRUE(LoggedText(log, "failed to allocate 3DO texture-atlas memory"));
	EXPECT_EQ(textureHandler3DO.GetAtlasTex1(), 0u);
	EXPECT_NE(textureHandler3DO.Get3DOTexture("___dummy___"), nullptr);
	EXPECT_EQ(textureHandler3DO.Get3DOTexture("huge"), nullptr);
}
