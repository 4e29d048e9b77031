// Orders of the local selection played through the message path (selection
// and command messages, every player's network selection, the network-order
// code) into a running world: 300 ground units of four kinds under drag fronts,
// ALT fronts, CTRL moves and area attacks for 600 frames. Every frame's hash of
// the queues, wanted speeds, positions and the sync checksum is the same on 1,
// 2 and 8 pool threads and whatever order the selection was built in.
#include "Interface/SelectedUnitsHandler.h"

#include "Sim/MoveTypes/MoveType.h"
#include "Sim/Path/IPathManager.h"
#include "Sim/Units/CommandAI/NetOrderPlayersDouble.h"
#include "Sim/Units/CommandAI/SelectedUnitsHandlerAI.h"
#include "Sim/Units/UnitTestUtil.h"
#include "System/FileSystem/ScopedDataDirs.h"
#include "System/Sync/SyncChecker.h"
#include "System/TarnelMath.h"
#include "System/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <vector>

namespace {
constexpr const char* Defs = R"(UnitDefs = {
	light = {name = 'Light', health = 200, speed = 90, acceleration = 0.5, brakeRate = 0.5, turnRate = 900,
		movementClass = 'tank2', canMove = true, footprintX = 2, footprintZ = 2, objectName = 'm.q3o',
		buildCostMetal = 30, weapons = {'gun'}},
	heavy = {name = 'Heavy', health = 900, speed = 40, acceleration = 0.2, brakeRate = 0.3, turnRate = 400,
		movementClass = 'tank2', canMove = true, footprintX = 2, footprintZ = 2, objectName = 'm.q3o',
		buildCostMetal = 120, weapons = {'gun'}},
	scout = {name = 'Scout', health = 90, speed = 140, acceleration = 0.8, brakeRate = 0.8, turnRate = 1400,
		movementClass = 'tank2', canMove = true, footprintX = 2, footprintZ = 2, objectName = 'm.q3o',
		buildCostMetal = 20},
	worker = {name = 'Worker', health = 300, speed = 60, acceleration = 0.4, brakeRate = 0.4, turnRate = 800,
		movementClass = 'tank2', canMove = true, builder = true, workerTime = 10, buildDistance = 100,
		footprintX = 2, footprintZ = 2, objectName = 'm.q3o', buildCostMetal = 40},
})";

constexpr int Units = 300;
constexpr int Frames = 600;

uint64_t Mix(uint64_t h, uint32_t v)
{
	return (h ^ v) * 0x100000001B3ull;
}
uint64_t Mix(uint64_t h, float f)
{
	return Mix(h, std::bit_cast<uint32_t>(f));
}

class SelectionLockstepTest : public CUnitWorldTest {
protected:
	void SetUp() override
	{
		TarnelMath::Init();
		dataDirs = std::make_unique<CScopedDataDirs>(1);
		SetUpWorld(MakeMapSpec(
		               MapSquares, MapSquares, [](int, int) { return uint16_t(0); }, GroundHeight, GroundHeight + 1.0f),
		           Defs);
		savedPlayers = &netSelections.Players();
		players.count = 2;
		players.teamOf = [](int player) { return player; };
		players.controls = [](int player, int team) { return player == team; };
		netSelections.SetPlayers(&players);
		gu->myPlayerNum = 0;
		gu->myTeam = 0;
		gu->myAllyTeam = 0;
		selectedUnitsHandler.SetCommandSink(&selectedUnitsHandler.Loopback());
	}
	void TearDown() override
	{
		selectedUnitsHandler.ClearSelected();
		selectedUnitsHandler.Loopback().Clear();
		netSelections.Clear();
		netSelections.SetPlayers(savedPlayers);
		ThreadPool::SetThreadCount(1);
		gu->myTeam = 1;
		gu->myAllyTeam = 1;
		CUnitWorldTest::TearDown();
		dataDirs.reset();
	}
	void ShapeWorld(SSimWorldSpec& world) override
	{
		CUnitWorldTest::ShapeWorld(world);
		world.services |= SimServices({ESimService::PathManager});
	}

	/// The whole game on `threads` threads, the selection built front to back or back to
	/// front; the hash of every frame.
	std::vector<uint64_t> Play(int threads, bool reversed)
	{
		ThreadPool::SetThreadCount(threads);
		gs->frameNum = 0;
		gsRNG.SetSeed(99, true);
		SimWorld::Rebuild(SimServices(
		    {ESimService::PathManager, ESimService::CommandAIs, ESimService::UnitScripts, ESimService::Units}));
		pathManager->Finalize();
		netSelections.Clear();
		netSelections.AddNetSelection();
		netSelections.AddNetSelection();
		selectedUnitsHandler.selectedUnits.clear();

		const char* kinds[] = {"light", "heavy", "scout", "worker"};
		std::vector<CUnit*> own;
		for (int i = 0; i < Units; ++i) {
			CUnit* u = Spawn(kinds[i % 4], 80.0f + 24.0f * (i % 20), 560.0f + 24.0f * (i / 20));
			EXPECT_NE(u, nullptr);
			own.push_back(u);
		}
		std::vector<CUnit*> enemies;
		for (int i = 0; i < 12; ++i)
			enemies.push_back(Spawn("heavy", 700.0f + 20.0f * (i % 4), 700.0f + 20.0f * (i / 4), 2));

		std::vector<uint64_t> hashes;
		for (int frame = 1; frame <= Frames; ++frame) {
			// no sight in this world: the enemies are shown as the sight would show them
			for (CUnit* enemy : enemies)
				enemy->StoreLosStatus(0, CUnit::LOS_INLOS | CUnit::LOS_PREVLOS);
			Order(frame, own, reversed);
			CSyncChecker::NewFrame();
			++gs->frameNum;
			unitHandler->UpdatePreFrame();
			unitHandler->Update();
			unitHandler->UpdatePostAnimation();
			pathManager->Update();
			hashes.push_back(Hash());
			if (frame == 5)
				ordered[0] = static_cast<int>(selectedUnitsAI.formationCommands.size());
			if (frame == 301)
				ordered[1] = Holding(own, CMD_ATTACK);
		}
		return hashes;
	}

