// The base of every info texture (a map-sized GPU texture with game information
// drawn over the ground) and the do-nothing texture that lookups of unknown names
// give. The handler owns the textures; the dummy lives for the process. Main thread
// with the GL context current. Unsynced.
#pragma once

#include "Rendering/GL/Texture.h"
#include "System/type2.h"

#include <optional>
#include <string>

class CInfoTexture {
public:
	CInfoTexture() = default;
	CInfoTexture(std::string name, std::optional<GL::Texture2D> texture, int2 texSize)
	    : texture(std::move(texture)), name(std::move(name)), texSize(texSize)
	{
	}
	CInfoTexture(const CInfoTexture&) = delete;
	CInfoTexture& operator=(const CInfoTexture&) = delete;
	virtual ~CInfoTexture() = default;

	/// The GL name of the texture; 0 without one. Not const: asking is how a texture learns it is shown.
	virtual unsigned GetTexture() { return texture.has_value() ? texture->GetId() : 0u; }

	const std::string& GetName() const { return name; }
	int2 GetTexSize() const { return texSize; }

protected:
	std::optional<GL::Texture2D> texture;
	std::string name;
	int2 texSize = {0, 0};
};

/// "dummy": no texture, 0 x 0.
class CDummyInfoTexture : public CInfoTexture {
public:
	CDummyInfoTexture() : CInfoTexture("dummy", std::nullopt, int2(0, 0)) {}
	/// The one instance, made on first use.
	static CDummyInfoTexture& Get();
};
