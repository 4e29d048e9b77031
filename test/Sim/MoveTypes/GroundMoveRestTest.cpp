// Ground units at rest skip the move passes while their bits hold. Every case runs the
// same world skipping (on 1 and on 8 workers) and not, and compares every frame: the
// checksum, the number of values fed to it, and the bits of each unit's motion state.
#include "LuaHosting/EventClient.h"
#include "Map/ReadMap.h"
#include "Sim/Features/Feature.h"
#include "Sim/Features/FeatureDefHandler.h"
#include "Sim/Features/FeatureHandler.h"
#include "Sim/Models/3DModel.h"
#include "Sim/Models/ModelTestTree.h"
#include "Sim/MoveTypes/GroundMoveType.h"
#include "Sim/MoveTypes/Systems/GroundMoveSystem.h"
#include "Sim/Path/StraightLinePathManager.h"
#include "Sim/Units/UnitTestUtil.h"
#include "Sim/World/GlobalSynced.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"

#include <array>
#include <bit>
#include <cstring>
#include <gtest/gtest-spi.h>
#include <functional>
#include <string>

namespace {
/// Runs the hooks from the move passes' own call-ins, in the middle of a frame.
class CMoveHooks : public CEventClient {
public:
	CMoveHooks() : CEventClient("[MoveHooks]", 100, true)
	{
		autoLinkEvents = true;
		RegisterLinkedEvents(this);
		SetReadAllyTeam(AllAccessTeam);
		eventHandler.AddClient(this);
	}
	~CMoveHooks() override { eventHandler.RemoveClient(this); }
	void UnitMoved(const CUnit* u) override
	{
		if (onMoved)
			onMoved(u);
	}
	void UnitArrivedAtGoal(const CUnit* u) override
	{
		if (onArrived)
			onArrived(u);
	}
	std::function<void(const CUnit*)> onMoved;
	std::function<void(const CUnit*)> onArrived;
};

constexpr int NumUnits = 6;
constexpr int NumFrames = 30;
/// The frame of each case's change: the units rest and skip well before it.
constexpr int ChangeFrame = 12;

struct Frame {
	uint32_t checksum;
	uint64_t feeds;
	std::vector<std::vector<uint32_t>> units;
	bool operator==(const Frame&) const = default;
};

std::vector<uint32_t> MotionBits(const CUnit* u)
{
	const auto* mt = static_cast<const CGroundMoveType*>(u->moveType);
	std::vector<uint32_t> bits = {static_cast<uint16_t>(u->heading), u->physicalState,
	                              static_cast<uint32_t>(u->team), u->isDead ? 1u : 0u};
	for (const float3& v : {float3(u->pos), float3(u->speed), float3(u->frontdir), float3(u->rightdir),
	                        float3(u->updir), float3(u->midPos), float3(mt->currWayPoint), mt->oldPos}) {
		for (const float c : {v.x, v.y, v.z})
			bits.push_back(std::bit_cast<uint32_t>(c));
	}
	for (const float f : {u->speed.w, mt->currentSpeed, mt->wantedSpeed, mt->deltaSpeed})
		bits.push_back(std::bit_cast<uint32_t>(f));
	bits.push_back(static_cast<uint32_t>(mt->progressState));
	return bits;
}

/// The units of a case: NumUnits resting tanks and a worker that drives on request.
struct World {
	std::vector<CUnit*> units;
	CUnit* worker = nullptr;
	CMoveHooks hooks;

