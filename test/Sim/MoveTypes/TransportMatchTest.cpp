// Sixty transports carrying three hundred walkers over cliffs, hills and a sea:
// hovering ones load areas and set them down by landing, dropping and flooding,
// one holds its passengers steady and some let them go when shot down; ground
// ones and a fire platform carry theirs and set them down in place; transports are
// shot down in flight with and without their passengers. Every frame's positions,
// directions, transport lists, room and mass used, physical states and the sync
// checksum are the same on one, two and eight worker threads, and in every build.
#include "Sim/MoveTypes/AirMoveTypeTestUtil.h"
#include "Records/Command.h"
#include "TestGolden.h"

#include <cstdint>

namespace {
// The digests of the runs (TestGolden.h): the same in every build.
constexpr uint64_t GoldenTransportMatch = 0x385885BA79B2F0AFull;
constexpr uint64_t GoldenShortTransportMatch = 0x8B60A78C540F2E80ull;

inline constexpr const char* TransportMatchDefs = R"(UnitDefs = {
	lander = {name = 'Lander', health = 3000, mass = 500, speed = 60, canFly = true, canMove = true,
		cruiseAltitude = 70, maxAcc = 0.2, maxDec = 0.2, verticalSpeed = 2, turnRate = 500, footprintX = 2,
		footprintZ = 2, objectName = 'm.q3o', buildCostMetal = 50, transportCapacity = 6, transportSize = 2,
		transportMass = 10000, sightDistance = 400, category = 'air'},
	dropper = {name = 'Dropper', health = 3000, mass = 500, speed = 60, canFly = true, canMove = true,
		cruiseAltitude = 70, maxAcc = 0.2, maxDec = 0.2, verticalSpeed = 2, turnRate = 500, footprintX = 2,
		footprintZ = 2, objectName = 'm.q3o', buildCostMetal = 50, transportCapacity = 6, transportSize = 2,
		transportMass = 10000, transportUnloadMethod = 1, fallSpeed = 1, sightDistance = 400, category = 'air'},
	flooder = {name = 'Flooder', health = 3000, mass = 500, speed = 60, canFly = true, canMove = true,
		cruiseAltitude = 70, maxAcc = 0.2, maxDec = 0.2, verticalSpeed = 2, turnRate = 500, footprintX = 2,
		footprintZ = 2, objectName = 'm.q3o', buildCostMetal = 50, transportCapacity = 6, transportSize = 2,
		transportMass = 10000, transportUnloadMethod = 2, sightDistance = 400, category = 'air'},
	keeper = {name = 'Keeper', health = 3000, mass = 500, speed = 60, canFly = true, canMove = true,
		cruiseAltitude = 70, maxAcc = 0.2, maxDec = 0.2, verticalSpeed = 2, turnRate = 500, footprintX = 2,
		footprintZ = 2, objectName = 'm.q3o', buildCostMetal = 50, transportCapacity = 6, transportSize = 2,
		transportMass = 10000, releaseHeld = true, unloadSpread = 2, sightDistance = 400, category = 'air'},
	steady = {name = 'Steady', health = 3000, mass = 500, speed = 60, canFly = true, canMove = true,
		cruiseAltitude = 70, maxAcc = 0.2, maxDec = 0.2, verticalSpeed = 2, turnRate = 500, footprintX = 2,
		footprintZ = 2, objectName = 'm.q3o', buildCostMetal = 50, transportCapacity = 6, transportSize = 2,
		transportMass = 10000, holdSteady = true, sightDistance = 400, category = 'air'},
	hauler = {name = 'Hauler', health = 3000, mass = 500, speed = 40, turnRate = 800, canMove = true,
		movementClass = 'tank2', footprintX = 2, footprintZ = 2, objectName = 'm.q3o', buildCostMetal = 50,
		transportCapacity = 6, transportSize = 2, transportMass = 10000, sightDistance = 400, category = 'ground'},
	platform = {name = 'Platform', health = 3000, mass = 500, speed = 40, turnRate = 800, canMove = true,
		movementClass = 'tank2', footprintX = 2, footprintZ = 2, objectName = 'm.q3o', buildCostMetal = 50,
		transportCapacity = 6, transportSize = 2, transportMass = 10000, isFirePlatform = true,
		sightDistance = 400, category = 'ground'},
	walker = {name = 'Walker', health = 300, mass = 100, speed = 30, turnRate = 1024, canMove = true,
		movementClass = 'tank2', footprintX = 1, footprintZ = 1, objectName = 'm.q3o', buildCostMetal = 20,
		sightDistance = 200, category = 'ground'},
},
WeaponDefs = {noweapon = {}})";

