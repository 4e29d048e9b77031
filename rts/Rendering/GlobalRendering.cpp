/*
 * Declares the renderer's settings, says which fields of the global rendering object are saved,
 * and builds and tears down that object. The constructor takes its starting values from
 * configHandler, which has to exist before either InitStatic runs. The two InitStatic/KillStatic
 * pairs differ in who owns the memory, a static block or the caller's unique_ptr, but share the
 * one globalRendering pointer, so they must not be mixed. Teardown goes in a fixed order: shared
 * GL objects, shader handler, pointer, then the destructor with window and context.
 */
#include "Rendering/GlobalRendering.h"

#include "Rendering/GL/OffscreenEGL.h"
#include "Rendering/GL/RenderBuffers.h"
#include "Rendering/GL/Shapes.h"
#include "Rendering/GL/myGL.h"
#include "Rendering/Shaders/ShaderHandler.h"
#include "Rendering/UniformConstants.h"
#include "Rendering/VerticalSync.h"
#include "System/Config/ConfigHandler.h"
#include "System/Config/ConfigVariable.h"
#include "System/Matrix44f.h"

#include <xxhash.h>

#include <new>

CONFIG(bool, DebugGL).defaultValue(false).description("Enables GL debug-context and output. (see GL_ARB_debug_output)");
CONFIG(bool, DebugGLStacktraces).defaultValue(false).description("Create a stacktrace when an OpenGL error occurs");
CONFIG(bool, DebugGLReportGroups).defaultValue(false).description("Show OpenGL PUSH/POP groups in the GL debug");
CONFIG(int, GLContextMajorVersion).defaultValue(3).minimumValue(3).maximumValue(4);
CONFIG(int, GLContextMinorVersion).defaultValue(0).minimumValue(0).maximumValue(5);
// Copied into msaaLevel once, at construction. The key is not in observedKeys, so a later change
// does not come through ConfigNotify.
CONFIG(int, MSAALevel)
    .defaultValue(0)
    .minimumValue(0)
    .maximumValue(32)
    .description("Enables multisample anti-aliasing; 'level' is the number of samples used.");
CONFIG(float, MinSampleShadingRate)
    .defaultValue(0.0f)
    .minimumValue(0.0f)
    .maximumValue(1.0f)
    .description("A value of 1.0 indicates that each sample in the framebuffer should be independently shaded. A "
                 "value of 0.0 effectively allows the GL to ignore sample rate shading. Any value between 0.0 and 1.0 "
                 "allows the GL to shade only a subset of the total samples within each covered fragment.");
// This switch and the two below can only veto: SetGLSupportFlags combines each with the driver's
// own extension flag, so 0 means use the feature if present and 1 means act as if it were absent.
CONFIG(int, ForceDisablePersistentMapping).defaultValue(0).minimumValue(0).maximumValue(1);
CONFIG(int, ForceDisableExplicitAttribLocs).defaultValue(0).minimumValue(0).maximumValue(1);
CONFIG(int, ForceDisableClipCtrl).defaultValue(0).minimumValue(0).maximumValue(1);
// The sense flips on the way in: 0 makes supportImmediateModeBatching true, 1 makes it false, and
// -1 stores what ProbeImmediateModeBatching measured.
CONFIG(int, ForceImmediateModeFlush)
    .defaultValue(-1)
    .minimumValue(-1)
    .maximumValue(1)
    .description("Overrides the immediate-mode batching probe. -1 measures the driver, 0 never submits before a "
                 "batch, 1 always does.");
