/*
 * Takes a unit from construction to removal and carries out changes of place, mass, motion and
 * script in between. PreInitUnit fills the unit from its definition and enters it in the unit
 * handler and the quad field, PostInitUnit then adds weapons, starts the script and announces the
 * unit, and Destroy takes it apart again. The script, move types and command AI can live in
 * buffers inside the unit, where they are destroyed in place; a component restored from a save has
 * its own heap memory. PostLoad rebuilds state that the save leaves out.
 */
#include "Sim/Units/Unit.h"

#include "Records/Setup/GameSetup.h"
#include "LuaHosting/EventHandler.h"
#include "Map/Ground.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Records/GlobalConstants.h"
#include "Sim/MoveTypes/MoveDefHandler.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/MoveTypes/MoveTypeFactory.h"
#include "Sim/Rules/DamageArray.h"
#include "Sim/Rules/ModInfo.h"
#include "Sim/Teams/EnvResourceHandler.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/BuilderCaches.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/CommandAI/FactoryCAI.h"
#include "Sim/Units/Scripts/UnitScript.h"
#include "Sim/Units/Scripts/UnitScriptFactory.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitDefHandler.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitLoadParams.h"
#include "Sim/Units/UnitLoader.h"
#include "Sim/Units/UnitGroupHooks.h"
#include "Sim/Units/UnitMemPool.h"
#include "Sim/Units/UnitToolTipMap.h"
#include "Sim/Units/UnitTypes/ExtractorBuilding.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/Weapons/WeaponLoader.h"
#include "Sim/World/GlobalSynced.h"
#include "Sim/World/QuadField.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelAssert.h"
#include "streflop/streflop_math.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>

CR_BIND(GlobalUnitParams)
CR_REG_METADATA(GlobalUnitParams, (CR_MEMBER(empDeclineRate), CR_MEMBER(expMultiplier), CR_MEMBER(expPowerScale),
                                   CR_MEMBER(expHealthScale), CR_MEMBER(expReloadScale), CR_MEMBER(expGrade)))

void CUnit::TransportedUnit::_ConstructInstance(void* memory)
{
	::new (memory) TransportedUnit();
}
void CUnit::TransportedUnit::_DestructInstance(void* instance)
{
	static_cast<TransportedUnit*>(instance)->~TransportedUnit();
}
CR_BIND_REGISTRY(CUnit::TransportedUnit, nullptr, creg::CF_None, &CUnit::TransportedUnit::_ConstructInstance,
                 &CUnit::TransportedUnit::_DestructInstance)
CR_REG_METADATA(CUnit::TransportedUnit, (CR_MEMBER(unit), CR_MEMBER(piece)))

