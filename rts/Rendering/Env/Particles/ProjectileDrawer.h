// The projectile drawer's CPU side: it owns the projectile and ground-effect
// atlases, resolves at start the named entries effects draw with (falling back
// where a name may be missing) and the smoke texture list, and hands them,
// with the colour maps and the active camera's frame, to the effects. One
// instance, `projectileDrawer` (null while none exists). Main thread. Unsynced.
#pragma once

#include "Rendering/Textures/TextureAtlas.h"

#include <memory>

class CProjectileDrawer {
public:
	/// Installs the atlases' entries for the effects; throws content_error "missing smoke
	/// textures" when the projectile atlas holds no "ismoke" entry, and a ground-effect
	/// atlas without "groundflash", "groundring" and "seismic" draws their default entry.
	void Init(std::unique_ptr<CTextureAtlas> textureAtlas, std::unique_ptr<CTextureAtlas> groundFXAtlas);
	/// Puts the effects back on their built-in defaults.
	void Kill();

	/// The frame effects draw with: position, forward, right and up vectors, camera type.
	static void SetCamera(const float3& pos, const float3& forward, const float3& right, const float3& up,
	                      int camType);

	std::unique_ptr<CTextureAtlas> textureAtlas;
	std::unique_ptr<CTextureAtlas> groundFXAtlas;
};

extern CProjectileDrawer* projectileDrawer;
