// The ground-decal drawer interface through which the rest of the program reaches
// the decals, its do-nothing form used while decals are off, and the switch that
// makes the process-wide instance `groundDecals` one or the other. The instance is
// owned by `groundDecals`; main thread only. Unsynced: nothing here writes synced
// state except a unit's own track flag, which Lua sets through it.
#pragma once

#include "Rendering/Env/Decals/GroundDecal.h"
#include "System/creg/Creg.h"
#include "System/type2.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CSolidObject;
class CUnit;
struct GhostSolidObject;

class IGroundDecalDrawer {
	CR_DECLARE(IGroundDecalDrawer)

public:
	IGroundDecalDrawer() = default;
	virtual ~IGroundDecalDrawer();
	IGroundDecalDrawer(const IGroundDecalDrawer&) = delete;
	IGroundDecalDrawer& operator=(const IGroundDecalDrawer&) = delete;

	/// SetDrawDecals with the GroundDecals setting.
	static void Init();
	/// Replaces the instance by the standard handler (true) or the null drawer (false), unless an
	/// instance of that kind exists; writes the choice back to the setting. A throwing handler
	/// leaves the null drawer in place with `hasDecals` false, and the exception goes on.
	static void SetDrawDecals(bool drawDecals);
	/// Empties the instance.
	static void FreeInstance();

	virtual void ReloadTextures() = 0;
	virtual void DumpAtlasTextures(const std::string& name) = 0;
	virtual void Draw() = 0;
	/// The atlas texture's GL name and target; 0 without an atlas.
	virtual unsigned GetTexID() const = 0;
	virtual unsigned GetTexTarget() const = 0;
	virtual int2 GetTexSize() const = 0;

	/// The id of a new, invisible Lua decal.
	virtual unsigned CreateLuaDecal() = 0;
	virtual bool DeleteLuaDecal(unsigned id) = 0;
	/// Marks the decal for upload; null for ids not in use or removed decals.
	virtual GroundDecal* GetDecalById(unsigned id) = 0;
	virtual const GroundDecal* GetDecalById(unsigned id) const = 0;
	virtual bool SetDecalTexture(unsigned id, const std::string& name, bool mainTex) = 0;
	virtual std::string GetDecalTexture(unsigned id, bool mainTex) const = 0;
	virtual std::vector<std::string> GetDecalTextures(const std::optional<bool>& mainTex) const = 0;
	virtual std::vector<std::string> GetDecalTextureFileNames(const std::vector<std::string>& names) const = 0;
	virtual const CSolidObject* GetDecalSolidObjectOwner(unsigned id) const = 0;

	/// Stores the flag in the unit in every form.
	virtual void SetUnitLeaveTracks(CUnit* unit, bool leaveTracks) = 0;
	virtual void AddSolidObject(const CSolidObject* object) = 0;
	virtual void ForceRemoveSolidObject(const CSolidObject* object) = 0;
	virtual void GhostDestroyed(const GhostSolidObject* ghost) = 0;
	virtual void GhostCreated(const CSolidObject* object, const GhostSolidObject* ghost) = 0;

	std::vector<GroundDecal> decals;

	/// Whether the standard handler is in use: the value last given to SetDrawDecals.
	static inline bool hasDecals = false;
};

class NullGroundDecalDrawer final : public IGroundDecalDrawer {
	CR_DECLARE_DERIVED(NullGroundDecalDrawer)

public:
	void ReloadTextures() override {}
	void DumpAtlasTextures(const std::string&) override {}
	void Draw() override {}
	unsigned GetTexID() const override { return 0; }
	unsigned GetTexTarget() const override { return 0; }
	int2 GetTexSize() const override { return {}; }
	unsigned CreateLuaDecal() override { return 0; }
	bool DeleteLuaDecal(unsigned) override { return false; }
	GroundDecal* GetDecalById(unsigned) override { return nullptr; }
	const GroundDecal* GetDecalById(unsigned) const override { return nullptr; }
	bool SetDecalTexture(unsigned, const std::string&, bool) override { return false; }
	std::string GetDecalTexture(unsigned, bool) const override { return {}; }
	std::vector<std::string> GetDecalTextures(const std::optional<bool>&) const override { return {}; }
	std::vector<std::string> GetDecalTextureFileNames(const std::vector<std::string>&) const override { return {}; }
	const CSolidObject* GetDecalSolidObjectOwner(unsigned) const override { return nullptr; }
	void SetUnitLeaveTracks(CUnit* unit, bool leaveTracks) override;
	void AddSolidObject(const CSolidObject*) override {}
	void ForceRemoveSolidObject(const CSolidObject*) override {}
	void GhostDestroyed(const GhostSolidObject*) override {}
	void GhostCreated(const CSolidObject*, const GhostSolidObject*) override {}
};

/// Empty before Init and after FreeInstance.
extern std::unique_ptr<IGroundDecalDrawer> groundDecals;