CR_BIND_DERIVED(CUnit, CSolidObject)
CR_REG_METADATA(
    CUnit,
    (CR_MEMBER(unitDef), CR_MEMBER(shieldWeapon), CR_MEMBER(stockpileWeapon), CR_MEMBER(selfdExpDamages),
     CR_MEMBER(deathExpDamages), CR_MEMBER(featureDefID), CR_MEMBER(power), CR_MEMBER(paralyzeDamage),
     CR_MEMBER(captureProgress), CR_MEMBER(experience), CR_MEMBER(limExperience), CR_MEMBER(neutral),
     CR_MEMBER(beingBuilt), CR_MEMBER(upright), CR_MEMBER(lastAttackFrame), CR_MEMBER(lastFireWeapon),
     CR_MEMBER(lastFlareDrop), CR_MEMBER(lastNanoAdd), CR_MEMBER(soloBuilder), CR_MEMBER(lastAttacker),
     CR_MEMBER(transporter), CR_IGNORED(fpsControlPlayer), CR_MEMBER(moveType), CR_MEMBER(prevMoveType),
     CR_MEMBER(commandAI), CR_MEMBER(script), CR_IGNORED(usMemBuffer), CR_IGNORED(amtMemBuffer),
     CR_IGNORED(smtMemBuffer), CR_IGNORED(caiMemBuffer), CR_MEMBER(weapons), CR_IGNORED(los), CR_MEMBER(losStatus), CR_IGNORED(losCountedAllyTeam),
     CR_IGNORED(losCountedEpoch),
     CR_MEMBER(posErrorMask), CR_MEMBER(quads), CR_MEMBER(loadingTransportId), CR_MEMBER(unloadingTransportId),
     CR_MEMBER(requestRemoveUnloadTransportId), CR_MEMBER(transportCapacityUsed), CR_MEMBER(transportMassUsed),
     CR_MEMBER(buildProgress), CR_MEMBER(groundLevelled), CR_MEMBER(terraformLeft), CR_MEMBER(repairAmount),
     CR_MEMBER(realLosRadius), CR_MEMBER(realAirLosRadius), CR_MEMBER(inBuildStance), CR_MEMBER(useHighTrajectory),
     CR_MEMBER(onTempHoldFire), CR_MEMBER(forceUseWeapons), CR_MEMBER(allowUseWeapons), CR_MEMBER(deathScriptFinished),
     CR_MEMBER(delayedWreckLevel), CR_MEMBER(restTime), CR_MEMBER(reloadSpeed), CR_MEMBER(maxRange),
     CR_MEMBER(lastMuzzleFlameSize), CR_MEMBER(lastMuzzleFlameDir), CR_MEMBER(flankingBonusDir), CR_MEMBER(armorType),
     CR_MEMBER(category), CR_MEMBER(mapSquare), CR_MEMBER(losRadius), CR_MEMBER(airLosRadius), CR_MEMBER(radarRadius),
     CR_MEMBER(sonarRadius), CR_MEMBER(jammerRadius), CR_MEMBER(sonarJamRadius), CR_MEMBER(seismicRadius),
     CR_MEMBER(seismicSignature), CR_MEMBER(stealth), CR_MEMBER(sonarStealth), CR_MEMBER(curTarget),
     CR_MEMBER(resourcesCondUse), CR_MEMBER(resourcesCondMake), CR_MEMBER(resourcesUncondUse),
     CR_MEMBER(resourcesUncondMake), CR_MEMBER(resourcesUse), CR_MEMBER(resourcesMake), CR_MEMBER(resourcesUseI),
     CR_MEMBER(resourcesMakeI), CR_MEMBER(resourcesUseOld), CR_MEMBER(resourcesMakeOld), CR_MEMBER(storage),
     CR_MEMBER(harvestStorage), CR_MEMBER(harvested), CR_MEMBER(metalExtract), CR_MEMBER(cost), CR_MEMBER(buildTime),
     CR_MEMBER(recentDamage), CR_MEMBER(fireState), CR_MEMBER(moveState), CR_MEMBER(activated), CR_MEMBER(isDead),
     CR_MEMBER(fallSpeed), CR_MEMBER(flankingBonusMode), CR_MEMBER(flankingBonusMobility),
     CR_MEMBER(flankingBonusMobilityAdd), CR_MEMBER(flankingBonusAvgDamage), CR_MEMBER(flankingBonusDifDamage),
     CR_MEMBER(armoredState), CR_MEMBER(armoredMultiple), CR_MEMBER(curArmorMultiple), CR_MEMBER(posErrorVector),
     CR_MEMBER(posErrorDelta), CR_MEMBER(nextPosErrorUpdate), CR_MEMBER(wantCloak), CR_MEMBER(isCloaked),
     CR_MEMBER(decloakDistance), CR_MEMBER(leavesGhost), CR_MEMBER(lastTerrainType), CR_MEMBER(curTerrainType),
     CR_MEMBER(selfDCountdown), CR_MEMBER(definedIconName), CR_MEMBER_UN(currentIconIndex), CR_MEMBER(customIconIndex),
     CR_MEMBER_UN(drawIcon), CR_MEMBER(transportedUnits), CR_IGNORED(incomingMissiles), CR_MEMBER(cegDamage),
     CR_MEMBER_UN(noMinimap), CR_MEMBER_UN(leaveTracks), CR_MEMBER_UN(isSelected), CR_MEMBER(iconRadius),
     CR_MEMBER(stunned), CR_MEMBER_UN(noGroup), CR_IGNORED(rotationMemo), CR_LOADCHECK(CountLoadedDamages),
     CR_POSTLOAD(PostLoad)))

