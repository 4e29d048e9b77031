// The ground colour of a QMF map: one GL texture per big square (1024 by 1024
// world units) assembled from the map's DXT1 tile store, recompressed to ETC1
// where the driver lacks S3TC, either with four mip levels for the whole game
// or streamed one level at a time from the view; Lua may show its own texture
// on a square. Owned by the QMF ground drawer; main (GL) thread. The tile store
// and the squares are process-wide and refilled by each map (ResetStatics frees them).
#pragma once

#include "Rendering/Map/BaseGroundTextures.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CQMFReadMap;

class CQMFGroundTextures : public CBaseGroundTextures {
public:
	static constexpr int BigSquareSize = 1024;
	static constexpr int TileBytes = 680;
	static constexpr int TilesPerSquare = 32;
	static constexpr int NumLevels = 4;
	static constexpr uint32_t FormatDXT1 = 0x83F1;
	static constexpr uint32_t FormatETC1 = 0x9274;

	struct GroundSquare {
		uint32_t textureID = 0;
		uint32_t luaTextureID = 0;
		uint32_t textureLevel = 0;
		uint32_t lastBoundFrame = 1;

		uint32_t GetShownID() const { return luaTextureID != 0 ? luaTextureID : textureID; }
	};

	/// Reads the tiles of the open map file; throws content_error for bad tile content.
	explicit CQMFGroundTextures(CQMFReadMap* map);
	~CQMFGroundTextures() override;

	void DrawUpdate() override;
	bool SetSquareLuaTexture(int x, int y, int luaTexture) override;
	bool GetSquareLuaTexture(int x, int y, int luaTexture, int width, int height, int lodMin, int lodMax) override;
	void BindSquareTexture(int x, int y) override;

	/// Writes the compressed image of square (x, y) at level 0..3 ((1024 >> level)^2 / 2 bytes).
	void ExtractSquareTiles(int x, int y, int level, uint8_t* dst) const;
	/// The same from any tile store: tileMap rows of tileMapSizeX indices, each below numTiles.
	/// Without allowWide only the instructions every x86-64 processor has are used (the
	/// tests compare the two ways).
	static void ExtractSquareTiles(const uint8_t* tiles, const int32_t* tileMap, int tileMapSizeX, int x, int y,
	                               int level, uint8_t* dst, bool allowWide = true);
	/// Whether a Lua copy of square (x, y) into a width by height texture at levels lodMin..lodMax can be made.
	static bool IsLuaSquareCopyValid(int x, int y, int width, int height, int lodMin, int lodMax, int numSquaresX,
	                                 int numSquaresY);
	/// Rewrites every DXT1 block of the store as ETC1 when the driver needs it; true when it did.
	bool RecompressTilesIfNeeded();
	/// DXT1 to ETC1 over the whole store, on the thread pool.
	static void RecompressTiles(std::vector<uint8_t>& store);

	/// Whether the current pass is the normal view (binds then count as seen).
	void SetNormalDrawMode(bool normal) { normalDrawMode = normal; }
	bool IsStreaming() const { return streaming; }
	/// Binds square (x, y)'s shown texture without counting it as seen.
	void BindSquareSource(int x, int y) const;
	/// Whether Lua shows a texture of its own on square (x, y).
	bool ShowsLuaTexture(int x, int y) const;
	uint32_t GetTileTexFormat() const { return tileTexFormat; }
	int GetNumSquaresX() const { return numBigTexX; }
	int GetNumSquaresY() const { return numBigTexY; }
	const GroundSquare& GetSquare(int x, int y) const { return squares[size_t(y) * numBigTexX + x]; }
	float GetStretchFactor(int x, int y) const { return stretchFactors[size_t(y) * numBigTexX + x]; }

	/// The streaming level for a projected size (in pixels) and stretch factor.
	static int StreamingLevel(int projectedSize, float stretchFactor);
	/// The approximate square root the level choice uses.
	static float FastSqrt(float v);

	/// Frees the process-wide tile store and squares (their textures must be gone).
	static void ResetStatics();

	static std::vector<uint8_t> tiles;
	static std::vector<int32_t> tileMap;

private:
	void LoadTiles();
	void LoadSquareTextures(int level);
	void LoadSquareTexturesPersistent();
	void LoadSquareTexture(int x, int y, int level);
	void LoadSquareTexturePersistent(int x, int y);
	void ConvolveHeightMap(int mapWidth, int mipLevel);
	bool TexSquareInView(int x, int y) const;
	/// Fills the unpack buffer with level `level` of square (x, y); leaves it bound.
	void FillUnpackBuffer(int x, int y, int level);

	static std::vector<GroundSquare> squares;
	static std::vector<float> heightMaxima;
	static std::vector<float> heightMinima;
	static std::vector<float> stretchFactors;

	[[maybe_unused]] CQMFReadMap* qmfMap;
	uint32_t pbo = 0;
	uint32_t tileTexFormat = FormatDXT1;
	int numBigTexX = 0;
	int numBigTexY = 0;
	int tileMapSizeX = 0;
	float anisotropy = 0.0f;
	bool streaming = false;
	float lodBias = 0.0f;
	bool normalDrawMode = true;
};
