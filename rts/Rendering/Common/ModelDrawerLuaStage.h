// How the model drawers reach the drawer of Lua-material objects, which sits
// with the Lua rendering layer above them: the per-object queueing their pass
// tests do, the material stage each pass body ends with and the deferred pass.
// Whoever builds a model drawer family hands it these from the Lua material
// drawer it made first, and its drawer data keeps them; a family built without
// them has no object with a Lua material to draw. Object types: 0 units,
// 1 features. Main thread. Unsynced.
#pragma once

class CSolidObject;

struct SModelDrawerLuaStage {
	/// Picks the object's LOD for the pass and queues it in that LOD's bin; true when
	/// queued, so the drawer leaves it out of its own bins.
	bool (*addOpaqueMaterialObject)(const CSolidObject* obj, int objType) = nullptr;
	bool (*addAlphaMaterialObject)(const CSolidObject* obj, int objType) = nullptr;
	bool (*addShadowMaterialObject)(const CSolidObject* obj, int objType) = nullptr;
	void (*setDrawPassGlobalLODFactor)(int objType) = nullptr;
	/// Draw and empty the pass's bins of the object type.
	void (*drawOpaqueMaterialObjects)(int objType, bool deferredPass) = nullptr;
	void (*drawAlphaMaterialObjects)(int objType, bool deferredPass) = nullptr;
	void (*drawShadowMaterialObjects)(int objType, bool deferredPass) = nullptr;
	void (*drawDeferredPass)(int objType) = nullptr;
	/// The deferred-rendering setting is on and the geometry buffer can take a pass.
	bool (*deferredDrawingAllowed)() = nullptr;
	/// Whether any object of the type was ever given levels of detail: until one was, no
	/// object has a material to be queued for. Unset: any may have.
	bool (*anyMaterialObjects)(int objType) = nullptr;
};

/// A pass's queueing test for objects of the type, or null while none of them can be
/// queued, so that the pass need not ask object by object (the test reads each object's
/// material record: a line of every object drawn).
using LuaMaterialTest = bool (*)(const CSolidObject* obj, int objType);
inline LuaMaterialTest MaterialTestFor(const SModelDrawerLuaStage& stage, LuaMaterialTest SModelDrawerLuaStage::*pass,
                                       int objType)
{
	const LuaMaterialTest test = stage.*pass;
	const auto any = stage.anyMaterialObjects;
	return (test != nullptr && (any == nullptr || any(objType))) ? test : nullptr;
}
