// The renderers that collect a font's glyph quads (primary and outline
// buffers), keep its atlas texture in step with the GPU, set the GL state for
// text and draw, outlines first: GLSL programs over render buffers, fixed
// function over client arrays, or nothing. One per font, owned by it; called
// on the GL thread under the font lock. Unsynced.
#pragma once

#include "System/GL/VertexArrayTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class CFontTexture;
class CglFont;

class CglFontRenderer {
public:
	using Factory = std::function<std::unique_ptr<CglFontRenderer>()>;

	virtual ~CglFontRenderer() = default;

	/// A quad (first, second, third, fourth) becomes triangles (4, 1, 2) and (4, 2, 3).
	virtual void AddQuadTrianglesPB(VA_TYPE_TC&& tl, VA_TYPE_TC&& tr, VA_TYPE_TC&& br, VA_TYPE_TC&& bl) = 0;
	virtual void AddQuadTrianglesOB(VA_TYPE_TC&& tl, VA_TYPE_TC&& tr, VA_TYPE_TC&& br, VA_TYPE_TC&& bl) = 0;
	/// Draws what was collected, the outline buffer first.
	virtual void DrawTraingleElements() = 0;
	/// Updates the atlas bitmap unless onlyUpload, then uploads it unless a display list is being compiled.
	virtual void HandleTextureUpdate(CFontTexture& font, bool onlyUpload) = 0;
	virtual void PushGLState(const CglFont& font) = 0;
	virtual void PopGLState() = 0;
	virtual bool IsLegacy() const = 0;
	virtual bool IsValid() const = 0;
	virtual void GetStats(std::array<std::uint64_t, 8>& stats) const = 0;

	/// The shader renderer, or the fixed-function one when the driver needs it or the programs fail;
	/// without a GL context the null renderer. A factory installed by SetFactory takes precedence.
	static std::unique_ptr<CglFontRenderer> CreateInstance();
	static void DeleteInstance(std::unique_ptr<CglFontRenderer>& instance) { instance.reset(); }
	/// Tests and headless tools choose the renderer of fonts made afterwards; empty restores the default.
	static void SetFactory(Factory factory);

	int currProgID = 0;
	/// While set the caller owns the blend function.
	bool userDefinedBlending = false;
};

class CglNullFontRenderer final : public CglFontRenderer {
public:
	void AddQuadTrianglesPB(VA_TYPE_TC&&, VA_TYPE_TC&&, VA_TYPE_TC&&, VA_TYPE_TC&&) override {}
	void AddQuadTrianglesOB(VA_TYPE_TC&&, VA_TYPE_TC&&, VA_TYPE_TC&&, VA_TYPE_TC&&) override {}
	void DrawTraingleElements() override {}
	void HandleTextureUpdate(CFontTexture&, bool) override {}
	void PushGLState(const CglFont&) override {}
	void PopGLState() override {}
	bool IsLegacy() const override { return true; }
	bool IsValid() const override { return true; }
	void GetStats(std::array<std::uint64_t, 8>& stats) const override { stats.fill(0); }
};
