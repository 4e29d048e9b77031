// The `gl` table of the unsynced Lua environments: its registration, the draw
// modes the event bus enters around the draw call-ins (with safe mode and the
// default GL state), the drawing-enabled rule, the deprecation warnings and the
// library's process-wide state. The Lua functions are the static members below,
// defined in the LuaOpenGL*.cpp files by family. Main (GL) thread only; unsynced.
#pragma once

#include "System/float3.h"
#include "System/float4.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct lua_State;

/// What the draw modes need of the world beyond the GL context (camera, sky light,
/// shadow matrix, minimap), installed by the program shell; the defaults answer as
/// if no game ran: no matrices (identity is loaded), no sky, no minimap.
struct SLuaOpenGLWorldHooks {
	/// Writes the named matrix of kind 0 to 7 (LuaOpenGLUtils::GetLuaMatrixType); false: none.
	bool (*namedMatrix)(int kind, float* outMatrix) = [](int, float*) { return false; };
	/// The sky light's current direction; false: no sky.
	bool (*skyLightDir)(float4* outDir) = [](float4*) { return false; };
	/// The sun lighting's unit ambient and diffuse colours.
	void (*sunColours)(float4* outAmbient, float4* outDiffuse) = [](float4*, float4*) {};
	/// The minimap's x, y, width and height on the screen, in pixels, written whenever there
	/// is one; false when its picture is not drawn at that place (slaved, drawn into its
	/// texture) or there is none.
	bool (*miniMapGeometry)(int* outRect) = [](int*) { return false; };
	/// Whether there is a minimap (-1: none) and whether a Lua environment draws it (1: slaved).
	int (*miniMapSlaveState)() = [] { return -1; };
	void (*setMiniMapSlave)(bool slave) = [](bool) {};
	/// Its place and size on the screen, in pixels.
	void (*setMiniMapGeometry)(int posX, int posY, int sizeX, int sizeY) = [](int, int, int, int) {};
	/// Its picture, in the unit square when normalized, else where the current matrices put it.
	void (*drawMiniMap)(bool normalized) = [](bool) {};
	/// The near and far plane distances of a camera slot (0 to 5).
	void (*cameraRange)(int slot, float* outNear, float* outFar) = [](int, float*, float*) {};
	/// The info texture of that name as an opaque handle; null for none (or no handler).
	const void* (*infoTexture)(const char* name) = [](const char*) -> const void* { return nullptr; };
	/// The info-texture handler's current texture; null for none.
	const void* (*activeInfoTexture)() = []() -> const void* { return nullptr; };
	/// The GL name and size of an info texture handle; false when it has none.
	bool (*infoTextureInfo)(const void* info, std::uint32_t* outId, int* outX,
	                        int* outY) = [](const void*, std::uint32_t*, int*, int*) { return false; };
	/// Changes whenever the info-texture handler is replaced: parsed names are parsed again.
	/// Read through a pointer rather than asked by a call: every cached name lookup reads it,
	/// and a call cost a quarter of such a lookup.
	const std::uint32_t* infoTextureGeneration = &noInfoTextureGeneration;
	static constexpr std::uint32_t noInfoTextureGeneration = 0;
};

class LuaOpenGL {
public:
	enum DrawMode : std::int32_t {
		DRAW_NONE = 0,
		DRAW_GENESIS = 1,
		DRAW_WORLD = 2,
		DRAW_WORLD_SHADOW = 3,
		DRAW_WORLD_REFLECTION = 4,
		DRAW_WORLD_REFRACTION = 5,
		DRAW_SCREEN = 6,
		DRAW_MINIMAP = 7,
		DRAW_MINIMAP_BACKGROUND = 8,
	};
	/// The attribute groups safe mode pushes around a draw mode.
	static constexpr unsigned int SafeModeAttribBits = 0x694E;

	/// Fills the table on top of the stack; true.
	static bool PushEntries(lua_State* L);
	static void Init();
	static void Free();

	static void ResetGLState();
	/// Raises the drawing error naming `name` unless the state may draw now.
	static void CheckDrawingEnabled(lua_State* L, const char* name);
	static void CondWarnDeprecatedGL(lua_State* L, const char* name);
	/// True when the state may draw now.
	static bool IsDrawingEnabled(lua_State* L);