GlobalUnitParams globalUnitParams;

namespace {
/// A component built in one of the unit's storages is destroyed in place; one a saved game
/// restored came from the class registry's heap and goes back there.
template <typename T> void DestroyComponent(T* component, std::initializer_list<const void*> storages)
{
	if (component == nullptr)
		return;
	for (const void* storage : storages) {
		// A component built in place starts exactly at its buffer, so comparing addresses tells
		// where it came from. Freeing memory inside the unit would corrupt the heap.
		if (static_cast<const void*>(component) == storage) {
			component->~T();
			return;
		}
	}
	component->GetClass()->DeleteInstance(component);
}

/// The fast arctangent of the direction (-x, -z) that wind generators turn by.
float WindAngle(float x, float z)
{
	if (z == 0.0f)
		return (x < 0.0f) ? math::HALFPI : -math::HALFPI;

	const float h = -x / (-z - (2.0f * z + 1.0f) * 0.000001f);
	float a = 0.0f;
	// A rational approximation of the arctangent: h of 1 gives 0.78125 against the exact 0.7854.
	// Steeper ratios use the complement to a quarter turn, where the same formula stays accurate.
	if (math::fabs(h) <= 1.0f)
		a = h / (1.0f + 0.28f * h * h);
	else
		a = ((h < 0.0f) ? -math::HALFPI : math::HALFPI) - h / (h * h + 0.28f);
	// The quotient cannot tell opposite directions apart, so a positive z shifts the result by
	// half a turn: x -1 and z 1 give about -0.78 first and 2.36 after.
	if (z > 0.0f)
		a += (x < 0.0f) ? math::PI : -math::PI;
	return a;
}

/// |facing| mod 4, without the overflow of negating INT_MIN.
short FacingOf(int facing)
{
	// The sign is dropped, not wrapped: -1 becomes 1 rather than 3, and 5 becomes 1.
	const unsigned int u = static_cast<unsigned int>(facing);
	const unsigned int magnitude = (facing < 0) ? (0u - u) : u;
	return static_cast<short>(magnitude & 3u);
}

int ClampSensorRadius(float r)
{
	// Compare as float first: a huge or NaN distance must not overflow the conversion.
	if (!(r > 0.0f))
		return 0;
	if (r >= static_cast<float>(CUnit::MaxSensorRadius))
		return CUnit::MaxSensorRadius;
	return static_cast<int>(r);
}

void SyncFloat3(const float3& v)
{
	CSyncChecker::Sync(&v.x, sizeof(float));
	CSyncChecker::Sync(&v.y, sizeof(float));
	CSyncChecker::Sync(&v.z, sizeof(float));
}

/// Asks for the models of the wreck chain starting at the definition's corpse; the
/// visited set stops a chain that content made circular.
void PreloadWreckChain(const FeatureDef* fd)
{
	std::set<int> visited;
	const int numDefs = static_cast<int>(featureDefHandler->GetFeatureDefsVec().size());
	while (fd != nullptr && visited.insert(fd->id).second) {
		fd->PreloadModel();
		const int next = fd->deathFeatureID;
		// A successor id below 1 ends the chain, so definition 0 is never followed.
		if (next < 1 || next >= numDefs)
			break;
		fd = featureDefHandler->GetFeatureDefByID(next);
	}
}

// Shapes the volumes that the definition left open: a footprint default becomes a box over the
// occupied squares at model height, while scales of exactly 1, 1, 1 count as unset and become a
// sphere of the model's radius. Other volumes stay as they are. The footprint size and the model
// must be set first.
void ReshapeVolume(CollisionVolume& vol, const CUnit* u, const S3DModel* mdl)
{
	if (vol.DefaultToFootPrint()) {
		const float h = (mdl != nullptr) ? mdl->height : 0.0f;
		vol.InitShape(float3(u->xsize * SQUARE_SIZE, h, u->zsize * SQUARE_SIZE), float3(),
		              CollisionVolume::COLVOL_TYPE_BOX, CollisionVolume::COLVOL_HITTEST_CONT,
		              CollisionVolume::COLVOL_AXIS_Z);
		return;
	}
	const float3& s = vol.GetScales();
	if (s.x != 1.0f || s.y != 1.0f || s.z != 1.0f)
		return;
	const float d = 2.0f * ((mdl != nullptr) ? mdl->radius : 0.0f);
	vol.InitShape(float3(d, d, d), float3(), CollisionVolume::COLVOL_TYPE_SPHERE, CollisionVolume::COLVOL_HITTEST_CONT,
	              CollisionVolume::COLVOL_AXIS_Z);
}

short HeadingOfFacing(short facing)
{
	// Quarter turns of a 65536-unit circle. Facing 2 uses 32767 because 32768 does not fit a
	// short, and facing 3 is -16384, the same angle as 49152.
	static constexpr short Headings[4] = {0, 16384, 32767, -16384};
	return Headings[facing & 3];
}
} // namespace

