// The 3DO atlas's names and rectangles as the texture handler keeps them, without
// its GL half. The readers ask for rectangles through the texture hooks, so the
// model tests install this one there and link nothing of drawing.
#pragma once

#include "Sim/Models/ModelTextureHooks.h"
#include "System/float4.h"

#include <map>
#include <string>

namespace model_files {
class C3DOAtlas {
public:
	C3DOAtlas() { Reset(); }

	/// The rectangle of a name, exactly as given, or null (as the handler answers).
	const float4* Get3DOTexture(const std::string& name) const
	{
		const auto it = textures.find(name);
		return (it == textures.end()) ? nullptr : &it->second;
	}
	void SetTexture(const std::string& name, const float4& rect) { textures[name] = rect; }
	/// Back to the dummy entry alone.
	void Reset()
	{
		textures.clear();
		textures[model_textures::DummyName] = model_textures::WholeAtlas;
	}

private:
	std::map<std::string, float4> textures;
};

inline C3DOAtlas atlas3DO;

/// Puts the atlas in the hooks' lookup; gives back the hooks it replaced.
inline SModelTextureHooks Install3DOAtlas()
{
	const SModelTextureHooks previous = InstalledHooks<SModelTextureHooks>();
	SModelTextureHooks hooks = previous;
	hooks.find3DOTexture = [](const std::string& name) { return atlas3DO.Get3DOTexture(name); };
	InstallHooks(hooks);
	return previous;
}
} // namespace model_files