	/// Sends the worker, turning and accelerating briskly, to its position plus `by`.
	void Drive(const float3& by, float radius) const
	{
		auto* mt = static_cast<CGroundMoveType*>(worker->moveType);
		mt->turnRate = 2000.0f;
		mt->turnAccel = 600.0f;
		mt->accRate = 0.25f;
		mt->decRate = 0.25f;
		mt->StartMoving(worker->pos + by, radius);
	}
};

struct Case {
	const char* name;
	/// Done between frames at ChangeFrame, or (with hooks) set up then for later frames.
	std::function<void(World&)> change;
	/// The unit whose bits the change must alter, or -1.
	int changed;
	/// Done before the first frame, when given.
	std::function<void(World&)> start = nullptr;
};

class GroundMoveRestTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		TarnelMath::Init();
		// With a tree (no model, 20 wide, blocking) for the worlds that make features.
		SetUpWorld(MakeMapSpec(
		               MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f),
		           UnitTestDefs, "return {}",
		           "{post_dead = {featureDead = 'post_heap'}, post_heap = {featureDead = 'post_dead'}, "
		           "tree = {drawType = 1, health = 5, mass = 20, footprintX = 1, footprintZ = 1}}");
		pathManager = &paths;
		auto* tank = const_cast<UnitDef*>(Def("tank"));
		tank->canMove = true;
		// Tilted by the ground: the direction stores then depend on the terrain under the unit.
		tank->upright = false;
		tank->upDirSmoothing = 0.5f;
		tank->pathType = static_cast<int>(moveDefHandler.GetMoveDefByName("tank2")->pathType);
	}
	void TearDown() override
	{
		GroundMoveSystem::SetRestSkip(true);
		ThreadPool::SetThreadCount(1);
		pathManager = &nullPathManager;
		CUnitWorldTest::TearDown();
		model.pieceObjects.clear();
	}

	/// Gives the units made from now on a chain of three pieces (base, turret, barrel).
	void GivePieces()
	{
		const std::array<float3, 3> offsets = {float3(0.0f, 0.0f, 0.0f), float3(0.0f, 6.0f, 0.0f),
		                                       float3(0.0f, 2.0f, 4.0f)};
		model_test::BuildPieceChain(model, pieces, offsets);
	}

	/// Steps until the unit's previous-frame store is kept (the slow update wakes a resting
	/// unit every 15 frames, and it keeps its store from the second pre-frame asleep on).
	void StepUntilKept(const CUnit* u)
	{
		for (int frame = 0; frame < 20 && !u->PrevFrameStoreKept(); ++frame)
			Step();
	}

	void Raise(const CUnit* u, float by)
	{
		const int x = static_cast<int>(u->pos.x / 8.0f), z = static_cast<int>(u->pos.z / 8.0f);
		for (const int c : {0, 1, mapDims.mapxp1, mapDims.mapxp1 + 1})
			readMap->AddCornerHeightSynced(z * mapDims.mapxp1 + x + c, by);
		readMap->UpdateHeightMapSynced({x - 1, z - 1, x + 2, z + 2});
	}

	/// The services of a case's world: with `withFeatures`, features too.
	SimServiceSet Services() const
	{
		SimServiceSet services = SimServices({ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units});
		if (withFeatures)
			services |= SimServices({ESimService::Features});
		return services;
	}

	std::vector<Frame> Run(const Case& c, bool skip, int threads = 1)
	{
		GroundMoveSystem::SetRestSkip(skip);
		ThreadPool::SetThreadCount(threads);
		gs->frameNum = 0;
		CSyncChecker::NewFrame();
		SimWorld::Rebuild(Services());
		World w;
		for (int i = 0; i < NumUnits; ++i)
			w.units.push_back(Spawn("tank", 150.0f + 70.0f * i, 300.0f + 9.0f * i, 0, i % 4));
		w.worker = Spawn("worker", 150.0f, 420.0f);
		std::vector<int> ids;
		for (const CUnit* u : w.units)
			ids.push_back(u->id);
		std::vector<Frame> frames;
		if (c.start)
			c.start(w);
		for (int frame = 1; frame <= NumFrames; ++frame) {
			if (frame == ChangeFrame)
				c.change(w);
			gs->frameNum = frame;
			CSyncChecker::NewFrame();
			const uint64_t feeds = CSyncChecker::historyCount;
			unitHandler->UpdatePreFrame();
			unitHandler->Update();
			unitHandler->UpdatePostAnimation();
			Frame f{CSyncChecker::g_checksum, CSyncChecker::historyCount - feeds, {}};
			for (const int id : ids) {
				// A killed unit is deleted within frames.
				const CUnit* u = unitHandler->GetUnit(id);
				f.units.push_back((u != nullptr) ? MotionBits(u) : std::vector<uint32_t>{});
			}
			frames.push_back(f);
			if (skip && frame == ChangeFrame - 1) {
				EXPECT_GE(GroundMoveSystem::SkippedUnits(), NumUnits) << c.name << ": the units rest and skip";
			}
		}
		// Leave the map as the next run finds it.
		for (const auto& [u, by] : raised)
			Raise(u, -by);
		raised.clear();
		return frames;
	}

	void Check(const Case& c)
	{
		const std::vector<Frame> full = Run(c, false);
		for (const int threads : {1, 8}) {
			const std::vector<Frame> skipping = Run(c, true, threads);
			ASSERT_EQ(skipping.size(), full.size());
			for (size_t f = 0; f < full.size(); ++f) {
				const std::string at = std::string(c.name) + ", " + std::to_string(threads) + " workers, frame " +
				                       std::to_string(f + 1);
				EXPECT_EQ(skipping[f].checksum, full[f].checksum) << at;
				EXPECT_EQ(skipping[f].feeds, full[f].feeds) << at;
				for (int i = 0; i < NumUnits; ++i)
					EXPECT_EQ(skipping[f].units[i], full[f].units[i]) << at << ", unit " << i;
			}
		}
		if (c.changed >= 0) {
			EXPECT_NE(full[ChangeFrame - 2].units[c.changed], full[NumFrames - 1].units[c.changed])
			    << c.name << ": the change reached its unit";
		}
	}

	/// A fresh world whose units have rested and skipped for a while (skipping, on `threads`).
	void Settle(World& w, int threads = 1)
	{
		GroundMoveSystem::SetRestSkip(true);
		ThreadPool::SetThreadCount(threads);
		gs->frameNum = 0;
		CSyncChecker::NewFrame();
		SimWorld::Rebuild(Services());
		for (int i = 0; i < NumUnits; ++i)
			w.units.push_back(Spawn("tank", 150.0f + 70.0f * i, 300.0f + 9.0f * i, 0, i % 4));
		w.worker = Spawn("worker", 150.0f, 420.0f);
		for (int frame = 1; frame < ChangeFrame; ++frame)
			Step();
	}
	void Step()
	{
		++gs->frameNum;
		CSyncChecker::NewFrame();
		unitHandler->UpdatePreFrame();
		unitHandler->Update();
		unitHandler->UpdatePostAnimation();
	}

	/// A tree on the ground at (x, z).
	static CFeature* Tree(float x, float z)
	{
		FeatureLoadParams p;
		p.featureDef = featureDefHandler->GetFeatureDef("tree", false);
		p.pos = float3(x, GroundHeight, z);
		p.teamID = -1;
		return featureHandler->LoadFeature(p);
	}

	CStraightLinePathManager paths;
	bool withFeatures = false;
	std::vector<std::pair<const CUnit*, float>> raised;
	std::array<S3DModelPiece, 3> pieces;
};