CUnit::CUnit()
{
	posErrorMask.fill(~0u);
	lastNanoAdd = gs->frameNum;
	// The shared null script keeps the pointer valid from the start, so script calls need no null
	// check.
	script = &CNullUnitScript::value;
}

// Keeps the unit whole as long as possible: the steps that still work on a complete unit come
// first, then the script, command AI and move type are destroyed and their pointers reset, and the
// weapons and the quad field entry go after them.
void CUnit::Destroy()
{
	// The transport takes back the room and mass while the passenger is still whole.
	if (transporter != nullptr)
		transporter->TransporteeKilled(this);
	// The original move type has to be back in moveType, because the component cleanup below
	// destroys only that one; a scripted unit would otherwise lose it undestroyed.
	if (prevMoveType != nullptr)
		DisableScriptMoveType();
	// A negative level means no wreck is pending; 0 or more asks for a wreck at one level less.
	if (delayedWreckLevel >= 0)
		CreateWreck(delayedWreckLevel - 1, 1);

	if (deathExpDamages != nullptr)
		DynDamageArray::DecRef(deathExpDamages);
	if (selfdExpDamages != nullptr)
		DynDamageArray::DecRef(selfdExpDamages);
	deathExpDamages = nullptr;
	selfdExpDamages = nullptr;

	// The storage the unit added goes with it; a nanoframe added none.
	if (teamHandler.ValidTeam(team))
		SetStorage(SResourcePack());
	UnBlock();

	DeleteScript();
	DestroyComponent(commandAI, {caiMemBuffer.data()});
	// The move type may sit in either of two buffers, so both addresses are offered.
	DestroyComponent(moveType, {amtMemBuffer.data(), smtMemBuffer.data()});
	commandAI = nullptr;
	SetMoveType(nullptr);
	SetPrevMoveType(nullptr);

	CWeaponLoader::GetInstance()->FreeWeapons(this);
	if (!quads.empty())
		quadField.RemoveUnit(this);
	CountSeenUnder(NotCounted);
}

void* CUnit::_Alloc(std::size_t size)
{
	return unitMemPool.Alloc(size);
}

void CUnit::_Free(void* memory)
{
	unitMemPool.Free(memory);
}

// Copies the mod's rules into the globals and resets static state left from an earlier game, so
// modInfo has to be filled first.
void CUnit::InitStatic()
{
	globalUnitParams.empDeclineRate = 1.0f / modInfo.paralyzeDeclineRate;
	globalUnitParams.expMultiplier = modInfo.experienceMult;
	globalUnitParams.expPowerScale = modInfo.powerScale;
	globalUnitParams.expHealthScale = modInfo.healthScale;
	globalUnitParams.expReloadScale = modInfo.reloadScale;
	globalUnitParams.expGrade = modInfo.experienceGrade;
	unitToolTipMap.Clear();
	CBuilderCaches::InitStatic();
	CExtractorBuilding::ResetMaxExtractionRange();
}