CONFIG(int, ForceDisableGL4).defaultValue(0).minimumValue(0).maximumValue(1).safemodeValue(1);
CONFIG(int, ForceCoreContext).defaultValue(0).minimumValue(0).maximumValue(1);
// With the default of 1, SwapBuffers presents even when its allowSwapBuffers argument is false.
CONFIG(int, ForceSwapBuffers).defaultValue(1).minimumValue(0).maximumValue(1);
// Resolved into amdHacks by SetGLSupportFlags. With -1 the workarounds go on for an AMD vendor or
// renderer string unless Mesa is recognised too, and once on they fix the reported depth buffer
// size at 24 bits.
CONFIG(int, AtiHacks)
    .defaultValue(-1)
    .minimumValue(-1)
    .maximumValue(1)
    .headlessValue(0)
    .description("Enables graphics drivers workarounds for users with AMD proprietary drivers.\n -1:=runtime "
                 "detect, 0:=off, 1:=on");
CONFIG(bool, CompressTextures)
    .defaultValue(false)
    .safemodeValue(true)
    .description("Runtime compress most textures to save VideoRAM.");
CONFIG(bool, DualScreenMode)
    .defaultValue(false)
    .description("Sets whether to split the screen in half, with one half for minimap and one for main screen. Right "
                 "side is for minimap unless DualScreenMiniMapOnLeft is set.");
CONFIG(bool, DualScreenMiniMapOnLeft)
    .defaultValue(false)
    .description("When set, will make the left half of the screen the minimap when DualScreenMode is set.");
CONFIG(bool, TeamNanoSpray).contentWritable(true).defaultValue(true).headlessValue(false);
CONFIG(int, MinimizeOnFocusLoss)
    .defaultValue(0)
    .minimumValue(0)
    .maximumValue(1)
    .description("When set to 1 minimize Window if it loses key focus when in fullscreen mode.");
// Besides choosing the mode, the value indexes xsKeys and ysKeys: true selects XResolution and
// YResolution, false the two Windowed keys.
CONFIG(bool, Fullscreen)
    .defaultValue(true)
    .headlessValue(false)
    .description("Sets whether the game will run in fullscreen, as opposed to a window. For Windowed Fullscreen of "
                 "Borderless Window, set this to 0, WindowBorderless to 1, and WindowPosX and WindowPosY to 0.");
CONFIG(bool, WindowBorderless)
    .defaultValue(false)
    .description("When set and Fullscreen is 0, will put the game in Borderless Window mode, also known as Windowed "
                 "Fullscreen. When using this, it is generally best to also set WindowPosX and WindowPosY to 0");
CONFIG(bool, BlockCompositing)
    .defaultValue(false)
    .safemodeValue(true)
    .description("Disables kwin compositing to fix tearing, possible fixes low FPS in windowed mode, too.");
CONFIG(bool, MacHiDPIRendering)
    .defaultValue(true)
    .description("Draws at the display's backing resolution. Set to 0 to draw at the window's size in points and let "
                 "the display scale it up, which is blurry on a Retina screen and a quarter of the pixels to draw and "
                 "read back. Measured slower than lowering MacRenderScale instead, because a layer whose scale does "
                 "not match the display costs about 38ms a frame however little it renders.");
CONFIG(float, MacRenderScale)
    .defaultValue(1.0f)
    .minimumValue(0.25f)
    .maximumValue(1.0f)
    .description("Fraction of the window's backing resolution to draw at, letting the present scale the result up. "
                 "0.5 is a quarter of the pixels. Measured 1.19x at 0.75 and 1.35x at 0.5, and capped near 1.5x "
                 "however far it is pushed: presenting anything that is not 1:1 with the display costs a flat 38ms a "
                 "frame on this stack, so most of the saving is spent on the penalty for taking it.");
CONFIG(int, DWMFlush)
    .defaultValue(0)
    .description("Force Windows Desktop Compositors DWMFlush before each SDL_GL_SwapWindow, preventing dropped "
                 "frames. Value of 1 does DWMFlush before SwapBuffers, value of 2 does DWMFlush after swapbuffers.");
CONFIG(int, XResolution)
    .defaultValue(0)
    .minimumValue(0)
    .headlessValue(8)
    .description("Sets the width of the game screen. If set to 0 Tarnel will autodetect the current resolution of "
                 "your desktop.");
