// 300 aircraft of two ally teams over hills and lakes: fighters that loop back,
// bombers, strafing gunships and a flying builder take off, fight over ground
// targets and anti-air, attack areas, land when idle and crash, for 2,000
// frames. Every frame's aircraft state and the sync checksum are the same on
// one, two and eight worker threads, with effects off and with the collision
// queries gathered ahead on the pool, and the same in every build (a golden digest).
#include "Rendering/Env/Particles/Effects/EffectsMaker.h"
#include "Sim/MoveTypes/AirMoveTypeTestUtil.h"
#include "Sim/MoveTypes/Systems/GeneralMoveSystem.h"
#include "Records/Command.h"
#include "TestGolden.h"

#include <bit>
#include <cstdint>
#include <optional>

namespace {
// The digests of the runs (TestGolden.h): the same in every build.
constexpr uint64_t GoldenAirBattle = 0x0EEC65D661F169C6ull;
constexpr uint64_t GoldenShortAirBattle = 0x404FD17C7F4AA3A3ull;

struct SAirRecord {
	std::vector<uint32_t> checksums;
	std::vector<uint64_t> stateHashes;
	int deaths = 0;
	/// Landings during the run (idle aircraft land, and may start again to attack).
	int landed = 0;
	int crashed = 0;

	uint64_t Digest() const
	{
		CGoldenDigest d;
		d.AddAll(checksums);
		d.AddAll(stateHashes);
		d.Add(deaths);
		d.Add(landed);
		d.Add(crashed);
		return d.Value();
	}
};

void ExpectSame(const SAirRecord& a, const SAirRecord& b, const char* what)
{
	EXPECT_EQ(a.checksums, b.checksums) << what;
	EXPECT_EQ(a.stateHashes, b.stateHashes) << what;
	EXPECT_EQ(a.deaths, b.deaths) << what;
	EXPECT_EQ(a.landed, b.landed) << what;
	EXPECT_EQ(a.crashed, b.crashed) << what;
}

class CDigest {
public:
	template <typename T> void Add(T v)
	{
		if constexpr (std::is_same_v<T, float>)
			Word(std::bit_cast<uint32_t>(v));
		else
			Word(static_cast<uint32_t>(v));
	}
	void Add(const float3& v)
	{
		Add(v.x);
		Add(v.y);
		Add(v.z);
	}
	uint64_t hash = 0xCBF29CE484222325ull;

private:
	void Word(uint32_t w) { hash = (hash ^ w) * 0x100000001B3ull; }
};

/// Hills and hollows: a sum of two triangle waves, with lakes in the lowest hollows.
uint16_t HillHeight(int x, int z)
{
	const int a = std::abs((x % 96) - 48) * 700;
	const int b = std::abs((z % 80) - 40) * 600;
	return static_cast<uint16_t>(std::min(a + b, 65535));
}
} // namespace

class AirBattleTest : public CAirWorldTest {
protected:
	static constexpr int NumAircraft = 300;
	static constexpr int NumFrames = 2000;
	// Small enough for the thread sanitizer's run.
	static constexpr int ShortAircraft = 60;
	static constexpr int ShortFrames = 300;

	void SetUp() override
	{
		TarnelMath::Init();
		SetUpWorld(MakeMapSpec(256, 256, &HillHeight, -30.0f, 90.0f), AirTestDefs);
		FillSetup({0, 1}, 2, 16000);
	}

	static uint64_t HashAircraft()
	{
		CDigest d;
		for (const CUnit* u : unitHandler->GetActiveUnits()) {
			const auto* air = dynamic_cast<const AAirMoveType*>(u->moveType);
			if (air == nullptr)
				continue;
			d.Add(u->id);
			d.Add(float3(u->pos));
			d.Add(float3(u->frontdir));
			d.Add(float3(u->updir));
			d.Add(float3(u->speed));
			d.Add(static_cast<int>(air->aircraftState));
			if (const auto* hover = dynamic_cast<const CHoverAirMoveType*>(air)) {
				d.Add(static_cast<int>(hover->flyState));
				d.Add(hover->currentBank);
				d.Add(hover->wantedHeading);
			} else if (const auto* strafe = dynamic_cast<const CStrafeAirMoveType*>(air)) {
				for (const auto* h : {&strafe->lastRudderPos, &strafe->lastElevatorPos, &strafe->lastAileronPos}) {
					d.Add((*h)[0]);
					d.Add((*h)[1]);
				}
				d.Add(strafe->maneuverState);
			}
		}
		return d.hash;
	}