const SolidObjectDef* CUnit::GetUnitDefAsSolid() const
{
	return unitDef;
}

// First half of creation. Later steps read what earlier ones stored: the footprint and model come
// before the volumes, the position and heading before the direction vectors, and the radius before
// the build radius. The weapons are not loaded yet, and the script's Create has not run.
void CUnit::PreInitUnit(const UnitLoadParams& params)
{
	const UnitDef* ud = params.unitDef;
	id = params.unitID;
	featureDefID = -1;
	SetUnitDef(ud);

	if (const FeatureDef* corpse =
	        ud->wreckName.empty() ? nullptr : featureDefHandler->GetFeatureDef(ud->wreckName, true);
	    corpse != nullptr) {
		featureDefID = corpse->id;
		PreloadWreckChain(corpse);
	}

	// The build-option table in slot order; the hash map's own order is not defined.
	std::vector<std::pair<int, const std::string*>> options;
	for (const auto& [slot, name] : ud->buildOptions)
		options.emplace_back(slot, &name);
	std::sort(options.begin(), options.end());
	for (const auto& option : options) {
		if (const UnitDef* bd = unitDefHandler->GetUnitDefByName(*option.second); bd != nullptr)
			bd->PreloadModel();
	}

	team = params.teamID;
	paletteIndex = static_cast<uint16_t>(team);
	SetAllyTeam(teamHandler.AllyTeamOf(team));

	buildFacing = FacingOf(params.facing);
	CSyncChecker::Sync(&buildFacing, sizeof(buildFacing));
	// Odd facings are quarter turns, so the footprint swaps its sides: 3 by 5 becomes 5 by 3.
	if ((buildFacing & 1) == 0)
		SetFootprintSize(ud->xsize, ud->zsize);
	else
		SetFootprintSize(ud->zsize, ud->xsize);

	model = ud->LoadModel();
	if (model != nullptr)
		localModel.SetModel(model, true);

	SetCollisionVolume(ud->collisionVolume);
	selectionVolume = ud->selectionVolume;
	ReshapeVolume(collisionVolume, this, model);
	StoreRayPlace();
	ReshapeVolume(selectionVolume, this, model);

	float3 clampedPos = params.pos;
	// Clamping comes first so that the map square and the move both use a place inside the map.
	clampedPos.ClampInBounds();
	mapSquare = CGround::GetSquare(clampedPos);

	SetHeadingUntraced(HeadingOfFacing(buildFacing));
	CSyncChecker::Sync(&heading, sizeof(heading));
	SetUpright(ud->upright);

	SetVelocity(params.speed);
	Move(clampedPos, false);
	UpdateDirVectors(!upright && (physicalState & PHYS_ON_GROUND) != 0, false, 0.0f);

	relAimPos = (model != nullptr) ? model->relMidPos : float3();
	SetRelMidPos(relAimPos);
	SyncFloat3(relMidPos);
	SyncFloat3(relAimPos);
	UpdateMidAndAimPos();
	if (model != nullptr)
		SetRadiusAndHeight(model);
	UpdateMidAndAimPos();
	// A negative value in the definition means unset; the fallback needs the radius taken from the
	// model above.
	buildeeRadius = (ud->buildeeBuildRadius >= 0.0f) ? ud->buildeeBuildRadius : radius;

	unitHandler->AddUnit(this);
	quadField.MovedUnit(this);
	StoreLosStatus(allyteam, 0xFF);
	SetDefFootprint(int2(ud->xsize, ud->zsize));

	SetBeingBuilt(params.beingBuilt);
	crushResistance = ud->crushResistance;
	power = ud->power;
	maxHealth = ud->health;
	if (beingBuilt) {
		// A nanoframe keeps the solid object's default mass until finished.
		health = 0.1f;
	} else {
		SetMass(ud->mass);
		health = maxHealth;
	}

	cost = ud->GetCost();
	buildTime = ud->buildTime;
	armoredMultiple = ud->armoredMultiple;
	armorType = ud->armorType;
	category = static_cast<int>(ud->category);
	leaveTracks = ud->decalDef.leaveTrackDecals;
	unitToolTipMap.Set(id, ud->humanName + " - " + ud->description);

	realLosRadius = ClampSensorRadius(ud->sightDistance);
	realAirLosRadius = ClampSensorRadius(ud->airSightDistance);
	radarRadius = std::clamp(ud->radarDistance, 0, MaxSensorRadius);
	sonarRadius = std::clamp(ud->sonarDistance, 0, MaxSensorRadius);
	jammerRadius = std::clamp(ud->radarDistanceJam, 0, MaxSensorRadius);
	sonarJamRadius = std::clamp(ud->sonarDistanceJam, 0, MaxSensorRadius);
	seismicRadius = std::clamp(ud->seismicDistance, 0, MaxSensorRadius);

	seismicSignature = ud->seismicSignature;
	stealth = ud->stealth;
	sonarStealth = ud->sonarStealth;
	wantCloak = wantCloak || ud->startCloaked;
	decloakDistance = ud->decloakDistance;
	// A game set up without ghosted buildings gives no unit a ghost, whatever its definition says.
	leavesGhost = gameSetup->ghostedBuildings && ud->leavesGhost;

	flankingBonusMode = ud->flankingBonusMode;
	flankingBonusDir = ud->flankingBonusDir;
	flankingBonusMobility = ud->flankingBonusMobilityAdd * 1000.0f;
	flankingBonusMobilityAdd = ud->flankingBonusMobilityAdd;
	// A maximum of 1.9 and a minimum of 0.9 are kept as average 1.4 and half difference 0.5.
	flankingBonusAvgDamage = (ud->flankingBonusMax + ud->flankingBonusMin) * 0.5f;
	flankingBonusDifDamage = (ud->flankingBonusMax - ud->flankingBonusMin) * 0.5f;
	useHighTrajectory = (ud->highTrajectoryType == 1);
	harvestStorage = {ud->harvestMetalStorage, ud->harvestEnergyStorage};

	SetMoveType(MoveTypeFactory::GetMoveType(this, ud));
	// The local model must be set by now, as a COB script is bound to its pieces on creation.
	script = CUnitScriptFactory::CreateScript(this, ud);

	if (ud->selfDExplosion != nullptr) {
		// The unit shares the definition's damage array and counts its reference; Destroy gives it
		// back.
		selfdExpDamages = &ud->selfDExplosion->damages;
		DynDamageArray::IncRef(selfdExpDamages);
	}
	if (ud->deathExplosion != nullptr) {
		deathExpDamages = &ud->deathExplosion->damages;
		DynDamageArray::IncRef(deathExpDamages);
	}

	commandAI = CUnitLoader::GetInstance()->NewCommandAI(this, ud);
}

