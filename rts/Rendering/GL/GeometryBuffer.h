// The render target of deferred shading: one framebuffer with five colour
// textures (normals, diffuse, specular, emission, miscellaneous) and one depth
// texture at the view size, multisampled when allowed and supported. Owned by
// the drawer that renders its deferred pass (the ground drawer, the Lua object
// drawer); GL thread only. Unsynced.
#pragma once

#include "Rendering/GL/FBO.h"
#include "System/type2.h"

#include <array>
#include <cstdint>
#include <string>

namespace GL {
class GeometryBuffer {
public:
	enum Slot {
		ATTACHMENT_NORMTEX = 0,
		ATTACHMENT_DIFFTEX,
		ATTACHMENT_SPECTEX,
		ATTACHMENT_EMITTEX,
		ATTACHMENT_MISCTEX,
		ATTACHMENT_ZVALTEX,
		ATTACHMENT_COUNT
	};

	explicit GeometryBuffer(std::string name) : name(std::move(name)) {}
	~GeometryBuffer() { Kill(false); }
	GeometryBuffer(const GeometryBuffer&) = delete;
	GeometryBuffer& operator=(const GeometryBuffer&) = delete;

	/// Forgets the textures and takes the view size; multisamples when the
	/// setting allows it, the driver supports it and the view is anti-aliased.
	void Init(bool unused = false);
	/// Deletes the textures; later calls do nothing.
	void Kill(bool unused = false);
	/// Keeps the textures at the view size; false when the framebuffer is
	/// unusable or incomplete (deferred drawing is then off for the frame).
	bool Update(bool init);
	bool Create(const int2 size);
	void DetachTextures(bool init);

	/// The view size when allowed, else (0, 0).
	static int2 GetWantedSize(bool allowed);
	void LoadViewport() const;
	void Clear() const;
	/// Clears to the farther of the two depths with GL_LEQUAL testing.
	void SetDepthRange(float nearDepth, float farDepth) const;
	/// Draws one texture over the rectangle in normalised device coordinates.
	void DrawDebug(std::uint32_t texID, const float2& texMins, const float2& texMaxs) const;

	bool Valid() const { return fbo.IsValid(); }
	bool IsMultisampled() const { return multisampled; }
	std::uint32_t GetBufferTexture(unsigned int slot) const { return textures[slot]; }
	std::uint32_t GetTextureTarget() const;
	FBO& GetObject() { return fbo; }
	int2 GetCreatedSize() const { return createdSize; }

private:
	void DeleteTextures();

	FBO fbo;
	std::array<std::uint32_t, ATTACHMENT_COUNT> textures{};
	std::array<std::uint32_t, ATTACHMENT_COUNT> attachments{};
	int2 createdSize;
	int2 wantedSize;
	std::string name;
	bool dead = false;
	bool multisampled = false;
};
} // namespace GL
