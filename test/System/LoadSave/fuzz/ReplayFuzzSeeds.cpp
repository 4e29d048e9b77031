// Writes the seeds of the replay programs: game messages built by the engine
// and recorded by its recorder in a temporary data directory (a finished
// replay with statistics, one destroyed before any statistics), stored
// inflated because the programs compress their input themselves.
// Usage: replay_fuzz_seeds DIR...
#include "../DemoTestUtil.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Protocol/GameData.h"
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
// Records one session through the real recorder and returns the inflated bytes of its file. The
// data directories must be set up first, because the file is looked up below the write directory.
std::string Record(bool withStats)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	const std::string script = "[GAME]{[PLAYER0]{Name=a;Team=0;}[TEAM0]{}[ALLYTEAM0]{}}";
	auto recorder = std::make_unique<CDemoRecorder>("seed map", "game", false);
	recorder->WriteSetupText(script);
	const auto save = [&](const std::shared_ptr<const netcode::RawPacket>& p, float time) {
		recorder->SaveToDemo(p->data, p->length, time);
	};
	save(std::shared_ptr<const netcode::RawPacket>(GameData(script).Pack()), 0.0f);
	save(proto.SendInternalSpeed(1.5f), 0.1f);
	save(proto.SendCreateNewPlayer(2, true, 0, "late"), 0.1f);
	for (int frame = 0; frame < 40; ++frame) {
		// Of the 40 frames, 0, 16 and 32 are sent as key frames, and chat follows frames 5, 15, 25
		// and 35. The last frame is stamped 39 / 30 = 1.3, so the records at 1.4 and 1.5 keep the
		// times ascending.
		save((frame % 16 == 0) ? proto.SendKeyFrame(frame) : proto.SendNewFrame(), frame / 30.0f);
		if (frame % 10 == 5)
			save(std::shared_ptr<const netcode::RawPacket>(ChatMessage(0, ChatMessage::TO_EVERYONE, "hi").Pack()),
			     frame / 30.0f);
	}
	save(std::shared_ptr<const netcode::RawPacket>(CommandMessage("cheat", 255).Pack()), 1.4f);
	// A record without any payload: null data with length zero.
	recorder->SaveToDemo(nullptr, 0, 1.5f);
	if (withStats) {
		recorder->SetTime(1, 2);
		recorder->InitializeStats(2, 1);
		recorder->SetWinningAllyTeams({0});
		recorder->SetPlayerStats(1, {1, 2, 3, 4, 5});
		recorder->SetTeamStats(0, std::vector<TeamStatistics>(2));
	}
	// The name has to be fetched while the recorder still exists; the file is read after its
	// destruction.
	const std::string name = recorder->GetFileName();
	recorder.reset();
	ThreadPool::ClearExtJobs();
	return ReadGzip(DataDirLocater::GetInstance()->GetWriteDirPath() + name);
}
} // namespace

int main(int argc, char** argv)
{
	// mkdtemp writes the final name over the X characters, so this must be a writable array and
	// not a pointer to a literal.
	char dirTemplate[] = "/tmp/replay_fuzz_seeds_XXXXXX";
	if (mkdtemp(dirTemplate) == nullptr)
		return 1;
	// Has to come before the first Record call, which writes to and reads from this directory.
	DataDirLocater::GetInstance()->SetIsolationModeDir(std::string(dirTemplate) + "/");
	DataDirLocater::GetInstance()->LocateDataDirs();
	const std::string seeds[] = {Record(true), Record(false)};
	// Both seeds are held in memory by now, so the recordings can go before the output is written.
	std::filesystem::remove_all(dirTemplate);

	// Every argument names an existing directory, as ofstream creates files but no directories. It
	// receives recorded0.bin with statistics and recorded1.bin without.
	for (int i = 1; i < argc; ++i) {
		for (size_t s = 0; s < std::size(seeds); ++s)
			std::ofstream(std::string(argv[i]) + "/recorded" + std::to_string(s) + ".bin", std::ios::binary)
			    << seeds[s];
	}
	return 0;
}