// Second half of creation, run after PreInitUnit. builder may be null, and then move and fire
// states that the definition leaves open keep the values the unit already has.
void CUnit::PostInitUnit(const CUnit* builder)
{
	CWeaponLoader::GetInstance()->LoadWeapons(this);
	CWeaponLoader::GetInstance()->InitWeapons(this);

	// Create runs after the weapons are loaded, so the script finds them in place.
	if (!script->IsNullScript())
		script->Create();

	immobile = (unitDef->pathType == -1 && !unitDef->canFly && unitDef->speed <= 0.0f);

	if (unitDef->blocking)
		SetCollidableState(collidableState | COLL_SOLID_OBJECTS);
	else
		SetCollidableState(collidableState & ~COLL_SOLID_OBJECTS);
	Block();

	if (unitDef->IsWindGeneratorUnit())
		envResHandler.AddGenerator(this);

	UpdateTerrainType();
	UpdatePhysicalState(0.1f);

	if (FloatOnWater() && (physicalState & PHYS_IN_WATER) != 0) {
		// The unit floats at its waterline unless the ground is higher: with a waterline of 5,
		// ground at -30 gives -5 and ground at -3 gives -3. The move is relative, so it gets the
		// difference to the present height.
		const float floatY = std::max(CGround::GetHeightReal(pos.x, pos.z), -moveType->waterline);
		Move(float3(0.0f, floatY - pos.y, 0.0f), true);
	}

	if (unitDef->canMove || unitDef->builder) {
		// A negative state in the definition means inherit from the builder, whatever kind it is.
		if (unitDef->moveState < 0) {
			if (builder != nullptr)
				moveState = builder->moveState;
		} else {
			moveState = unitDef->moveState;
		}
		commandAI->GiveCommand(Command(CMD_MOVE_STATE, 0, static_cast<float>(moveState)), true);
	}

	if (commandAI->CanChangeFireState()) {
		if (unitDef->fireState < 0) {
			// Only a factory hands its fire state down to what it builds.
			if (builder != nullptr && dynamic_cast<const CFactoryCAI*>(builder->commandAI) != nullptr)
				fireState = builder->fireState;
		} else {
			fireState = unitDef->fireState;
		}
		commandAI->GiveCommand(Command(CMD_FIRE_STATE, 0, static_cast<float>(fireState)), true);
	}

	definedIconName = unitDef->iconType;
	eventHandler.RenderUnitPreCreated(this);

	// Remembered before the event, since handlers may change beingBuilt. Only a unit that was
	// created complete runs FinishedBuilding here; a nanoframe that a handler finished must not go
	// through it again.
	const bool wasBeingBuilt = beingBuilt;
	eventHandler.UnitCreated(this, builder);

	// A created call-in may have finished the unit already.
	if (!wasBeingBuilt && !beingBuilt)
		FinishedBuilding(true);

	eventHandler.RenderUnitCreated(this, isCloaked);
}