/// A sea along the west edge, then terraces with cliffs between them and hills on them.
uint16_t CliffHeight(int x, int z)
{
	if (x < 24)
		return 0;
	const int terrace = std::min(x / 64, 3) * 12000;
	const int hill = std::abs((z % 64) - 32) * 150 + std::abs((x % 48) - 24) * 100;
	return static_cast<uint16_t>(std::min(8000 + terrace + hill, 65535));
}

struct SMatchRecord {
	std::vector<uint32_t> checksums;
	std::vector<uint64_t> stateHashes;
	int mostCarried = 0;
	int deaths = 0;

	uint64_t Digest() const
	{
		CGoldenDigest d;
		d.AddAll(checksums);
		d.AddAll(stateHashes);
		d.Add(mostCarried);
		d.Add(deaths);
		return d.Value();
	}
};

void ExpectSame(const SMatchRecord& a, const SMatchRecord& b, const char* what)
{
	EXPECT_EQ(a.checksums, b.checksums) << what;
	EXPECT_EQ(a.stateHashes, b.stateHashes) << what;
	EXPECT_EQ(a.mostCarried, b.mostCarried) << what;
	EXPECT_EQ(a.deaths, b.deaths) << what;
}
} // namespace

class TransportMatchTest : public CAirWorldTest {
protected:
	static constexpr int NumTransports = 60;
	static constexpr int NumFrames = 2000;
	// Small enough for the thread sanitizer's run.
	static constexpr int ShortTransports = 12;
	static constexpr int ShortFrames = 400;
	static constexpr int WalkersEach = 5;

	void SetUp() override
	{
		TarnelMath::Init();
		SetUpWorld(MakeMapSpec(256, 256, &CliffHeight, -20.0f, 100.0f), TransportMatchDefs);
		FillSetup({0, 1}, 2, 16000);
	}

	static uint64_t HashUnits(int& outCarried)
	{
		CGoldenDigest d;
		outCarried = 0;
		for (const CUnit* u : unitHandler->GetActiveUnits()) {
			d.Add(u->id);
			for (const float3& v : {float3(u->pos), float3(u->frontdir), float3(u->updir)}) {
				d.Add(v.x);
				d.Add(v.y);
				d.Add(v.z);
			}
			d.Add(u->physicalState);
			d.Add((u->transporter != nullptr) ? u->transporter->id : -1);
			d.Add(u->transportCapacityUsed);
			d.Add(u->transportMassUsed);
			d.Add(u->transportedUnits.size());
			for (const CUnit::TransportedUnit& tu : u->transportedUnits) {
				d.Add(tu.unit->id);
				d.Add(tu.piece);
			}
			outCarried += (u->transporter != nullptr) ? 1 : 0;
		}
		return d.Value();
	}

	static const char* KindOf(int i)
	{
		static const char* const kinds[] = {"lander", "dropper", "flooder", "lander", "dropper", "flooder",
		                                    "keeper", "steady", "hauler", "platform"};
		return kinds[i % 10];
	}

