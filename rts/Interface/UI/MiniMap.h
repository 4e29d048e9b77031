// The minimap: a movable, resizable top-down picture of the whole map in a
// corner of the game view, with four window buttons, minimised, maximised,
// slave (Lua places and draws it) and dual-screen states, a rotation, and the
// queue of map notifications. Clicks on it move the camera, select units or
// give orders through the command menu as if made on the world. Its picture
// is rendered into a texture at a limited rate and shown every frame. One
// instance, `minimap`, a BACK receiver; null while there is none (headless
// clients). Main thread only. Unsynced.
#pragma once

#include "Interface/UI/InputReceiver.h"
#include "Interface/UI/MouseCursor.h"
#include "Interface/UI/MouseHandler.h"
#include "System/Color.h"
#include "System/Matrix44f.h"
#include "System/Misc/TarnelTime.h"
#include "System/float3.h"
#include "System/float4.h"
#include "System/type2.h"

#include <array>
#include <deque>
#include <string>
#include <vector>

class CMiniMap;
class CUnit;
namespace Shader {
class IProgramObject;
}

/// What the minimap takes from the drawers and the camera, handed to it by the program's
/// view when it builds the minimap. Without them the picture has the map and the overlays
/// only, and clicks move no camera.
struct SMiniMapDrawHooks {
	/// The unit drawer's minimap icons, in map units under the current matrix, with the
	/// minimap's looks (its icon, colour, size and rotation settings).
	void (*drawUnitIcons)(const CMiniMap& minimap) = [](const CMiniMap&) {};
	void (*drawProjectiles)() = [] {};
	/// The debug overlays drawn over the map, in map units under the current matrix.
	void (*drawDebugOverlays)() = [] {};
	/// The player camera's frustum side points (near bottom-left, bottom-right, top-right,
	/// top-left on the far plane), its position and forward axis and far distance.
	bool (*playerCamera)(float3& pos, float3& forward, float& farDist, float3 sides[4]) = [](float3&, float3&, float&,
	                                                                                         float3*) { return false; };
	/// The current camera controller's y rotation, radians.
	float (*cameraRotY)() = [] { return 0.0f; };
	/// Centres the camera on a map position (a transition of 0 s) and stops unit tracking.
	void (*moveView)(const float3& pos) = [](const float3&) {};
	/// Whether the active camera sees the point; the controller's wheel move along a direction.
	bool (*inView)(const float3& pos) = [](const float3&) { return true; };
	void (*cameraWheel)(float move, const float3& dir) = [](float, const float3&) {};
	float3 (*cameraPos)() = [] { return float3(); };
	/// The distance along the ray to what the viewer points at, -1 for nothing.
	float (*groundDistance)(const float3& pos, const float3& dir, float length) = [](const float3&, const float3&,
	                                                                                 float) { return -1.0f; };
	/// The map's renderer binds its minimap textures to units 0 to 2; whether an info texture shows.
	void (*bindMapTextures)() = [] {};
	bool (*infoTextureEnabled)() = [] { return false; };
};

class CMiniMap : public CInputReceiver {
public:
	enum RotationOptions { ROTATION_0 = 0, ROTATION_90 = 1, ROTATION_180 = 2, ROTATION_270 = 3 };
	enum MINIMAP_POSITION { MINIMAP_POSITION_LEFT = 0, MINIMAP_POSITION_RIGHT = 1, MINIMAP_POSITION_CENTER = 2 };

	/// Inclusive pixel bounds, y from the top; the texture corners of its button image.
	struct IntBox {
		bool Inside(int x, int y) const { return x >= xmin && x <= xmax && y >= ymin && y <= ymax; }
		int xmin = 0;
		int xmax = 0;
		int ymin = 0;
		int ymax = 0;
		float xminTx = 0.0f;
		float xmaxTx = 1.0f;
		float yminTx = 0.0f;
		float ymaxTx = 1.0f;
	};
	struct Notification {
		float creationTime;
		float3 pos;
		float4 color;
	};
	/// One line segment of a drawn note or circle, in world x and z (y for circles).
	struct LineVertex {
		float3 pos;
		SColor color;
	};

	explicit CMiniMap(const SMiniMapDrawHooks& draw = {}, const SMouseMenuHooks& menu = {});
	~CMiniMap() override;
	const SMiniMapDrawHooks& DrawHooks() const { return drawHooks; }
	const SMouseMenuHooks& Menu() const { return menuHooks; }

	// Layout and state.
	void ParseGeometry(const std::string& text);
	void UpdateGeometry();
	void SetGeometry(int px, int py, int sx, int sy);
	void SetMaximizedGeometry();
	void SetAspectRatioGeometry(float& viewSizeX, float& viewSizeY, float& viewPosX, float& viewPosY,
	                            MINIMAP_POSITION position);
	void ToggleMaximized(bool maxspect);
	bool GetMinimized() const { return minimized; }
	bool GetMaximized() const { return maximized; }
	void SetMinimized(bool value);
	void SetSlaveMode(bool value);
	bool GetSlaveMode() const { return slaveDrawMode; }
	void SetRotation(RotationOptions r);
	RotationOptions GetRotation() const { return rotation; }
	void Update();
	void AddNotification(const float3& pos, const float3& color, float alpha);