	/// One side's aircraft and ground forces; `east` mirrors them across the map.
	void SpawnSide(int team, int numAircraft, std::vector<CUnit*>& aircraft, std::vector<CUnit*>& ground)
	{
		const bool east = team == 1;
		const float w = float3::maxxpos;
		const auto x = [&](float fromEdge) { return east ? w - fromEdge : fromEdge; };
		for (int i = 0; i < 12; ++i) {
			const char* def = (i % 4 == 0) ? "flak" : "target";
			CUnit* u = SpawnSeen(def, x(300.0f + float(i % 3) * 60.0f), 200.0f + float(i) * 100.0f, team);
			if (u != nullptr)
				ground.push_back(u);
		}
		for (int i = 0; i < numAircraft; ++i) {
			const char* def = "fighter";
			if (i == 0)
				def = "airbuilder";
			else if (i % 10 < 3)
				def = "bomber";
			else if (i % 10 < 6)
				def = "gunship";
			CUnit* u = SpawnSeen(def, x(60.0f + float(i % 5) * 40.0f), 60.0f + float((i * 37) % 1400), team);
			if (u != nullptr)
				aircraft.push_back(u);
		}
	}

	/// The orders: fighters fight across, bombers attack the far side's area or its units,
	/// gunships attack ground units; one in eight holds fire and flies to the middle, where
	/// it lands, and one in eight never lands by itself.
	static void GiveOrders(const std::vector<CUnit*>& aircraft, const std::vector<CUnit*>& enemies, int team)
	{
		const float w = float3::maxxpos;
		const float farX = (team == 0) ? w - 300.0f : 300.0f;
		for (size_t i = 0; i < aircraft.size(); ++i) {
			CUnit* u = aircraft[i];
			CCommandAI* cai = u->commandAI;
			const std::string_view name = u->unitDef->name;
			if (i % 8 == 3)
				cai->GiveCommand(Command(CMD_IDLEMODE, 0, 0.0f), true);
			const float z = 200.0f + float((i * 53) % 1100);
			if (i % 8 == 5) {
				// Holding fire, it finds nothing to do once there and lands.
				cai->GiveCommand(Command(CMD_FIRE_STATE, 0, 0.0f), true);
				cai->GiveCommand(Command(CMD_MOVE, 0, float3(w * 0.5f + ((team == 0) ? -200.0f : 200.0f), 0.0f, z)),
				                 true);
			} else if (name == "airbuilder") {
				cai->GiveCommand(Command(CMD_MOVE, 0, float3(w * 0.5f, 0.0f, z)), true);
			} else if (name == "fighter") {
				cai->GiveCommand(Command(CMD_FIGHT, 0, float3(farX, 0.0f, z)), true);
			} else if (name == "bomber") {
				if (i % 2 == 0)
					cai->GiveCommand(Command(CMD_AREA_ATTACK, 0, std::vector<float>{farX, 0.0f, z, 200.0f}), true);
				else
					cai->GiveCommand(Command(CMD_ATTACK, 0, float(enemies[i % enemies.size()]->id)), true);
			} else {
				cai->GiveCommand(Command(CMD_ATTACK, 0, float(enemies[(i * 7) % enemies.size()]->id)), true);
				if (i % 3 == 0)
					cai->GiveCommand(Command(CMD_MOVE, SHIFT_KEY, float3(farX * 0.5f + w * 0.25f, 0.0f, z)), true);
			}
		}
	}