	static void EnableCommon(DrawMode mode);
	static void DisableCommon(DrawMode mode);
	static void EnableDrawGenesis();
	static void ResetDrawGenesis();
	static void DisableDrawGenesis();
	static void EnableDrawWorld();
	static void ResetDrawWorld();
	static void DisableDrawWorld();
	static void EnableDrawWorldPreUnit();
	static void ResetDrawWorldPreUnit();
	static void DisableDrawWorldPreUnit();
	static void EnableDrawWorldShadow();
	static void ResetDrawWorldShadow();
	static void DisableDrawWorldShadow();
	static void EnableDrawWorldReflection();
	static void ResetDrawWorldReflection();
	static void DisableDrawWorldReflection();
	static void EnableDrawWorldRefraction();
	static void ResetDrawWorldRefraction();
	static void DisableDrawWorldRefraction();
	static void EnableDrawScreenCommon();
	static void ResetDrawScreenCommon();
	static void DisableDrawScreenCommon();
	static void EnableDrawInMiniMap();
	static void ResetDrawInMiniMap();
	static void DisableDrawInMiniMap();
	static void EnableDrawInMiniMapBackground();
	static void ResetDrawInMiniMapBackground();
	static void DisableDrawInMiniMapBackground();

	static void ResetGenesisMatrices();
	static void ResetWorldMatrices();
	static void ResetWorldShadowMatrices();
	static void ResetMiniMapMatrices();
	static void SetupScreenMatrices();
	static void ResetScreenMatrices();
	static void RevertScreenMatrices();
	static void SetupWorldLighting();
	static void RevertWorldLighting();
	static void SetupScreenLighting();
	static void RevertScreenLighting();

	/// glBeginBatch, then the remembered attributes again under the "normalise" switch.
	static void BeginBatch(unsigned int primitive);
	/// The vertex and texture-coordinate emission rules shared by every emitting function.
	static void EmitVertex(int n, float x, float y, float z, float w);
	static void EmitTexCoord(int n, float s, float t, float r, float q);

	static DrawMode GetDrawMode() { return drawMode; }

	static DrawMode drawMode;
	static DrawMode prevDrawMode;
	static bool safeMode;
	static void (*resetMatrixFunc)();
	static bool canUseShaders;
	/// The functions that draw engine objects, which sit with the Lua materials above this
	/// table; stored in their place among the entries when installed.
	static inline bool (*objectDrawEntries)(lua_State* L) = nullptr;
	static int deprecatedGLWarnLevel;
	static std::unordered_set<std::string> deprecatedGLWarned;
	static const std::unordered_map<std::uint32_t, std::string> fixedStateEnumToString;
	static const std::string fixedStateEnumToStringUnk;
	struct OcclusionQuery {
		std::uint32_t index;
		std::uint32_t id;
	};
	/// The live occlusion queries of every environment.
	static std::vector<OcclusionQuery*> occlusionQueries;

	/// The corner height map that gl.DrawGroundQuad follows.
	struct SGroundMesh {
		const float* heights;
		std::size_t count;
		int cornersX;
		int cornersZ;
		float maxX;
		float maxZ;
	};
	/// One triangle strip per map column of the rectangle (world units), clamped to the map;
	/// with tex (tu0, tv0, tu1, tv1) each vertex gets texture coordinates.
	static void DrawGroundMesh(const SGroundMesh& mesh, float x0, float z0, float x1, float z1, const float* tex);
	static float4 color;

	// Frame
	static int ResetState(lua_State* L);
	static int ResetMatrices(lua_State* L);
	static int UnsafeState(lua_State* L);

	// State
	static int Clear(lua_State* L);
	static int SwapBuffers(lua_State* L);
	static int Scissor(lua_State* L);
	static int Viewport(lua_State* L);
	static int ColorMask(lua_State* L);
	static int DepthMask(lua_State* L);
	static int DepthTest(lua_State* L);
	static int DepthClamp(lua_State* L);
	static int Culling(lua_State* L);
	static int LogicOp(lua_State* L);
	static int AlphaToCoverage(lua_State* L);
	static int Blending(lua_State* L);
	static int BlendEquation(lua_State* L);
	static int BlendFunc(lua_State* L);
	static int BlendEquationSeparate(lua_State* L);
	static int BlendFuncSeparate(lua_State* L);
	static int PolygonMode(lua_State* L);
	static int PolygonOffset(lua_State* L);
	static int StencilTest(lua_State* L);
	static int StencilMask(lua_State* L);
	static int StencilFunc(lua_State* L);
	static int StencilOp(lua_State* L);
	static int StencilMaskSeparate(lua_State* L);
	static int StencilFuncSeparate(lua_State* L);
	static int StencilOpSeparate(lua_State* L);
	static int ClipDistance(lua_State* L);
	static int PushAttrib(lua_State* L);
	static int PopAttrib(lua_State* L);
	static int Flush(lua_State* L);
	static int Finish(lua_State* L);
	static int DispatchCompute(lua_State* L);
	static int MemoryBarrier(lua_State* L);