	// Settings.
	void ConfigUpdate();
	void ConfigNotify(const std::string& key, const std::string& value);
	void ConfigCommand(const std::string& text);

	// Input.
	bool IsAbove(int x, int y) override;
	bool IsInside(int x, int y) const;
	/// The minimised minimap's restore button, where it is drawn: one pixel in from the
	/// view's top-left corner, buttonSize pixels wide.
	bool InRestoreSquare(int x, int y) const;
	bool MousePress(int x, int y, int button) override;
	void MouseMove(int x, int y, int dx, int dy, int button) override;
	void MouseRelease(int x, int y, int button) override;
	void MouseWheel(bool up, float delta);
	std::string GetTooltip(int x, int y) override;
	float3 GetMapPosition(int x, int y) const;
	const CUnit* GetSelectUnit(const float3& pos) const;
	void SelectUnits(int x, int y);
	void MoveView(const float3& pos);
	void ProxyMousePress(int x, int y, int button);
	void ProxyMouseRelease(int x, int y, int button);
	/// The four planes of a box selection on the minimap between two pixels.
	std::array<float4, 4> GetBoxSelectionPlanes(int x1, int y1, int x2, int y2) const;

	// Drawing.
	void Draw() override;
	void DrawForReal(bool useNormalizedCoors, bool updateTex, bool luaCall);
	bool RenderCachedTexture(bool useNormalizedCoors);
	void ResizeTextureCache();
	void UpdateTextureCache();
	void ApplyConstraintsMatrix() const;
	void SetClipPlanes(bool lua) const;
	/// Segments of a circle (pairs of vertices), 8 to 256 by its size on the minimap.
	void DrawCircle(std::vector<LineVertex>& out, const float3& pos, const SColor& color, float radius) const;
	int CircleSegments(float radius) const;
	/// The notes' squares as line pairs; notes older than their life are dropped first.
	void GetNoteVertices(std::vector<LineVertex>& out);
	/// The camera's outline on the map (world x, z), or none when maximised.
	bool GetCameraFrustumCorners(float2 corners[4]) const;
	/// The selection ranges of the local selection as line pairs.
	void GetUnitRangeVertices(std::vector<LineVertex>& out) const;
	/// Whether the buttons show; updated by the drawing from the pointer.
	void UpdateShowButtons(int x, int y);

	int canFlip = 0;
	int2 pos = {0, 0};
	int2 size = {0, 0};
	int2 curPos = {0, 0};
	int2 oldPos = {0, 0};
	int2 oldSize = {0, 0};
	int2 lastPos = {0, 0};
	int2 lastSize = {0, 0};
	float refreshRate = 0.0f;
	float unitBaseSize = 0.0f;
	float unitExponent = 0.0f;
	float unitSizeX = 0.0f;
	float unitSizeY = 0.0f;
	float unitSelectRadius = 0.0f;
	bool aspectRatio = false;
	bool fullProxy = false;
	bool proxyMode = false;
	bool selecting = false;
	bool maxspect = false;
	bool maximized = false;
	bool minimized = false;
	bool mouseEvents = true;
	bool mouseLook = false;
	bool mouseMove = false;
	bool mouseResize = false;
	RotationOptions rotation = ROTATION_0;
	bool slaveDrawMode = false;
	bool simpleColors = false;
	bool showButtons = false;
	bool drawProjectiles = false;
	bool drawPings = false;
	bool useIcons = true;
	bool renderToTexture = true;
	bool multisampledFBO = false;
	int buttonSize = 0;
	int drawCommands = 0;
	float cursorScale = 0.0f;
	IntBox mapBox;
	IntBox buttonBox;
	IntBox moveBox;
	IntBox resizeBox;
	IntBox minimizeBox;
	IntBox maximizeBox;
	SColor myColor = ColorBytes(51, 229, 51, 255);
	SColor allyColor = ColorBytes(76, 76, 229, 255);
	SColor enemyColor = ColorBytes(229, 51, 51, 255);
	CMatrix44f viewMats[3];
	CMatrix44f projMats[3];
	/// Frame buffers and textures, made on first use.
	unsigned fbo = 0;
	unsigned fboResolve = 0;
	unsigned msaaRenderBuffer = 0;
	unsigned minimapTex = 0;
	int2 minimapTexSize = {0, 0};
	unsigned buttonsTexture = 0;
	bool buttonsTextureLoaded = false;
	std::deque<Notification> notes;
	/// The unit picked by the previous single click, by id (-1: none).
	int lastClicked = -1;

	static inline int oldButtonSize = 0;
	tarnel_time nextDrawScreen;

private:
	SMiniMapDrawHooks drawHooks;
	SMouseMenuHooks menuHooks;

	void LoadButtonsTexture();
	void DrawFrame();
	void DrawButtons();
	void DrawMinimizedButtonQuad();
	void DrawMinimizedButtonLoop();
	void DrawCameraFrustumAndMouseSelection();
	void DrawNotes();
	void DrawContent(bool useNormalizedCoors);
	void DrawBackground();
	void DrawUnitIcons();
	void DrawWorldStuff();
	void DrawUnitRanges();
	void LoadDualViewport() const;
	void PushRotationTransform() const;
	bool fboSupported = true;
	bool nextDrawScreenSet = false;
	Shader::IProgramObject* bgShader = nullptr;
	bool bgShaderTried = false;
};

inline CMiniMap* minimap = nullptr;
