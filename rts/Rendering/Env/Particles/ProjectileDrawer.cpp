#include "Rendering/Env/Particles/ProjectileDrawer.h"

#include "Rendering/Textures/ColorMap.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"

#include <cstdio>

CProjectileDrawer* projectileDrawer = nullptr;

namespace {
/// The colour-map store as effects reach it.
class CEffectColorMaps : public IEffectColorMaps {
public:
	// A bad colour map of an effect costs the effect its gradient, not the definition:
	// effects draw a missing map grey.
	CColorMap* LoadFromDefString(const std::string& def) override
	{
		try {
			return CColorMap::LoadFromDefString(def);
		} catch (const content_error& e) {
			LOG_L(L_WARNING, "%s in the effect colour map \"%s\"", e.what(), def.c_str());
			return nullptr;
		}
	}
	CColorMap* LoadFromRawVector(const float* data, std::size_t count) override
	{
		try {
			return CColorMap::LoadFromRawVector(data, count);
		} catch (const content_error& e) {
			LOG_L(L_WARNING, "%s in an effect colour map of %zu numbers", e.what(), count);
			return nullptr;
		}
	}
	std::vector<float> GetRawVector(const CColorMap* map) const override
	{
		std::vector<float> raw;
		if (map == nullptr)
			return raw;
		// the middle of each byte's interval, so that reading the numbers back gives the same bytes
		const auto channel = [](std::uint8_t v) { return (float(v) + 0.5f) / 255.0f; };
		for (const SColor& c : map->GetColors())
			raw.insert(raw.end(), {channel(c.r), channel(c.g), channel(c.b), channel(c.a)});
		return raw;
	}
	void GetColor(const CColorMap* map, unsigned char* rgba, float x) const override
	{
		if (map != nullptr) {
			map->GetColor(rgba, x);
			return;
		}
		rgba[0] = rgba[1] = rgba[2] = 128;
		rgba[3] = 255;
	}
};

CEffectColorMaps colorMapStore;

std::vector<AtlasedTexture*> SmokeTextures(CTextureAtlas& atlas)
{
	std::vector<AtlasedTexture*> smoke;
	for (int i = 0; i < 100; ++i) {
		char name[16];
		std::snprintf(name, sizeof(name), "ismoke%02d", i);
		if (!atlas.TextureExists(name))
			break;
		smoke.push_back(atlas.GetTexture(name));
	}
	return smoke;
}
} // namespace

void CProjectileDrawer::Init(std::unique_ptr<CTextureAtlas> projAtlas, std::unique_ptr<CTextureAtlas> groundAtlas)
{
	CTextureAtlas& a = *projAtlas;
	EffectTextures t;
	t.smoketex = SmokeTextures(a);
	if (t.smoketex.empty())
		throw content_error("missing smoke textures");
	t.bubbletex = a.GetTextureWithBackup("bubbletexture", "circularthingy");
	t.laserendtex = a.GetTexture("laserend");
	t.randdotstex = a.GetTexture("randdots");
	t.heatcloudtex = a.GetTexture("heatcloud");
	t.muzzleflametex = a.GetTextureWithBackup("muzzleflametexture", "explo");
	t.wakeprojectiletex = a.GetTexture("wake");
	t.sphereparttex = a.GetTextureWithBackup("sphereparttexture", "circularthingy");
	t.wrecktex = a.GetTextureWithBackup("wrecktexture", "circularthingy");
	t.groundflashtex = groundAtlas->GetTexture("groundflash");
	t.groundringtex = groundAtlas->GetTexture("groundring");
	t.seismictex = groundAtlas->GetTexture("seismic");
	t.smoketrailtex = a.GetTexture("smoketrail");

	textureAtlas = std::move(projAtlas);
	groundFXAtlas = std::move(groundAtlas);
	effectResources.textureAtlas = textureAtlas.get();
	effectResources.groundFXAtlas = groundFXAtlas.get();
	effectResources.colorMaps = &colorMapStore;
	effectResources.textures = std::move(t);
}

void CProjectileDrawer::Kill()
{
	effectResources.Reset();
	textureAtlas.reset();
	groundFXAtlas.reset();
}

void CProjectileDrawer::SetCamera(const float3& pos, const float3& forward, const float3& right, const float3& up,
                                  int camType)
{
	effectResources.camera = EffectCamera{pos, forward, right, up, camType};
}
