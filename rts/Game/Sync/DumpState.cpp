/*
 * Writes the simulation state to a text file, frame by frame, for comparison between clients, and
 * logs the synced random draws to a second file. DumpState and DumpRNG keep their range and open
 * file between calls, in stateDump and rngDump. A call with a new range arms the dump, later calls
 * append while the current frame lies inside it, and the end of the range closes the file and
 * clears the range. WriteFrame runs the section writers in a fixed order; they print floats
 * through TapFloats and fold large arrays into CDumpSequenceChecksum.
 */
#include "Game/Sync/DumpState.h"

#include "Game/Game.h"
#include "Records/Setup/GameSetup.h"
#include "LuaSynced/LuaUnitScript.h"
#include "Map/ReadMap.h"
#include "Map/SmoothHeightMesh.h"
#include "Net/Server/GameServer.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/IModelParser.h"
#include "Sim/Models/LocalModel.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDef.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Projectiles/Projectile.h"
#include "Sim/Projectiles/ProjectileHandler.h"
#include "Sim/Sight/LosHandler.h"
#include "Sim/Teams/Team.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/CommandAI/CommandAI.h"
#include "Sim/Units/Scripts/CobEngine.h"
#include "Sim/Units/Scripts/CobFile.h"
#include "Sim/Units/Scripts/CobInstance.h"
#include "Sim/Units/Scripts/UnitScriptEngine.h"
#include "Sim/Units/Unit.h"
#include "Sim/Units/UnitDef.h"
#include "Sim/Units/UnitHandler.h"
#include "Sim/Units/UnitTypes/Builder.h"
#include "Sim/Weapons/Weapon.h"
#include "Sim/Weapons/WeaponDef.h"
#include "Sim/World/GlobalSynced.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/GameVersion/TarnelVersion.h"
#include "System/GlobalRNG.h"
#include "System/Log/ILog.h"
#include "System/Sync/SHA512.h"

