// What effect objects use of the drawing side, which lives in a higher layer:
// the atlas entry record, lookups by name in the projectile and ground-effect
// atlases, the named entries the projectile drawer resolves at start, colour
// maps, and the active camera's frame. The drawing side installs its own
// implementations when it starts; until then (headless runs, tools) every
// lookup answers one built-in default entry, colour maps do not exist and the
// camera looks along +z. Main thread, except that effects created during the
// parallel unsynced update read the smoke texture list. Unsynced.
#pragma once

#include "System/creg/Creg.h"
#include "System/float3.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Where one named picture lies in an atlas: first corner (x, y), opposite corner
/// (z, w) and the page (texture-array layer). Texels while an allocator works,
/// normalised coordinates once handed to drawers. Saved with effects.
struct AtlasedTexture {
	CR_DECLARE_STRUCT(AtlasedTexture)

	float x = 0.0f;
	float y = 0.0f;
	float z = 0.0f;
	float w = 0.0f;
	int pageNum = 0;

	/// All zero: what every atlas answers for a name it does not hold. Atlases hand out its
	/// address where they hand out their own records; nobody writes through it.
	static AtlasedTexture DefaultAtlasTexture;
};
inline AtlasedTexture AtlasedTexture::DefaultAtlasTexture = {};

class CColorMap;

/// One atlas as effects see it.
class IEffectAtlas {
public:
	virtual ~IEffectAtlas() = default;
	/// The entry of that name in any case; the default entry for a name the atlas lacks.
	virtual AtlasedTexture* GetTexture(const std::string& name) = 0;
	/// The name of the entry with the coordinates of tex; empty when there is none.
	virtual std::string GetTextureName(const AtlasedTexture* tex) const = 0;
	virtual AtlasedTexture* GetDefaultTexture() = 0;
};

/// Colour maps as effects see them: made from definition text or raw numbers,
/// sampled by position.
class IEffectColorMaps {
public:
	virtual ~IEffectColorMaps() = default;
	virtual CColorMap* LoadFromDefString(const std::string& def) = 0;
	virtual CColorMap* LoadFromRawVector(const float* data, std::size_t count) = 0;
	/// The RGBA floats of map; empty for null.
	virtual std::vector<float> GetRawVector(const CColorMap* map) const = 0;
	/// Writes the bytes at position x; a null or empty map gives (128, 128, 128, 255).
	virtual void GetColor(const CColorMap* map, unsigned char* rgba, float x) const = 0;
};

/// The active camera's frame while effects are drawn; camType 2 is the shadow pass.
struct EffectCamera {
	float3 pos;
	float3 forward = float3(0.0f, 0.0f, 1.0f);
	float3 right = float3(1.0f, 0.0f, 0.0f);
	float3 up = float3(0.0f, 1.0f, 0.0f);
	int camType = 0;
};

/// The projectile drawer's entries that effects draw with, each resolved once at start.
struct EffectTextures {
	AtlasedTexture* bubbletex = nullptr;
	AtlasedTexture* laserendtex = nullptr;
	AtlasedTexture* randdotstex = nullptr;
	AtlasedTexture* heatcloudtex = nullptr;
	AtlasedTexture* muzzleflametex = nullptr;
	AtlasedTexture* wakeprojectiletex = nullptr;
	AtlasedTexture* sphereparttex = nullptr;
	AtlasedTexture* wrecktex = nullptr;
	AtlasedTexture* groundflashtex = nullptr;
	AtlasedTexture* groundringtex = nullptr;
	AtlasedTexture* seismictex = nullptr;
	/// Smoke-trail segments without a texture of their own, and every loaded one.
	AtlasedTexture* smoketrailtex = nullptr;
	/// Build particles ("gfxtexture", else "circularthingy").
	AtlasedTexture* gfxtex = nullptr;
	/// Segments of line figures ("geosquaretexture", else "circularthingy").
	AtlasedTexture* geosquaretex = nullptr;
	/// A repulse's patch ("repulsetexture", else "explo") and funnel ("repulsegfxtexture",
	/// else "circularthingy").
	AtlasedTexture* repulsetex = nullptr;
	AtlasedTexture* repulsegfxtex = nullptr;
	/// Never empty once installed: the drawer refuses to start without smoke textures.
	std::vector<AtlasedTexture*> smoketex;
};

struct EffectResources {
	IEffectAtlas* textureAtlas = nullptr;
	IEffectAtlas* groundFXAtlas = nullptr;
	IEffectColorMaps* colorMaps = nullptr;
	EffectTextures textures;
	EffectCamera camera;
	/// The local player's own camera, from which level-of-detail choices are measured even
	/// while another (a shadow or reflection view) is active; set beside `camera`.
	EffectCamera playerCamera;
	/// The id of the active water renderer; 2 is the one that draws ships' wakes itself.
	int waterRendererID = 0;

	/// Puts the built-in defaults back: one default entry everywhere, no colour maps.
	void Reset();
	/// One of the smoke textures; index is taken modulo their number.
	AtlasedTexture* SmokeTexture(int index) const;
	int NumSmokeTextures() const { return static_cast<int>(textures.smoketex.size()); }
	/// The sample of map at x, or the empty-map grey without colour maps.
	void GetColor(const CColorMap* map, unsigned char* rgba, float x) const;
};

/// Set up with the defaults at program start.
extern EffectResources effectResources;

/// The cameras the calling thread's effects draw with: those a pass begun earlier lent it
/// (ScopedEffectCameras), else effectResources' own, which the active camera keeps.
const EffectCamera& ThreadEffectCamera();
const EffectCamera& ThreadPlayerCamera();

/// Lends the calling thread the cameras of a pass for its scope, and gives back the ones it
/// had: a pass whose quads are written while the main thread has moved on to other views
/// keeps the cameras it began with. The cameras must outlive the scope.
class ScopedEffectCameras {
public:
	ScopedEffectCameras(const EffectCamera& camera, const EffectCamera& playerCamera);
	~ScopedEffectCameras();
	ScopedEffectCameras(const ScopedEffectCameras&) = delete;
	ScopedEffectCameras& operator=(const ScopedEffectCameras&) = delete;

private:
	const EffectCamera* previousCamera;
	const EffectCamera* previousPlayerCamera;
};
