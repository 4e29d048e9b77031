/*
 * Turns a definition table into the decal settings and the two hit volumes of a unit or feature,
 * and loads its model on demand. Both volume parsers gather the flat keys first and pass them with
 * the sub-table to ReadVolume; the piece and footprint flags are then set on the volume it
 * returns. The model methods are const and share the mutable `model` cache, which LoadModel fills.
 */
#include "Sim/Objects/SolidObjectDef.h"

#include "LuaHosting/LuaTable.h"
#include "Sim/Models/IModelParser.h"

namespace {
/// Where a volume's shape and size come from when the definition has no sub-table for it.
struct SFlatVolumeKeys {
	std::string typeString;
	float3 scales;
	float3 offsets;
};

CollisionVolume ReadVolume(const LuaTable& subTable, const SFlatVolumeKeys& flat)
{
	// A valid sub-table replaces the flat keys as a whole: one that holds only "scales" gets a
	// sphere with zero offsets, whatever the flat type and offsets say.
	if (subTable.IsValid()) {
		// read as numbers: a letter written as a string reads as 0, which makes a sphere
		const char shape = static_cast<char>(subTable.GetInt("type", 's'));
		const char axis = static_cast<char>(subTable.GetInt("axis", 'z'));
		return {shape, axis, subTable.GetFloat3("scales", ZeroVector), subTable.GetFloat3("offsets", ZeroVector)};
	}
	// "cylY" names a cylinder along y by its first and last letter, "box" a box
	const char shape = flat.typeString.empty() ? 's' : flat.typeString.front();
	// The last letter is taken whatever the shape, so "box" yields shape 'b' with axis 'x'. The
	// empty check is needed because front() and back() are undefined on an empty string.
	const char axis = flat.typeString.empty() ? 'z' : flat.typeString.back();
	return {shape, axis, flat.scales, flat.offsets};
}
} // namespace

void SolidObjectDecalDef::Parse(const LuaTable& table)
{
	groundDecalTypeName = table.GetString("buildingGroundDecalType", "");
	groundDecalTypeName = table.GetString("groundDecalType", groundDecalTypeName);
	trackDecalTypeName = table.GetString("trackType", "StdTank");

	useGroundDecal = table.GetBool("useBuildingGroundDecal", false);
	useGroundDecal = table.GetBool("useGroundDecal", useGroundDecal);
	// Parsing again drops an index assigned earlier.
	groundDecalType = -1;
	groundDecalSizeX = table.GetInt("buildingGroundDecalSizeX", 4);
	// With buildingGroundDecalSizeX = 6 alone the size stays 6; with groundDecalSizeX = 8 as well
	// it becomes 8; with neither it is 4.
	groundDecalSizeX = table.GetInt("groundDecalSizeX", groundDecalSizeX);
	groundDecalSizeY = table.GetInt("buildingGroundDecalSizeY", 4);
	groundDecalSizeY = table.GetInt("groundDecalSizeY", groundDecalSizeY);
	groundDecalDecaySpeed = table.GetFloat("buildingGroundDecalDecaySpeed", 0.1f);
	groundDecalDecaySpeed = table.GetFloat("groundDecalDecaySpeed", groundDecalDecaySpeed);

	leaveTrackDecals = table.GetBool("leaveTracks", false);
	trackDecalWidth = table.GetFloat("trackWidth", 32.0f);
	trackDecalOffset = table.GetFloat("trackOffset", 0.0f);
	trackDecalStrength = table.GetFloat("trackStrength", 0.0f);
	trackDecalStretch = table.GetFloat("trackStretch", 1.0f);
}

// Leaves `model` null, so a LoadModel call is still needed to get the pointer.
void SolidObjectDef::PreloadModel() const
{
	if (model == nullptr && !modelName.empty())
		modelLoader.PreloadModel(modelName);
}

S3DModel* SolidObjectDef::LoadModel() const
{
	if (model != nullptr)
		return model;
	if (modelName.empty())
		return nullptr;

	model = modelLoader.LoadModel(modelName, false);
	return model;
}

float SolidObjectDef::GetModelRadius() const
{
	// The first call may load the model, so it can cost far more than later ones.
	const S3DModel* loaded = LoadModel();
	return (loaded != nullptr) ? loaded->radius : 0.0f;
}

void SolidObjectDef::ParseCollisionVolume(const LuaTable& table)
{
	const SFlatVolumeKeys flat = {
	    table.GetString("collisionVolumeType", ""),
	    table.GetFloat3("collisionVolumeScales", ZeroVector),
	    table.GetFloat3("collisionVolumeOffsets", ZeroVector),
	};
	collisionVolume = ReadVolume(table.SubTable("collisionVolume"), flat);

	// hits decided per piece never land on the volume itself
	const bool usePieces = table.GetBool("usePieceCollisionVolumes", false);
	collisionVolume.SetDefaultToPieceTree(usePieces);
	collisionVolume.SetIgnoreHits(usePieces);
	collisionVolume.SetDefaultToFootPrint(table.GetBool("useFootPrintCollisionVolume", false));
}

void SolidObjectDef::ParseSelectionVolume(const LuaTable& table)
{
	// Each key falls back by itself: a definition that sets only selectionVolumeScales still takes
	// type and offsets from the collision keys.
	const SFlatVolumeKeys flat = {
	    table.GetString("selectionVolumeType", table.GetString("collisionVolumeType", "")),
	    table.GetFloat3("selectionVolumeScales", table.GetFloat3("collisionVolumeScales", ZeroVector)),
	    table.GetFloat3("selectionVolumeOffsets", table.GetFloat3("collisionVolumeOffsets", ZeroVector)),
	};
	selectionVolume = ReadVolume(table.SubTable("selectionVolume"), flat);

	// Unlike the shape keys, the flags do not fall back on their collision counterparts.
	const bool usePieces = table.GetBool("usePieceSelectionVolumes", false);
	selectionVolume.SetDefaultToPieceTree(usePieces);
	selectionVolume.SetIgnoreHits(usePieces);
	selectionVolume.SetDefaultToFootPrint(table.GetBool("useFootPrintSelectionVolume", false));
}