#include <fmt/format.h>
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {
// Shared by the TapFloats overloads: true prints just the number, false adds the readable value
// behind it. DumpState changes it when its caller passes outputFloats, and it then stays until
// changed again or Reset.
bool onlyHash = true;

// A range of -1 to -1 means no dump is armed, since no frame from 0 up can lie in it. framePeriod
// is used as a divisor, so it has to stay above zero; DumpState ignores other values.
struct SStateDump {
	int minFrame = -1;
	int maxFrame = -1;
	int framePeriod = 1;
	int historyFrame = -1;
	std::ofstream file;
};
SStateDump stateDump;

struct SRNGDump {
	int minFrame = -1;
	int maxFrame = -1;
	std::ofstream file;
};
SRNGDump rngDump;

// Keeps the low 32 bits of the 64-bit XXH3 hash. That is not the XXH32 algorithm, so a tool that
// recomputes these numbers has to cut the XXH3 result in the same way.
std::uint32_t XXH32Low(const void* data, std::size_t size, std::uint64_t seed)
{
	return static_cast<std::uint32_t>(XXH3_64bits_withSeed(data, size, seed));
}

/// The dumps land beside the settings and logs; before the data directories are known
/// (tests, tools) in the current directory.
std::string DumpPath(const std::string& name)
{
	const DataDirLocater* locater = DataDirLocater::GetInstance();
	// Path and name are joined as they stand, so the write path has to end in its own separator.
	return locater->GetDataDirs().empty() ? name : locater->GetWriteDirPath() + name;
}

/// The file tag: an unsynced draw printed as a signed number, so two clients never share a name.
std::string FileTag()
{
	// The draw comes from the unsynced generator, so naming a file does not advance gsRNG, whose
	// seed is part of the dump. A draw of 4294967294 gives the tag -2.
	return fmt::format("{}", static_cast<int>(guRNG.NextInt(0xFFFFFFFFu)));
}

std::string ArchiveChecksumText(const std::string& name)
{
	if (archiveScanner == nullptr)
		return sha512::dump_digest(sha512::NULL_RAW_DIGEST);
	try {
		return sha512::dump_digest(
		    archiveScanner->GetArchiveCompleteChecksumBytes(archiveScanner->ArchiveFromName(name)));
	} catch (const content_error&) {
		// a dump is written to hunt a fault, and the zero digest marks the missing archive well enough
		return sha512::dump_digest(sha512::NULL_RAW_DIGEST);
	}
}

constexpr std::pair<const char*, float> MathConstants[] = {
    {"PI", 3.1415927f},         {"INVPI", 0.31830987f},    {"INVPI2", 0.15915494f},      {"TWOPI", 6.2831855f},
    {"THREEPI", 9.424778f},     {"SQRPI", 9.869604f},      {"PIU4", 1.2732395f},         {"PISUN4", -0.40528473f},
    {"HALFPI", 1.5707964f},     {"QUARTERPI", 0.7853982f}, {"NEGHALFPI", -1.5707964f},   {"SQRT2", 1.4142135f},
    {"HALFSQRT2", 0.70710677f}, {"RAD_TO_DEG", 57.29578f}, {"DEG_TO_RAD", 0.017453292f},
};
constexpr const char* Separator = "-----------================================-----------\n";

void WriteHeader(std::ostream& out)
{
	// A dump can be taken without a game setup; both names are then empty and the header keeps its
	// lines.
	const std::string mapName = (gameSetup != nullptr) ? gameSetup->mapName : "";
	const std::string modName = (gameSetup != nullptr) ? gameSetup->modName : "";
	out << " syncVer: " << TarnelVersion::GetSync() << "\n";
	out << " mapName: " << mapName << "\n";
	out << " modName: " << modName << "\n";
	out << "minFrame: " << stateDump.minFrame << "\n";
	out << "maxFrame: " << stateDump.maxFrame << "\n";
	out << "frameStp: " << stateDump.framePeriod << "\n";
	out << "initSeed: " << gsRNG.GetInitSeed() << "\n";
	out << "  gameID: ";
	// Two digits per byte keep each byte in its place; without a game, sixteen zero bytes are
	// printed.
	for (int i = 0; i < 16; ++i)
		out << fmt::format("{:02x}", (game != nullptr) ? game->gameID[i] : 0);
	out << "\n" << Separator << "\tmath constants:\n";
	for (const auto& [name, value] : MathConstants)
		out << "\t\t" << name << ": " << TapFloats(value);
	out << Separator;
	out << "\tmapCheckSum: " << ArchiveChecksumText(mapName) << "\n";
	out << "\tmodCheckSum: " << ArchiveChecksumText(modName) << "\n";
	out << Separator;
}

void WriteTransform(std::ostream& out, const char* label, const Transform& t)
{
	out << "\t\t\t" << label << "(t): " << TapFloats(t.t);
	// The four rotation parts are hashed together in the order x, y, z, r. Another order would
	// change the printed number for the same rotation.
	out << "\t\t\t" << label << "(r): " << TapFloats(float4(t.r.x, t.r.y, t.r.z, t.r.r));
	out << "\t\t\t" << label << "(s): " << TapFloats(t.s);
}

void WriteModelPiece(std::ostream& out, const S3DModelPiece& p)
{
	out << "\t\t\tname: " << p.name << "\n";
	out << "\t\t\tchildrenNum: " << p.children.size() << "\n";
	out << "\t\t\tparentName: " << ((p.parent != nullptr) ? p.parent->name : "(NULL)") << "\n";
	out << "\t\t\thasBakedMat: " << p.hasBakedMat << "\n";
	WriteTransform(out, "bposeTransform", p.bposeTransform);
	// The baked transform is printed just for pieces that have one, so the number of lines per
	// piece varies with hasBakedMat.
	if (p.hasBakedMat)
		WriteTransform(out, "bakedTransform", p.bakedTransform);
	out << "\t\t\toffset: " << TapFloats(p.offset);
	out << "\t\t\tgoffset: " << TapFloats(p.goffset);
	out << "\t\t\tscales: " << TapFloats(p.scale);
	out << "\t\t\tscales: " << TapFloats(p.mins);
	out << "\t\t\tscales: " << TapFloats(p.maxs);
	out << "\n";
}

void WriteModels(std::ostream& out)
{
	std::vector<const S3DModel*> models;
	// Slots count from 1 up to and including GetNumModels; those whose model has no positive id
	// are passed over.
	for (std::uint32_t slot = 1; slot <= modelLoader.GetNumModels(); ++slot) {
		const S3DModel& m = modelLoader.GetModelSlot(slot);
		if (m.id > 0)
			models.push_back(&m);
	}
	// Sorting by name keeps the order in which models took their slots out of the listing, so a
	// different loading order alone does not make two dumps differ.
	std::sort(models.begin(), models.end(), [](const S3DModel* a, const S3DModel* b) { return a->name < b->name; });
	out << "\tloaded models: " << models.size() << "\n";
	for (const S3DModel* m : models) {
		out << "\t\tname: " << m->name << "\n";
		out << "\t\tnumPieces: " << m->numPieces << "\n";
		out << "\t\tmodelType: " << m->modelType << "\n";
		out << "\t\tradius: " << TapFloats(m->radius);
		out << "\t\theight: " << TapFloats(m->height);
		out << "\t\tmins: " << TapFloats(m->mins);
		out << "\t\tmaxs: " << TapFloats(m->maxs);
		out << "\t\trelMidPos: " << TapFloats(m->relMidPos);
		out << "\t\tpieceObjects: " << m->pieceObjects.size() << "\n";
		for (const S3DModelPiece* p : m->pieceObjects)
			WriteModelPiece(out, *p);
		out << "\n\n";
	}
}

// Common to units and features, which both come in as CSolidObject. The casts further down select
// the float3 overload of TapFloats. The labels xdir, ydir and zdir stand for rightdir, updir and
// frontdir.
void WriteObjectFrame(std::ostream& out, const CSolidObject& o)
{
	out << "\t\t\tpos: " << TapFloats(o.pos);
	out << "\t\t\tspeed: " << TapFloats(o.speed);
	out << "\t\t\txdir: " << TapFloats(o.rightdir);
	out << "\t\t\tydir: " << TapFloats(o.updir);
	out << "\t\t\tzdir: " << TapFloats(o.frontdir);
	out << "\t\t\trelMidPos: " << TapFloats(static_cast<float3>(o.relMidPos));
	out << "\t\t\trelAimPos: " << TapFloats(static_cast<float3>(o.relAimPos));
	out << "\t\t\tmidPos: " << TapFloats(static_cast<float3>(o.midPos));
}

void WriteUnitPieces(std::ostream& out, const CUnit& u)
{
	const auto& pieces = u.localModel.pieces;
	out << "\t\t\tpieces: " << pieces.size() << "\n";
	out << "\t\t\tinBuildStance " << u.inBuildStance << "\n";
	for (const LocalModelPiece& p : pieces) {
		const std::string name = (p.original != nullptr) ? p.original->name : "";
		// The root piece has no parent and prints "[null]"; a parent that lacks its original piece
		// prints the same.
		const std::string parent =
		    (p.parent != nullptr && p.parent->original != nullptr) ? p.parent->original->name : "[null]";
		out << "\t\t\t\tname: " << name << " (parentName: " << parent << ")\n";
		out << "\t\t\t\tpos: " << TapFloats(p.pos);
		out << "\t\t\t\trot: " << TapFloats(p.rot);
		out << "\t\t\t\tvisible: " << p.scriptSetVisible << "\n";
		out << "\n";
	}
}

void WriteUnitWeapons(std::ostream& out, const CUnit& u)
{
	out << "\t\t\tweapons: " << u.weapons.size() << "\n";
	for (const CWeapon* w : u.weapons) {
		const std::string name = (w->weaponDef != nullptr) ? w->weaponDef->name : "";
		out << "\t\t\t\tweaponID: " << w->weaponNum << " (name: " << name << ")\n";
		out << "\t\t\t\tweaponDir: " << TapFloats(w->weaponDir);
		// The label differs from the field here: absWeaponPos in the file is aimFromPos in the
		// code.
		out << "\t\t\t\tabsWeaponPos: " << TapFloats(w->aimFromPos);
		out << "\t\t\t\trelAimFromPos: " << TapFloats(w->relAimFromPos);
		out << "\t\t\t\tabsWeaponMuzzlePos: " << TapFloats(w->weaponMuzzlePos);
		out << "\t\t\t\trelWeaponMuzzlePos: " << TapFloats(w->relWeaponMuzzlePos);
		out << "\n";
	}
}

void WriteCommandAI(std::ostream& out, const CCommandAI* cai)
{
	out << "\t\t\tcommandAI:\n";
	// The heading above is already written, so a unit without a command AI still shows an empty
	// section.
	if (cai == nullptr)
		return;
	out << "\t\t\t\torderTarget->id: " << ((cai->orderTarget != nullptr) ? cai->orderTarget->id : -1) << "\n";
	out << "\t\t\t\tcommandQue.size(): " << cai->commandQue.size() << "\n";
	for (const Command& c : cai->commandQue) {
		out << "\t\t\t\t\tcommandID: " << c.GetID() << "\n";
		// The cast makes the options print as a number; a byte-sized type would reach the stream
		// as a character.
		out << "\t\t\t\t\ttag: " << c.GetTag() << ", options: " << static_cast<int>(c.GetOpts()) << "\n";
		out << "\t\t\t\t\tparams: " << c.GetNumParams() << "\n";
		// Parameters go to the stream directly, so onlyHash does not affect how they look.
		for (unsigned i = 0; i < c.GetNumParams(); ++i)
			out << "\t\t\t\t\t\t" << c.GetParam(i) << "\n";
	}
}

void WriteMoveType(std::ostream& out, const AMoveType* mt)
{
	out << "\t\t\tmoveType:\n";
	if (mt == nullptr)
		return;
	out << "\t\t\t\tgoalPos: " << TapFloats(mt->goalPos);
	// oldUpdatePos in the file is the field oldPos, and oldSlowUpPos below is oldSlowUpdatePos.
	out << "\t\t\t\toldUpdatePos: " << TapFloats(mt->oldPos);
	out << "\t\t\t\toldSlowUpPos: " << TapFloats(mt->oldSlowUpdatePos);
	out << "\t\t\t\tmaxSpeed: " << TapFloats(mt->GetMaxSpeed());
	out << "\t\t\t\tmaxWantedSpeed: " << TapFloats(mt->GetMaxWantedSpeed());
	out << "\t\t\t\tprogressState: " << static_cast<int>(mt->progressState) << "\n";
	// Waypoints belong to the ground move type; for any other move type the cast gives null and
	// the section ends with progressState.
	if (const auto* gmt = dynamic_cast<const CGroundMoveType*>(mt); gmt != nullptr) {
		out << "\t\t\t\tCGroundMoveType:\n";
		out << "\t\t\t\t\tcurrWayPoint: " << TapFloats(static_cast<float3>(gmt->currWayPoint));
		out << "\t\t\t\t\tnextWayPoint: " << TapFloats(static_cast<float3>(gmt->nextWayPoint));
	}
}

void WriteBuilder(std::ostream& out, const CBuilder& b)
{
	out << "\t\t\tThe unit is CBuilder:\n";
	// DumpSolidObjectID and TapFloats end their own lines, which is why just the fields printed
	// directly add a line break. A second one here would leave blank lines in the dump.
	out << "\t\t\t\tcurResurrect: " << DumpSolidObjectID(b.curResurrect);
	out << "\t\t\t\tlastResurrected: " << b.lastResurrected << "\n";
	out << "\t\t\t\tcurBuild: " << DumpSolidObjectID(b.curBuild);
	out << "\t\t\t\tcurCapture: " << DumpSolidObjectID(b.curCapture);
	out << "\t\t\t\tcurReclaim: " << DumpSolidObjectID(b.curReclaim);
	out << "\t\t\t\treclaimingUnit: " << static_cast<int>(b.reclaimingUnit) << "\n";
	out << "\t\t\t\thelpTerraform: " << DumpSolidObjectID(b.helpTerraform);
	out << "\t\t\t\tterraforming: " << static_cast<int>(b.terraforming) << "\n";
	out << "\t\t\t\tterraformHelp: " << TapFloats(b.terraformHelp);
	out << "\t\t\t\tmyTerraformLeft: " << TapFloats(b.myTerraformLeft);
	out << "\t\t\t\tterraformType: " << b.terraformType << "\n";
	out << "\t\t\t\ttx1,tx2,tz1,tz2: " << b.tx1 << "," << b.tx2 << "," << b.tz1 << "," << b.tz2 << "\n";
	out << "\t\t\t\tterraformCenter: " << TapFloats(b.terraformCenter);
	out << "\t\t\t\tterraformRadius: " << TapFloats(b.terraformRadius);
}

std::string UnitName(const CUnit& u)
{
	return (u.unitDef != nullptr) ? u.unitDef->name : "";
}

void WriteUnit(std::ostream& out, const CUnit& u)
{
	out << "\t\tunitID: " << u.id << " (name: " << UnitName(u) << ")\n";
	WriteObjectFrame(out, u);
	out << "\t\t\theading: " << static_cast<int>(u.heading) << ", mapSquare: " << u.mapSquare << "\n";
	out << "\t\t\thealth: " << TapFloats(static_cast<float>(u.health));
	out << "\t\t\texperience: " << TapFloats(u.experience);
	out << "\t\t\tisDead: " << u.isDead << ", activated: " << u.activated << "\n";
	out << "\t\t\tphysicalState: " << u.physicalState << "\n";
	out << "\t\t\tfireState: " << u.fireState << ", moveState: " << u.moveState << "\n";
	WriteUnitPieces(out, u);
	WriteUnitWeapons(out, u);
	WriteCommandAI(out, u.commandAI);
	WriteMoveType(out, u.moveType);
	// Builder fields come last and depend on the unit's actual class, found by the cast, not on
	// its definition.
	if (const auto* b = dynamic_cast<const CBuilder*>(&u); b != nullptr)
		WriteBuilder(out, *b);
}

void WriteUnits(std::ostream& out)
{
	// Units are written in the handler's own order, without sorting, so two clients that hold the
	// same units in a different order also differ in their dumps.
	const auto& units = unitHandler->GetActiveUnits();
	out << "\tunits: " << units.size() << "\n";
	for (const CUnit* u : units)
		WriteUnit(out, *u);
	// Units waiting for removal are listed by id and name alone, without their state.
	const auto& removed = unitHandler->GetUnitsToBeRemoved();
	out << "\tunitsToBeRemoved: " << removed.size() << "\n";
	for (const CUnit* u : removed)
		out << "\t\tunitID: " << u->id << " (name: " << UnitName(*u) << ")\n";
}

// Folds the values one after another, so their order counts as well as their content. An empty
// list gives the checksum's starting value.
template <typename T> std::uint32_t SequenceChecksum(const std::vector<T>& values)
{
	CDumpSequenceChecksum cs;
	for (const T& v : values)
		cs.AddValue(v);
	return cs.Get();
}

// Overload resolution prefers this function to the template for a list of strings, so the text
// goes through AddString and not through AddValue.
std::uint32_t SequenceChecksum(const std::vector<std::string>& values)
{
	CDumpSequenceChecksum cs;
	for (const std::string& v : values)
		cs.AddString(v);
	return cs.Get();
}

// Writes one line per thread: its own state, and checksums of the script it runs in place of the
// script's contents. Threads of the same script file therefore show the same six checksums, and a
// differing one tells which table of the script is not the same on both clients.
void WriteCobThread(std::ostream& out, int key, const CCobThread& t)
{
	const CCobInstance* owner = t.GetOwner();
	const CCobFile* file = (owner != nullptr) ? owner->cobFile : nullptr;
	// a thread whose script is gone has no file: its sequences are empty
	std::uint32_t code = 0, names = 0, pieces = 0, offLen = 0, index = 0, map = 0;
	if (file != nullptr) {
		// Works on a copy, so that appending the lengths leaves the script file's own table alone.
		// The offsets come first, then the lengths: offsets 0, 10 and lengths 10, 5 are hashed as
		// 0, 10, 10, 5.
		std::vector<int> offsetsAndLengths = file->functionOffsets;
		offsetsAndLengths.insert(offsetsAndLengths.end(), file->functionLengths.begin(), file->functionLengths.end());
		CDumpSequenceChecksum scriptIndex;
		for (const int id : file->callinFunctionIds)
			scriptIndex.AddValue(id);
		// the name-to-function map, in name order: what resolves the call-ins by name
		CDumpSequenceChecksum scriptMap;
		for (const auto& [name, id] : file->functionIdsByName) {
			scriptMap.AddString(name);
			scriptMap.AddValue(id);
		}
		code = SequenceChecksum(file->code);
		names = SequenceChecksum(file->functionNames);
		pieces = SequenceChecksum(file->pieceNames);
		offLen = SequenceChecksum(offsetsAndLengths);
		index = scriptIndex.Get();
		map = scriptMap.Get();
	}
	// -1 stands both for a thread without an owner and for an owner without a unit.
	const int ownerID = (owner != nullptr && owner->unit != nullptr) ? owner->unit->id : -1;
	// no thread of this scheduler waits on another thread: only on its animations
	const bool waitsOnThread = false;

	// The three flags at the end are printed as 0 or 1. Garbage here means that the thread has no
	// owner, and waiting is a constant 0, so a dead thread that still has its owner ends in 1|0|0.
	out << "\t\t\tid: " << key << " t.id " << t.id << " t.wt " << t.wakeTime << " owner " << ownerID << " fn "
	    << ((file != nullptr) ? file->fileName : std::string()) << " code cs " << code << " scriptNames cs " << names
	    << " pieceNames cs " << pieces << " scriptOffLen cs " << offLen << " scriptIndex cs " << index
	    << " scriptMap cs " << map << " t.state " << static_cast<int>(t.state) << " t.sigmask " << t.signalMask
	    << " t.retc " << t.GetRetCode() << " dead|garbage|waiting " << (t.state == CCobThread::Dead) << "|"
	    << (owner == nullptr) << "|" << waitsOnThread << "\n";
}

void WriteCobEngine(std::ostream& out)
{
	out << "\tCobEngine:\n";
	// No line break follows the time, so the CobThreads count stands on the same line, with or
	// without an engine.
	out << "\t\tcurrentTime: " << ((cobEngine != nullptr) ? cobEngine->GetCurrentTime() : 0);
	if (cobEngine == nullptr) {
		// The same headings with zero counts, so a dump without an engine keeps the layout of one
		// whose engine is idle.
		out << "\t\tCobThreads: 0\n\t\tWaitingThreads: 0\t\t\tids:\n\t\tSleepingThreads: 0\t\t\twts|ids:\n";
		return;
	}
	const auto& threads = cobEngine->GetThreadInstances();
	out << "\t\tCobThreads: " << threads.size() << "\n";
	for (const auto& [key, thread] : threads)
		WriteCobThread(out, key, thread);

	const std::vector<int>& waiting = cobEngine->GetWaitingThreadIDs();
	out << "\t\tWaitingThreads: " << waiting.size() << "\t\t\tids:";
	for (const int id : waiting)
		out << " " << id;
	out << "\n";
	// Each sleeper is printed as wake time and thread id, in the order they will wake: thread 7
	// due at time 120 gives 120|7.
	const auto sleeping = cobEngine->GetSleepingThreadsInWakeOrder();
	out << "\t\tSleepingThreads: " << sleeping.size() << "\t\t\twts|ids:";
	for (const auto& s : sleeping)
		out << " " << s.wt << "|" << s.id;
	out << "\n";
}

// Speeds and destinations are streamed directly here and not through TapFloats, so they look the
// same in both output modes.
void WriteAnims(std::ostream& out, const char* label, const std::vector<CUnitScript::AnimInfo>& anims)
{
	out << "\t\t" << label << " count: " << anims.size() << "\n";
	for (const CUnitScript::AnimInfo& a : anims) {
		out << "\t\t\ttype: " << static_cast<int>(a.animType) << " axis: " << a.axis << " piece: " << a.piece
		    << " speed: " << a.speed << " dest: " << a.dest << " accel: " << a.accel << " done: " << a.done
		    << " hasWaiting: " << a.hasWaiting << "\n";
	}
}

void WriteLuaUnitScripts(std::ostream& out)
{
	// The Lua scripts are collected first because their count is printed ahead of them. The source
	// is the engine's animating list, so a Lua script that is not in that list does not appear.
	std::vector<const CLuaUnitScript*> scripts;
	if (unitScriptEngine != nullptr) {
		for (const CUnitScript* script : unitScriptEngine->animating) {
			if (const auto* lua = dynamic_cast<const CLuaUnitScript*>(script); lua != nullptr)
				scripts.push_back(lua);
		}
	}
	out << "\tUnitScript count: " << scripts.size() << "\n";
	for (const CLuaUnitScript* script : scripts) {
		out << "\t\tU.id: " << ((script->unit != nullptr) ? script->unit->id : -1) << "\n";
		WriteAnims(out, "Anims(L)", script->anims);
		WriteAnims(out, "Anims(D)", script->doneAnims);
	}
}

void WriteFeatures(std::ostream& out)
{
	const auto& ids = featureHandler->GetActiveFeatureIDs();
	out << "\tfeatures: " << ids.size() << "\n";
	for (const int id : ids) {
		const CFeature* f = featureHandler->GetFeature(id);
		// An id without a feature is passed over here, though the count above includes it.
		if (f == nullptr)
			continue;
		out << "\t\tfeatureID: " << id << " (name: " << ((f->def != nullptr) ? f->def->name : "") << ")\n";
		WriteObjectFrame(out, *f);
		out << "\t\t\thealth: " << TapFloats(static_cast<float>(f->health));
		out << "\t\t\treclaimLeft: " << TapFloats(f->reclaimLeft);
	}
}

void WriteProjectiles(std::ostream& out)
{
	const ProjectileMap& projectiles = projectileHandler.GetRegistry(true);
	out << "\tprojectiles: " << projectiles.size() << "\n";
	for (const CProjectile* p : projectiles) {
		out << "\t\tprojectileID: " << p->id << "\n";
		out << "\t\t\tpos: <" << TapFloats(p->pos);
		out << "\t\t\tdir: <" << TapFloats(p->dir);
		out << "\t\t\tspeed: <" << TapFloats(p->speed);
		out << "\t\t\tweapon: " << p->weapon << ", piece: " << p->piece << "\n";
		out << "\t\t\tcheckCol: " << p->checkCol << ", deleteMe: " << p->deleteMe << "\n";
	}
}

void WriteResourceLines(std::ostream& out, const char* label, const SResourcePack& r)
{
	// Prints the pack's entries 0 and 1, each on its own line.
	for (int i = 0; i < 2; ++i)
		out << "\t\t\t" << label << "[" << i << "]: " << TapFloats(r[i]);
}

void WriteTeams(std::ostream& out)
{
	out << "\tteams: " << teamHandler.TeamCount() << "\n";
	for (int t = 0; t < teamHandler.TeamCount(); ++t) {
		CTeam* team = teamHandler.Team(t);
		// Refreshes the name that the next line prints, which is why the team is not taken as
		// const.
		team->UpdateControllerName();
		out << "\t\tteamID: " << t << " (controller: " << team->controllerName << ")\n";
		WriteResourceLines(out, "stored", team->res);
		WriteResourceLines(out, "maxStorage", team->resStorage);
		WriteResourceLines(out, "pull", team->resPull);
		WriteResourceLines(out, "income", team->resIncome);
		WriteResourceLines(out, "expense", team->resExpense);
	}
}

void WriteAllyTeams(std::ostream& out)
{
	out << "\tallyteams: " << teamHandler.AllyTeamCount() << "\n";
	for (int a = 0; a < teamHandler.AllyTeamCount(); ++a) {
		out << "\t\tallyteamID: " << a << "\n";
		for (int j = 0; j < ILosType::LOS_TYPE_COUNT; ++j) {
			// A fresh checksum for each pair of ally team and LOS type. Where the handler, the
			// type or the ally team's map is missing it keeps its starting value, so the number of
			// lines depends just on the ally team count.
			CDumpSequenceChecksum cs;
			if (losHandler != nullptr && j < static_cast<int>(losHandler->losTypes.size())) {
				const auto& maps = losHandler->losTypes[j]->losMaps;
				// The map size is counted in elements, and Add wants bytes. The factor has to
				// match the element type of losmap: a smaller one would leave part of the map
				// unhashed, a larger one would read past its end.
				if (a < static_cast<int>(maps.size()))
					cs.Add(maps[a].losmap.data(), maps[a].losmap.size() * sizeof(uint16_t));
			}
			out << "\t\t\tLOS-map type:" << j << "\n";
			out << "\t\t\t\thash: " << cs.Get() << "\n";
		}
	}
}

// Reduces each terrain array to one number, because the arrays are far too large to print for each
// frame. A difference thus shows which array parted, but not where in it.
void WriteMapChecksums(std::ostream& out)
{
	CDumpSequenceChecksum heights;
	CDumpSequenceChecksum centerNormals;
	CDumpSequenceChecksum faceNormals;
	CDumpSequenceChecksum mesh;
	if (readMap != nullptr) {
		const std::size_t squares = static_cast<std::size_t>(mapDims.mapx) * mapDims.mapy;
		// Heights sit on the corners of the squares, one more than the squares in each direction:
		// a 512 by 512 map has 262144 squares and 263169 corners.
		const std::size_t corners = static_cast<std::size_t>(mapDims.mapx + 1) * (mapDims.mapy + 1);
		heights.Add(readMap->GetCornerHeightMapSynced(), corners * sizeof(float));
		const auto& cn = CReadMap::centerNormalsSynced;
		// The size taken is the smaller of the array and the map, so a short array is not read
		// past its end.
		if (!cn.empty())
			centerNormals.Add(cn.data(), std::min(cn.size(), squares) * sizeof(float3));
		const auto& fn = CReadMap::faceNormalsSynced;
		for (std::size_t i = 0; i + 1 < fn.size() && i < squares; ++i) {
			faceNormals.AddValue(fn[i]);
			faceNormals.AddValue(fn[i + 1]);
		}
	}
	// The smoothed mesh does not depend on readMap, so it is hashed outside that check.
	const std::vector<float>& meshData = smoothGround.GetMeshData();
	if (!meshData.empty())
		mesh.Add(meshData.data(), meshData.size() * sizeof(float));
	out << "\theightmap checksum as uint32t: " << heights.Get() << "\n";
	out << "\tcenterNormals checksum as uint32t: " << centerNormals.Get() << "\n";
	out << "\tfaceNormals checksum as uint32t: " << faceNormals.Get() << "\n";
	out << "\tsmoothMesh checksum as uint32t: " << mesh.Get() << "\n";
}

void WriteFrame(std::ostream& out, int frame)
{
	out << "frame: " << frame << ", seed: " << gsRNG.GetLastSeed() << "\n";
	out << "genState: " << gsRNG.pcg.state << "\n";
	// Models are written once, with the first frame of the range. If that frame has already gone
	// by when the dump is armed, the file has no model section.
	if (frame == stateDump.minFrame)
		WriteModels(out);
	WriteUnits(out);
	WriteCobEngine(out);
	WriteLuaUnitScripts(out);
	WriteFeatures(out);
	WriteProjectiles(out);
	WriteTeams(out);
	WriteAllyTeams(out);
	WriteMapChecksums(out);
}

// Gives the next multiple of step, or value itself if it is one: with step 30, 101 becomes 120 and
// 120 stays. It expects a value of zero or more and a positive step.
int RoundUp(int value, int step)
{
	return ((value + step - 1) / step) * step;
}

// Closes the file but leaves the range in place, so the caller decides whether the dump goes on in
// a new file or ends.
void CloseStateDump()
{
	if (!stateDump.file.is_open())
		return;
	stateDump.file.flush();
	stateDump.file.close();
}

/// Opens the file at the first dumped frame; false when it cannot be written.
bool OpenStateDump(std::optional<int> histFrame)
{
	// The history frame is taken when the file opens; a histFrame passed while the file is already
	// open has no effect on it.
	stateDump.historyFrame = histFrame.value_or(-1);
	const char* kind = (gameServer == nullptr)                         ? "Client"
	                   : (gameSetup != nullptr && gameSetup->hostDemo) ? "Replay"
	                                                                   : "Server";
	const std::string name =
	    fmt::format("{}GameState-{}-[{}-{}].txt", kind, FileTag(), stateDump.minFrame, stateDump.maxFrame);
	stateDump.file.open(DumpPath(name), std::ios::out | std::ios::trunc);
	// After a failure the file stays closed, so the next dumped frame in the range tries again,
	// under a newly drawn tag.
	if (!stateDump.file.is_open() || stateDump.file.bad())
		return false;
	LOG_L(L_NOTICE, "[%s] dumping state (from %d to %d step %d) to dump-file %s", "DumpState", stateDump.minFrame,
	      stateDump.maxFrame, stateDump.framePeriod, name.c_str());
	WriteHeader(stateDump.file);
	return true;
}

// The callback that DumpRNG hands to gsRNG. It runs during the draws and writes to rngDump.file,
// between the frame lines that DumpRNG puts there.
void WriteDraw(uint32_t bound, uint32_t result)
{
	rngDump.file << "N=" << bound << ", R=" << result << "\n";
}
} // namespace

