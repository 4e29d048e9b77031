// The global rendering state: window, view and pixel geometry, GL capability
// flags and limits, the draw-frame counter and frame timing, draw toggles and
// the renderer's settings, with the window and GL context lifecycle, frame
// presentation, geometry and window placement. One object, `globalRendering`,
// constructed in static storage by InitStatic and destroyed by KillStatic.
// Main thread (the game-load thread reads fields while it holds the context);
// windowCallQueue is the only member other threads touch. Unsynced.
#pragma once

#include "System/HashSet.h"
#include "System/Matrix44f.h"
#include "System/Misc/TarnelTime.h"
#include "System/QueuedFunction.h"
#include "System/creg/Creg.h"
#include "System/type2.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct SDL_Rect;
struct SDL_Window;

/// Hashes extension names with XXH3 (64 bits).
struct SExtensionNameHash {
	std::size_t operator()(const std::string& name) const;
};

class CGlobalRendering {
	CR_DECLARE_STRUCT(CGlobalRendering)

public:
	CGlobalRendering();
	~CGlobalRendering();
	CGlobalRendering(const CGlobalRendering&) = delete;
	CGlobalRendering& operator=(const CGlobalRendering&) = delete;

	/// Constructs the object in `storage` (the windowed view's, which owns it);
	/// `globalRendering` points at it afterwards.
	static void InitStatic(std::unique_ptr<CGlobalRendering>& storage);
	/// PreKill, then (when constructed) clears `globalRendering` and empties `storage`.
	static void KillStatic(std::unique_ptr<CGlobalRendering>& storage);
	/// As above, over a static block of its own (tests).
	static void InitStatic();
	static void KillStatic();
	/// Releases the GL objects other parts keep in statics; needs the context current.
	void PreKill();
	/// The part of PreKill that goes before the shader handler: the shared objects
	/// that hold programs of it. A second call finds nothing left to release.
	static void ReleaseSharedObjects();

	// window and context (GlobalRenderingWindow.cpp)
	/// SDL video, the window, its presenter, the GL context and entry points, the version check.
	bool CreateWindowAndContext(const char* title);
	SDL_Window* CreateSDLWindow(const char* title) const;
	/// Records the context's version and profile; true when at least `minCtx`.
	bool CheckGLContextVersion(const int2& minCtx) const;
	void PostInit();
	void InitGLState();
	void MakeCurrentContext(bool release) const;
	bool HasGLContext() const;
	void ToggleMultisampling() const;
	bool CheckGLMultiSampling() const;
	void SetMinSampleShadingRate();
	/// GL_DEPTH_COMPONENT16/24/32 for 16/24/32 bits, GL_DEPTH_COMPONENT otherwise.
	static unsigned int DepthBitsToFormat(int bits);
	void DestroyWindowAndContext();
	void KillSDL() const;

	// presentation and timing (GlobalRenderingFrame.cpp)
	/// Ends the frame; presents when `allowSwapBuffers` or ForceSwapBuffers is set.
	void SwapBuffers(bool allowSwapBuffers, bool clearErrors);
	void SetGLTimeStamp(std::uint32_t queryIdx) const;
	/// GPU nanoseconds between two slots of the previous frame's bank; 0 without timer queries.
	std::uint64_t CalcGLDeltaTime(std::uint32_t queryIdx0, std::uint32_t queryIdx1) const;
	/// The previous frame's GPU milliseconds without waiting; -1 when not available.
	double PeekGLFrameMillis() const;
	void UpdateTimer();
	void UpdateGLConfigs();

	// GL debug output (GL/DebugOutput.cpp)
	/// Filter indices wrap around their tables; false without debug extensions.
	bool ToggleGLDebugOutput(unsigned int msgSrceIdx, unsigned int msgTypeIdx, unsigned int msgSevrIdx) const;

	// capabilities and driver report (GlobalRenderingCaps.cpp, GlobalRenderingReport.cpp)
	/// Throws unsupported_error without shaders or a driver.
	void QueryVersionInfo(char (&sdlVersionStr)[64], char (&glVidMemStr)[64]);
	/// Throws unsupported_error when a required extension is missing (compatibility contexts).
	bool CheckGLExtensions();
	/// Throws unsupported_error without shader support.
	void SetGLSupportFlags();
	bool CheckShaderGL4() const;
	bool ProbePolygonModeLine() const;
	bool ProbeImmediateModeBatching() const;
	void QueryGLMaxVals();
	bool IsExtensionSupported(const char* ext) const;
	void LogVersionInfo(const char* sdlVersionStr, const char* glVidMemStr) const;

	// view and window geometry (GlobalRenderingGeometry.cpp)
	void UpdateGLGeometry();
	void ReadWindowPosAndSize();
	void UpdateViewPortGeometry();
	void UpdatePixelGeometry();
	void UpdateScreenMatrices();
	void SetDualScreenParams();
	void LoadViewport();
	void LoadDualViewport();
	int2 PointToPixel(const int2& p) const;
	int2 PixelToPoint(const int2& p) const;

