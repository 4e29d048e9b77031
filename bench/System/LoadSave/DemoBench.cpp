// Replays: appending records to a recording (whose writer thread compresses
// them and writes them to its file meanwhile) against a plain vector append of
// the same bytes; destroying a 100 MB recording (the rest of the file is
// completed on the writer's thread); handing
// out records, inflated as they are read and checked, against inflating the
// same file whole and copying its records (and against copying them from a
// vector); and the game server skipping through a one-hour replay (108,000 frames).
// The appends are dominated by first-touch page faults of the growing stream,
// which the allocator may or may not have cached for whichever benchmark runs
// second: compare them with --benchmark_enable_random_interleaving.
#include "BenchSmoke.h"
#include "MemoryNetwork.h"
#include "ScriptedConnection.h"
#include "Net/Save/DemoTestUtil.h"

#include "Records/Setup/ClientSetup.h"
#include "Records/Setup/GameSetup.h"
#include "Net/Protocol/BaseNetProtocol.h"
#include "Net/Protocol/GameData.h"
#include "Net/Server/GameServer.h"
#include "System/Config/ConfigHandler.h"
#include "System/FileSystem/DataDirLocater.h"
#include "Net/Save/DemoReader.h"
#include "Net/Save/DemoRecorder.h"
#include "System/Log/DefaultFilter.h"
#include "System/Log/Level.h"
#include "System/Threading/ThreadPool.h"
#include "TestBaseContent.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int RecordsPerBatch = 100000;
constexpr uint32_t MessageBytes = 40;

/// A temporary writable data directory for the whole run.
const std::string& DataDir()
{
	static const std::string dir = [] {
		log_filter_global_setMinLevel(LOG_LEVEL_WARNING);
		char dirTemplate[] = "/tmp/bench_demo_XXXXXX";
		const std::string made = std::string(mkdtemp(dirTemplate)) + "/";
		DataDirLocater::GetInstance()->SetIsolationModeDir(made);
		DataDirLocater::GetInstance()->LocateDataDirs();
		ConfigHandler::InstantiateWithLocations({made + "settings.cfg"}, false);
		return made;
	}();
	return dir;
}

void BM_SaveToDemo(benchmark::State& state)
{
	DataDir();
	const std::vector<uint8_t> message(MessageBytes, 7);
	for (auto _ : state) {
		state.PauseTiming();
		auto recorder = std::make_unique<CDemoRecorder>("bench", "game", false);
		recorder->WriteSetupText("[GAME]{}");
		state.ResumeTiming();
		for (int i = 0; i < RecordsPerBatch; ++i)
			recorder->SaveToDemo(message.data(), MessageBytes, float(i));
		state.PauseTiming();
		recorder.reset();
		ThreadPool::ClearExtJobs();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * RecordsPerBatch);
}
BENCHMARK(BM_SaveToDemo);

/// The baseline: the same bytes (head and message) appended to a plain vector.
void BM_VectorAppend(benchmark::State& state)
{
	std::vector<uint8_t> message(MessageBytes + 8, 7);
	for (auto _ : state) {
		std::vector<uint8_t> stream;
		for (int i = 0; i < RecordsPerBatch; ++i)
			stream.insert(stream.end(), message.begin(), message.end());
		benchmark::DoNotOptimize(stream.data());
	}
	state.SetItemsProcessed(state.iterations() * RecordsPerBatch);
}
BENCHMARK(BM_VectorAppend);