void CDumpSequenceChecksum::Add(const void* data, std::size_t size)
{
	// The hash so far seeds the next one, which chains the calls. The split matters too: the same
	// bytes added in two calls give a different result from one call.
	hash = XXH32Low(data, size, hash);
}

void DumpStateDetail::SetOnlyHash(bool value)
{
	onlyHash = value;
}

void DumpStateDetail::Reset()
{
	CloseStateDump();
	stateDump = {};
	rngDump.file.close();
	rngDump = {};
	// Without this the generator would keep calling WriteDraw after its file has gone.
	gsRNG.DisableDebug();
	onlyHash = true;
}

// Prints the float's bit pattern as an unsigned number, so values that would round to the same
// text still differ: 1.0 gives 1065353216, 0.0 gives 0 and -0.0 gives 2147483648. The line break
// is part of the result in all overloads.
std::string TapFloats(float f)
{
	const std::string bits = std::to_string(std::bit_cast<std::uint32_t>(f));
	return onlyHash ? bits + "\n" : fmt::format("{} <{}>\n", bits, f);
}

std::string TapFloats(const float3& v)
{
	// Copied into a plain array so that the hash covers exactly these three floats, whatever the
	// layout of the vector class. The seed is 0, so equal bits print the same number wherever they
	// appear.
	const float c[3] = {v.x, v.y, v.z};
	const std::uint32_t h = XXH32Low(c, sizeof(c), 0);
	return onlyHash ? fmt::format("{}\n", h) : fmt::format("{} <{},{},{}>\n", h, v.x, v.y, v.z);
}

