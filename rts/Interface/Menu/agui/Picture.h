// A picture of the start menu's toolkit: an image file as a mipmapped texture
// stretched over the element's box, regardless of its aspect. The picture owns
// its texture. Main thread, GL context current. Unsynced.
#pragma once

#include "Interface/Menu/agui/GuiElement.h"

#include <cstdint>
#include <string>

namespace agui {

class Picture : public GuiElement {
public:
	explicit Picture(GuiElement* parent = nullptr) : GuiElement(parent) {}
	~Picture() override;

	/// A failure logs "Failed to load: <file>" and leaves no texture; a texture
	/// of an earlier Load is released first.
	void Load(const std::string& file);
	std::uint32_t GetTexture() const { return texture; }

protected:
	void DrawSelf() override;

private:
	std::uint32_t texture = 0;
	std::string file;
};

} // namespace agui