CONFIG(int, YResolution)
    .defaultValue(0)
    .minimumValue(0)
    .headlessValue(8)
    .description("Sets the height of the game screen. If set to 0 Tarnel will autodetect the current resolution of "
                 "your desktop.");
CONFIG(int, XResolutionWindowed)
    .defaultValue(0)
    .minimumValue(0)
    .headlessValue(8)
    .description("See XResolution, just for windowed.");
CONFIG(int, YResolutionWindowed)
    .defaultValue(0)
    .minimumValue(0)
    .headlessValue(8)
    .description("See YResolution, just for windowed.");
CONFIG(int, WindowPosX)
    .defaultValue(0)
    .description("Sets the horizontal position of the game window, if Fullscreen is 0. When WindowBorderless is set, "
                 "this should usually be 0.");
CONFIG(int, WindowPosY)
    .defaultValue(32)
    .description("Sets the vertical position of the game window, if Fullscreen is 0. When WindowBorderless is set, "
                 "this should usually be 0.");
CONFIG(int, RendererHash).deprecated(true);
CONFIG(bool, FSAA).deprecated(true);
CONFIG(int, FSAALevel).deprecated(true);
CONFIG(bool, ForceDisableShaders).deprecated(true);

// CR_MEMBER fields take part in saved state; CR_IGNORED ones are named but skipped. Window
// geometry, driver capabilities, limits and handles belong to the running session, and restored
// values could describe another machine or a context that is gone. A new field needs an entry in
// one of the two forms.
CR_BIND(CGlobalRendering)
CR_REG_METADATA(
    CGlobalRendering,
    (CR_MEMBER(teamNanospray), CR_MEMBER(drawSky), CR_MEMBER(drawWater), CR_MEMBER(drawGround), CR_MEMBER(drawMapMarks),
     CR_MEMBER(drawFog), CR_MEMBER(drawDebug), CR_MEMBER(drawDebugTraceRay), CR_MEMBER(drawDebugCubeMap),
     CR_MEMBER(glDebug), CR_MEMBER(glDebugErrors), CR_MEMBER(timeOffset), CR_MEMBER(lastTimeOffset),
     CR_MEMBER(lastFrameTime), CR_MEMBER(lastFrameStart), CR_MEMBER(lastSwapBuffersEnd), CR_MEMBER(weightedSpeedFactor),
     CR_MEMBER(drawFrame), CR_MEMBER(FPS),

     CR_IGNORED(numDisplays), CR_IGNORED(screenSizeX), CR_IGNORED(screenSizeY), CR_IGNORED(screenPosX),
     CR_IGNORED(screenPosY), CR_IGNORED(winPosX), CR_IGNORED(winPosY), CR_IGNORED(winSizeX), CR_IGNORED(winSizeY),
     CR_IGNORED(pixelsPerPointX), CR_IGNORED(pixelsPerPointY), CR_IGNORED(viewPosX), CR_IGNORED(viewPosY),
     CR_IGNORED(viewSizeX), CR_IGNORED(viewSizeY), CR_IGNORED(viewWindowOffsetY), CR_IGNORED(dualWindowOffsetY),
     CR_IGNORED(dualViewPosX), CR_IGNORED(dualViewPosY), CR_IGNORED(dualViewSizeX), CR_IGNORED(dualViewSizeY),
     CR_IGNORED(winBorder), CR_IGNORED(winChgFrame), CR_IGNORED(gmeChgFrame), CR_IGNORED(screenViewMatrix),
     CR_IGNORED(screenProjMatrix), CR_IGNORED(pixelX), CR_IGNORED(pixelY), CR_IGNORED(minViewRange),
     CR_IGNORED(maxViewRange), CR_IGNORED(aspectRatio), CR_IGNORED(forceDisablePersistentMapping),
     CR_IGNORED(forceDisableGL4), CR_IGNORED(forceCoreContext), CR_IGNORED(forceSwapBuffers), CR_IGNORED(msaaLevel),
     CR_IGNORED(minSampleShadingRate), CR_IGNORED(maxTextureSize), CR_IGNORED(maxTexSlots), CR_IGNORED(maxFragShSlots),
     CR_IGNORED(maxCombShSlots), CR_IGNORED(maxTexAnisoLvl), CR_IGNORED(active), CR_IGNORED(compressTextures),
     CR_IGNORED(haveAMD), CR_IGNORED(haveMesa), CR_IGNORED(haveIntel), CR_IGNORED(haveNvidia), CR_IGNORED(amdHacks),
     CR_IGNORED(supportPersistentMapping), CR_IGNORED(supportExplicitAttribLoc), CR_IGNORED(supportTextureQueryLOD),
     CR_IGNORED(supportMSAAFrameBuffer), CR_IGNORED(supportDepthBufferBitDepth), CR_IGNORED(supportRestartPrimitive),
     CR_IGNORED(supportClipSpaceControl), CR_IGNORED(supportSeamlessCubeMaps), CR_IGNORED(supportFragDepthLayout),
     CR_IGNORED(supportPolygonModeLine), CR_IGNORED(supportImmediateModeBatching), CR_IGNORED(haveGL4),
     CR_IGNORED(glslMaxVaryings), CR_IGNORED(glslMaxAttributes), CR_IGNORED(glslMaxDrawBuffers),
     CR_IGNORED(glslMaxRecommendedIndices), CR_IGNORED(glslMaxRecommendedVertices),
     CR_IGNORED(glslMaxUniformBufferBindings), CR_IGNORED(glslMaxUniformBufferSize),
     CR_IGNORED(glslMaxStorageBufferBindings), CR_IGNORED(glslMaxStorageBufferSize), CR_IGNORED(dualScreenMode),
     CR_IGNORED(dualScreenMiniMapOnLeft), CR_IGNORED(fullScreen), CR_IGNORED(borderless),
     CR_IGNORED(underExternalDebug), CR_IGNORED(forceDWMFlush), CR_IGNORED(sdlWindow), CR_IGNORED(glContext),
     CR_IGNORED(glExtensions), CR_IGNORED(glTimerQueries),
     // Named so the registry covers every byte; never saved.
     CR_IGNORED(windowCallQueue), CR_IGNORED(windowCallMutex),

     CR_MEMBER(grTime)))