std::string TapFloats(const float4& v)
{
	const float c[4] = {v.x, v.y, v.z, v.w};
	const std::uint32_t h = XXH32Low(c, sizeof(c), 0);
	return onlyHash ? fmt::format("{}\n", h) : fmt::format("{} <{},{},{},{}>\n", h, v.x, v.y, v.z, v.w);
}

std::string DumpSolidObjectID(const CSolidObject* o)
{
	return (o == nullptr) ? "(nullptr)\n" : fmt::format("{}\n", o->id);
}

// Works as both command and per-frame step. Negative frame numbers leave the stored range as it
// is, so a call with -1 for both continues a dump already armed, and a non-negative pair sets a
// new range.
void DumpState(int newMinFrameNum, int newMaxFrameNum, int newFramePeriod, std::optional<bool> outputFloats,
               std::optional<int> histFrame, bool serverRequest)
{
	// Stored ahead of the checks, so the mode changes even if the call then returns early.
	if (outputFloats.has_value())
		onlyHash = !*outputFloats;
	if (!gs->cheatEnabled && !serverRequest)
		return;
	if (newMaxFrameNum < newMinFrameNum)
		return;
	// The period has to be set before the bounds, because both are rounded with it.
	if (newFramePeriod > 0)
		stateDump.framePeriod = newFramePeriod;

	const int oldMin = stateDump.minFrame;
	const int oldMax = stateDump.maxFrame;
	// The start is rounded up and the end down to multiples of the period, so that both are dumped
	// frames: 95 to 205 with step 50 becomes 100 to 200 and dumps 100, 150 and 200.
	if (newMinFrameNum >= 0)
		stateDump.minFrame = RoundUp(newMinFrameNum, stateDump.framePeriod);
	if (newMaxFrameNum >= 0)
		stateDump.maxFrame = (newMaxFrameNum / stateDump.framePeriod) * stateDump.framePeriod;
	// A changed range ends the current file; the next dumped frame then opens one named after the
	// new range.
	if (stateDump.minFrame != oldMin || stateDump.maxFrame != oldMax)
		CloseStateDump();

	const int f = gs->frameNum;
	if (f < stateDump.minFrame || f > stateDump.maxFrame || (f % stateDump.framePeriod) != 0)
		return;
	if (!stateDump.file.is_open() && !OpenStateDump(histFrame))
		return;

	WriteFrame(stateDump.file, f);
	if (f != stateDump.maxFrame)
		return;
	// The history goes into the same file, so it has to be written before the close.
	if (stateDump.historyFrame >= 0)
		DumpHistory(stateDump.file, stateDump.historyFrame, serverRequest);
	CloseStateDump();
	// Disarms the dump; otherwise a later call with the same bounds would see no change of range.
	stateDump.minFrame = stateDump.maxFrame = -1;
	stateDump.framePeriod = 1;
}

