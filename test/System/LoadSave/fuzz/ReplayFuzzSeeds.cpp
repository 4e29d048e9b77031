// Writes the seeds of the replay programs: replays recorded by the engine's
// recorder in a temporary data directory (a finished one with statistics, one
// destroyed before any statistics), stored inflated because the programs
// compress their input themselves.
// Usage: replay_fuzz_seeds DIR...
#include "../DemoTestUtil.h"
#include "System/FileSystem/DataDirLocater.h"
#include "System/LoadSave/DemoRecorder.h"
#include "System/Threading/ThreadPool.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {
std::string Record(bool withStats)
{
	auto recorder = std::make_unique<CDemoRecorder>("seed map", "game", false);
	recorder->WriteSetupText("[GAME]{[PLAYER0]{Name=a;Team=0;}[TEAM0]{}[ALLYTEAM0]{}}");
	const uint8_t gameData[] = {52, 8, 0, 0, 0, 0, 0, 0};
	const uint8_t keyFrame[] = {1, 0, 0, 0, 0};
	const uint8_t newFrame[] = {2};
	const uint8_t speed[] = {22, 0, 0, 0, 128, 63};
	recorder->SaveToDemo(gameData, sizeof(gameData), 0.0f);
	recorder->SaveToDemo(speed, sizeof(speed), 0.1f);
	for (int frame = 0; frame < 40; ++frame)
		recorder->SaveToDemo((frame % 16 == 0) ? keyFrame : newFrame, (frame % 16 == 0) ? 5 : 1, frame / 30.0f);
	recorder->SaveToDemo(nullptr, 0, 1.5f);
	if (withStats) {
		recorder->SetTime(1, 2);
		recorder->InitializeStats(2, 1);
		recorder->SetWinningAllyTeams({0});
		recorder->SetPlayerStats(1, {1, 2, 3, 4, 5});
		recorder->SetTeamStats(0, std::vector<TeamStatistics>(2));
	}
	const std::string name = recorder->GetFileName();
	recorder.reset();
	ThreadPool::ClearExtJobs();
	return ReadGzip(DataDirLocater::GetInstance()->GetWriteDirPath() + name);
}
} // namespace

int main(int argc, char** argv)
{
	char dirTemplate[] = "/tmp/replay_fuzz_seeds_XXXXXX";
	if (mkdtemp(dirTemplate) == nullptr)
		return 1;
	DataDirLocater::GetInstance()->SetIsolationModeDir(std::string(dirTemplate) + "/");
	DataDirLocater::GetInstance()->LocateDataDirs();
	const std::string seeds[] = {Record(true), Record(false)};
	std::filesystem::remove_all(dirTemplate);

	for (int i = 1; i < argc; ++i) {
		for (size_t s = 0; s < std::size(seeds); ++s)
			std::ofstream(std::string(argv[i]) + "/recorded" + std::to_string(s) + ".bin", std::ios::binary)
			    << seeds[s];
	}
	return 0;
}