/// A transform's bits: the pre-frame store must write the same ones whether it runs or not.
std::vector<uint32_t> TransformBits(const Transform& t)
{
	std::vector<uint32_t> bits(sizeof(Transform) / sizeof(uint32_t));
	std::memcpy(bits.data(), &t, sizeof(Transform));
	return bits;
}

/// The transforms a unit's pre-frame store leaves: its own, then each piece's previous one.
std::vector<std::vector<uint32_t>> StoredTransforms(const CUnit* u)
{
	std::vector<std::vector<uint32_t>> stored = {TransformBits(u->preFrameTra)};
	for (const LocalModelPiece& p : u->localModel.pieces)
		stored.push_back(TransformBits(p.prevModelSpaceTra));
	return stored;
}

TEST_F(GroundMoveRestTest, SkippedFramesEqualFullFramesWhateverChangesARestingUnit)
{
	const auto mt = [](CUnit* u) { return static_cast<CGroundMoveType*>(u->moveType); };
	const Case cases[] = {
	    {"terrain raised under a resting unit",
	     [this](World& w) {
		     Raise(w.units[0], 6.0f);
		     raised.emplace_back(w.units[0], 6.0f);
	     },
	     0},
	    {"heading and up direction set from outside",
	     [](World& w) {
		     w.units[1]->SetHeading(12000);
		     w.units[1]->UpdateDirVectors(float3(0.2f, 1.0f, 0.1f).Normalize());
		     w.units[1]->UpdateMidAndAimPos();
	     },
	     1},
	    {"position set from outside", [](World& w) { w.units[2]->Move(float3(3.0f, 0.0f, -2.0f), true); }, 2},
	    {"velocity set from outside",
	     [](World& w) { w.units[3]->SetVelocityAndSpeed(float3(0.5f, 0.0f, 0.25f)); }, 3},
	    {"move order", [mt](World& w) { mt(w.units[4])->StartMoving(w.units[4]->pos + float3(40, 0, 30), 8.0f); }, 4},
	    {"team change", [](World& w) { w.units[5]->ChangeTeam(1, CUnit::ChangeGiven); }, 5},
	    {"stunned from outside", [](World& w) { w.units[3]->SetStunned(true); }, -1},
	    {"a skid started from outside",
	     [](World& w) {
		     w.units[1]->SetPhysicalStateBits(CSolidObject::PHYS_SKIDDING);
		     w.units[1]->SetVelocityAndSpeed(float3(0.4f, 0.0f, 0.0f));
	     },
	     1},
	    {"a move type member set by key",
	     [mt](World& w) {
		     float rate = 0.001f;
		     mt(w.units[2])->SetMemberValue(AMoveType::MaxWantedSpeedKey, &rate);
		     mt(w.units[2])->StartMoving(w.units[2]->pos + float3(30, 0, 0), 8.0f);
	     },
	     2},
	    {"loaded into a transport and set down again",
	     [](World& w) {
		     w.worker->AttachUnit(w.units[0], -1, true);
		     // Set down from the first moving worker frame's call-in, in the middle of a frame.
		     w.Drive(float3(0, 0, 30), 8.0f);
		     // The second call-in: the passenger has been placed on the worker once by then.
		     w.hooks.onMoved = [&w, calls = 0](const CUnit* u) mutable {
			     if (u == w.worker && w.units[0]->transporter != nullptr && ++calls == 2)
				     w.worker->DetachUnit(w.units[0]);
		     };
	     },
	     0},
	    {"a unit killed beside resting ones",
	     [](World& w) {
		     w.units[2]->ForcedKillUnit(nullptr, false, true, -1);
		     FinishDying(w.units[2]);
	     },
	     2},
	    {"a driving unit's arrival moves and turns resting units mid-frame",
	     [](World& w) {
		     w.Drive(float3(0, 0, 8), 2.0f);
		     w.hooks.onArrived = [&w](const CUnit*) {
			     w.units[1]->Move(float3(1.5f, 0.0f, 0.0f), true);
			     w.units[4]->SetHeading(-9000);
		     };
	     },
	     1},
	    {"a driving unit's moves push a resting unit, from the call-in alone",
	     [](World& w) {
		     w.hooks.onMoved = [&w](const CUnit* u) {
			     if (u == w.worker && gs->frameNum % 4 == 0)
				     w.units[3]->Move(float3(0.0f, 0.0f, 0.25f), true);
		     };
	     },
	     3, [](World& w) { w.Drive(float3(0, 0, 200), 4.0f); }},
	    {"a driving unit bumps into a resting one, which only its own collision step pushes",
	     [](World& w) { w.Drive(float3(0.0f, 0.0f, 80.0f), 2.0f); }, 0,
	     // Resting near it, not touching, until then.
	     [](World& w) { w.worker->Move(w.units[0]->pos + float3(0.0f, 0.0f, -28.0f) - w.worker->pos, true); }},
	    {"a unit made overlapping a resting one",
	     [this](World& w) { Spawn("tank", w.units[1]->pos.x + 6.0f, w.units[1]->pos.z, 0, 1); }, 1},
	    {"reloaded mid-rest",
	     [mt](World& w) {
		     // As a load does: the move types connect again and the system starts afresh.
		     GroundMoveSystem::Init();
		     for (CUnit* u : w.units)
			     mt(u)->PostLoad();
	     },
	     -1},
	};
	for (const Case& c : cases)
		Check(c);
}
TEST_F(GroundMoveRestTest, EverySetterOfARecordedFieldWakesTheUnit)
{
	// A sleeping unit skips its proof: each writer of a field the proof compares must wake it.
	World w;
	Settle(w);
	CUnit* u = w.units[0];
	auto* mt = static_cast<CGroundMoveType*>(u->moveType);
	const float3 p = u->pos;
	const struct {
		const char* name;
		std::function<void()> write;
	} writers[] = {
	    {"SetPosition", [&] { u->SetPosition(p + float3(1.0f, 0.0f, 0.0f)); }},
	    {"Move", [&] { u->Move(float3(0.0f, 0.0f, 0.5f), true); }},
	    {"SetVelocityAndSpeed", [&] { u->SetVelocityAndSpeed(float3(0.1f, 0.0f, 0.0f)); }},
	    {"SetVelocity", [&] { u->SetVelocity(float3(0.0f, 0.2f, 0.0f)); }},
	    {"SetSpeedLength", [&] { u->SetSpeedLength(0.3f); }},
	    {"SetVerticalSpeed", [&] { u->SetVerticalSpeed(-0.1f); }},
	    {"ScaleSpeed", [&] { u->ScaleSpeed(0.5f); }},
	    {"SetHeading", [&] { u->SetHeading(static_cast<short>(u->heading + 100)); }},
	    {"SetFrontDir", [&] { u->SetFrontDir(float3(1.0f, 0.0f, 0.0f)); }},
	    {"SetRightDir", [&] { u->SetRightDir(float3(0.0f, 0.0f, 1.0f)); }},
	    {"SetUpDir", [&] { u->SetUpDir(float3(0.0f, 0.0f, 1.0f)); }},
	    {"SetPhysicalState", [&] { u->SetPhysicalStateBits(CSolidObject::PHYS_SKIDDING); }},
	    {"SetCollidableState", [&] { u->SetCollidableState(u->collidableState ^ CSolidObject::COLL_SOLID_OBJECTS); }},
	    {"SetBlockEnemyPushing", [&] { u->SetBlockEnemyPushing(!u->blockEnemyPushing); }},
	    {"SetAllyTeam", [&] { u->SetAllyTeam(u->allyteam); }},
	    {"SetFootprintSize", [&] { u->SetFootprintSize(u->xsize, u->zsize); }},
	    {"SetMass", [&] { u->SetMass(u->mass * 2.0f); }},
	    {"SetRadius", [&] { u->SetRadius(u->radius + 1.0f); }},
	    {"SetMoveDef", [&] { u->SetMoveDef(u->moveDef); }},
	    {"SetStunned", [&] { u->SetStunned(true); }},
	    {"SetBeingBuilt", [&] { u->SetBeingBuilt(u->beingBuilt); }},
	    {"SetUpright", [&] { u->SetUpright(!u->upright); }},
	    {"SetTransporter", [&] { u->SetTransporter(u->transporter); }},
	    {"SetFpsControlPlayer", [&] { u->SetFpsControlPlayer(nullptr); }},
	    {"SetUnloadingTransportId", [&] { u->SetUnloadingTransportId(u->unloadingTransportId); }},
	    {"SetLoadingTransportId", [&] { u->SetLoadingTransportId(u->loadingTransportId); }},
	    {"SetRequestRemoveUnloadTransportId", [&] { u->SetRequestRemoveUnloadTransportId(false); }},
	    {"SetMoveType", [&] { u->SetMoveType(u->moveType); }},
	    {"SetPrevMoveType", [&] { u->SetPrevMoveType(nullptr); }},
	    {"move order", [&] { mt->StartMoving(p + float3(40.0f, 0.0f, 0.0f), 8.0f); }},
	    {"stop order", [&] { mt->StopMoving(false, true); }},
	    {"pointing order", [&] { mt->KeepPointingTo(p + float3(0.0f, 0.0f, 50.0f), 20.0f, false); }},
	    {"maximum speed", [&] { mt->SetMaxSpeed(mt->GetMaxSpeed() * 0.5f); }},
	    {"wanted maximum speed", [&] { mt->SetWantedMaxSpeed(0.5f); }},
	    {"goal", [&] { mt->SetGoal(p + float3(8.0f, 0.0f, 0.0f)); }},
	    {"last position", [&] { mt->SetOldPos(p); }},
	    {"heading use", [&] { mt->SetUseHeading(false); }},
	    {"progress state", [&] { mt->SetProgressState(AMoveType::Active); }},
	    {"member by key",
	     [&] {
		     float v = 3.0f;
		     mt->SetMemberValue(AMoveType::MaxWantedSpeedKey, &v);
	     }},
	    {"impulse", [&] { u->ApplyImpulse(float3(0.0f, 2.0f, 0.0f)); }},
	    {"slow update with a path to follow",
	     [&] {
		     mt->SetProgressState(AMoveType::Active);
		     u->ClearRestWake();
		     mt->SlowUpdate();
	     }},
	    {"slow update outside the map",
	     [&] {
		     mt->SetProgressState(AMoveType::Done);
		     u->SetPosition(float3(-4.0f, p.y, p.z));
		     u->ClearRestWake();
		     mt->SlowUpdate();
	     }},
	    {"ground block map",
	     [&] {
		     // Its record of the place last blocked, after a move that already woke the unit.
		     u->SetPosition(p + float3(24.0f, 0.0f, 0.0f));
		     u->ClearRestWake();
		     mt->UpdateGroundBlockMap();
	     }},
	};
	for (const auto& writer : writers) {
		u->ClearRestWake();
		writer.write();
		EXPECT_TRUE(u->RestAwake()) << writer.name << " left the unit asleep";
	}
}