CGlobalRendering* globalRendering = nullptr;

namespace {
// Static storage of the one object: constructed by InitStatic, never on the heap.
alignas(CGlobalRendering) std::byte globalRenderingMem[sizeof(CGlobalRendering)];

/// The keys whose changes the renderer reapplies (ConfigNotify).
const std::vector<std::string> observedKeys = {
    "DualScreenMode",
    "DualScreenMiniMapOnLeft",
    "Fullscreen",
    "WindowBorderless",
    "DWMFlush",
    "XResolution",
    "YResolution",
    "XResolutionWindowed",
    "YResolutionWindowed",
    "WindowPosX",
    "WindowPosY",
    "MinSampleShadingRate",
};

// The math layer asks for the clip convention through this hook. Installed
// while the program starts; the library is linked whole (see its CMake file).
// Before InitStatic and after KillStatic there is no context, so no clip control.
[[maybe_unused]] const bool matrixHooksInstalled = [] {
	// Runs during static initialisation, so it must not touch configHandler or the rendering
	// object here; it only hands over a function. The returned true just gives the constant
	// something to be initialised from.
	SMatrixHooks hooks;
	// Looks up the pointer and the flag on each call instead of copying them, so the answer
	// follows SetGLSupportFlags once that has run and is false again when KillStatic clears the
	// pointer. The null test has to come first.
	hooks.clipSpaceControl = [] { return globalRendering != nullptr && globalRendering->supportClipSpaceControl; };
	InstallMatrixHooks(hooks);
	return true;
}();
} // namespace

