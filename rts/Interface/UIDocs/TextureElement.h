// The "texture" element of documents, which also shows the "img" element: a texture
// that Lua code can name (an engine texture, a Lua-made one, a build picture, an
// image file), laid out like an image. Created and released by the document
// library's instancer; main thread only. Unsynced.
#pragma once

#include "lib/uidoc/Element.h"
#include "lib/uidoc/Property.h"

#include <functional>
#include <string>

struct lua_State;

namespace RmlGui {
/// A texture named from Lua: its GL name (0 when none) and its size in pixels.
struct LuaTextureRef {
	unsigned textureID = 0;
	int width = 0;
	int height = 0;
};
/// Turns a Lua texture name into a texture; resets `out` first, false when the
/// name does not name one. Filled by the Lua rendering API when it is linked.
using TextureNameParser = std::function<bool(lua_State* L, LuaTextureRef& out, const std::string& name)>;
void SetTextureNameParser(TextureNameParser parser);

class ElementLuaTexture : public Rml::Element {
public:
	explicit ElementLuaTexture(const Rml::String& tag);
	~ElementLuaTexture() override;

	bool GetIntrinsicDimensions(Rml::Vector2f& dimensions, float& ratio) override;

	// Read by tests.
	Rml::Vector2f GetTopLeftUV() const { return uv0; }
	Rml::Vector2f GetBottomRightUV() const { return uv1; }
	Rml::CompiledGeometryHandle GetGeometryHandle() const { return geometry; }
	int GetGeometryBuilds() const { return geometryBuilds; }

protected:
	void OnRender() override;
	void OnResize() override;
	void OnDpRatioChange() override;
	void OnAttributeChange(const Rml::ElementAttributes& changed_attributes) override;
	void OnPropertyChange(const Rml::PropertyIdSet& changed_properties) override;
	void OnChildAdd(Rml::Element* child) override;

private:
	void GenerateGeometry();
	bool LoadTexture();
	void UpdateRect();
	Rml::Vector2i GetTextureDimensions() const { return {texture.width, texture.height}; }

	LuaTextureRef texture;
	bool texture_dirty = true;
	float dimensions_scale = 1.0f;
	Rml::Vector2f dimensions = {-1.0f, -1.0f};
	float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	int rect_source = 0;
	Rml::CompiledGeometryHandle geometry = 0;
	bool geometry_dirty = false;
	bool texture_loaded = false;
	Rml::Vector2f uv0;
	Rml::Vector2f uv1;
	int geometryBuilds = 0;
};
} // namespace RmlGui
