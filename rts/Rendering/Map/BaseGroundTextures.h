// The square textures a ground drawer binds before each patch; the base binds
// nothing. Owned by the ground drawer; main thread only.
#pragma once

class CBaseGroundTextures {
public:
	virtual ~CBaseGroundTextures() = default;
	virtual void DrawUpdate() {}
	/// Shows a Lua texture on square (x, y) (0 restores the map's); whether one is shown now.
	virtual bool SetSquareLuaTexture(int x, int y, int texID)
	{
		(void)x, (void)y, (void)texID;
		return false;
	}
	/// Copies levels lodMin..lodMax of square (x, y) into a Lua texture of that size.
	virtual bool GetSquareLuaTexture(int x, int y, int texID, int w, int h, int lodMin, int lodMax)
	{
		(void)x, (void)y, (void)texID, (void)w, (void)h, (void)lodMin, (void)lodMax;
		return false;
	}
	/// Binds the texture of square (x, y) to the active unit.
	virtual void BindSquareTexture(int x, int y) { (void)x, (void)y; }
};