TEST_F(GroundMoveRestTest, RestingUnitsStayAsleepThroughFramesThatChangeNothing)
{
	// The unit update stores the physical state and the turn stores the directions every
	// frame: unchanged, they must not wake the unit, else no unit ever sleeps. Nor does the
	// slow update of a unit with nowhere to go, which changes nothing.
	World w;
	Settle(w);
	std::vector<int> awake(NumUnits, 0);
	constexpr int Frames = 30;
	for (int frame = 0; frame < Frames; ++frame) {
		Step();
		for (int i = 0; i < NumUnits; ++i)
			awake[static_cast<std::size_t>(i)] += w.units[static_cast<std::size_t>(i)]->RestAwake() ? 1 : 0;
	}
	for (int i = 0; i < NumUnits; ++i)
		EXPECT_EQ(awake[static_cast<std::size_t>(i)], 0) << "unit " << i;
	EXPECT_GE(GroundMoveSystem::SkippedUnits(), NumUnits);
}

TEST_F(GroundMoveRestTest, SkippedFramesEqualFullFramesWhateverFeaturesComeAndGo)
{
	// While every unit rests and no quad near one lists a feature, the collision pass is
	// passed over whole: a feature made or felled anywhere must bring it back.
	withFeatures = true;
	const Case cases[] = {
	    {"a tree made on a resting unit", [](World& w) { Tree(w.units[1]->pos.x + 4.0f, w.units[1]->pos.z); }, 1},
	    {"a tree made far from every unit", [](World&) { Tree(900.0f, 900.0f); }, -1},
	    {"a tree felled beside a resting unit",
	     [](World&) {
		     for (CFeature* f : featureHandler->GetFeatures()) {
			     if (f != nullptr)
				     featureHandler->DeleteFeature(f);
		     }
		     // The handler destroys what is marked in its pass.
		     featureHandler->Update();
	     },
	     -1, [](World& w) { Tree(w.units[3]->pos.x, w.units[3]->pos.z + 40.0f); }},
	};
	for (const Case& c : cases)
		Check(c);
	withFeatures = false;
}

