// The standard ground-decal drawer: keeps plates under buildings and features,
// explosion scars, unit tracks and Lua decals in step with the world through the
// event bus and the explosion listener, builds their texture atlas and draws them
// all with one instanced call. Made and destroyed by IGroundDecalDrawer's switch;
// it owns its atlas, GL buffers and (through the shader handler) its program.
// Main thread only. Unsynced: it reads the simulation and writes none of it.
#pragma once

#include "LuaHosting/EventClient.h"
#include "Rendering/Env/Decals/GroundDecalHandlerData.h"
#include "Rendering/GL/VBO.h"
#include "Sim/Projectiles/ExplosionListener.h"
#include "System/float3.h"

#include <string>
#include <vector>

class CBitmap;
struct WeaponDef;

class CGroundDecalHandler : public CGroundDecalHandlerData, public CEventClient, public IExplosionListener {
public:
	struct AddExplosionInfo {
		float3 pos;
		/// All zero for none.
		float3 projDir;
		float damage = 0.0f;
		float radius = 0.0f;
		float maxHeightDiff = 0.0f;
		/// May be null: the scar takes the default settings.
		const WeaponDef* weaponDef = nullptr;
	};

	/// Inert (subscribed to nothing, no GL objects) while IGroundDecalDrawer::hasDecals is false.
	CGroundDecalHandler();
	~CGroundDecalHandler() override;

	void ReloadTextures() override;
	void DumpAtlasTextures(const std::string& name) override;
	void Draw() override;
	unsigned GetTexID() const override;
	unsigned GetTexTarget() const override;
	int2 GetTexSize() const override;

	unsigned CreateLuaDecal() override;
	bool DeleteLuaDecal(unsigned id) override;
	GroundDecal* GetDecalById(unsigned id) override;
	const GroundDecal* GetDecalById(unsigned id) const override;
	bool SetDecalTexture(unsigned id, const std::string& name, bool mainTex) override;
	std::string GetDecalTexture(unsigned id, bool mainTex) const override;
	std::vector<std::string> GetDecalTextures(const std::optional<bool>& mainTex) const override;
	std::vector<std::string> GetDecalTextureFileNames(const std::vector<std::string>& names) const override;
	const CSolidObject* GetDecalSolidObjectOwner(unsigned id) const override;

	void SetUnitLeaveTracks(CUnit* unit, bool leaveTracks) override;
	void AddSolidObject(const CSolidObject* object) override;
	void ForceRemoveSolidObject(const CSolidObject* object) override;
	void GhostDestroyed(const GhostSolidObject* ghost) override;
	void GhostCreated(const CSolidObject* object, const GhostSolidObject* ghost) override;

	bool WantsEvent(const std::string& eventName) override;
	void RenderUnitCreated(const CUnit* unit, int cloaked) override;
	void RenderUnitDestroyed(const CUnit* unit) override;
	void RenderFeatureCreated(const CFeature* feature) override;
	void RenderFeatureDestroyed(const CFeature* feature) override;
	void FeatureMoved(const CFeature* feature, const float3& oldPos) override;
	void UnitMoved(const CUnit* unit) override;
	void UnitLoaded(const CUnit* unit, const CUnit* transport) override;
	void UnitUnloaded(const CUnit* unit, const CUnit* transport) override;
	void GameFramePost(int frameNum) override;
	void SunChanged() override;
	/// The rules' AddObjectDecal and RemoveObjectDecal.
	void ObjectDecalAdded(const CSolidObject* object) override { AddSolidObject(object); }
	void ObjectDecalRemoved(const CSolidObject* object) override { ForceRemoveSolidObject(object); }
	void ViewResize() override;

	void ExplosionOccurred(const CExplosionParams& params) override;
	void AddExplosion(AddExplosionInfo&& info);
	void AddTrack(const CUnit* unit, const float3& newPos, bool forceUpdate = false);
	void MoveSolidObject(const CSolidObject* object, const float3& pos);
	void RemoveSolidObject(const CSolidObject* object, const GhostSolidObject* ghost);

	/// The "HighQualityDecals" observer: switches depth copies and rebuilds the program on a change.
	void ConfigNotify(const std::string& key, const std::string& value);
	/// Whether the setting and the window's multisampling ask for per-sample shading.
	static bool WantHighQuality();

	/// Grows the instance buffer to the list's capacity when the list outgrew it (everything is
	/// then uploaded), and writes each run of marked records; clears the marks.
	void UploadInstances();
	/// The atlas's texture, drawn once; the caller's framebuffers and viewport survive it.
	bool CreateAtlasTexture();
	bool ReloadDecalShaders();
	void BindTextures();
	void UnbindTextures();
	void BindVertexAttributes();
	void UnbindVertexAttributes();
	unsigned GetDepthBufferTextureTarget() const;
	/// What the draw reads of the local player; the windowed game installs its own.
	static SDecalViewer LocalViewer();

	/// The atlas entry as decals carry it (page in x); `fallback` for names the atlas lacks.
	float4 PackedTexture(const std::string& name, const std::string& fallback) const;
	/// Current frame, not below 0, as decals store it.
	static float CurrentFrame();

	void GenerateAtlasTexture();
	void AddBuildingDecalTextures();
	void AddTexturesFromTable();
	void AddGroundTrackTextures();
	void AddFallbackTextures();
	void AddTexToAtlas(const std::string& name, const std::string& fileName, bool convertOldBMP,
	                   const std::string& errorMsg, bool warnIfMissing);
	/// Whether the atlas knows the name (its registered textures are its main entries and normals alike).
	bool AtlasHasTexture(const std::string& name) const;

	VBO instVBO;
	VAO vao;
	/// Which atlas names are normal maps: the companions registered with each main texture.
	std::vector<std::string> normalTexNames;
	/// Every name registered with the current atlas, in registration order.
	std::vector<std::string> atlasNames;
	/// The table numbers of the scars that made it into the atlas: scar k (from 1) is "mainscar_"
	/// scarSlots[k - 1], so a skipped or failed entry never leaves a hole among the choices.
	std::vector<int> scarSlots;

private:
	void EndTrackChain(const CUnit* unit);
	/// Scar numbers allowed by a weapon; kept between explosions so that none allocates.
	std::vector<int> validScarIndices;
	bool subscribed = false;
};
