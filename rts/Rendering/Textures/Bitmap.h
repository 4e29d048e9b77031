// The engine's image in memory: a plain pixel image (1 to 4 channels of 8-bit,
// 16-bit or float) whose pixels live in the texture memory pool, or a
// compressed DDS image. It becomes GL textures and SDL surfaces, loads and saves
// image files and carries the per-pixel operations. A bitmap owns its pool block
// and its DDS image; one bitmap is used by one thread at a time, different
// bitmaps on any threads at once. GL calls only on the context's thread. Unsynced.
#pragma once

#include "Rendering/GL/TextureCreationParams.h"
#include "Rendering/Textures/DDSImage.h"
#include "System/Color.h"
#include "System/float3.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct SDL_Surface;

class CBitmap {
public:
	CBitmap();
	/// Copies width * height * channels channel values from data, or zero-fills for null.
	/// A dataType of 0 means GL_UNSIGNED_BYTE.
	CBitmap(const std::uint8_t* data, int width, int height, int channels = 4, std::uint32_t dataType = 0);
	CBitmap(const CBitmap& bmp);
	CBitmap(CBitmap&& bmp) noexcept;
	CBitmap& operator=(const CBitmap& bmp);
	CBitmap& operator=(CBitmap&& bmp) noexcept;
	~CBitmap();

	/// The pool of TextureMemPoolSize megabytes (0: plain allocations); start-up only.
	static void InitPool(std::uint64_t sizeMB);
	/// After every bitmap is gone.
	static void KillPool();
	static bool CanBeKilled();

	/// Replaces the pixels with a zeroed block of the new shape.
	void Alloc(int w, int h, int c, std::uint32_t dt);
	void Alloc(int w, int h, int c) { Alloc(w, h, c, dataType); }
	/// A 1x1 four-channel image of that colour (opaque red without one), the placeholder of failed loads.
	void AllocDummy();
	void AllocDummy(const SColor& c);

	std::uint8_t* GetRawMem();
	const std::uint8_t* GetRawMem() const;
	std::span<std::uint8_t> GetSpan();
	/// width * height * channels * channel size, in bytes.
	std::size_t GetMemSize() const;

	static std::uint32_t GetDataTypeSize(std::uint32_t glType);
	static std::uint32_t GetExtFmt(std::uint32_t ch);
	static std::uint32_t ExtFmtToChannels(std::uint32_t fmt);
	std::uint32_t GetIntFmt() const;
	/// Levels of a full mip chain; 0 for an empty image.
	int GetReqNumLevels() const;
	/// Takes the new shape when it has the same byte size; false (nothing changed) otherwise.
	bool CondReinterpret(int w, int h, int c, std::uint32_t dt);

	bool Empty() const { return poolIndex == ~std::uint64_t(0) && !compressed; }

	/// With 4 wanted channels RGB files get the fallback alpha (0 to 1); forceAlpha
	/// replaces it in RGBA files too. False, with a 1x1 red placeholder, when the file
	/// is missing or undecodable (a failed DDS load leaves an empty compressed image).
	bool Load(const std::string& filename, float defaultAlpha = 1.0f, std::uint32_t reqChannels = 4,
	          std::uint32_t reqDataType = 0, bool forceReplaceAlpha = false);
	/// One 8-bit luminance channel; false leaves the pixels as they were.
	bool LoadGrayscale(const std::string& filename);
	/// Into the writable data directory; the file's top row is the bitmap's last row.
	bool Save(const std::string& filename, bool opaque, bool logged = false, unsigned quality = 80) const;
	/// A four-channel 8-bit image as a 16-bit greyscale file.
	bool SaveGrayScale(const std::string& filename) const;
	/// A one-channel float image as a 16-bit greyscale file, clamped to 0..1, rows in memory order.
	bool SaveFloat(const std::string& filename) const;

	/// GL texture name; 0 for an empty bitmap. Restores the active unit and the 2D binding.
	unsigned int CreateTexture(const GL::TextureCreationParams& tcp = GL::TextureCreationParams{}) const;
	unsigned int CreateMipMapTexture(float aniso = 0.0f, float lodBias = 0.0f, int reqNumLevels = 0,
	                                 std::uint32_t texID = 0) const;
	unsigned int CreateDDSTexture(const GL::TextureCreationParams& tcp = GL::TextureCreationParams{}) const;
	/// Shares the pixels (no copy): valid while the bitmap keeps its block.
	SDL_Surface* CreateSDLSurface();

	/// Pastes src with its top-left pixel at (x, y); x and y must be 0 or more.
	void CopySubImage(const CBitmap& src, int x, int y);
	CBitmap CanvasResize(int newx, int newy, bool center) const;
	CBitmap CreateRescaled(int newx, int newy) const;
	void ReverseYAxis();

	void CreateAlpha(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
	void ReplaceAlpha(float a = 1.0f);
	void SetTransparent(const SColor& c, const SColor& trans = SColor());
	void Renormalize(const float3& newCol);
	/// Region sizes of 0 mean the whole width or height; the region is clipped to the image.
	void Blur(int iterations = 1, float weight = 1.0f, int x = 0, int y = 0, int w = 0, int h = 0);
	void Fill(const SColor& c);
	void InvertColors();
	void InvertAlpha();
	void MakeGrayScale();
	void Tint(const float tint[3]);

	std::uint64_t poolIndex = ~std::uint64_t(0);
	int width = 0;
	int height = 0;
	int channels = 4;
	std::uint32_t dataType = 0x1401;
	std::uint32_t texTarget = 0;
	CDDSImage ddsImage;
	bool compressed = false;

private:
	struct SDecodeResult {
		bool decoded = false;
		bool valid = false;
		bool hasAlpha = false;
		bool limitLogged = false;
	};

	void FreePixels(std::size_t sizeBytes);
	void MakePlaceholder(std::size_t entrySizeBytes);
	bool LoadDDS(const std::string& filename, std::size_t entrySizeBytes);
	/// Decodes under the pool mutex and takes the pixels into a new block.
	SDecodeResult Decode(const std::vector<std::uint8_t>& buffer, const std::string& filename,
	                     std::uint32_t reqChannels, std::uint32_t reqDataType, std::size_t entrySizeBytes,
	                     unsigned int ilType);
};
