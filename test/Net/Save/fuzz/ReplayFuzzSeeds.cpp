// Writes the seeds of the replay programs: game messages built by the engine
// and recorded by its recorder in a temporary data directory (a finished
// replay with statistics, one destroyed before any statistics), stored
// inflated for the programs that compress their input themselves, and as the
// files the recorder wrote (whole, and cut short), each after the byte that
// picks the playback clock's step, for the streaming one.
// Usage: replay_fuzz_seeds DIR... [--files DIR...]
#include "../DemoTestUtil.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/ChatMessage.h"
#include "Net/Protocol/CommandMessage.h"
#include "Net/Protocol/GameData.h"
#include "System/FileSystem/DataDirLocater.h"
#include "Net/Save/DemoRecorder.h"
#include "System/Threading/ThreadPool.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {
struct SRecorded {
	std::string inflated;
	std::string file;
};

SRecorded Record(bool withStats)
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	const std::string script = "[GAME]{[PLAYER0]{Name=a;Team=0;}[TEAM0]{}[ALLYTEAM0]{}}";
	auto recorder = std::make_unique<CDemoRecorder>("seed map", "game", false);
	recorder->WriteSetupText(script);
	const auto save = [&](const std::shared_ptr<const netcode::RawPacket>& p, float time) {
		recorder->SaveToDemo(p->data, p->length, time);
	};
	// Stamped as a client stamps them: the game time before the start, then each frame's.
	save(std::shared_ptr<const netcode::RawPacket>(GameData(script).Pack()), 0.0f);
	save(proto.SendInternalSpeed(1.5f), 0.1f);
	save(proto.SendCreateNewPlayer(2, true, 0, "late"), 0.1f);
	for (int frame = 0; frame < 40; ++frame) {
		const float time = 0.1f + std::max(frame - 1, 0) / 30.0f;
		save((frame % 16 == 0) ? proto.SendKeyFrame(frame) : proto.SendNewFrame(), time);
		if (frame % 10 == 5)
			save(std::shared_ptr<const netcode::RawPacket>(ChatMessage(0, ChatMessage::TO_EVERYONE, "hi").Pack()),
			     time);
	}
	save(std::shared_ptr<const netcode::RawPacket>(CommandMessage("cheat", 255).Pack()), 1.4f);
	recorder->SaveToDemo(nullptr, 0, 1.4f);
	if (withStats) {
		recorder->SetTime(1, 2);
		recorder->InitializeStats(2, 1);
		recorder->SetWinningAllyTeams({0});
		recorder->SetPlayerStats(1, {1, 2, 3, 4, 5});
		recorder->SetTeamStats(0, std::vector<TeamStatistics>(2));
	}
	const std::string path = DataDirLocater::GetInstance()->GetWriteDirPath() + recorder->GetFileName();
	recorder.reset();
	ThreadPool::ClearExtJobs();
	std::ifstream file(path, std::ios::binary);
	return {ReadGzip(path), std::string(std::istreambuf_iterator<char>(file), {})};
}

void Put(const std::string& path, const std::string& bytes)
{
	std::ofstream(path, std::ios::binary) << bytes;
}
} // namespace

int main(int argc, char** argv)
{
	char dirTemplate[] = "/tmp/replay_fuzz_seeds_XXXXXX";
	if (mkdtemp(dirTemplate) == nullptr)
		return 1;
	DataDirLocater::GetInstance()->SetIsolationModeDir(std::string(dirTemplate) + "/");
	DataDirLocater::GetInstance()->LocateDataDirs();
	const SRecorded seeds[] = {Record(true), Record(false)};
	std::filesystem::remove_all(dirTemplate);

	bool files = false;
	for (int i = 1; i < argc; ++i) {
		const std::string dir = argv[i];
		if (dir == "--files") {
			files = true;
			continue;
		}
		for (size_t s = 0; s < std::size(seeds); ++s) {
			const std::string name = dir + "/recorded" + std::to_string(s);
			if (!files) {
				Put(name + ".bin", seeds[s].inflated);
				continue;
			}
			// The step choice, then the file: whole, and cut within its compressed data.
			Put(name + ".qdfz", std::string(1, char(s)) + seeds[s].file);
			Put(name + "-cut.qdfz", std::string(1, char(s + 1)) + seeds[s].file.substr(0, seeds[s].file.size() / 2));
		}
	}
	return 0;
}