std::size_t SExtensionNameHash::operator()(const std::string& name) const
{
	// Hashes exactly size() bytes, so equal strings get equal hashes, as the set requires.
	return static_cast<std::size_t>(XXH3_64bits(name.data(), name.size()));
}

// The initialisers make no GL call, so driver-dependent fields hold placeholders until
// SetGLSupportFlags and QueryGLMaxVals fill them. Support flags start false except
// supportPolygonModeLine and supportImmediateModeBatching, which start true and are cleared when a
// probe or setting says otherwise. Members are initialised in the header's order, whatever the
// order here.
CGlobalRendering::CGlobalRendering()
    : timeOffset(0.0f), lastTimeOffset(0.0f), lastFrameTime(0.0f), lastFrameStart(tarnel_notime),
      lastSwapBuffersEnd(tarnel_notime), weightedSpeedFactor(0.0f), drawFrame(1), FPS(1.0f), numDisplays(1),
      screenSizeX(1), screenSizeY(1), screenPosX(0), screenPosY(0), winPosX(configHandler->Get<int>("WindowPosX")),
      winPosY(configHandler->Get<int>("WindowPosY")), winSizeX(1), winSizeY(1), pixelsPerPointX(1.0f),
      pixelsPerPointY(1.0f), viewPosX(0), viewPosY(0), viewSizeX(1), viewSizeY(1), viewWindowOffsetY(0),
      dualWindowOffsetY(0), dualViewPosX(0), dualViewPosY(0), dualViewSizeX(0), dualViewSizeY(0), winBorder{0, 0, 0, 0},
      winChgFrame(0), gmeChgFrame(0), grTime(0), pixelX(0.01f), pixelY(0.01f), minViewRange(4.0f),
      maxViewRange(32768.0f), aspectRatio(1.0f), forceDisablePersistentMapping(0),
      forceDisableGL4(configHandler->Get<int>("ForceDisableGL4")),
      forceCoreContext(configHandler->Get<int>("ForceCoreContext")),
      forceSwapBuffers(configHandler->Get<int>("ForceSwapBuffers")), msaaLevel(configHandler->Get<int>("MSAALevel")),
      minSampleShadingRate(configHandler->Get<float>("MinSampleShadingRate")), maxTextureSize(2048), maxTexSlots(2),
      maxFragShSlots(8), maxCombShSlots(8), maxTexAnisoLvl(0.0f), drawSky(true), drawWater(true), drawGround(true),
      drawMapMarks(true), drawFog(true), drawDebug(false), drawDebugTraceRay(false), drawDebugCubeMap(false),
      glDebug(configHandler->Get<bool>("DebugGL")), glDebugErrors(false),
      teamNanospray(configHandler->Get<bool>("TeamNanoSpray")), active(true), compressTextures(false), haveAMD(false),
      haveMesa(false), haveIntel(false), haveNvidia(false), amdHacks(false), supportPersistentMapping(false),
      supportExplicitAttribLoc(false), supportTextureQueryLOD(false), supportMSAAFrameBuffer(false),
      supportDepthBufferBitDepth(16), supportRestartPrimitive(false), supportClipSpaceControl(false),
      supportSeamlessCubeMaps(false), supportFragDepthLayout(false), supportPolygonModeLine(true),
      supportImmediateModeBatching(true), haveGL4(false), glslMaxVaryings(0), glslMaxAttributes(0),
      glslMaxDrawBuffers(0), glslMaxRecommendedIndices(0), glslMaxRecommendedVertices(0),
      glslMaxUniformBufferBindings(0), glslMaxUniformBufferSize(0), glslMaxStorageBufferBindings(0),
      glslMaxStorageBufferSize(0), dualScreenMode(false), dualScreenMiniMapOnLeft(false),
      fullScreen(configHandler->Get<bool>("Fullscreen")), borderless(configHandler->Get<bool>("WindowBorderless")),
      underExternalDebug(false), forceDWMFlush(configHandler->Get<int>("DWMFlush")), sdlWindow(nullptr),
      glContext(nullptr), glTimerQueries{}
{
	CVerticalSync::GetInstance()->WrapNotifyOnChange();
	// The lambda keeps a raw this, and this is also the key RemoveObserver looks for, so the
	// object has to stay at one address while registered. Only the listed keys are subscribed;
	// another setting needs its name in observedKeys to be reapplied while running.
	configHandler->AddObserver([this](const std::string& key, const std::string& value) { ConfigNotify(key, value); },
	                           this, observedKeys);
	// The observer reports changes, not values already stored, so the dual-screen settings are
	// applied once directly. The initialisers only gave those fields false.
	SetDualScreenParams();
}