	// Immediate mode and fixed-function state
	static int Lighting(lua_State* L);
	static int ShadeModel(lua_State* L);
	static int Fog(lua_State* L);
	static int AlphaTest(lua_State* L);
	static int LineStipple(lua_State* L);
	static int Material(lua_State* L);
	static int Color(lua_State* L);
	static int LineWidth(lua_State* L);
	static int PointSize(lua_State* L);
	static int PointSprite(lua_State* L);
	static int PointParameter(lua_State* L);
	static int TexEnv(lua_State* L);
	static int MultiTexEnv(lua_State* L);
	static int TexGen(lua_State* L);
	static int MultiTexGen(lua_State* L);
	static int Shape(lua_State* L);
	static int BeginEnd(lua_State* L);
	static int Vertex(lua_State* L);
	static int Normal(lua_State* L);
	static int TexCoord(lua_State* L);
	static int MultiTexCoord(lua_State* L);
	static int SecondaryColor(lua_State* L);
	static int FogCoord(lua_State* L);
	static int EdgeFlag(lua_State* L);
	static int Rect(lua_State* L);
	static int TexRect(lua_State* L);
	static int Light(lua_State* L);

	// Matrices
	static int ClipPlane(lua_State* L);
	static int MatrixMode(lua_State* L);
	static int LoadIdentity(lua_State* L);
	static int LoadMatrix(lua_State* L);
	static int MultMatrix(lua_State* L);
	static int Translate(lua_State* L);
	static int Scale(lua_State* L);
	static int Rotate(lua_State* L);
	static int Ortho(lua_State* L);
	static int Frustum(lua_State* L);
	static int PushMatrix(lua_State* L);
	static int PopMatrix(lua_State* L);
	static int PushPopMatrix(lua_State* L);
	static int Billboard(lua_State* L);
	static int GetMatrixData(lua_State* L);

	// Display lists
	static int CreateList(lua_State* L);
	static int CallList(lua_State* L);
	static int DeleteList(lua_State* L);

	// Queries
	static int HasExtension(lua_State* L);
	static int GetNumber(lua_State* L);
	static int GetString(lua_State* L);
	static int GetScreenViewTrans(lua_State* L);
	static int GetViewSizes(lua_State* L);
	static int GetViewRange(lua_State* L);
	static int GetFixedState(lua_State* L);
	static int GetShadowMapParams(lua_State* L);
	// The environment's rendering parameters
	static int GetAtmosphere(lua_State* L);
	static int GetSun(lua_State* L);
	static int GetWaterRendering(lua_State* L);
	static int GetMapRendering(lua_State* L);

	// Ground and minimap
	static int DrawGroundCircle(lua_State* L);
	static int DrawGroundQuad(lua_State* L);
	static int DrawMiniMap(lua_State* L);
	static int SlaveMiniMap(lua_State* L);
	static int ConfigMiniMap(lua_State* L);

	// Occlusion queries and debug labels
	static int CreateQuery(lua_State* L);
	static int DeleteQuery(lua_State* L);
	static int RunQuery(lua_State* L);
	static int GetQuery(lua_State* L);
	static int ObjectLabel(lua_State* L);
	static int PushDebugGroup(lua_State* L);
	static int PopDebugGroup(lua_State* L);

	// Text with the default font
	static int Text(lua_State* L);
	static int BeginText(lua_State* L);
	static int EndText(lua_State* L);
	static int GetTextWidth(lua_State* L);
	static int GetTextHeight(lua_State* L);

	// Read-back
	static int ReadPixels(lua_State* L);
	static int SaveImage(lua_State* L);

	// Textures and atlases
	static int Texture(lua_State* L);
	static int CreateTexture(lua_State* L);
	static int ChangeTextureParams(lua_State* L);
	static int DeleteTexture(lua_State* L);
	static int TextureInfo(lua_State* L);
	static int CopyToTexture(lua_State* L);
	static int DeleteTextureFBO(lua_State* L);
	static int RenderToTexture(lua_State* L);
	static int GenerateMipmap(lua_State* L);
	static int ActiveTexture(lua_State* L);
	static int BindImageTexture(lua_State* L);
	static int GetGlobalTexNames(lua_State* L);
	static int GetGlobalTexCoords(lua_State* L);
	static int CreateTextureAtlas(lua_State* L);
	static int FinalizeTextureAtlas(lua_State* L);
	static int DeleteTextureAtlas(lua_State* L);
	static int AddAtlasTexture(lua_State* L);
	static int GetAtlasTexture(lua_State* L);
	static int GetEngineAtlasTextures(lua_State* L);

private:
	static void EnableWorldMode(DrawMode mode);
	static void ResetWorldMode();
	static void DisableWorldMode();
	static void EnableMiniMapMode(DrawMode mode);
	static void DisableMiniMapMode();
};