TEST_F(GroundMoveRestTest, TheCollisionPassIsPassedOverOnlyWhileNoListChangesAndEveryUnitRests)
{
	withFeatures = true;
	const struct {
		const char* name;
		std::function<void(World&)> change;
		/// Whether the frame after the change passes the pass over.
		bool passedOver;
	} cases[] = {
	    {"nothing", [](World&) {}, true},
	    {"a tree made far from every unit", [](World&) { Tree(900.0f, 900.0f); }, false},
	    {"a resting unit moved from outside", [](World& w) { w.units[2]->Move(float3(3.0f, 0.0f, 0.0f), true); },
	     false},
	};
	for (const auto& c : cases) {
		World w;
		Settle(w);
		for (int frame = 0; frame < 3; ++frame)
			Step();
		ASSERT_TRUE(GroundMoveSystem::CollisionPassPassedOver()) << c.name << ": every unit rests";
		c.change(w);
		Step();
		EXPECT_EQ(GroundMoveSystem::CollisionPassPassedOver(), c.passedOver) << c.name;
		// A tree far away changes no unit's neighbours: one pass shows it, and the next is
		// passed over again.
		for (int frame = 0; frame < 30 && !GroundMoveSystem::CollisionPassPassedOver(); ++frame)
			Step();
		EXPECT_TRUE(GroundMoveSystem::CollisionPassPassedOver()) << c.name << ": resting again";
	}
	withFeatures = false;
}

