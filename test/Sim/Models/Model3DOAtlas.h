// The 3DO atlas's names and rectangles as the texture handler keeps them, without
// its GL half. The readers ask for rectangles through the textures the loader
// hands them, so the model tests hand this one and link nothing of drawing.
#pragma once

#include "Sim/Models/ModelTextures.h"
#include "System/float4.h"

#include <map>
#include <string>

namespace model_files {
class C3DOAtlas final : public IModelTextures {
public:
	C3DOAtlas() { Reset(); }

	/// The rectangle of a name, exactly as given, or null (as the handler answers).
	const float4* Get3DOTexture(const std::string& name) const
	{
		const auto it = textures.find(name);
		return (it == textures.end()) ? nullptr : &it->second;
	}
	const float4* Find3DOTexture(const std::string& name) override { return Get3DOTexture(name); }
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
} // namespace model_files
