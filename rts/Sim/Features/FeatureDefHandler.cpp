#include "Sim/Features/FeatureDefHandler.h"

#include "LuaHosting/LuaParser.h"
#include "LuaHosting/LuaTable.h"
#include "System/Exceptions.h"
#include "System/Log/ILog.h"
#include "System/StringUtil.h"
#include "System/creg/DefTypes.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <optional>

CFeatureDefHandler gFeatureDefHandler;

namespace {
// How the class registry stores FeatureDef pointers: as the id, resolved through the
// global handler. Installed while the program starts; the library is linked whole.
[[maybe_unused]] const bool featureDefLookupInstalled = [] {
	creg::InstallDefLookupHooks<FeatureDef>({
	    [](const FeatureDef& def) { return def.id; },
	    [](int id) -> const FeatureDef* {
		    return (featureDefHandler != nullptr) ? featureDefHandler->GetFeatureDefByID(id) : nullptr;
	    },
	});
	return true;
}();

constexpr const char* TreeTypeName = "treetype";
constexpr const char* GeoVentName = "geovent";

/// The position in a built-in tree's name where its type number starts.
constexpr size_t TreeTypeNumberPos = 8;

/// The tree type number at the start of `text` (blanks and a sign allowed before the
/// digits): 0 without digits or when negative, none when it leaves no room for the draw
/// type above it.
std::optional<int> ParseTreeTypeNumber(const std::string& text)
{
	size_t pos = 0;
	while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])) != 0)
		++pos;

	bool negative = false;
	if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
		negative = (text[pos++] == '-');

	int64_t number = 0;
	for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0; ++pos) {
		number = number * 10 + (text[pos] - '0');
		if (!negative && number >= INT_MAX)
			return std::nullopt;
		// a negative number gives 0 however long it is
		number = std::min<int64_t>(number, INT_MAX);
	}
	return negative ? 0 : static_cast<int>(number);
}

/// Twice the footprint in game-file units, at least 2 squares; computed wide so that no
/// value wraps.
int FootprintSquares(int value)
{
	return static_cast<int>(std::clamp<int64_t>(2 * static_cast<int64_t>(value), 2, INT_MAX));
}
} // namespace

void CFeatureDefHandler::Init(LuaParser* defsParser)
{
	Kill();

	const LuaTable rootTable = defsParser->GetRoot().SubTable("FeatureDefs");
	if (!rootTable.IsValid())
		throw content_error("Error loading FeatureDefs");

	std::vector<std::string> keys;
	rootTable.GetKeys(keys);

	// one more than the keys: entry 0 must not make the last definition move the array
	featureDefIDs.reserve(keys.size());
	featureDefsVector.reserve(keys.size() + 1);
	featureDefsVector.emplace_back();

	for (const std::string& key : keys) {
		FeatureDef* fd = CreateFeatureDef(rootTable.SubTable(key), key);
		if (fd != nullptr)
			AddFeatureDef(fd->name, fd, false);
	}

	// wrecks name each other in any order, so the chain is resolved once all exist
	for (const std::string& key : keys) {
		const std::string deadName = rootTable.SubTable(key).GetString("featureDead", "");
		const FeatureDef* fd = GetFeatureDef(key, true);
		const FeatureDef* deadDef = GetFeatureDef(deadName, true);
		if (fd != nullptr && deadDef != nullptr)
			featureDefsVector[fd->id].deathFeatureID = deadDef->id;
	}
}

void CFeatureDefHandler::LoadFeatureDefsFromMap(const std::vector<std::string>& mapTypeNames)
{
	featureDefsVector.reserve(featureDefsVector.size() + mapTypeNames.size() + 1);

	for (const std::string& typeName : mapTypeNames) {
		const std::string name = StringToLower(typeName);
		if (GetFeatureDef(name, false) != nullptr)
			continue;

		FeatureDef* fd = nullptr;
		if (name.find(TreeTypeName) != std::string::npos) {
			fd = CreateDefaultTreeFeatureDef(name);
		} else if (name.find(GeoVentName) != std::string::npos) {
			fd = CreateDefaultGeoFeatureDef(name);
		} else {
			LOG_L(L_ERROR, "[%s] unknown map default feature-type \"%s\" (only \"%s\" and \"%s\" are recognized)",
			      "LoadFeatureDefsFromMap", name.c_str(), TreeTypeName, GeoVentName);
		}
		if (fd != nullptr)
			AddFeatureDef(name, fd, true);
	}

	// the feature handler turns the map's vents into this type
	if (GetFeatureDef(GeoVentName, false) == nullptr)
		AddFeatureDef(GeoVentName, CreateDefaultGeoFeatureDef(GeoVentName), true);
}

void CFeatureDefHandler::Kill()
{
	featureDefIDs.clear();
	std::vector<FeatureDef>().swap(featureDefsVector);
}

const FeatureDef* CFeatureDefHandler::GetFeatureDef(std::string name, bool showError) const
{
	if (name.empty())
		return nullptr;

	name = StringToLower(std::move(name));
	const auto it = featureDefIDs.find(name);
	if (it != featureDefIDs.end())
		return &featureDefsVector[it->second];

	if (showError)
		LOG_L(L_ERROR, "[%s] could not find FeatureDef \"%s\"", "GetFeatureDef", name.c_str());
	return nullptr;
}