	SMatchRecord Run(int threads, int numTransports = NumTransports, int numFrames = NumFrames)
	{
		Restart(threads);
		const float w = float3::maxxpos;
		std::vector<int> transports;
		for (int i = 0; i < numTransports; ++i) {
			const int team = i % 2;
			const float x = 400.0f + float(i % 6) * 240.0f;
			const float z = 150.0f + float(i / 6) * 180.0f;
			CUnit* t = SpawnSeen(KindOf(i), x, z, team);
			if (t == nullptr)
				continue;
			transports.push_back(t->id);
			std::vector<CUnit*> walkers;
			for (int k = 0; k < WalkersEach; ++k) {
				CUnit* u = SpawnSeen("walker", x + 40.0f + 16.0f * float(k), z + 50.0f, team);
				if (u != nullptr)
					walkers.push_back(u);
			}
			const float3 there(w - x * 0.5f - 300.0f, 0.0f, z + 90.0f * float((i % 3) - 1));
			if (t->moveDef != nullptr) {
				// ground transports carry theirs from the start; every other one on pieces
				for (size_t k = 0; k < walkers.size(); ++k)
					t->AttachUnit(walkers[k], (i % 2 == 0) ? -1 : int(k % 2), false);
				t->commandAI->GiveCommand(Command(CMD_MOVE, 0, there), true);
				continue;
			}
			const float3 here(x + 72.0f, 0.0f, z + 50.0f);
			t->commandAI->GiveCommand(Command(CMD_LOAD_UNITS, 0, std::vector<float>{here.x, here.y, here.z, 90.0f}),
			                          true);
			t->commandAI->GiveCommand(
			    Command(CMD_UNLOAD_UNITS, SHIFT_KEY, std::vector<float>{there.x, there.y, there.z, 160.0f}), true);
		}

		SMatchRecord r;
		for (int frame = 1; frame <= numFrames; ++frame) {
			Step();
			// Now and then a transport is shot down, in flight or on its way.
			if (frame % 53 == 0 && !transports.empty()) {
				CUnit* t = unitHandler->GetUnit(transports[(frame / 53 * 7) % transports.size()]);
				if (t != nullptr && !t->isDead && !t->transportedUnits.empty())
					t->KillUnit(nullptr, false, false, -1);
			}
			// Ground transports set theirs down where they are, one a frame, late in the run.
			if (frame > numFrames / 2) {
				for (const int id : transports) {
					CUnit* t = unitHandler->GetUnit(id);
					if (t != nullptr && !t->isDead && t->moveDef != nullptr && !t->transportedUnits.empty() &&
					    (frame + id) % 40 == 0)
						t->DetachUnit(t->transportedUnits.back().unit);
				}
			}
			int carried = 0;
			r.checksums.push_back(CSyncChecker::g_checksum);
			r.stateHashes.push_back(HashUnits(carried));
			r.mostCarried = std::max(r.mostCarried, carried);
		}
		for (const int id : transports) {
			const CUnit* t = unitHandler->GetUnit(id);
			r.deaths += (t == nullptr || t->isDead) ? 1 : 0;
		}
		return r;
	}
};

TEST_F(TransportMatchTest, SixtyTransportsGiveTheSameBitsOnAnyThreadCount)
{
	const SMatchRecord one = Run(1);
	EXPECT_GT(one.mostCarried, NumTransports * WalkersEach / 4) << "the hovering transports load";
	EXPECT_GT(one.deaths, 5);
	ExpectSame(one, Run(2), "2 threads");
	ExpectSame(one, Run(8), "8 threads");
	EXPECT_GOLDEN(GoldenTransportMatch, one.Digest());
}

TEST_F(TransportMatchTest, AShortTransportMatchGivesTheSameBitsOnEightThreads)
{
	const SMatchRecord one = Run(1, ShortTransports, ShortFrames);
	ExpectSame(one, Run(8, ShortTransports, ShortFrames), "8 threads");
	EXPECT_GOLDEN(GoldenShortTransportMatch, one.Digest());
}
