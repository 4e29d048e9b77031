// Texture dumps on Mesa's software renderer: a level of a 2D texture and a
// layer of an array texture (read directly and through the whole level) come
// back from the file as the texels uploaded, texel row 0 first; a layer past the array is refused.
#include "Rendering/GL/TextureDump.h"

#include "GLTestFixture.h"
#include "Rendering/Textures/TexturesTestEnv.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

namespace {
std::vector<std::uint8_t> Texels(int w, int h, std::uint8_t seed)
{
	std::vector<std::uint8_t> texels(std::size_t(w) * std::size_t(h) * 4);
	for (std::size_t i = 0; i < texels.size(); i++)
		texels[i] = static_cast<std::uint8_t>(seed + i * 7);
	for (std::size_t i = 3; i < texels.size(); i += 4)
		texels[i] = 255;
	return texels;
}

/// The file's pixels, its first row first.
std::vector<std::uint8_t> Loaded(const std::string& path)
{
	int w = 0, h = 0, ch = 0;
	return DecodeImageFile(path, w, h, ch);
}
} // namespace

class TextureDumpTest : public RealGLTest {
protected:
	ScopedTexPool pool;
	CTempDir dir;
};

TEST_F(TextureDumpTest, ALevelReadsBackAsUploaded)
{
	const std::vector<std::uint8_t> level1 = Texels(4, 2, 3);
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	glTexStorage2D(GL_TEXTURE_2D, 2, GL_RGBA8, 8, 4);
	glTexSubImage2D(GL_TEXTURE_2D, 1, 0, 0, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());
	glBindTexture(GL_TEXTURE_2D, 0);

	ASSERT_TRUE(glSaveTexture(tex, dir.Path("level.png"), 1));
	EXPECT_EQ(Loaded(dir.Path("level.png")), level1);
	GLint bound = -1;
	glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
	EXPECT_EQ(bound, 0) << "the binding is put back";
	glDeleteTextures(1, &tex);
}

TEST_F(TextureDumpTest, ALayerReadsBackAsUploadedOnBothPaths)
{
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D_ARRAY, tex);
	glTexStorage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, 4, 4, 3);
	std::vector<std::vector<std::uint8_t>> layers;
	for (int layer = 0; layer < 3; layer++) {
		layers.push_back(Texels(4, 4, static_cast<std::uint8_t>(40 * layer)));
		glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, 4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, layers.back().data());
	}
	glBindTexture(GL_TEXTURE_2D_ARRAY, 0);

	const bool had45 = GL::ext.VERSION_4_5;
	for (const bool direct : {true, false}) {
		SCOPED_TRACE(direct ? "the layer alone" : "the whole level, then its slice");
		GL::ext.VERSION_4_5 = direct;
		const std::string path = dir.Path(direct ? "direct.png" : "slice.png");
		ASSERT_TRUE(glSaveTextureArray(tex, path, 0, 2));
		EXPECT_EQ(Loaded(path), layers[2]);
		EXPECT_FALSE(glSaveTextureArray(tex, dir.Path("past.png"), 0, 3)) << "only 3 layers";
		EXPECT_FALSE(glSaveTextureArray(tex, dir.Path("past.png"), 0, -1));
	}
	GL::ext.VERSION_4_5 = had45;
	EXPECT_EQ(glGetError(), GL_NO_ERROR);
	glDeleteTextures(1, &tex);
}
