// The texture handler of every model type but 3DO: preloads a model's two
// texture images while it is read and uploads them with the model. Until
// images and GL exist both steps are seams that do nothing. Preloads may come
// from several loading threads; uploads from the thread holding the GL context.
#pragma once

struct S3DModel;

class CQ3OTextureHandler {
public:
	/// Caches the model's two images; never throws for a missing image.
	void PreloadTexture(S3DModel* model, bool flipVertically, bool invertAlpha);
	/// Uploads the model's textures and sets its texture type.
	void LoadTexture(S3DModel* model);
};

extern CQ3OTextureHandler textureHandlerQ3O;
