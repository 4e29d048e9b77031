#include "Rendering/Textures/3DOTextureHandler.h"

C3DOTextureHandler textureHandler3DO;

C3DOTextureHandler::C3DOTextureHandler()
{
	Reset();
}

const float4* C3DOTextureHandler::Get3DOTexture(const std::string& name) const
{
	const auto it = textures.find(name);
	return (it == textures.end()) ? nullptr : &it->second;
}

void C3DOTextureHandler::SetTexture(const std::string& name, const float4& rect)
{
	textures[name] = rect;
}

void C3DOTextureHandler::Reset()
{
	textures.clear();
	textures[DummyName] = model_textures::WholeAtlas;
}