CGlobalRendering::~CGlobalRendering()
{
	// Both observers go before anything else is torn down, so a setting changed during shutdown
	// cannot call ConfigNotify on a half-destroyed object.
	configHandler->RemoveObserver(this);
	CVerticalSync::GetInstance()->WrapRemoveObserver();

	// Deleting queries needs a live context, so it comes before DestroyWindowAndContext and is
	// skipped when there is no context. Slots never generated hold 0 from the constructor, and GL
	// ignores 0 in this call.
	if (OffscreenEGL::HasContext())
		glDeleteQueries(static_cast<GLsizei>(glTimerQueries.size()), glTimerQueries.data());
	DestroyWindowAndContext();
	KillSDL();
	glExtensions.clear();
}

void CGlobalRendering::InitStatic()
{
	// Placement new starts the object's life in the aligned static block and allocates nothing for
	// the object itself. Calling this again without KillStatic would build a second object over
	// the live one, whose destructor would then never run.
	globalRendering = ::new (globalRenderingMem) CGlobalRendering();
}

void CGlobalRendering::InitStatic(std::unique_ptr<CGlobalRendering>& storage)
{
	// The global pointer is set only after construction has finished, here as in the other
	// overload. Code called from the constructor therefore cannot reach the new object through
	// globalRendering.
	storage = std::make_unique<CGlobalRendering>();
	globalRendering = storage.get();
}

void CGlobalRendering::KillStatic(std::unique_ptr<CGlobalRendering>& storage)
{
	// Nothing was constructed, or an earlier call already emptied storage. The render buffers are
	// still released, because they are shared objects that do not belong to this one.
	if (storage == nullptr) {
		RenderBuffer::KillStatic();
		return;
	}
	// Runs while the object and its context are intact: the destructor ends the context, and after
	// that the shared GL objects could no longer be deleted.
	storage->PreKill();
	// Cleared first: code reached from the destructor must already see no object.
	if (globalRendering == storage.get())
		globalRendering = nullptr;
	// Destroys the object and leaves storage null, so a repeated call takes the early exit above.
	// The comparison before this keeps the global untouched when it points at a different object.
	storage.reset();
}

void CGlobalRendering::KillStatic()
{
	// The shared GL objects go while the context still exists; a second call
	// finds nothing left to release.
	if (globalRendering == nullptr) {
		RenderBuffer::KillStatic();
		return;
	}
	globalRendering->PreKill();
	// A local copy is needed because the global is cleared before the destructor runs.
	CGlobalRendering* object = globalRendering;
	// Cleared first: code reached from the destructor must already see no object.
	globalRendering = nullptr;
	// Called explicitly because the memory is a static block that delete must not be given. A
	// later InitStatic can use the block again.
	object->~CGlobalRendering();
}

void CGlobalRendering::PreKill()
{
	ReleaseSharedObjects();
	// Last: the drawers above may still release their programs through the handler.
	CShaderHandler::FreeInstance();
}

// Static, so it uses no field of the object and can also run on its own before PreKill. PreKill
// then repeats the three calls, so each of them has to tolerate being called twice.
void CGlobalRendering::ReleaseSharedObjects()
{
	UniformConstants::GetInstance().Kill();
	RenderBuffer::KillStatic();
	GL::shapes.Kill();
}
