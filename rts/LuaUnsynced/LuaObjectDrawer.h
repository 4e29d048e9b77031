// The drawer of units and features that the rules environment gave Lua
// materials: in every model pass it picks each such object's level of detail,
// puts the object into the bin of that level's material, and then draws the
// bins of the pass's material type in order, objects grouped by team, with
// draw-state callbacks that let engine-shader materials reuse the model
// drawer's state. It also owns the geometry buffer of deferred model drawing.
// The model drawers reach it through its stage, which whoever builds them hands
// them after Init. Main thread with the GL context current; unsynced.
#pragma once

#include "LuaHosting/LuaObjectMaterial.h"
#include "Rendering/Common/ModelDrawerLuaStage.h"

class CSolidObject;
class LuaMaterial;
class LuaMatBin;
namespace GL {
class GeometryBuffer;
}

class LuaObjectDrawer {
public:
	static void Init();
	static void Kill();
	/// What the model drawers call of this drawer in their passes.
	static SModelDrawerLuaStage Stage();
	static void Update(bool init);

	/// The four LOD scale settings into the entries of one object type, as 1 / v (1 for v <= 0).
	static void ReadLODScales(LuaObjType objType);
	static void SetDrawPassGlobalLODFactor(LuaObjType objType);
	static LuaMatType GetDrawPassOpaqueMat();
	static LuaMatType GetDrawPassAlphaMat();

	/// The LOD count of the object's local model, when it has pieces.
	static void SetObjectLOD(CSolidObject* obj, LuaObjType objType, unsigned lodCount);

	static bool AddObjectForLOD(const CSolidObject* obj, LuaObjType objType, bool useAlphaMat, bool useShadowMat);
	/// True when the object went into a bin: the caller leaves it out of its own.
	static bool AddOpaqueMaterialObject(const CSolidObject* obj, LuaObjType objType);
	static bool AddAlphaMaterialObject(const CSolidObject* obj, LuaObjType objType);
	static bool AddShadowMaterialObject(const CSolidObject* obj, LuaObjType objType);

	static void DrawOpaqueMaterialObjects(LuaObjType objType, bool deferredPass);
	static void DrawAlphaMaterialObjects(LuaObjType objType, bool unused);
	static void DrawShadowMaterialObjects(LuaObjType objType, bool unused);
	/// Draws and then empties every bin of the material type.
	static void DrawMaterialBins(LuaObjType objType, LuaMatType matType, bool deferredPass);

	/// One object with its opaque Lua material outside the bins; false when it has none.
	static bool DrawSingleObject(const CSolidObject* obj, LuaObjType objType);
	static bool DrawSingleObjectNoTrans(const CSolidObject* obj, LuaObjType objType);

	/// The type's opaque models into the geometry buffer.
	static void DrawDeferredPass(LuaObjType objType);

	/// Null before Init, after Kill and in a program without GL.
	static GL::GeometryBuffer* GetGeometryBuffer();

	static inline float LODScale[LUAOBJ_TYPE_COUNT] = {1.0f, 1.0f};
	static inline float LODScaleShadow[LUAOBJ_TYPE_COUNT] = {1.0f, 1.0f};
	static inline float LODScaleReflection[LUAOBJ_TYPE_COUNT] = {1.0f, 1.0f};
	static inline float LODScaleRefraction[LUAOBJ_TYPE_COUNT] = {1.0f, 1.0f};

	/// By object type: SetObjectLOD gave an object levels of detail, so that a pass must ask
	/// each object whether a material takes it.
	static inline bool objectsGivenLODs[LUAOBJ_TYPE_COUNT] = {false, false};
	static inline bool drawDeferredAllowed = false;
	static inline bool drawDeferredEnabled = false;
	static inline bool bufferClearAllowed = false;
	static inline bool inDrawPass = false;
	static inline bool inAlphaBin = false;
	static inline int binObjTeam = -1;

	/// Sets the game's draw mode around the deferred pass; the program shell installs it.
	static inline void (*setGameDrawMode)(int mode) = nullptr;

private:
	static bool AddObjectForLODImpl(const CSolidObject* obj, LuaObjType objType, LuaMatType matType);
	static void DrawMaterialBin(const LuaMatBin* bin, const LuaMaterial* prevMat, LuaObjType objType,
	                            LuaMatType matType, bool deferredPass, bool alphaMatBin);
	static void DrawBinObject(const CSolidObject* obj, LuaObjType objType, const LuaObjectLODMaterial* lodMat,
	                          const LuaMaterial* luaMat, bool deferredPass, bool alphaMatBin, bool applyTrans,
	                          bool noLuaCall);
	static bool DrawSingleObjectCommon(const CSolidObject* obj, LuaObjType objType, bool applyTrans);
};
