// The splats' grain and tilt of a QMF map rendered once per big square: what the
// terrain program would work out for every pixel of every frame from the splat
// distribution and the four splat normal maps depends on the ground's place
// alone, so it is drawn once into two textures per square (the diffuse texture
// with the grain added, and the tilt the splat normals give the map's normal)
// and the drawing stages read those instead. Lighting, water, shadows and the
// info overlay stay per pixel, as the light and the height map change. Owned by
// the QMF ground drawer; main (GL) thread only. Unsynced.
#pragma once

#include <cstdint>
#include <vector>

class CQMFGroundTextures;
class QMFRenderStateGLSL;

class CQMFSplatBake {
public:
	/// The texture unit the drawing stages read the tilt from.
	static constexpr int UnitBend = 20;
	/// Maps with more big squares keep the splats per pixel: a square's two textures of
	/// 1024 x 1024 (four bytes and two a texel) take about 8 MB with their mipmaps.
	static constexpr int MaxSquares = 16;

	CQMFSplatBake() = default;
	~CQMFSplatBake() { Release(); }
	CQMFSplatBake(const CQMFSplatBake&) = delete;
	CQMFSplatBake& operator=(const CQMFSplatBake&) = delete;

	/// Draws every square with the state's advanced program built to bake; false, with
	/// nothing kept, where the state draws no splat normal maps or cannot bake.
	bool Bake(CQMFGroundTextures& textures, QMFRenderStateGLSL& state, int numSquaresX, int numSquaresY);
	void Release();
	bool Active() const { return !squares.empty(); }

	/// Square (x, y)'s tilt on UnitBend and, unless Lua shows a texture of its own there,
	/// its grained diffuse texture on unit 0 in place of the one bound before.
	void Bind(int x, int y, bool diffuseToo) const;
	static void Unbind();

private:
	struct SSquare {
		std::uint32_t diffuse = 0;
		std::uint32_t bend = 0;
	};
	std::vector<SSquare> squares;
	int numX = 0;
};
