// Writes the seeds of the command package fuzz program: a paged command, a
// queue with tags, and a description cache with a few shared entries.
#include "Sim/Units/CommandAI/CommandDescription.h"
#include "Sim/Units/CommandAI/CommandQueue.h"
#include "System/creg/Serializer.h"

#include <fstream>
#include <memory>
#include <string>

namespace {
template <typename T> void Save(const std::string& path, T& root)
{
	std::ofstream out(path, std::ios::binary);
	creg::COutputStreamSerializer writer;
	writer.SavePackage(&out, &root, &T::creg_class);
}
} // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
		return 2;
	const std::string dir = argv[1];
	Command paged(CMD_MOVE, SHIFT_KEY);
	for (int i = 0; i < 12; ++i)
		paged.PushParam(float(i));
	Save(dir + "/command.pkg", paged);

	CCommandQueue queue;
	queue.push_back(paged);
	queue.push_back(Command(CMD_ATTACK, 0, 3.0f));
	queue.push_front(Command(CMD_STOP));
	Save(dir + "/queue.pkg", queue);

	auto cache = std::make_unique<CCommandDescriptionCache>();
	cache->Init();
	for (int i = 0; i < 4; ++i) {
		SCommandDescription cd;
		cd.id = i;
		cd.name = "entry" + std::to_string(i);
		cd.params = {"0", "off", "on"};
		cache->GetPtr(std::move(cd));
	}
	Save(dir + "/cache.pkg", *cache);
	return 0;
}
