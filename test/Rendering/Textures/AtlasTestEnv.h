// The fixture of the atlas and icon tests: a real context on Mesa's software
// renderer with framebuffers ready, the texture pool, the shader handler's
// programs released at the end, and a VFS of small images made here (solid
// colours, a two-colour sheet, a compressed DDS). Test thread only.
#pragma once

#include "Rendering/GL/GLTestFixture.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Textures/DDSImage.h"
#include "System/FileSystem/VFSTestUtil.h"
#include "TexturesTestEnv.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// RGBA bytes of one level (or one layer of one level) of a texture.
inline std::vector<std::uint8_t> ReadLevel(GLuint tex, GLenum target, int level, int& outW, int& outH, int layer = 0)
{
	GLint prev = 0;
	glGetIntegerv(target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_2D_ARRAY, &prev);
	glBindTexture(target, tex);
	GLint w = 0, h = 0, layers = 1;
	glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &w);
	glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &h);
	if (target == GL_TEXTURE_2D_ARRAY)
		glGetTexLevelParameteriv(target, level, GL_TEXTURE_DEPTH, &layers);
	std::vector<std::uint8_t> all(std::size_t(w) * std::size_t(h) * std::size_t(layers) * 4);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glGetTexImage(target, level, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
	glBindTexture(target, static_cast<GLuint>(prev));
	outW = w;
	outH = h;
	const std::size_t layerBytes = std::size_t(w) * std::size_t(h) * 4;
	return std::vector<std::uint8_t>(all.begin() + std::ptrdiff_t(layerBytes * std::size_t(layer)),
	                                 all.begin() + std::ptrdiff_t(layerBytes * std::size_t(layer + 1)));
}

inline std::vector<int> TexelAt(const std::vector<std::uint8_t>& px, int w, int x, int y)
{
	const std::uint8_t* p = px.data() + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
	return {p[0], p[1], p[2], p[3]};
}

class AtlasGLTest : public CVFSTestBase {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(context.ok) << "Mesa's software renderer gives no context";
		globalRendering->active = true;
		GLint maxSize = 0;
		glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
		globalRendering->maxTextureSize = maxSize;
		RenderBuffer::InitStatic();
	}
	void TearDown() override
	{
		RenderBuffer::KillStatic();
		if (CVFSHandler::GetGlobalInstance() != nullptr)
			CVFSHandler::FreeGlobalInstance();
	}

	/// A w x h PNG of one colour.
	std::string SolidPNG(const std::string& name, int w, int h, std::array<std::uint8_t, 4> c)
	{
		std::vector<std::uint8_t> px;
		for (int i = 0; i < w * h; ++i)
			px.insert(px.end(), c.begin(), c.end());
		const std::string path = dir.Path(name + std::to_string(++written) + ".png");
		EXPECT_TRUE(WriteImageFile(path, IL_PNG, w, h, 4, IL_RGBA, px));
		return ReadFileText(path);
	}
	/// A 16 x 8 PNG: the left half red, the right half blue.
	std::string SheetPNG()
	{
		std::vector<std::uint8_t> px;
		for (int y = 0; y < 8; ++y) {
			for (int x = 0; x < 16; ++x) {
				const bool left = x < 8;
				px.insert(px.end(), {std::uint8_t(left ? 255 : 0), 0, std::uint8_t(left ? 0 : 255), 255});
			}
		}
		const std::string path = dir.Path("sheet" + std::to_string(++written) + ".png");
		EXPECT_TRUE(WriteImageFile(path, IL_PNG, 16, 8, 4, IL_RGBA, px));
		return ReadFileText(path);
	}
	std::string CompressedDDS()
	{
		CDDSImage::Texture tex;
		tex.width = tex.height = 8;
		tex.depth = 1;
		tex.pixels.assign(8 * 8 * 4, 90);
		std::vector<std::uint8_t> dds;
		EXPECT_TRUE(CDDSImage::FromSurfaces(GL_BGRA, 4, CDDSImage::TextureType::Flat, {tex}).Encode(dds, false));
		return std::string(dds.begin(), dds.end());
	}
	void MountFiles(const std::map<std::string, std::string>& files)
	{
		if (CVFSHandler::GetGlobalInstance() != nullptr)
			CVFSHandler::FreeGlobalInstance();
		const std::string number = std::to_string(++mounts);
		std::map<std::string, std::string> content = files;
		content["readme.txt"] = "atlas test";
		AddDirArchive({"atl" + number + ".qdd", "Atl " + number, 1, {}}, content);
		CVFSHandler::SetGlobalInstance(new CVFSHandler());
		CVFSHandler::GetGlobalInstance()->AddArchive("Atl " + number, false);
	}

	ScopedConfig config;
	ScopedFakeWindowSystem sdl;
	ScopedRealContext context;
	ScopedGlobalRendering rendering;
	ScopedTexPool pool;
	int mounts = 0;
	int written = 0;
};
