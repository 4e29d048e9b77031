// The texture handler of every model type but 3DO: each model names a primary
// and a secondary texture file; every file is decoded once (possibly on a
// loading thread, by PreloadTexture) and uploaded once (on the GL thread, by
// LoadTexture), and every distinct pair of textures is one material whose index
// becomes the model's texture type. Preload, load and reload hold the models'
// lock for their whole run; Init and Kill run on the GL thread. Unsynced.
#pragma once

#include "Rendering/Textures/Bitmap.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct S3DModel;

class CQ3OTextureHandler {
public:
	struct CachedQ3OTex {
		std::uint32_t texID = 0;
		int xsize = 0;
		int ysize = 0;
		bool invertAxis = false;
		bool invertAlpha = false;
	};
	struct Q3OTexMat {
		int num = 0;
		std::uint32_t tex1 = 0;
		std::uint32_t tex2 = 0;
		int tex1SizeX = 0;
		int tex1SizeY = 0;
		int tex2SizeX = 0;
		int tex2SizeY = 0;
	};

	/// Two empty materials: the first real one is number 2.
	void Init();
	/// Deletes every material's textures and forgets everything.
	void Kill();
	/// Reads every uploaded texture again into its own texture.
	void Reload();

	/// Decodes the model's two images; never throws for a missing image. Before Init
	/// (a program that draws nothing) both steps leave the model alone.
	void PreloadTexture(S3DModel* model, bool invertAxis, bool invertAlpha);
	/// Uploads the model's textures and sets its texture type to their material.
	void LoadTexture(S3DModel* model);

	/// The material of a texture type; null for one that does not exist.
	const Q3OTexMat* GetTexture(int textureType) const;
	std::size_t GetNumMaterials() const { return textures.size(); }

private:
	/// The caller holds the models' lock. 0 for a preload.
	std::uint32_t LoadAndCacheTexture(const S3DModel* model, int num, bool invertAxis, bool invertAlpha,
	                                  bool preloadCall);
	int InsertTextureMat(const S3DModel* model);

	std::unordered_map<std::string, CachedQ3OTex> textureCache;
	std::unordered_map<std::uint64_t, int> textureTable;
	std::unordered_map<std::string, CBitmap> bitmapCache;
	std::vector<Q3OTexMat> textures;
};

extern CQ3OTextureHandler textureHandlerQ3O;