TEST_F(GroundMoveRestTest, ARecordedFieldWrittenWithoutWakingStopsTestBuilds)
{
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
	World w;
	Settle(w);
	CUnit* u = w.units[2];
	ASSERT_FALSE(u->RestAwake());
	// Past every setter, as a writer that forgot its wake would: the next proof reports it
	// (test builds turn the stop into a failure) and the unit steps as it should.
	const int skipped = GroundMoveSystem::SkippedUnits();
	u->stunned = true;
	EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(Step(), "without waking it");
	EXPECT_LT(GroundMoveSystem::SkippedUnits(), skipped);
#else
	GTEST_SKIP() << "the check runs in test and debug builds";
#endif
}

TEST_F(GroundMoveRestTest, ARestingUnitWakesForANeighbourWithinItsSeparationDistance)
{
	// A skipping unit's neighbour check must search as far as its collision step does: its
	// footprint and its separation distance, with the new unit beyond the footprints alone.
	const_cast<UnitDef*>(Def("tank"))->separationDistance = 20.0f;
	Check({"a unit made within a resting unit's separation distance",
	       [this](World& w) { Spawn("tank", w.units[1]->pos.x + 26.0f, w.units[1]->pos.z, 0, 1); }, 1});
}
TEST_F(GroundMoveRestTest, APassedOverPreFrameStoreHoldsWhatAFullStoreWrites)
{
	// A sleeping unit whose pieces did not change keeps its previous-frame store and the
	// pass leaves it alone; whatever changes the unit or a piece must drop that, and the
	// pass must then leave what a full store writes.
	GivePieces();
	struct Change {
		const char* name;
		std::function<void(CUnit*)> change;
		/// Whether the store is still kept after the change.
		bool kept;
	};
	const std::vector<Change> changes = {
	    {"nothing", [](CUnit*) {}, true},
	    {"a piece turned", [](CUnit* u) { u->localModel.pieces[1].SetRotation(float3(0.0f, 0.5f, 0.0f)); }, false},
	    {"a piece moved and refreshed by a query before the pass",
	     [](CUnit* u) {
		     LocalModelPiece& p = u->localModel.pieces[2];
		     p.SetPosition(p.pos + float3(0.0f, 1.0f, 0.0f));
		     (void)p.GetModelSpaceTransform();
	     },
	     false},
	    {"the unit moved", [](CUnit* u) { u->Move(float3(1.0f, 0.0f, 0.0f), true); }, false},
	    {"the unit turned", [](CUnit* u) { u->ForcedSpin(float3(1.0f, 0.0f, 0.0f)); }, false},
	    {"its model set up again", [](CUnit* u) { u->localModel.SetModel(u->model); }, false},
	};
	for (const Change& c : changes) {
		World w;
		Settle(w);
		CUnit* u = w.units[1];
		ASSERT_EQ(u->localModel.pieces.size(), pieces.size());
		StepUntilKept(u);
		ASSERT_TRUE(u->PrevFrameStoreKept()) << c.name << ": a resting unit keeps its store";
		c.change(u);
		EXPECT_EQ(u->PrevFrameStoreKept(), c.kept) << c.name;
		unitHandler->UpdatePreFrame();
		const std::vector<std::vector<uint32_t>> passed = StoredTransforms(u);
		// A full store of the same state.
		u->WakeRest();
		u->UpdatePrevFrameTransform();
		EXPECT_EQ(passed, StoredTransforms(u)) << c.name;
	}
}