void CUnit::CountLoadedDamages() const
{
	DynDamageArray::CountLoadedHolder(deathExpDamages);
	DynDamageArray::CountLoadedHolder(selfdExpDamages);
}

void CUnit::PostLoad()
{
	// The entries came back as saved; the counts learn them where the unit is listed.
	if (!quads.empty())
		CountSeenUnder(allyteam);
	definedIconName = (unitDef != nullptr) ? unitDef->iconType : std::string();
	// The palette index is not saved; the owning team's colour is the one to draw with.
	paletteIndex = static_cast<uint16_t>(team);
	// Handlers are told of a loaded unit as of a new one, after the icon name and palette index
	// are set again, so they see the restored values.
	eventHandler.RenderUnitPreCreated(this);
	eventHandler.RenderUnitCreated(this, isCloaked);
	unitHandler->AddLoadedPlace(this);
	// The quad field's places are not saved; whichever of the two loads last stores them. The
	// volume's derived sizes may be restored after the object: they are needed now.
	collisionVolume.PostLoad();
	StoreRayPlace();
}

void CUnit::SanityCheck() const
{
	preFrameTra.AssertNaNs();
}

void CUnit::SetUnitMass(float newMass)
{
	// Only NaN differs from itself; it must not reach the transport's mass, where it would stay.
	if (newMass != newMass)
		return;
	// The transport counts the passenger's mass in its own, so it gets the difference before the
	// old mass is overwritten: going from 100 to 150 adds 50.
	if (transporter != nullptr)
		transporter->SetMass(transporter->mass + (newMass - mass));
	CSolidObject::SetMass(newMass);
}

void CUnit::StoreUnitRayPlace() const
{
	quadField.StoreRayPlace(this);
}

