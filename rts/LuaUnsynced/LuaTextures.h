// The textures one Lua environment created through `gl.CreateTexture`, named "!"
// and a number that is never given out twice, each optionally with a framebuffer
// and depth renderbuffer to render into. Main (GL) thread only; unsynced.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class LuaTextures {
public:
	static constexpr std::size_t NoIndex = ~std::size_t(0);

	struct Texture {
		std::uint32_t id = 0;
		std::uint32_t fbo = 0;
		std::uint32_t fboDepth = 0;
		std::uint32_t target = 0x0DE1; // GL_TEXTURE_2D
		std::int32_t format = 0x8058;  // GL_RGBA8
		std::int32_t xsize = 0;
		std::int32_t ysize = 0;
		std::int32_t zsize = 0;
		std::int32_t samples = 0;
		std::int32_t border = 0;
		std::uint32_t min_filter = 0x2601; // GL_LINEAR
		std::uint32_t mag_filter = 0x2601;
		std::uint32_t wrap_s = 0x2901; // GL_REPEAT
		std::uint32_t wrap_t = 0x2901;
		std::uint32_t wrap_r = 0x2901;
		std::uint32_t compareFunc = 0;
		float lodBias = 0.0f;
		float aniso = 0.0f;
		/// What the environment's GL budget was charged for it.
		std::uint64_t chargedBytes = 0;
	};

	~LuaTextures() { FreeAll(); }

	/// The new texture's name; "" on failure.
	std::string Create(const Texture& request);
	bool Free(const std::string& name);
	bool FreeFBO(const std::string& name);
	void FreeAll();
	std::size_t GetIdx(const std::string& name) const;
	/// Null for an index the store never handed out.
	const Texture* GetByIndex(std::size_t index) const
	{
		return index < textureVec.size() ? &textureVec[index] : nullptr;
	}
	Texture* GetByName(const std::string& name);
	static void ApplyParams(const Texture& tex);
	static void ChangeParams(const Texture& tex);

private:
	std::uint32_t lastCode = 0;
	std::unordered_map<std::string, std::size_t> textureMap;
	std::vector<Texture> textureVec;
	std::vector<std::size_t> freeIndices;
};
