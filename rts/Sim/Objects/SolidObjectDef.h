// What unit and feature definitions share: identity, footprint, costs, health
// and mass, the blocking and selection flags, the model reference, the
// collision and selection volumes, the ground-decal settings and the custom
// parameters, with the readers of their definition-table keys. Owned by the
// unit or feature definition handler; built on the loading thread and read-only
// afterwards, except the model cache that LoadModel fills. Synced.
#pragma once

#include "Sim/Teams/Resource.h"
#include "Sim/World/CollisionVolume.h"
#include "System/HashMap.h"
#include "System/SyncedHash.h"

#include <string>

class LuaTable;
struct S3DModel;

/// Ground-decal and track settings of a definition.
struct SolidObjectDecalDef {
	/// Reads the decal keys of a definition table; a legacy key's value is the default of its
	/// current name. Nothing is validated or clamped.
	void Parse(const LuaTable& table);

	std::string groundDecalTypeName;
	std::string trackDecalTypeName;

	bool useGroundDecal = false;
	/// -1 until a decal type is assigned.
	int groundDecalType = -1;
	/// In footprint units.
	int groundDecalSizeX = -1;
	int groundDecalSizeY = -1;
	float groundDecalDecaySpeed = 0.0f;

	bool leaveTrackDecals = false;
	float trackDecalWidth = 0.0f;
	float trackDecalOffset = 0.0f;
	float trackDecalStrength = 0.0f;
	float trackDecalStretch = 0.0f;
};

struct SolidObjectDef {
public:
	SolidObjectDef() = default;
	SolidObjectDef(const SolidObjectDef&) = default;
	SolidObjectDef(SolidObjectDef&&) = default;
	SolidObjectDef& operator=(const SolidObjectDef&) = default;
	SolidObjectDef& operator=(SolidObjectDef&&) = default;
	virtual ~SolidObjectDef() = default;

	/// Queues an asynchronous load of the model when it is named and not loaded yet.
	void PreloadModel() const;
	/// The model, loaded on first use (the loader's replacement model when that fails); null
	/// when the definition names none. The model loader owns it.
	S3DModel* LoadModel() const;
	/// 0 without a model.
	float GetModelRadius() const;

	void ParseCollisionVolume(const LuaTable& table);
	/// Falls back on the flat collision-volume keys, never on a "collisionVolume" sub-table.
	void ParseSelectionVolume(const LuaTable& table);

	/// Metal and energy as one cost.
	SResourcePack GetCost() const { return {metal, energy}; }

	/// Index in the owning handler's list; -1 for a definition no handler numbered.
	int id = -1;

	/// Footprint in height-map squares.
	int xsize = 0;
	int zsize = 0;

	/// Features: the metal and energy yielded when reclaimed.
	float metal = 0.0f;
	float energy = 0.0f;
	float health = 0.0f;
	float mass = 0.0f;
	float crushResistance = 0.0f;

	bool blocking = false;
	bool noSelect = false;
	/// Stays upright instead of following the terrain slope.
	bool upright = false;
	bool reclaimable = true;

	/// Cache of LoadModel; owned by the model loader.
	mutable S3DModel* model = nullptr;

	CollisionVolume collisionVolume;
	CollisionVolume selectionVolume;

	SolidObjectDecalDef decalDef;

	/// Lower case for units.
	std::string name;
	/// As written in the definition.
	std::string modelName;

	/// The definition's "customParams" table, every value as text.
	emilib::HashMap<std::string, std::string, tarnel::synced_hash<std::string>> customParams;
};
