// One GL framebuffer object and the render buffers made for it, with the
// process-wide list of live framebuffers, the driver's attachment and sample
// limits, and the store that keeps attachment contents in memory while the
// window (and perhaps the context) is gone. Owned by the drawer that renders
// off screen; GL thread only (the statics are not locked). Unsynced.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

class FBO {
public:
	/// Level 0 of one attachment, saved by GLContextLost.
	struct TexData {
		std::uint32_t id = 0;
		int xsize = 0;
		int ysize = 0;
		/// 0 for a render buffer.
		int zsize = 0;
		/// The texture target, or GL_RENDERBUFFER.
		std::uint32_t target = 0;
		/// The internal format.
		std::uint32_t format = 0;
		/// The pixel-transfer format and type level 0 was read in, kept so that a
		/// float or depth attachment comes back at its own precision.
		std::uint32_t dataFormat = 0;
		std::uint32_t dataType = 0;
		std::vector<std::uint8_t> pixels;
	};

	/// noop: create nothing until the owner calls Init(false).
	explicit FBO(bool noop = false);
	~FBO() { Kill(); }
	// The live list holds the object's address: a copy would share the GL name,
	// and a move must take the old address's entry over.
	FBO(const FBO&) = delete;
	FBO& operator=(const FBO&) = delete;
	FBO(FBO&& other) noexcept;
	FBO& operator=(FBO&& other) noexcept;

	static bool IsSupported();
	/// False while the window is hidden or minimised.
	static bool IsReady();
	static int GetCurrentBoundFBO();

	/// Creates the framebuffer; a live one is killed first.
	void Init(bool noop);
	void Kill();
	bool IsValid() const { return id != 0 && valid; }
	std::uint32_t GetId() const { return id; }

	void Bind();
	/// Binds framebuffer 0.
	static void Unbind();

	/// A negative source or destination means the framebuffer bound at the
	/// call; the binding found at the start is bound again afterwards. False,
	/// touching nothing, for an empty rectangle or without the blit extension.
	static bool Blit(int fromFBO, int toFBO, const int srcRect[4], const int dstRect[4], std::uint32_t mask,
	                 std::uint32_t filter);

	/// The attach, detach, render-buffer and status calls act on the bound framebuffer.
	bool CheckStatus(const char* name);
	std::uint32_t GetStatus();
	void AttachTexture(std::uint32_t texId, std::uint32_t texTarget, std::uint32_t attachment, int mipLevel = 0,
	                   int zSlice = 0);
	void AttachTextureLayer(std::uint32_t texId, std::uint32_t attachment, int mipLevel, int layer);
	/// The render buffer stays the caller's.
	void AttachRenderBuffer(std::uint32_t rboId, std::uint32_t attachment);
	/// Deletes the attached render buffer only when this FBO made it.
	void Detach(std::uint32_t attachment);
	void DetachAll();
	void CreateRenderBuffer(std::uint32_t attachment, std::uint32_t format, int width, int height);
	/// At most GetMaxSamples() samples.
	void CreateRenderBufferMultisample(std::uint32_t attachment, std::uint32_t format, int width, int height,
	                                   int samples);

	static int GetMaxSamples();
	/// The first target from index i of 2D, rectangle, 1D, 3D and 2D array on
	/// which the texture has storage (left bound there); GL_INVALID_ENUM for none.
	static std::uint32_t GetTextureTargetByID(std::uint32_t texId, unsigned int i = 0);
	/// Saves one attachment of the bound framebuffer into the store (once per name).
	static void DownloadAttachment(std::uint32_t attachment);
	/// Saves the attachments of every live FBO that asked for it.
	static void GLContextLost();
	/// Specifies the saved textures' level 0 again and empties the store.
	static void GLContextReinit();

	/// Set by the owner when the attachments must survive a context loss.
	bool saveOnContextLoss = false;

	static int maxAttachments;
	static int maxSamples;
	static std::vector<FBO*> activeFBOs;
	static std::unordered_map<std::uint32_t, TexData> fboTexData;

private:
	void Unlist();

	std::uint32_t id = 0;
	bool valid = false;
	std::vector<std::uint32_t> renderBuffers;
};