void DumpRNG(int newMinFrameNum, int newMaxFrameNum)
{
	if (!gs->cheatEnabled || newMaxFrameNum < newMinFrameNum)
		return;
	const int oldMin = rngDump.minFrame;
	const int oldMax = rngDump.maxFrame;
	if (newMinFrameNum >= 0)
		rngDump.minFrame = newMinFrameNum;
	if (newMaxFrameNum >= 0)
		rngDump.maxFrame = newMaxFrameNum;

	// Unlike the state dump, the file is opened as soon as the range changes, without waiting for
	// its first frame.
	if (rngDump.minFrame != oldMin || rngDump.maxFrame != oldMax) {
		LOG_L(L_NOTICE, "[%s] dumping RNG state (from %d to %d)", "DumpRNG", rngDump.minFrame, rngDump.maxFrame);
		if (rngDump.file.is_open()) {
			rngDump.file.flush();
			rngDump.file.close();
		}
		const std::string name =
		    fmt::format("SyncedRNG-{}{}-[{}-{}].txt", (gameServer != nullptr) ? "Server" : "Client", FileTag(),
		                rngDump.minFrame, rngDump.maxFrame);
		rngDump.file.open(DumpPath(name), std::ios::out | std::ios::trunc);
		if (rngDump.file.is_open()) {
			rngDump.file << " mapName: " << ((gameSetup != nullptr) ? gameSetup->mapName : "") << "\n";
			rngDump.file << " modName: " << ((gameSetup != nullptr) ? gameSetup->modName : "") << "\n";
			rngDump.file << "minFrame: " << rngDump.minFrame << "\n";
			rngDump.file << "maxFrame: " << rngDump.maxFrame << "\n";
			rngDump.file << "randSeed: " << gsRNG.GetLastSeed() << "\n";
			rngDump.file << "initSeed: " << gsRNG.GetInitSeed() << "\n";
		}
		LOG_L(L_NOTICE, "[%s] using RNG dump-file \"%s\"", "DumpRNG", name.c_str());
	}
	if (!rngDump.file.is_open() || rngDump.file.bad())
		return;

	const int f = gs->frameNum;
	// The file closes one frame after the range, so that draws made after the last frame's line
	// are still recorded: a range of 10 to 12 ends in the call at frame 13. The test has to stand
	// before the range check, which would return on that frame.
	if (f == rngDump.maxFrame + 1) {
		gsRNG.DisableDebug();
		rngDump.file.close();
		rngDump.minFrame = rngDump.maxFrame = -1;
		return;
	}
	if (f < rngDump.minFrame || f > rngDump.maxFrame)
		return;
	// the debugging draws give the same numbers as the release ones: only the trace is added
	if (f == rngDump.minFrame)
		gsRNG.EnableDebug(WriteDraw);
	// Flushing once per frame hands the earlier frames' draws to the system, so they survive if
	// the program ends abruptly.
	rngDump.file.flush();
	rngDump.file << "frame: " << f << ", seed: " << gsRNG.GetLastSeed() << "\n";
}
