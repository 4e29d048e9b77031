/*
 * Holds the global effectResources, filled at program start with one built-in entry for every
 * texture, and the cameras each thread draws with. A thread uses the cameras lent by
 * ScopedEffectCameras while such a scope is open, and the global ones otherwise.
 */
#include "Sim/Projectiles/EffectResources.h"

CR_BIND(AtlasedTexture)
CR_REG_METADATA(AtlasedTexture, (CR_MEMBER(x), CR_MEMBER(y), CR_MEMBER(z), CR_MEMBER(w), CR_MEMBER(pageNum)))

namespace {
/// The atlas of a program without drawing: every name gives its one entry.
class CDefaultEffectAtlas : public IEffectAtlas {
public:
	AtlasedTexture* GetTexture(const std::string&) override { return &entry; }
	std::string GetTextureName(const AtlasedTexture*) const override { return {}; }
	AtlasedTexture* GetDefaultTexture() override { return &entry; }

private:
	// the whole of a one-picture atlas, so that effects drawn without a drawer still cover their quads
	AtlasedTexture entry = {0.0f, 0.0f, 1.0f, 1.0f, 0};
};

CDefaultEffectAtlas& DefaultAtlas()
{
	// Built on first use, so it exists even when the initialisation of effectResources asks for
	// it.
	static CDefaultEffectAtlas atlas;
	return atlas;
}

EffectResources MakeDefaults()
{
	EffectResources r;
	r.Reset();
	return r;
}
} // namespace

EffectResources effectResources = MakeDefaults();

namespace {
// Null means that nothing is lent to this thread. Only the addresses are kept.
thread_local const EffectCamera* threadCamera = nullptr;
thread_local const EffectCamera* threadPlayerCamera = nullptr;
} // namespace

const EffectCamera& ThreadEffectCamera()
{
	return (threadCamera != nullptr) ? *threadCamera : effectResources.camera;
}

const EffectCamera& ThreadPlayerCamera()
{
	return (threadPlayerCamera != nullptr) ? *threadPlayerCamera : effectResources.playerCamera;
}

// Remembering the previous pair lets scopes nest; they must end in reverse order on the thread
// that opened them.
ScopedEffectCameras::ScopedEffectCameras(const EffectCamera& camera, const EffectCamera& playerCamera)
    : previousCamera(threadCamera), previousPlayerCamera(threadPlayerCamera)
{
	threadCamera = &camera;
	threadPlayerCamera = &playerCamera;
}

ScopedEffectCameras::~ScopedEffectCameras()
{
	threadCamera = previousCamera;
	threadPlayerCamera = previousPlayerCamera;
}

void EffectResources::Reset()
{
	textureAtlas = &DefaultAtlas();
	groundFXAtlas = &DefaultAtlas();
	colorMaps = nullptr;
	AtlasedTexture* entry = DefaultAtlas().GetDefaultTexture();
	// Filled by position: sixteen single entries, then the smoke list. A pointer member added
	// before smoketex needs its own entry here, or {entry} would go to it and leave the smoke list
	// empty.
	textures = EffectTextures{entry, entry, entry, entry, entry, entry, entry, entry,  entry,
	                          entry, entry, entry, entry, entry, entry, entry, {entry}};
	camera = EffectCamera();
	playerCamera = EffectCamera();
	waterRendererID = 0;
}

AtlasedTexture* EffectResources::SmokeTexture(int index) const
{
	const int n = NumSmokeTextures();
	if (n == 0)
		return DefaultAtlas().GetDefaultTexture();
	// The remainder keeps the sign of index: with 4 textures, 5 gives 1, while -1 gives -1 and is
	// moved up to 3.
	const int i = index % n;
	return textures.smoketex[static_cast<std::size_t>(i < 0 ? i + n : i)];
}

void EffectResources::GetColor(const CColorMap* map, unsigned char* rgba, float x) const
{
	if (colorMaps != nullptr) {
		colorMaps->GetColor(map, rgba, x);
		return;
	}
	rgba[0] = rgba[1] = rgba[2] = 128;
	rgba[3] = 255;
}