void CFeatureDefHandler::AddFeatureDef(const std::string& name, FeatureDef* fd, bool isDefaultFeature)
{
	if (fd == nullptr)
		return;

	// built-in types come without pieces worth testing
	if (isDefaultFeature)
		fd->collisionVolume.SetDefaultToPieceTree(false);

	fd->collisionVolume.SetIgnoreHits(fd->geoThermal);
	featureDefIDs[name] = fd->id;
}

FeatureDef* CFeatureDefHandler::GetNewFeatureDef()
{
	FeatureDef& fd = featureDefsVector.emplace_back();
	fd.id = static_cast<int>(featureDefsVector.size()) - 1;
	return &fd;
}

FeatureDef* CFeatureDefHandler::CreateFeatureDef(const LuaTable& fdTable, const std::string& mixedCase)
{
	const std::string name = StringToLower(mixedCase);
	if (featureDefIDs.find(name) != featureDefIDs.end())
		return nullptr;

	FeatureDef* fd = GetNewFeatureDef();
	fd->name = name;

	// each default below refers to the values read before it
	fd->description = fdTable.GetString("description", "");
	fd->blocking = fdTable.GetBool("blocking", true);
	fd->noSelect = fdTable.GetBool("noselect", false);
	fd->burnable = fdTable.GetBool("flammable", false);
	fd->destructable = !fdTable.GetBool("indestructible", false);
	fd->reclaimable = fdTable.GetBool("reclaimable", fd->destructable);
	fd->autoreclaim = fdTable.GetBool("autoreclaimable", fd->reclaimable);
	fd->resurrectable = fdTable.GetInt("resurrectable", -1);
	fd->geoThermal = fdTable.GetBool("geoThermal", false);
	fd->floating = fdTable.GetBool("floating", false);

	fd->metal = fdTable.GetFloat("metal", 0.0f);
	fd->energy = fdTable.GetFloat("energy", 0.0f);

	// written as comparisons so that a value that is not a number takes the bound
	const float health = fdTable.GetFloat("health", fdTable.GetFloat("damage", 0.0f));
	fd->health = (health > 0.1f) ? health : 0.1f;
	const float reclaimTime = fdTable.GetFloat("reclaimTime", (fd->metal + fd->energy) * 6.0f);
	fd->reclaimTime = (reclaimTime > 1.0f) ? reclaimTime : 1.0f;

	fd->smokeTime = fdTable.GetInt("smokeTime", 300);
	fd->modelName = fdTable.GetString("object", "");
	fd->drawType = fd->modelName.empty() ? fdTable.GetInt("drawType", -1) : 0;

	fd->ParseCollisionVolume(fdTable);
	fd->ParseSelectionVolume(fdTable);

	fd->upright = fdTable.GetBool("upright", false);
	fd->xsize = FootprintSquares(fdTable.GetInt("footprintX", 1));
	fd->zsize = FootprintSquares(fdTable.GetInt("footprintZ", 1));

	const float mass = fdTable.GetFloat("mass", fd->metal * 0.4f + fd->health * 0.1f);
	fd->mass = (mass >= 1.0f) ? std::min(mass, 1000000.0f) : 1.0f;
	fd->crushResistance = fdTable.GetFloat("crushResistance", fd->mass);

	fd->decalDef.Parse(fdTable);
	fdTable.SubTable("customParams").GetMap(fd->customParams);
	return fd;
}

FeatureDef* CFeatureDefHandler::CreateDefaultTreeFeatureDef(const std::string& name)
{
	// the number is read from a fixed position, wherever "treetype" stands in the name
	const std::optional<int> treeType =
	    ParseTreeTypeNumber((name.size() > TreeTypeNumberPos) ? name.substr(TreeTypeNumberPos) : "");
	if (!treeType) {
		LOG_L(L_ERROR, "[%s] map feature-type \"%s\": tree type number above %d", "CreateDefaultTreeFeatureDef",
		      name.c_str(), INT_MAX - 1);
		return nullptr;
	}

	FeatureDef* fd = GetNewFeatureDef();
	fd->blocking = true;
	fd->reclaimable = true;
	fd->destructable = true;
	fd->burnable = true;
	fd->drawType = *treeType + 1;
	fd->reclaimTime = 1500.0f;
	fd->metal = 0.0f;
	fd->energy = 250.0f;
	fd->health = 5.0f;
	fd->mass = 20.0f;
	fd->xsize = 2;
	fd->zsize = 2;
	fd->name = name;
	fd->description = "Tree";
	fd->collisionVolume = CollisionVolume('s', 'z', ZeroVector, ZeroVector);
	return fd;
}

FeatureDef* CFeatureDefHandler::CreateDefaultGeoFeatureDef(const std::string& name)
{
	FeatureDef* fd = GetNewFeatureDef();
	fd->blocking = false;
	fd->reclaimable = false;
	fd->destructable = false;
	fd->burnable = false;
	fd->geoThermal = true;
	fd->metal = 0.0f;
	fd->energy = 0.0f;
	fd->reclaimTime = 0.0f;
	fd->health = 0.0f;
	fd->drawType = -1;
	fd->xsize = 0;
	fd->zsize = 0;
	fd->mass = 100000.0f;
	fd->name = name;
	fd->collisionVolume = CollisionVolume('s', 'z', ZeroVector, ZeroVector);
	return fd;
}
