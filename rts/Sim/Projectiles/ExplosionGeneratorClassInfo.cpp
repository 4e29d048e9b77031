// The class listing of the command line: every effect class generators may
// create by name (the unsynced spawnables), its alias and the members
// definitions may set, as one JSON object. Main thread; the program ends after.
#include "Sim/Projectiles/ExplosionGenerator.h"

#include "Sim/Projectiles/ExpGenSpawnable.h"
#include "System/Exceptions.h"
#include "System/FileSystem/ArchiveScanner.h"
#include "System/FileSystem/FileSystemInitializer.h"
#include "System/FileSystem/VFSHandler.h"
#include "System/Log/ILog.h"
#include "System/creg/Class.h"
#include "System/creg/Type.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {
/// Shots and thrown pieces carry the synced flag, and so do the classes derived from them.
bool IsSynced(const creg::Class* cls)
{
	for (const creg::Class* c = cls; c != nullptr; c = c->base) {
		if ((c->flags & creg::ClassSynced) != 0)
			return true;
	}
	return false;
}

/// The class's settable members and those of its bases up to the root, each after a comma.
void AppendMembers(std::string& out, const creg::Class* cls)
{
	for (const creg::Class* c = cls; c != nullptr; c = c->base) {
		for (const creg::Class::Member& member : c->members) {
			if ((member.flags & creg::MemberConfigurable) == 0)
				continue;
			out += ",\n    \"";
			out += member.name;
			out += "\": \"" + member.type->GetName() + "\"";
		}
	}
}
} // namespace

std::string CCustomExplosionGenerator::ProjectileClassInfo()
{
	// The listing names classes as they are, without the game's aliases.
	const ClassAliasList noAliases;
	const creg::Class* spawnable = &CExpGenSpawnable::creg_class;
	std::vector<const creg::Class*> listed;
	for (const creg::Class* c : creg::System::GetClasses()) {
		// Synced classes (shots, thrown pieces) are made by the simulation only.
		if (c != spawnable && c->IsSubclassOf(spawnable) && !IsSynced(c))
			listed.push_back(c);
	}
	// By name: the classes register in static-initialisation order, which follows
	// how the build groups their files, and the listing must not change with it.
	std::sort(listed.begin(), listed.end(), [](const creg::Class* a, const creg::Class* b) {
		return std::string_view(a->name) < std::string_view(b->name);
	});
	std::string out = "{\n";
	bool first = true;
	for (const creg::Class* c : listed) {
		if (!first)
			out += ",\n";
		first = false;
		out += "  \"" + std::string(c->name) + "\": {\n    \"alias\": \"" + noAliases.FindAlias(c->name) + "\"";
		AppendMembers(out, c);
		out += "\n  }";
	}
	out += "\n}\n";
	return out;
}

bool CCustomExplosionGenerator::OutputProjectileClassInfo()
{
	log_enable_and_disable(false);
	FileSystemInitializer::InitializeTry();
	try {
		CVFSHandler::GetGlobalInstance()->AddArchiveWithDeps(archiveScanner->ArchiveFromName("Tarnel content v1"),
		                                                     false);
	} catch (const content_error&) {
		// The listing reads nothing from the base content: a data directory without it still lists.
	}
	log_enable_and_disable(true);

	const std::string text = ProjectileClassInfo();
	bool written = true;
	for (std::size_t begin = 0; begin < text.size();) {
		const std::size_t end = text.find('\n', begin) + 1;
		written = written && std::fwrite(text.data() + begin, 1, end - begin, stdout) == end - begin;
		std::fflush(stdout);
		begin = end;
	}
	FileSystemInitializer::Cleanup(true);
	return written;
}