	// window placement and operations (GlobalRenderingWindowOps.cpp)
	void SetFullScreen(bool cliWindowed, bool cliFullScreen);
	int2 GetCfgWinRes() const;
	/// The box around all displays; returns numDisplays.
	int GetAllDisplayBounds(SDL_Rect& r) const;
	void GetWindowPosSizeBounded(int& x, int& y, int& w, int& h) const;
	void SetWindowAttributes(SDL_Window* window);
	void SaveWindowPosAndSize();
	bool SetWindowPosHelper(int displayIdx, int winRPosX, int winRPosY, int winSizeX_, int winSizeY_, bool fs,
	                        bool bl) const;
	void ConfigNotify(const std::string& key, const std::string& value);
	void UpdateWindow();
	/// Any thread; applied at once on the main thread, at the next UpdateWindow otherwise.
	void SetWindowTitle(const std::string& title);
	bool GetWindowInputGrabbing();
	/// Any thread; applied at once on the main thread, at the next UpdateWindow otherwise.
	void SetWindowInputGrabbing(bool enable);
	bool ToggleWindowInputGrabbing();
	bool SetWindowMinMaximized(bool maximize) const;
	void UpdateWindowBorders(SDL_Window* window) const;
	void LogDisplayMode(SDL_Window* window) const;
	int GetCurrentDisplayIndex() const;
	int GetDisplayBounds(SDL_Rect& r, const int* displayIdx = nullptr) const;
	int GetUsableDisplayBounds(SDL_Rect& r, const int* displayIdx = nullptr) const;
	int2 GetMaxWinRes() const;

	/// Settings of the resolution per mode, indexed by fullScreen.
	static constexpr const char* xsKeys[2] = {"XResolutionWindowed", "XResolution"};
	static constexpr const char* ysKeys[2] = {"YResolutionWindowed", "YResolution"};

	float timeOffset;
	float lastTimeOffset;
	float lastFrameTime;
	tarnel_time lastFrameStart;
	tarnel_time lastSwapBuffersEnd;
	float weightedSpeedFactor;
	std::uint32_t drawFrame;
	float FPS;

	int numDisplays;
	int screenSizeX;
	int screenSizeY;
	int screenPosX;
	int screenPosY;
	int winPosX;
	int winPosY;
	int winSizeX;
	int winSizeY;
	float pixelsPerPointX;
	float pixelsPerPointY;
	int viewPosX;
	int viewPosY;
	int viewSizeX;
	int viewSizeY;
	int viewWindowOffsetY;
	int dualWindowOffsetY;
	int dualViewPosX;
	int dualViewPosY;
	int dualViewSizeX;
	int dualViewSizeY;
	/// Decoration sizes: top, left, bottom, right; refreshed by the const UpdateWindowBorders.
	mutable std::array<int, 4> winBorder;
	int winChgFrame;
	int gmeChgFrame;

	CMatrix44f screenViewMatrix;
	CMatrix44f screenProjMatrix;
	tarnel_time grTime;

	float pixelX;
	float pixelY;
	float minViewRange;
	float maxViewRange;
	float aspectRatio;

	int forceDisablePersistentMapping;
	int forceDisableGL4;
	int forceCoreContext;
	int forceSwapBuffers;
	int msaaLevel;
	float minSampleShadingRate;
	int maxTextureSize;
	int maxTexSlots;
	int maxFragShSlots;
	int maxCombShSlots;
	float maxTexAnisoLvl;

	bool drawSky;
	bool drawWater;
	bool drawGround;
	bool drawMapMarks;
	bool drawFog;
	bool drawDebug;
	bool drawDebugTraceRay;
	bool drawDebugCubeMap;
	bool glDebug;
	bool glDebugErrors;
	bool teamNanospray;
	bool active;
	bool compressTextures;
	bool haveAMD;
	bool haveMesa;
	bool haveIntel;
	bool haveNvidia;
	bool amdHacks;
	bool supportPersistentMapping;
	bool supportExplicitAttribLoc;
	bool supportTextureQueryLOD;
	bool supportMSAAFrameBuffer;
	int supportDepthBufferBitDepth;
	bool supportRestartPrimitive;
	/// Also read by the math layer's projections, through the clip-space query.
	bool supportClipSpaceControl;
	bool supportSeamlessCubeMaps;
	bool supportFragDepthLayout;
	bool supportPolygonModeLine;
	bool supportImmediateModeBatching;
	bool haveGL4;
	int glslMaxVaryings;
	int glslMaxAttributes;
	int glslMaxDrawBuffers;
	int glslMaxRecommendedIndices;
	int glslMaxRecommendedVertices;
	int glslMaxUniformBufferBindings;
	int glslMaxUniformBufferSize;
	int glslMaxStorageBufferBindings;
	int glslMaxStorageBufferSize;
	bool dualScreenMode;
	bool dualScreenMiniMapOnLeft;
	bool fullScreen;
	bool borderless;
	bool underExternalDebug;
	int forceDWMFlush;

	SDL_Window* sdlWindow;
	/// Stays empty: the context belongs to OffscreenEGL.
	void* glContext;
	emilib::HashSet<std::string, SExtensionNameHash> glExtensions;
	std::array<unsigned int, 16> glTimerQueries;

	/// Window calls asked for by other threads, run by UpdateWindow; guarded by windowCallMutex.
	std::vector<std::unique_ptr<tarnel::QueuedFunction>> windowCallQueue;
	std::mutex windowCallMutex;
};

/// Null before InitStatic and after KillStatic.
extern CGlobalRendering* globalRendering;

/// The render-surface size for a drawable size: scaled by MacRenderScale (0.25 .. 1), at least 1x1.
int2 MacRenderSize(const int2& drawableSize);

/// Writes a quarter-size PPM snapshot of the read frame buffer when TARNEL_PHASE_DUMP selects the phase.
void DumpFramePhase(const char* phase, unsigned int defaultEvery);
