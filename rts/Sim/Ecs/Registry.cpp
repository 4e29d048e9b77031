/*
 * Owns the simulation's entity registry and moves it to and from a binary snapshot. The stream
 * holds the slot count plus one, the free-list head, the slots, three component lists and the
 * system entity, as 32-bit words. Saving walks the registry in that order; loading reads the same
 * order, checks the slot state before installing it, then adds the components. A failed load
 * empties the registry and passes the exception on.
 */
#include "Sim/Ecs/Registry.h"

#include "Sim/MoveTypes/Components/MoveTypesComponents.h"
#include "System/Exceptions.h"

#include <fmt/format.h>

#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace Sim {
// The definition order matters: the later objects are constructed with references to the earlier
// ones.
ecs::Registry registry;
SystemGlobals::SystemGlobal systemGlobals(registry);
SystemUtils::SystemUtils systemUtils;
SaveLoadUtils saveLoadUtils(registry, systemUtils, systemGlobals);

void SaveComponents(std::ostream& s)
{
	saveLoadUtils.SaveComponents(s);
}

void LoadComponents(std::istream& s)
{
	saveLoadUtils.LoadComponents(s);
}

void ClearRegistry()
{
	// The system entity's stored identifier becomes stale here, so the next CreateSystemComponent
	// call makes a new entity.
	registry.Clear();
}
} // namespace Sim

namespace {
// The most entity slots a snapshot may declare (plus the count's own +1).
constexpr uint64_t MaxSnapshotEntityCount = (uint64_t(1) << 20) + 1;

// Writes words byte by byte, lowest first, so the snapshot does not depend on the machine's byte
// order: 0x00300005 becomes 05 00 30 00.
class SnapshotWriter {
public:
	explicit SnapshotWriter(std::ostream& s) : stream(s) {}
	void U32(uint32_t v)
	{
		const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
		                       static_cast<char>(v >> 24)};
		stream.write(bytes, 4);
		if (!stream)
			throw std::runtime_error("Failed to write 4 bytes to output stream! Wrote 0");
	}
	void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }

private:
	std::ostream& stream;
};

// Reads the writer's words and tracks how many bytes remain. A stream that cannot report its
// position leaves bytesLeft unset; CheckRoom then accepts any count, and a short stream is noticed
// by U32 instead.
class SnapshotReader {
public:
	explicit SnapshotReader(std::istream& s) : stream(s)
	{
		const std::streampos here = s.tellg();
		if (here == std::streampos(-1))
			return;
		s.seekg(0, std::ios::end);
		const std::streampos end = s.tellg();
		s.seekg(here);
		if (end != std::streampos(-1) && s)
			bytesLeft = static_cast<uint64_t>(end - here);
	}
	uint32_t U32()
	{
		unsigned char bytes[4] = {};
		stream.read(reinterpret_cast<char*>(bytes), 4);
		const std::streamsize got = stream.gcount();
		if (got != 4)
			throw content_error(fmt::format("Failed to read 4 bytes from input stream! Read {}", got));
		if (bytesLeft)
			*bytesLeft -= 4;
		return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24);
	}
	int32_t I32() { return static_cast<int32_t>(U32()); }
	/// Refuses a count of entries that the rest of the stream cannot hold.
	void CheckRoom(uint64_t count, uint64_t entryBytes, const char* what) const
	{
		// The product is taken in 64 bits, so even the largest 32-bit count times a 12-byte entry
		// does not wrap.
		if (bytesLeft && count * entryBytes > *bytesLeft)
			throw content_error(
			    fmt::format("entity snapshot: {} {} declared, only {} bytes left", count, what, *bytesLeft));
	}

private:
	std::istream& stream;
	std::optional<uint64_t> bytesLeft;
};

// The payload overloads must read and write the same fields in the same order, and their sizes
// must match the payloadBytes that ProcessComponents passes.
void WritePayload(SnapshotWriter& w, const MoveTypes::GeneralMoveType& c)
{
	w.I32(c.value);
}
void WritePayload(SnapshotWriter& w, const MoveTypes::GroundMoveType& c)
{
	w.I32(c.value);
}
void WritePayload(SnapshotWriter& w, const MoveTypes::UnitTrapCheck& c)
{
	w.I32(c.type);
	w.I32(c.id);
}
void ReadPayload(SnapshotReader& r, MoveTypes::GeneralMoveType& c)
{
	c.value = r.I32();
}
void ReadPayload(SnapshotReader& r, MoveTypes::GroundMoveType& c)
{
	c.value = r.I32();
}
void ReadPayload(SnapshotReader& r, MoveTypes::UnitTrapCheck& c)
{
	c.type = r.I32();
	c.id = r.I32();
}