	/// The scripted orders: each selects a part of the army (front to back or back to front) (so that the selection
	/// message goes first) and gives one order, delivered as the server would relay it.
	static void Order(int frame, const std::vector<CUnit*>& own, bool reversed)
	{
		auto select = [&](size_t from, size_t to) {
			selectedUnitsHandler.ClearSelected();
			for (size_t i = from; i < to; ++i)
				selectedUnitsHandler.AddUnit(own[reversed ? to - 1 - (i - from) : i]);
		};
		Command c(CMD_MOVE, 0);
		switch (frame) {
		case 5: // a drag front across the map, long enough for a formation (n + 33)
			select(0, Units);
			c.PushPos(float3(600, 10, 400));
			c.PushPos(float3(200, 10, 400));
			break;
		case 120: // an ALT front for half of them, a CTRL move for the rest
			select(0, Units / 2);
			c = Command(CMD_MOVE, 128, float3(300, 10, 800));
			selectedUnitsHandler.GiveCommand(c, true);
			select(Units / 2, Units);
			c = Command(CMD_MOVE, 64, float3(700, 10, 300));
			break;
		case 300: // an area attack on the enemies, queued behind the moves
			select(0, Units);
			c = Command(CMD_ATTACK, 32);
			c.PushPos(float3(720, 10, 720));
			c.PushParam(120.0f);
			break;
		case 420: // a CTRL+SHIFT area attack keeps what is queued
			select(0, Units / 3);
			c = Command(CMD_ATTACK, 64 | 32);
			c.PushPos(float3(720, 10, 720));
			c.PushParam(120.0f);
			break;
		default:
			return;
		}
		selectedUnitsHandler.GiveCommand(c, true);
		selectedUnitsHandler.Loopback().Deliver(selectedUnitsHandler);
	}

	/// How many of the units have a command of that id queued.
	static int Holding(const std::vector<CUnit*>& units, int cmdID)
	{
		return static_cast<int>(std::count_if(units.begin(), units.end(), [&](const CUnit* u) {
			const auto& q = u->commandAI->commandQue;
			return std::any_of(q.begin(), q.end(), [&](const Command& c) { return c.GetID() == cmdID; });
		}));
	}

	static uint64_t Hash()
	{
		uint64_t h = 0xCBF29CE484222325ull;
		for (const CUnit* u : unitHandler->GetActiveUnits()) {
			h = Mix(Mix(Mix(Mix(h, uint32_t(u->id)), u->pos.x), u->pos.y), u->pos.z);
			h = Mix(h, u->moveType->GetMaxWantedSpeed());
			for (const Command& c : u->commandAI->commandQue) {
				h = Mix(Mix(h, uint32_t(c.GetID())), uint32_t(c.GetOpts()));
				for (uint32_t i = 0; i < c.GetNumParams(); ++i)
					h = Mix(h, c.GetParam(i));
			}
		}
		return Mix(h, CSyncChecker::g_checksum);
	}

	/// The slots of the first front, and the units holding an attack after the area attack.
	int ordered[2] = {0, 0};
	std::unique_ptr<CScopedDataDirs> dataDirs;
	SNetOrderPlayersDouble players;
	const INetOrderPlayers* savedPlayers = nullptr;
};
} // namespace

TEST_F(SelectionLockstepTest, OrdersActAlikeOnAnyThreadCountAndSelectionOrder)
{
	const std::vector<uint64_t> one = Play(1, false);
	ASSERT_EQ(one.size(), size_t(Frames));
	EXPECT_NE(one[10], one[200]) << "the units move";
	EXPECT_EQ(ordered[0], Units) << "the drag line became a formation with a slot for every unit";
	EXPECT_GT(ordered[1], 0) << "the area attack found its targets";
	for (const auto& [threads, reversed] : {std::pair{2, false}, std::pair{8, false}, std::pair{1, true}}) {
		const std::vector<uint64_t> other = Play(threads, reversed);
		ASSERT_EQ(other.size(), one.size());
		const auto diff = std::mismatch(one.begin(), one.end(), other.begin());
		EXPECT_EQ(diff.first, one.end()) << threads << " threads, reversed " << reversed << ": frame "
		                                 << (diff.first - one.begin() + 1) << " differs";
	}
}
