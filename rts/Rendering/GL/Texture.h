// Texture objects that own one GL texture each, made complete (name, sampling
// parameters, storage of every level) by their constructor, with binds that
// put the previous binding back, region uploads in the matching pixel format
// and mipmap generation. Owned by the drawer that makes them; GL thread only.
// Unsynced.
#pragma once

#include "Rendering/GL/TextureCreationParams.h"

#include <cstdint>
#include <utility>

namespace GL {
/// A scoped bind: restores the unit's previous texture, then the previously
/// active unit, when it goes. Not copyable; moving hands the restore over.
struct TexBind {
	TexBind() = default;
	TexBind(std::uint32_t restoreUnit, std::uint32_t unit, std::uint32_t target, std::uint32_t prevTexture)
	    : restoreUnit(restoreUnit), unit(unit), target(target), prevTexture(prevTexture)
	{
	}
	TexBind(const TexBind&) = delete;
	TexBind& operator=(const TexBind&) = delete;
	TexBind(TexBind&& other) noexcept { *this = std::move(other); }
	TexBind& operator=(TexBind&& other) noexcept;
	~TexBind() { Restore(); }

	/// Puts the previous binding back now; the destructor then does nothing.
	void Restore();

	/// GL_TEXTURE0 + n.
	std::uint32_t restoreUnit = 0;
	std::uint32_t unit = 0;
	/// 0: nothing to restore.
	std::uint32_t target = 0;
	std::uint32_t prevTexture = 0;
};

namespace Impl {
	struct SInitResult {
		std::uint32_t texID = 0;
		/// Keeps the new texture bound on the active unit until it goes.
		TexBind bind;
	};
	/// Names (or takes params.texID) and binds a texture on the active unit and
	/// sets its filters, wrap modes, border, LOD bias and anisotropy.
	SInitResult InitTexture(const TextureCreationParams& params, std::uint32_t target, int numLevels);
} // namespace Impl

class TextureBase {
public:
	TextureBase(const TextureBase&) = delete;
	TextureBase& operator=(const TextureBase&) = delete;
	virtual ~TextureBase();

	/// Binds on the active unit (which stays active).
	void Bind();
	/// Makes unit n active (it stays active) and binds there.
	void Bind(std::uint32_t unit);
	void Unbind();
	void Unbind(std::uint32_t unit);
	/// Binds on the active unit; the result restores that unit's previous texture.
	[[nodiscard]] TexBind ScopedBind();
	/// Binds on unit n; the result restores its previous texture and the previously active unit.
	[[nodiscard]] TexBind ScopedBind(std::uint32_t unit);
	/// Puts this texture on the unit of a running scoped bind; no new restore record.
	void ScopedBind(const TexBind& running);

	/// Generates the levels below 0 of the bound texture.
	virtual void ProduceMipmaps() const = 0;

	std::uint32_t GetId() const { return id; }
	/// Gives the GL name up: the object no longer deletes it (its new owner does).
	void Disown() { owned = false; }
	std::uint32_t GetIntFormat() const { return intFormat; }
	int GetNumLevels() const { return numLevels; }
	std::uint32_t GetActiveUnit() const { return activeUnit; }
	std::uint32_t GetTarget() const { return target; }

protected:
	explicit TextureBase(std::uint32_t target) : target(target) {}
	TextureBase(TextureBase&& other) noexcept : target(other.target) { Swap(other); }
	void Swap(TextureBase& other) noexcept;
	void GenerateMipmaps() const;

	std::uint32_t id = 0;
	std::uint32_t intFormat = 0;
	int numLevels = -1;
	std::uint32_t activeUnit = 0;
	bool owned = false;
	std::uint32_t target;
};

class Texture2D : public TextureBase {
public:
	/// compress: allocate level by level in the compressed counterpart of the format.
	Texture2D(int xsize, int ysize, std::uint32_t intFormat, const TextureCreationParams& params,
	          bool compress = false);
	Texture2D(Texture2D&& other) noexcept : TextureBase(std::move(other)) { std::swap(size, other.size); }
	/// Exchanges everything: the moved-from object then releases this one's old texture.
	Texture2D& operator=(Texture2D&& other) noexcept;

	void ProduceMipmaps() const override { GenerateMipmaps(); }
	/// Uploads a region of a level of the bound texture.
	void UploadSubImage(const void* data, int xOffset, int yOffset, int width, int height, int level = 0) const;

	int GetXSize() const { return size[0]; }
	int GetYSize() const { return size[1]; }

private:
	int size[2] = {0, 0};
};

class Texture2DArray : public TextureBase {
public:
	Texture2DArray(int xsize, int ysize, int layers, std::uint32_t intFormat, const TextureCreationParams& params,
	               bool compress = false);
	Texture2DArray(Texture2DArray&& other) noexcept : TextureBase(std::move(other))
	{
		std::swap(size, other.size);
		std::swap(layers, other.layers);
	}
	Texture2DArray& operator=(Texture2DArray&& other) noexcept;

	void ProduceMipmaps() const override { GenerateMipmaps(); }
	/// Uploads a region of one layer of a level of the bound texture.
	void UploadSubImage(const void* data, int layer, int xOffset, int yOffset, int width, int height,
	                    int level = 0) const;

	int GetXSize() const { return size[0]; }
	int GetYSize() const { return size[1]; }
	int GetLayers() const { return layers; }

private:
	int size[2] = {0, 0};
	int layers = 0;
};
} // namespace GL