// A type without a storage is written as an empty one; no storage is made.
template <typename T> void WriteComponents(SnapshotWriter& w, const ecs::Registry& reg)
{
	const ecs::Storage<T>* s = reg.FindStorage<T>();
	if (s == nullptr) {
		w.U32(0);
		return;
	}
	w.U32(static_cast<uint32_t>(s->Size()));
	// Entries go out in packed order, and the reader adds them one by one in that order.
	for (uint32_t pos = 0; pos < s->Size(); ++pos) {
		w.U32(s->Packed()[pos]);
		WritePayload(w, *s->Get(pos));
	}
}

template <typename T> void ReadComponents(SnapshotReader& r, ecs::Registry& reg, uint64_t payloadBytes)
{
	// An entry is an identifier plus its payload: 1000 UnitTrapCheck entries need 1000 * (4 + 8) =
	// 12000 bytes before any is read.
	const uint32_t count = r.U32();
	r.CheckRoom(count, 4 + payloadBytes, "components");
	for (uint32_t n = 0; n < count; ++n) {
		const ecs::Entity e = r.U32();
		T c;
		ReadPayload(r, c);
		// The writer saves every slot, so an index past them only comes from a
		// damaged snapshot (and would make a 12-byte entry grow the registry by megabytes).
		if (ecs::entity::Index(e) >= reg.Slots().size())
			throw content_error(fmt::format("entity snapshot: a component names entity {:#x} beyond the {} saved slots",
			                                e, reg.Slots().size()));
		// An identifier whose slot is on the free list is revived with its saved version; a live
		// slot of another version makes the load fail.
		if (!reg.Valid(e) && !reg.CreateWith(e))
			throw content_error(fmt::format("entity snapshot: a component names entity {:#x}, which cannot exist", e));
		reg.EmplaceOrReplace<T>(e, c);
	}
}

void ProcessComponents(SnapshotReader& r, ecs::Registry& reg)
{
	// The count includes one extra word, so an empty registry is saved as 1 and 0 cannot come from
	// the writer.
	const uint32_t count = r.U32();
	if (count == 0)
		throw content_error("entity snapshot: entity count 0, the snapshot is corrupt");
	if (count > MaxSnapshotEntityCount)
		throw content_error(
		    fmt::format("entity snapshot: {} entities declared, limit is {}", count - 1, MaxSnapshotEntityCount - 1));
	// The extra one stands for the head: 4 slots give a count of 5, and five words follow.
	r.CheckRoom(count, 4, "entity slots");
	const ecs::Entity head = r.U32();
	std::vector<ecs::Entity> slots(count - 1);
	for (ecs::Entity& e : slots)
		e = r.U32();
	if (!ecs::Registry::CheckEntityState(slots, head))
		throw content_error(
		    "entity snapshot: the released-entity list is broken (a cycle, a live slot or a lost slot)");
	// The slots must be in place before the components, whose identifiers are checked against
	// them.
	reg.SetEntityState(std::move(slots), head);

	ReadComponents<MoveTypes::GeneralMoveType>(r, reg, 4);
	ReadComponents<MoveTypes::GroundMoveType>(r, reg, 4);
	ReadComponents<MoveTypes::UnitTrapCheck>(r, reg, 8);
}
} // namespace

namespace Sim {
void SaveLoadUtils::SaveComponents(std::ostream& s) const
{
	SnapshotWriter w(s);
	const auto& slots = registry->Slots();
	w.U32(static_cast<uint32_t>(slots.size() + 1));
	w.U32(registry->FreeListHead());
	for (ecs::Entity e : slots)
		w.U32(e);
	WriteComponents<MoveTypes::GeneralMoveType>(w, *registry);
	WriteComponents<MoveTypes::GroundMoveType>(w, *registry);
	WriteComponents<MoveTypes::UnitTrapCheck>(w, *registry);
	w.U32(systemGlobals->systemEntity);
}

void SaveLoadUtils::LoadComponents(std::istream& s)
{
	// The hooks run while the old components still exist. The PostLoad hooks run only after a
	// complete load.
	systemUtils->RunHooks(SystemUtils::SystemUtils::PreLoad);
	SnapshotReader r(s);
	registry->Clear();
	try {
		ProcessComponents(r, *registry);
		systemGlobals->systemEntity = r.U32();
	} catch (...) {
		// Reset rather than Clear, since slots from the snapshot may already be installed; the
		// system entity must not name one of them.
		registry->Reset();
		systemGlobals->systemEntity = ecs::entity::Null;
		throw;
	}
	systemUtils->RunHooks(SystemUtils::SystemUtils::PostLoad);
}
} // namespace Sim
