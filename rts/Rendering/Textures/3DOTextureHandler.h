// The 3DO texture atlas: one rectangle per lower-case texture name and per
// palette colour ("ta_color" + index). Until images can be read the atlas is a
// name table that holds "___dummy___" (the whole atlas) and whatever its owner
// adds. Filled before models load; read by any loading thread. Unsynced.
#pragma once

#include "Rendering/Models/ModelTextureHooks.h"
#include "System/float4.h"

#include <map>
#include <string>

class C3DOTextureHandler {
public:
	C3DOTextureHandler();

	/// The rectangle (left, top, right, bottom) of a name, or null. Valid
	/// until the handler is torn down or the name is set again.
	const float4* Get3DOTexture(const std::string& name) const;
	/// Adds or replaces a rectangle. Only while no model loads.
	void SetTexture(const std::string& name, const float4& rect);
	/// Back to the dummy entry alone.
	void Reset();

	static constexpr const char* DummyName = model_textures::DummyName;

private:
	std::map<std::string, float4> textures;
};

extern C3DOTextureHandler textureHandler3DO;
