// The square textures a ground drawer binds before each patch; the base binds
// nothing. Owned by the ground drawer; main thread only.
#pragma once

class CBaseGroundTextures {
public:
	virtual ~CBaseGroundTextures() = default;
	virtual void DrawUpdate() {}
	/// Binds the texture of patch (x, y) to the current unit; false when it has none.
	virtual bool SetSquareLuaTexture(int x, int y, int texID)
	{
		(void)x, (void)y, (void)texID;
		return false;
	}
	virtual bool GetSquareLuaTexture(int x, int y, int texID, int w, int h, int lvl)
	{
		(void)x, (void)y, (void)texID, (void)w, (void)h, (void)lvl;
		return false;
	}
	virtual void BindSquareTexture(int x, int y) { (void)x, (void)y; }
};
