// The world drawer: builds the drawers of the world while a game loads, updates
// them once per drawn frame and draws the world in its fixed order: the
// off-screen passes first (shadow map, cube maps, sky and shading textures),
// then the opaque world, the translucent world split at the water surface, the
// DrawWorld call-in and the overlays that belong to the world.
//
// What sits above rendering arrives as values: the camera, the draw mode and the
// interface switch as one SViewFrame per drawn frame. It owns and reads itself the
// sky, the water renderer (IWater::water), the projectile drawer
// (`projectileDrawer`), the unit and feature drawer families, Lua's
// material-object drawer, the selection's and the commands' overlays, the map
// marks' drawer (`inMapDrawerView`), the path overlay (`pathDrawer`), the debug
// overlays, the smooth-mesh overlay, the cube maps (`cubeMapHandler`), the info
// textures (`infoTextureHandler`), the ground decals (`groundDecals`) and the
// sun's and the water's change flags. The load screen and the grass it reaches
// through IWorldDrawerPeers, whose calls do nothing unless the program installs peers
// that do more; the map's ground drawer is reached through the map's renderer
// by default. One instance per windowed game; main thread, except InitPost,
// which may run on the game-load thread under the load lock. Unsynced.
#pragma once

#include "Rendering/Common/ModelDrawerHelpers.h"
#include "Rendering/Env/EnvDrawHooks.h"
#include "Rendering/ShadowHandler.h"
#include "Rendering/ViewFrame.h"
#include "System/float3.h"
#include "System/float4.h"

#include <cstdint>
#include <string>

class CBaseGroundDrawer;

/// What the world drawer calls around itself. Every call does nothing (and every
/// query answers "nothing there") here, except the map's, which act on `readMap`.
class IWorldDrawerPeers {
public:
	virtual ~IWorldDrawerPeers() = default;

	// The game's load screen.
	virtual void SetLoadMessage(const std::string& text) { (void)text; }
	virtual bool PreloadModels() const { return false; }

	// The map and its ground drawer.
	virtual void InitGroundDrawer();
	virtual void KillGroundDrawer();
	/// Null while the map has none.
	virtual CBaseGroundDrawer* GroundDrawer();
	virtual void UpdateMapDraw(bool firstCall);
	virtual bool HasVisibleWater() const;
	virtual void UpdateShadingTexture();

	/// The cameras and the casters' passes the shadow handler is built with.
	virtual SShadowHandlerHooks ShadowHandlerPeers() const { return {}; }
	/// The camera, cube maps and draw mode the model drawer families are built with.
	virtual SModelDrawerView ModelDrawerView() const { return {}; }
	/// The draw mode, cameras and drawers the sky, the water and the cube maps reach.
	virtual SEnvDrawHooks EnvDrawPeers() const { return {}; }

	// The world's other drawers and overlays.
	virtual void CreateGrassDrawer() {}
	virtual void DrawGrass() {}
	virtual void KillGrassDrawer() {}
};

class CWorldDrawer {
public:
	/// The peers must outlive the drawer.
	explicit CWorldDrawer(IWorldDrawerPeers& peers);
	CWorldDrawer(const CWorldDrawer&) = delete;
	CWorldDrawer& operator=(const CWorldDrawer&) = delete;

	void InitPre();
	/// Throws content_error when the ground drawer could not be made, but only after
	/// everything else that does not need it exists; the load lock is free afterwards.
	void InitPost();
	/// Keeps what a reload reuses when the frame says the game is being reloaded.
	void Kill(const SViewFrame& frame);

	void Update(bool newSimFrame);
	/// The shadow map is drawn in draw mode 2, set and put back through the environment's hooks.
	void GenerateIBLTextures();
	/// The player camera's matrices must be loaded already: the frame is their copy.
	void Draw(const SViewFrame& frame);
	void ResetMVPMatrices() const;

	std::uint32_t NumUpdates() const { return numUpdates; }

	/// The unit drawer's, then the feature drawer's pass, each where its family has a
	/// current implementation; the water's reflection and refraction passes draw through these too.
	static void DrawOpaqueModels(bool reflection, bool refraction);
	static void DrawAlphaModels(bool reflection, bool refraction);

private:
	void DrawOpaqueObjects();
	void DrawAlphaObjects();
	void DrawMiscObjects(const SViewFrame& frame);
	void DrawBelowWaterOverlay(const SViewFrame& frame);

	IWorldDrawerPeers& peers;
	/// The light direction of the last lighting update; zero until the first.
	float4 lastLightDir;
	std::uint32_t numUpdates = 0;
};