// The blocking squares are released before the move and taken after it, since UnBlock has to work
// on the old place. UnitMoved handlers run before the quad field learns of the new position.
void CUnit::ForcedMoveUnit(const float3& newPos)
{
	UnBlock();
	Move(newPos, false);
	UpdateMidAndAimPos();
	Block();
	eventHandler.UnitMoved(this);
	quadField.MovedUnit(this);
}

void CUnit::ApplyUnitImpulse(const float3& impulse)
{
	if (!std::isfinite(impulse.x) || !std::isfinite(impulse.y) || !std::isfinite(impulse.z))
		return;
	// A passenger of mass 100 in a transport of mass 400 passes on a quarter of the impulse.
	if (transporter != nullptr) {
		// The transport takes the blow, weighed by the two masses.
		transporter->ApplyImpulse(impulse * (mass / transporter->mass));
		return;
	}
	float3 i = impulse;
	if ((physicalState & PHYS_ON_GROUND) != 0) {
		const float3& n = CGround::GetNormal(pos.x, pos.z);
		// Removes only the part pushing into the ground: with a vertical normal, (3, -2, 0)
		// becomes (3, 0, 0), while an upward push passes unchanged.
		i -= n * std::min(0.0f, i.dot(n));
	}
	if (moveType == nullptr || !moveType->CanApplyImpulse(i))
		return;
	CSolidObject::ApplyImpulse(i);
}

void CUnit::DeleteScript()
{
	// Only a script built in the unit's own storage is the unit's to destroy.
	if (static_cast<void*>(script) == static_cast<void*>(usMemBuffer.data()))
		script->~CUnitScript();
	script = &CNullUnitScript::value;
}

void CUnit::EnableScriptMoveType()
{
	// A second call must not overwrite prevMoveType, or the original move type would be lost.
	if (prevMoveType != nullptr)
		return;
	SetPrevMoveType(moveType);
	prevMoveType->Disconnect();
	SetMoveType(MoveTypeFactory::GetScriptMoveType(this));
	// The unit update's rest proof reads the move type it rested with.
	unitHandler->WakeUnit(this, CUnitHandler::UnitUpdatePass);
}

void CUnit::DisableScriptMoveType()
{
	if (prevMoveType == nullptr)
		return;
	moveType->~AMoveType();
	SetMoveType(prevMoveType);
	unitHandler->WakeUnit(this, CUnitHandler::UnitUpdatePass);
	moveType->Connect();
	SetPrevMoveType(nullptr);
	// The unit may have been moved anywhere meanwhile; setting the old position and the goal to
	// the present place keeps the original move type from heading for a stale goal.
	moveType->SetOldPos(pos);
	moveType->SetGoal(pos);
	moveType->StopMoving(false, false, false);
}

bool CUnit::IsIdle() const
{
	return !beingBuilt && commandAI->commandQue.empty();
}

bool CUnit::FloatOnWater() const
{
	// A move definition decides alone, so a unit of another speed class does not float even with
	// floatOnWater set in its definition.
	if (moveDef != nullptr)
		return moveDef->speedModClass == MoveDef::Hover || moveDef->speedModClass == MoveDef::Ship;
	return unitDef->floatOnWater;
}

void CUnit::UpdateWind(float x, float z, float strength)
{
	// Makes the wind angle relative to the unit, with 65536 heading units to a full turn.
	float a = WindAngle(x, z) - static_cast<float>(heading) * (math::TWOPI / 65536.0f);
	// This step and the next wrap the angle to the range from -pi up to but not including pi: 4
	// stays 4 here and becomes about -2.28 below.
	a -= math::TWOPI * math::floor(a / math::TWOPI);
	if (a >= math::PI)
		a -= math::TWOPI;
	script->WindChanged(a, strength);
}

CGroup* CUnit::GetGroup() const
{
	// Group membership is answered by the installed hooks, not read from the unit.
	return InstalledHooks<SUnitGroupHooks>().groupOf(this);
}

bool CUnit::SetGroup(CGroup* group, bool fromFactory, bool autoSelect)
{
	return InstalledHooks<SUnitGroupHooks>().setGroup(this, group, fromFactory, autoSelect);
}