TEST_F(GroundMoveRestTest, EveryUnitHoldsItsOwnFullStoreAfterThePreFramePassOnAnyWorkerCount)
{
	// Enough units for the pass to hand out runs of them to the pool's threads: a third
	// driving, some with a turret turned every few frames, the rest at rest. After each pass
	// a unit's own store writes nothing new (a unit the pass left out holds last frame's
	// transforms), and every worker count leaves the same bits.
	GivePieces();
	constexpr int Units = 700;
	constexpr int Frames = 12;
	std::vector<std::vector<std::vector<std::vector<uint32_t>>>> runs;
	for (const int threads : {1, 2, 8}) {
		GroundMoveSystem::SetRestSkip(true);
		ThreadPool::SetThreadCount(threads);
		gs->frameNum = 0;
		CSyncChecker::NewFrame();
		SimWorld::Rebuild(Services());
		std::vector<CUnit*> units;
		for (int i = 0; i < Units; ++i)
			units.push_back(Spawn("tank", 30.0f + 36.0f * (i % 28), 30.0f + 38.0f * (i / 28), 0, i % 4));
		for (std::size_t i = 0; i < units.size(); i += 3)
			static_cast<CGroundMoveType*>(units[i]->moveType)->StartMoving(units[i]->pos + float3(0.0f, 0.0f, 60.0f), 8.0f);
		const float3 start = units[0]->pos;
		std::vector<std::vector<std::vector<uint32_t>>> frames;
		for (int frame = 1; frame <= Frames; ++frame) {
			if (frame % 3 == 0) {
				for (std::size_t i = 1; i < units.size(); i += 5)
					units[i]->localModel.pieces[1].SetRotation(float3(0.0f, 0.1f * frame, 0.0f));
			}
			++gs->frameNum;
			CSyncChecker::NewFrame();
			unitHandler->UpdatePreFrame();
			std::vector<std::vector<uint32_t>> stores;
			for (CUnit* u : units) {
				const std::vector<std::vector<uint32_t>> passed = StoredTransforms(u);
				u->UpdatePrevFrameTransform();
				ASSERT_EQ(passed, StoredTransforms(u))
				    << threads << " workers, frame " << frame << ", unit " << u->id << " at " << u->pos.x << ", "
				    << u->pos.z;
				for (const std::vector<uint32_t>& t : passed)
					stores.push_back(t);
			}
			frames.push_back(std::move(stores));
			unitHandler->Update();
			unitHandler->UpdatePostAnimation();
		}
		EXPECT_GT(units[0]->pos.SqDistance(start), 1.0f) << "a driven unit moves, so a store left out shows";
		runs.push_back(std::move(frames));
	}
	for (std::size_t r = 1; r < runs.size(); ++r) {
		ASSERT_EQ(runs[r].size(), runs[0].size());
		for (std::size_t f = 0; f < runs[0].size(); ++f)
			EXPECT_EQ(runs[r][f], runs[0][f]) << "run " << r << ", frame " << f + 1;
	}
}

TEST_F(GroundMoveRestTest, AKeptPreFrameStoreThatNoLongerHoldsStopsTestBuilds)
{
#if defined(TARNEL_SANITIZE) || !defined(NDEBUG)
	GivePieces();
	struct Write {
		const char* name;
		std::function<void(CUnit*)> write;
		const char* report;
	};
	// Past every setter and every mark, as a writer that forgot its wake would.
	const std::vector<Write> writes = {
	    {"the place", [](CUnit* u) { u->pos.x += 0.5f; }, "changed without waking it"},
	    {"a piece's transform", [](CUnit* u) { u->localModel.pieces[1].modelSpaceTra.t.y += 0.5f; },
	     "a piece changed"},
	};
	for (const Write& c : writes) {
		World w;
		Settle(w);
		CUnit* u = w.units[2];
		StepUntilKept(u);
		ASSERT_TRUE(u->PrevFrameStoreKept()) << c.name;
		c.write(u);
		SCOPED_TRACE(c.name);
		EXPECT_NONFATAL_FAILURE(unitHandler->UpdatePreFrame(), c.report);
	}
#else
	GTEST_SKIP() << "the check runs in test and debug builds";
#endif
}
} // namespace