/// The same bytes appended as the recorder gets them: an 8-byte head, then the message.
void BM_VectorAppendInTwo(benchmark::State& state)
{
	const uint8_t head[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	std::vector<uint8_t> message(MessageBytes, 7);
	for (auto _ : state) {
		std::vector<uint8_t> stream;
		for (int i = 0; i < RecordsPerBatch; ++i) {
			stream.insert(stream.end(), head, head + 8);
			stream.insert(stream.end(), message.begin(), message.end());
		}
		benchmark::DoNotOptimize(stream.data());
	}
	state.SetItemsProcessed(state.iterations() * RecordsPerBatch);
}
BENCHMARK(BM_VectorAppendInTwo);

void BM_DestroyRecorder100MB(benchmark::State& state)
{
	DataDir();
	const std::vector<uint8_t> message(1000, 3);
	for (auto _ : state) {
		state.PauseTiming();
		auto recorder = std::make_unique<CDemoRecorder>("bench", "game", false);
		recorder->WriteSetupText("[GAME]{}");
		for (int i = 0; i < 100000; ++i)
			recorder->SaveToDemo(message.data(), uint32_t(message.size()), float(i));
		state.ResumeTiming();
		recorder.reset();
		state.PauseTiming();
		ThreadPool::ClearExtJobs();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_DestroyRecorder100MB)->Iterations(tarnel::bench::Iterations(3))->Unit(benchmark::kMicrosecond);

/// A finished replay of the game data and `records` 40-byte system messages, 1/30 s apart.
std::string WriteReplay(int records)
{
	SReplayBytes bytes;
	bytes.Script("[GAME]{}");
	const auto gameData = std::shared_ptr<const netcode::RawPacket>(GameData("[GAME]{}").Pack());
	bytes.Record(0.0f, {gameData->data, gameData->data + gameData->length});
	// The message's own bytes (id, size, player) come before the text.
	const auto message = CBaseNetProtocol::Get().SendSystemMessage(0, std::string(MessageBytes - 4, 'm'));
	for (int i = 0; i < records; ++i)
		bytes.Record(float(i) / 30.0f, {message->data, message->data + message->length});
	const std::string path = DataDir() + "bench.qdfz";
	WriteGzip(path, bytes.Stream());
	return path;
}

void BM_GetData(benchmark::State& state)
{
	const std::string path = WriteReplay(RecordsPerBatch);
	for (auto _ : state) {
		state.PauseTiming();
		CDemoReader reader(path, 0.0f);
		state.ResumeTiming();
		while (auto packet = reader.GetData(1e9f))
			benchmark::DoNotOptimize(packet->data);
	}
	state.SetItemsProcessed(state.iterations() * RecordsPerBatch);
}
BENCHMARK(BM_GetData);

/// The baseline of the streaming read: the same file inflated whole, then its
/// records copied into new packets (what the reader did before it streamed).
void BM_InflateThenCopyRecords(benchmark::State& state)
{
	const std::string path = WriteReplay(RecordsPerBatch);
	for (auto _ : state) {
		const std::string stream = ReadGzip(path);
		const DemoHeader header = HeaderOf(stream);
		for (size_t pos = sizeof(DemoHeader) + size_t(header.scriptBytes); pos + 8 <= stream.size();) {
			uint32_t length = 0;
			std::memcpy(&length, stream.data() + pos + 4, sizeof(length));
			if (pos + 8 + length > stream.size())
				break;
			auto packet = std::make_unique<netcode::RawPacket>(length, uint8_t(0));
			std::memcpy(packet->data, stream.data() + pos + 8, length);
			benchmark::DoNotOptimize(packet->data);
			pos += 8 + length;
		}
	}
	state.SetItemsProcessed(state.iterations() * RecordsPerBatch);
}
BENCHMARK(BM_InflateThenCopyRecords);

/// The baseline: the same records copied into new packets straight from memory.
void BM_CopyRecords(benchmark::State& state)
{
	const std::vector<uint8_t> stream(size_t(RecordsPerBatch) * (MessageBytes + 8), 9);
	for (auto _ : state) {
		for (size_t pos = 0; pos < stream.size(); pos += MessageBytes + 8) {
			auto packet = std::make_unique<netcode::RawPacket>(MessageBytes, uint8_t(0));
			std::memcpy(packet->data, stream.data() + pos + 8, MessageBytes);
			benchmark::DoNotOptimize(packet->data);
		}
	}
	state.SetItemsProcessed(state.iterations() * RecordsPerBatch);
}
BENCHMARK(BM_CopyRecords);

/// One hour of frames (a key frame every 16) with a chat line every second.
std::string WriteHourReplay()
{
	CBaseNetProtocol& proto = CBaseNetProtocol::Get();
	SReplayBytes bytes;
	bytes.Script("[GAME]{}");
	const auto gameData = std::shared_ptr<const netcode::RawPacket>(GameData("[GAME]{}").Pack());
	bytes.Record(0.0f, {gameData->data, gameData->data + gameData->length});
	const auto chat = proto.SendSystemMessage(0, "a line of chat");
	for (int f = 0; f < 108000; ++f) {
		const auto frame = (f % 16 == 0) ? proto.SendKeyFrame(f) : proto.SendNewFrame();
		bytes.Record(float(f) / 30.0f, {frame->data, frame->data + frame->length});
		if (f % 30 == 0)
			bytes.Record(float(f) / 30.0f, {chat->data, chat->data + chat->length});
	}
	const std::string path = DataDir() + "hour.qdfz";
	WriteGzip(path, bytes.Stream());
	return path;
}

void BM_SkipOneHour(benchmark::State& state)
{
	const std::string path = WriteHourReplay();
	static const CTestBaseContent content;
	auto setup = std::make_shared<CGameSetup>();
	setup->Init("[GAME]\n{\nMapName=Flat;\nIsHost=1;\nOnlyLocal=1;\nGameStartDelay=0;\nDemoFile=" + path +
	            ";\n[PLAYER0]\n{\nName=Viewer;\nTeam=0;\nSpectator=1;\n}\n[TEAM0]\n{\nTeamLeader=0;\nAllyTeam=0;\n}\n["
	            "ALLYTEAM0]\n{\n}\n}\n");
	for (auto _ : state) {
		state.PauseTiming();
		nettest::CManualClock clock;
		SServerSeams seams;
		seams.clock = &clock;
		seams.manualRounds = true;
		auto clientSetup = std::make_shared<ClientSetup>();
		CGameServer server(clientSetup, std::make_shared<GameData>(setup->setupText), setup, seams);
		auto viewer = std::make_shared<servertest::CScriptedConnection>();
		server.BindConnection(viewer, "Viewer", "", "bench", "Linux", false, false, 0);
		viewer->Push(CBaseNetProtocol::Get().SendPlayerName(0, "Viewer"));
		for (int i = 0; i < 3; ++i) {
			clock.AdvanceMs(5);
			server.RunRound(0);
		}
		state.ResumeTiming();
		server.SkipTo(108000);
		state.PauseTiming();
		if (server.GetServerFrame() < 107999)
			state.SkipWithError("the skip stopped early");
		viewer->Take();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_SkipOneHour)->Iterations(tarnel::bench::Iterations(2))->Unit(benchmark::kMillisecond);

/// The baseline of the skip: reading the same replay's records alone.
void BM_ReadOneHour(benchmark::State& state)
{
	const std::string path = WriteHourReplay();
	for (auto _ : state) {
		CDemoReader reader(path, 0.0f);
		while (auto packet = reader.GetData(1e9f))
			benchmark::DoNotOptimize(packet->data);
	}
}
BENCHMARK(BM_ReadOneHour)->Iterations(tarnel::bench::Iterations(2))->Unit(benchmark::kMillisecond);
} // namespace