	SAirRecord Run(int threads, bool effects, int numAircraft = NumAircraft, int numFrames = NumFrames,
	               bool gather = false)
	{
		Restart(threads);
		GeneralMoveSystem::SetGatherMode(gather ? GeneralMoveSystem::GatherMode::Always
		                                        : GeneralMoveSystem::GatherMode::Never);
		// Effects off: nothing builds them, no particle budget, and another unsynced sequence.
		std::optional<CEffectsMaker> maker;
		if (effects)
			maker.emplace();
		guRNG.SetSeed(effects ? 11 : 977, false);
		const int particles = projectileHandler.maxParticles;
		projectileHandler.maxParticles = effects ? 20000 : 0;
		std::vector<CUnit*> aircraft[2];
		std::vector<CUnit*> ground[2];
		for (int team = 0; team < 2; ++team)
			SpawnSide(team, numAircraft / 2, aircraft[team], ground[team]);
		for (int team = 0; team < 2; ++team)
			GiveOrders(aircraft[team], ground[1 - team], team);

		SAirRecord r;
		std::vector<int> ids;
		for (const auto& side : aircraft) {
			for (const CUnit* u : side)
				ids.push_back(u->id);
		}
		std::vector<bool> wasLanded(ids.size(), true);
		for (int frame = 1; frame <= numFrames; ++frame) {
			Step();
			for (size_t k = 0; k < ids.size(); ++k) {
				const CUnit* u = unitHandler->GetUnit(ids[k]);
				const bool landed = u != nullptr && !u->isDead &&
				                    Air(u)->aircraftState == AAirMoveType::AircraftState::Landed;
				r.landed += (landed && !wasLanded[k]) ? 1 : 0;
				wasLanded[k] = landed;
			}
			// Now and then one aircraft is shot out of control.
			if (frame % 97 == 0) {
				CUnit* u = unitHandler->GetUnit(ids[(frame / 97 * 31) % ids.size()]);
				if (u != nullptr && !u->isDead && Air(u)->aircraftState != AAirMoveType::AircraftState::Landed) {
					Air(u)->SetState(AAirMoveType::AircraftState::Crashing);
					r.crashed += 1;
				}
			}
			r.checksums.push_back(CSyncChecker::g_checksum);
			r.stateHashes.push_back(HashAircraft());
		}
		for (const int id : ids) {
			const CUnit* u = unitHandler->GetUnit(id);
			r.deaths += (u == nullptr || u->isDead) ? 1 : 0;
		}
		projectileHandler.maxParticles = particles;
		GeneralMoveSystem::SetGatherMode(GeneralMoveSystem::GatherMode::Never);
		return r;
	}
};

// Each run of the long battle is a case of its own, so that they may run side by
// side: every run must fold into the golden digest, which fixes all of its records
// (checksums, aircraft states and counts), and so equals every other run's.
struct SAirBattleRun {
	const char* name;
	int threads;
	bool effects;
	bool gather = false;
};

class AirBattleRunTest : public AirBattleTest, public testing::WithParamInterface<SAirBattleRun> {};

TEST_P(AirBattleRunTest, AnAirBattleGivesTheSameBitsOnAnyThreadCountAndWithoutEffects)
{
	const SAirBattleRun& run = GetParam();
	SCOPED_TRACE(std::string(run.name) + ": a digest unlike the one-thread run's means this run's results differ");
	const SAirRecord r = Run(run.threads, run.effects, NumAircraft, NumFrames, run.gather);
	EXPECT_GT(r.crashed, 5);
	EXPECT_GT(r.landed, 10) << "idle aircraft land";
	EXPECT_GT(r.deaths, r.crashed) << "the fight kills too";
	EXPECT_GOLDEN(GoldenAirBattle, r.Digest());
}

INSTANTIATE_TEST_SUITE_P(Runs, AirBattleRunTest,
                         testing::Values(SAirBattleRun{"OneThread", 1, true}, SAirBattleRun{"TwoThreads", 2, true},
                                         SAirBattleRun{"EightThreads", 8, true},
                                         SAirBattleRun{"OneThreadWithoutEffects", 1, false},
                                         SAirBattleRun{"EightThreadsGatheringAhead", 8, true, true}),
                         [](const testing::TestParamInfo<SAirBattleRun>& info) { return info.param.name; });

TEST_F(AirBattleTest, AShortAirBattleGivesTheSameBitsOnEightThreads)
{
	const SAirRecord one = Run(1, true, ShortAircraft, ShortFrames);
	ExpectSame(one, Run(8, true, ShortAircraft, ShortFrames), "8 threads");
	ExpectSame(one, Run(8, true, ShortAircraft, ShortFrames, true), "8 threads, gathering ahead");
	EXPECT_GOLDEN(GoldenShortAirBattle, one.Digest());
}
