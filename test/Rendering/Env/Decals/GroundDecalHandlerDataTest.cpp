/*
 * Exercises the 192-byte ground decal record and the data block that holds the decals, their ids,
 * their owners and their upload marks. Small builders make decals with a known kind and id, and
 * the tests then drive the block through id reuse, saving and loading, compaction, Lua deletion
 * and the visibility pass. Save tests write a block to bytes and read it into a fresh one, so
 * equality shows what survives the trip. Visibility tests share a fixture that sets up the global
 * team handler, clears the upload marks before each pass and then reads each plate's visMult and
 * its mark. Many owners are addresses borrowed from unrelated objects; they serve as keys only and
 * must not be dereferenced.
 */
#include "Rendering/Env/Decals/GroundDecalHandlerData.h"

#include "../../../System/creg/CregTestUtil.h"
#include "Rendering/Units/DrawSwitchStandIn.h"
#include "Sim/Features/Feature.h"
#include "Sim/Teams/TeamHandler.h"
#include "Sim/Units/Unit.h"
#include "System/Exceptions.h"
#include "System/creg/Serializer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {
/// A loaded block is freed the way the registry made it.
struct SRegistryDelete {
	void operator()(CGroundDecalHandlerData* data) const { CGroundDecalHandlerData::creg_class.DeleteInstance(data); }
};
using LoadedData = std::unique_ptr<CGroundDecalHandlerData, SRegistryDelete>;

// Takes ownership of the raw pointer LoadPackage returns, so the block is freed even when an
// assertion ends the test early.
LoadedData Load(const creg_test::Bytes& bytes)
{
	return LoadedData(creg_test::LoadPackage<CGroundDecalHandlerData>(bytes));
}

// Everything not set here stays at its default, so alphaFalloff and createFrameMax are zero. Such
// a decal does not fade, and a test that wants it to expire must set those fields itself.
GroundDecal MakeDecal(std::uint32_t kind, std::uint32_t id)
{
	GroundDecal d;
	d.infoRep = GroundDecal::MakeInfo(kind, id);
	d.alpha = 1.0f;
	d.visMult = 1.0f;
	return d;
}

// Measures on a live object, so member must be a part of the same d; a reference into another
// decal would give a meaningless distance.
template <typename T> std::ptrdiff_t OffsetOf(const GroundDecal& d, const T& member)
{
	return reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&d);
}

/// A decal whose every byte is set, NaNs and all, so a round trip must keep bits, not values.
GroundDecal PatternDecal(std::uint32_t seed)
{
	// Byte i becomes seed * 31 + i * 7 + 1 cut to 8 bits, so seed 1 starts 32, 39, 46. Different
	// seeds give different records, so decals swapped by a load would show up.
	GroundDecal d;
	auto* bytes = reinterpret_cast<unsigned char*>(&d);
	for (std::size_t i = 0; i < sizeof(GroundDecal); ++i)
		bytes[i] = static_cast<unsigned char>(seed * 31 + i * 7 + 1);
	// A NaN with a payload compares unequal even to itself, so only a bytewise comparison can show
	// that it survived.
	d.userDefined[1].w = std::bit_cast<float>(0x7FC01234u);
	// Set last because the loop has overwritten the kind and id. Lookups by id need a real one,
	// and here it equals the seed.
	d.infoRep = GroundDecal::MakeInfo(GroundDecalKind::Lua, seed);
	return d;
}
} // namespace

TEST(GroundDecal, LayoutIsTheInstanceFormat)
{
	const GroundDecal d;
	// Each pair is the measured byte offset and the one the format demands. Moving, inserting or
	// resizing a field shifts those behind it and fails here.
	const std::pair<std::ptrdiff_t, std::ptrdiff_t> offsets[] = {
	    {OffsetOf(d, d.refHeight), 0},
	    {OffsetOf(d, d.forceHeightMode), 12},
	    {OffsetOf(d, d.posTL), 16},
	    {OffsetOf(d, d.posBL), 40},
	    {OffsetOf(d, d.texMainOffsets), 48},
	    {OffsetOf(d, d.texNormOffsets), 64},
	    {OffsetOf(d, d.alpha), 80},
	    {OffsetOf(d, d.glowFalloff), 92},
	    {OffsetOf(d, d.rot), 96},
	    {OffsetOf(d, d.cmAlphaMult), 108},
	    {OffsetOf(d, d.createFrameMin), 112},
	    {OffsetOf(d, d.uvTraveledDistance), 124},
	    {OffsetOf(d, d.forcedNormal), 128},
	    {OffsetOf(d, d.visMult), 140},
	    {OffsetOf(d, d.infoRep), 144},
	    {OffsetOf(d, d.tintColor), 148},
	    {OffsetOf(d, d.glowColorMap), 152},
	    {OffsetOf(d, d.userDefined), 160},
	};
	for (const auto& [actual, expected] : offsets)
		EXPECT_EQ(actual, expected);

	// Twelve attributes of four 4-byte components cover the record without gaps: 12 * 16 = 192,
	// which is also the stride. Location 9 starts at 9 * 16 = 144, where infoRep lies, and is the
	// one with the unsigned integer type; the others are floats.
	const auto& defs = GroundDecal::attributeDefs;
	ASSERT_EQ(defs.size(), 12u);
	for (std::size_t i = 0; i < defs.size(); ++i) {
		SCOPED_TRACE(defs[i].name);
		EXPECT_EQ(defs[i].index, i);
		EXPECT_EQ(defs[i].stride, 192u);
		EXPECT_EQ(defs[i].count, 4u);
		EXPECT_FALSE(defs[i].normalize);
		EXPECT_EQ(defs[i].offset, 16 * i);
		EXPECT_EQ(defs[i].type, i == 9 ? 0x1405u : 0x1406u);
	}
	EXPECT_STREQ(defs[9].name, "createParams5");

	// Location 9 read as four unsigned ints gives the packed fields back bit for bit.
	GroundDecal packed;
	// The id sits above the kind's low 8 bits, so id 0x123456 with the Track kind reads
	// 0x12345603. The colour's red is its lowest byte, giving 0x44332211. The third word is the
	// untouched first glow colour, still white, and the fourth is the second glow colour set here.
	packed.infoRep = GroundDecal::MakeInfo(GroundDecalKind::Track, 0x123456);
	packed.tintColor.r = 0x11, packed.tintColor.g = 0x22, packed.tintColor.b = 0x33, packed.tintColor.a = 0x44;
	packed.glowColorMap[1].i = 0xA1B2C3D4u;
	std::uint32_t words[4];
	std::memcpy(words, reinterpret_cast<const char*>(&packed) + defs[9].offset, sizeof(words));
	EXPECT_EQ(words[0], 0x12345603u);
	EXPECT_EQ(words[1], 0x44332211u);
	EXPECT_EQ(words[2], 0xFFFFFFFFu);
	EXPECT_EQ(words[3], 0xA1B2C3D4u);
}

TEST(GroundDecal, DefaultIsZeroWithWhiteColours)
{
	const GroundDecal d;
	const auto* bytes = reinterpret_cast<const unsigned char*>(&d);
	for (std::size_t i = 0; i < sizeof(GroundDecal); ++i) {
		// Bytes 148 to 159 are tintColor (4 bytes) followed by the two entries of glowColorMap (8
		// bytes).
		const bool colour = i >= 148 && i < 160;
		EXPECT_EQ(bytes[i], colour ? 0xFF : 0x00) << "byte " << i;
	}
	EXPECT_EQ(MakeDecal(GroundDecalKind::Explosion, 0x1234567).GetId(), 0x234567u) << "only 24 bits of the id are kept";
}

TEST(GroundDecal, ExpiresByItsFadeExceptLuaDecals)
{
	struct Case {
		std::uint32_t kind;
		float alpha, falloff, created;
		int frame;
		bool expired;
		const char* why;
	};
	// The lifetime is alpha / alphaFalloff counted from createFrameMax, so 1 / (1/150) gives 150
	// frames. With no falloff a limit of 1000000 frames applies, and the limit itself still counts
	// as alive. The Lua case would be over after 10 frames if its fade counted, and the None case
	// is dead even at frame 0.
	const Case cases[] = {
	    {GroundDecalKind::Explosion, 1.0f, 1.0f / 150.0f, 1000.0f, 1150, false, "lifetime 150 not yet passed"},
	    {GroundDecalKind::Explosion, 1.0f, 1.0f / 150.0f, 1000.0f, 1200, true, "200 frames past a 150-frame fade"},
	    {GroundDecalKind::Plate, 1.0f, 0.0f, 0.0f, 1000000, false, "no falloff lives a million frames"},
	    {GroundDecalKind::Plate, 1.0f, 0.0f, 0.0f, 1000001, true, "and not one more"},
	    {GroundDecalKind::Lua, 1.0f, 0.1f, 0.0f, 100000, false, "Lua decals never age"},
	    {GroundDecalKind::None, 1.0f, 0.0f, 0.0f, 0, true, "a removed decal is always dead"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		GroundDecal d = MakeDecal(c.kind, 1);
		d.alpha = c.alpha;
		d.alphaFalloff = c.falloff;
		d.createFrameMax = c.created;
		EXPECT_EQ(d.IsExpired(c.frame), c.expired);
	}
}

TEST(GroundDecalHandlerData, IdsReuseTheLastFreedFirstWithinTwentyFourBits)
{
	CGroundDecalHandlerData data;
	EXPECT_EQ(data.GetNextId(), 1u);
	EXPECT_EQ(data.GetNextId(), 2u);
	EXPECT_EQ(data.GetNextId(), 3u);
	// Freed ids are taken from the back of the list before the counter moves, so 3 comes first,
	// then 2, and only then does the counter go on from 3 to 4.
	data.freeIds = {2, 3};
	EXPECT_EQ(data.GetNextId(), 3u);
	EXPECT_EQ(data.GetNextId(), 2u);
	EXPECT_EQ(data.GetNextId(), 4u);

	// nextId holds the last id handed out, not the one to come. One step below the mask therefore
	// still yields the mask itself; after that the answer is 0, which stands for no id, and the
	// counter stays put instead of wrapping.
	data.nextId = GroundDecal::IdMask - 1;
	EXPECT_EQ(data.GetNextId(), GroundDecal::IdMask);
	EXPECT_EQ(data.GetNextId(), 0u) << "past 24 bits an id would alias a live decal";
	EXPECT_EQ(data.nextId, GroundDecal::IdMask);
}

class GroundDecalSaveTest : public testing::Test {
protected:
	static LoadedData RoundTrip(CGroundDecalHandlerData& source) { return Load(creg_test::SavePackage(source)); }
};

TEST_F(GroundDecalSaveTest, EveryFieldComesBackBitForBit)
{
	CGroundDecalHandlerData source;
	for (std::uint32_t i = 1; i <= 3; ++i)
		source.AppendDecal(PatternDecal(i));
	source.nextId = 7;
	source.freeIds = {5, 4, 6};
	source.unitMinMaxHeights[12] = {-3.5f, 8.25f};
	// With the marks cleared before saving, the full upload expected of the loaded block has to
	// come from loading and not from flags that were saved.
	source.decalsUpdateList.ResetNeedUpdateAll();

	const LoadedData loaded = RoundTrip(source);
	ASSERT_NE(loaded, nullptr);
	ASSERT_EQ(loaded->decals.size(), source.decals.size());
	for (std::size_t i = 0; i < source.decals.size(); ++i)
		EXPECT_EQ(std::memcmp(&loaded->decals[i], &source.decals[i], sizeof(GroundDecal)), 0) << "decal " << i;
	EXPECT_EQ(loaded->nextId, 7u);
	EXPECT_EQ(loaded->freeIds, (std::vector<std::uint32_t>{5, 4, 6})) << "the reuse order is kept";
	// The size is checked before the lookup because indexing a missing id would insert it and hide
	// the loss. Id 2 was appended second, hence position 1.
	EXPECT_EQ(loaded->idToPos.size(), 3u);
	EXPECT_EQ(loaded->idToPos[2], 1u);
	EXPECT_EQ(loaded->unitMinMaxHeights[12].max, 8.25f);
	EXPECT_TRUE(loaded->decalsUpdateList.NeedUpdateAll()) << "a loaded list is uploaded whole";
	for (std::size_t i = 0; i < loaded->decals.size(); ++i)
		EXPECT_TRUE(loaded->decalsUpdateList.IsMarked(i));
}

TEST_F(GroundDecalSaveTest, EmptyListIsACountOfZero)
{
	CGroundDecalHandlerData empty;
	CGroundDecalHandlerData one;
	one.AppendDecal(MakeDecal(GroundDecalKind::Lua, 1));
	// Emptying the id index and the marks leaves these fields as they are in the empty block, so
	// the scan below is not stopped by them.
	one.idToPos.clear();
	one.decalsUpdateList.Clear();
	const creg_test::Bytes none = creg_test::SavePackage(empty);
	const creg_test::Bytes some = creg_test::SavePackage(one);
	// Integers travel as LEB128 numbers: the empty list is its count 0 and nothing else.
	const std::uint32_t start = creg_test::DataStart(none);
	std::size_t firstDifference = start;
	while (firstDifference < none.size() && none[firstDifference] == some[firstDifference])
		++firstDifference;
	// Guards the two reads below: if the scan ran to the end of none without a difference,
	// indexing there would be out of range.
	ASSERT_LT(firstDifference, none.size());
	EXPECT_EQ(none[firstDifference], 0x00);
	EXPECT_EQ(some[firstDifference], 0x01);
	const LoadedData loaded = Load(none);
	ASSERT_NE(loaded, nullptr);
	EXPECT_TRUE(loaded->decals.empty());
}

TEST_F(GroundDecalSaveTest, OwnersKeepTheirAlternativeAndGhostsAreNotReadBack)
{
	CGroundDecalHandlerData source;
	source.AppendDecal(MakeDecal(GroundDecalKind::Plate, 1));
	source.AppendDecal(MakeDecal(GroundDecalKind::Plate, 2));
	// Any distinct address will do for a ghost here, since it is only a key. The static_cast on
	// the null below picks the solid object alternative of the owner, which a bare nullptr would
	// leave open.
	const auto* ghost = reinterpret_cast<const GhostSolidObject*>(&source);
	source.decalOwners.emplace(CGroundDecalHandlerData::DecalOwner(ghost), 1);
	source.decalOwners.emplace(CGroundDecalHandlerData::DecalOwner(static_cast<const CSolidObject*>(nullptr)), 0);

	const creg_test::Bytes bytes = creg_test::SavePackage(source);
	// The same two decals without owners, so the difference in size is the owner entries alone:
	// two entries of three one-byte numbers make 6 bytes. The entry count takes one byte whether
	// it is 0 or 2.
	CGroundDecalHandlerData plain;
	plain.AppendDecal(MakeDecal(GroundDecalKind::Plate, 1));
	plain.AppendDecal(MakeDecal(GroundDecalKind::Plate, 2));
	// Per entry three numbers: the alternative, a null reference (neither is a saved object) and the position.
	EXPECT_EQ(bytes.size(), creg_test::SavePackage(plain).size() + 2 * 3);
	const LoadedData loaded = Load(bytes);
	ASSERT_NE(loaded, nullptr);
	EXPECT_TRUE(loaded->decalOwners.empty()) << "a ghost does not outlive the save, a null owner owns nothing";
}

TEST_F(GroundDecalSaveTest, PostLoadDropsPositionsOutsideTheList)
{
	CGroundDecalHandlerData data;
	data.AppendDecal(MakeDecal(GroundDecalKind::Lua, 1));
	// The list holds one decal, so position 0 is the only valid one: the index entry at 5 and the
	// owner at 3 must both go. Together with the two extra flags below, the update list has three
	// flags for that one decal and has to shrink to one.
	data.idToPos[9] = 5;
	data.decalOwners.emplace(CGroundDecalHandlerData::DecalOwner(reinterpret_cast<const CSolidObject*>(&data)), 3);
	data.decalsUpdateList.EmplaceBackUpdate();
	data.decalsUpdateList.EmplaceBackUpdate();
	data.PostLoad();
	EXPECT_EQ(data.idToPos.size(), 1u);
	EXPECT_TRUE(data.decalOwners.empty());
	EXPECT_EQ(data.decalsUpdateList.Size(), 1u) << "one flag per decal";
	EXPECT_TRUE(data.decalsUpdateList.NeedUpdateAll());
}

// A saved game's drawing package holds the scars, tracks and Lua decals with their ids; the
// plates the loaded objects laid again stay, with ids of their own; nothing of the game's
// package is named.
TEST_F(GroundDecalSaveTest, TheDrawnPackageKeepsScarsTracksAndLuaDecalsAndTheLivePlates)
{
	CGroundDecalHandlerData saving;
	// The two addresses stand for game objects and only need to differ. The building is used again
	// as owner in the loading block, which ties the plate laid there to the same key.
	const CSolidObject* building = reinterpret_cast<const CSolidObject*>(&saving);
	const CSolidObject* tank = reinterpret_cast<const CSolidObject*>(&saving.decals);
	for (const std::uint32_t kind : {GroundDecalKind::Explosion, GroundDecalKind::Plate, GroundDecalKind::Track,
	                                 GroundDecalKind::Lua, GroundDecalKind::Explosion})
		saving.AppendDecal(MakeDecal(kind, saving.GetNextId()));
	// Killed after it was appended, so it still carries id 5. The package must leave the record
	// out yet give its id back.
	saving.decals[4].SetKind(GroundDecalKind::None);
	saving.decals[0].rot = 0.5f;
	saving.decalOwners.emplace(CGroundDecalHandlerData::DecalOwner(building), 1);
	saving.decalOwners.emplace(CGroundDecalHandlerData::DecalOwner(tank), 2);
	saving.unitMinMaxHeights[12] = {-3.5f, 8.25f};
	saving.freeIds = {9};
	const std::string package = saving.SaveDrawnPackage();

	// The loading game: its render events laid the building's plate again.
	CGroundDecalHandlerData loading;
	// The new block hands this plate id 1, which the saved scar also has. Loading must therefore
	// renumber the plate: the saved free list {9} gains 2 from the saved plate and 5 from the dead
	// scar, and the plate takes the last, 5.
	loading.AppendDecal(MakeDecal(GroundDecalKind::Plate, loading.GetNextId()));
	loading.decals[0].alpha = 0.75f;
	loading.decalOwners.emplace(CGroundDecalHandlerData::DecalOwner(building), 0);
	// Clears the mark left by the append, so the marks checked below can only come from the load.
	loading.decalsUpdateList.ResetNeedUpdateAll();
	loading.LoadDrawnPackage(package);

	ASSERT_EQ(loading.decals.size(), 4u);
	const struct {
		std::uint32_t kind;
		std::uint32_t id;
	} expected[] = {
	    {GroundDecalKind::Explosion, 1},
	    {GroundDecalKind::Track, 3},
	    {GroundDecalKind::Lua, 4},
	    {GroundDecalKind::Plate, 5},
	};
	for (std::size_t i = 0; i < 4; ++i) {
		SCOPED_TRACE(i);
		EXPECT_EQ(loading.decals[i].GetKind(), expected[i].kind);
		EXPECT_EQ(loading.decals[i].GetId(), expected[i].id);
		EXPECT_EQ(loading.idToPos[expected[i].id], i);
		EXPECT_TRUE(loading.decalsUpdateList.IsMarked(i));
	}
	EXPECT_EQ(loading.decals[0].rot, 0.5f) << "the scar as it was";
	EXPECT_EQ(loading.decals[3].alpha, 0.75f) << "the plate as the loaded game laid it";
	EXPECT_EQ(loading.decalOwners.size(), 1u) << "the track's chain ended with the save";
	// The saved records come first and the live plate is put behind them, so the building's entry
	// must be moved from position 0 to 3 along with its record.
	EXPECT_EQ(loading.FindOwnerEntry(CGroundDecalHandlerData::DecalOwner(building)), std::optional<std::size_t>(3));
	EXPECT_EQ(loading.nextId, 5u);
	EXPECT_EQ(loading.freeIds, (std::vector<std::uint32_t>{9, 2}))
	    << "the saved plate's and the dead scar's ids came free; the plate laid again took the last";
	EXPECT_EQ(loading.unitMinMaxHeights[12].max, 8.25f);
	EXPECT_EQ(loading.CountLive(GroundDecalKind::Explosion), 1u);

	CGroundDecalHandlerData untouched;
	untouched.AppendDecal(MakeDecal(GroundDecalKind::Lua, untouched.GetNextId()));
	// Half a package must throw before the block is touched; a load that filled the fields as it
	// read would leave a mixture of both games.
	EXPECT_THROW(untouched.LoadDrawnPackage(package.substr(0, package.size() / 2)), content_error);
	EXPECT_EQ(untouched.decals.size(), 1u) << "a damaged package changes nothing";
}

class GroundDecalCompactionTest : public testing::Test {
protected:
	/// `count` scars made at frame 0 with a 150-frame fade, except those listed as kept.
	void Fill(std::size_t count)
	{
		// The compaction threshold follows the reserved capacity, not the size: 65536 / 64 = 1024
		// decals. Without this reservation the thresholds the tests rely on would not hold.
		data.decals.reserve(65536);
		for (std::size_t i = 0; i < count; ++i) {
			// These are plates with no falloff, so none expires at the frames used here until a
			// test changes it. In a fresh block decal i gets id i + 1.
			GroundDecal d = MakeDecal(GroundDecalKind::Plate, data.GetNextId());
			data.AppendDecal(d);
		}
	}

	CGroundDecalHandlerData data;
};

TEST_F(GroundDecalCompactionTest, RemovesTheDeadKeepingOrderIdsAndOwners)
{
	Fill(1100);
	// Every tenth decal is a scar made at frame 1000 that fades in 150 frames.
	for (std::size_t i = 0; i < data.decals.size(); i += 10) {
		// Indices 0, 10, up to 1090 make 110 dead decals, which leaves 1100 - 110 = 990. At frame
		// 1200 they are 200 frames old, past their 150.
		data.decals[i].SetKind(GroundDecalKind::Explosion);
		data.decals[i].alphaFalloff = 1.0f / 150.0f;
		data.decals[i].createFrameMax = 1000.0f;
	}
	const CSolidObject* owner = reinterpret_cast<const CSolidObject*>(&data);
	// The owned decal at 15 has id 16. Two dead ones, 0 and 10, lie before it, so it ends at
	// position 13; the check below goes by id because the stored position has to change.
	data.decalOwners.emplace(CGroundDecalHandlerData::DecalOwner(owner), 15);
	const std::uint32_t ownedId = data.decals[15].GetId();

	data.CompactDecalsVector(1100);
	EXPECT_EQ(data.decals.size(), 1100u) << "1100 is not a multiple of 300";
	data.CompactDecalsVector(1200);
	ASSERT_EQ(data.decals.size(), 990u);

	// Id 0 is not handed out to a decal, so it is a valid lower bound for the first survivor,
	// which has id 2.
	std::uint32_t previous = 0;
	for (std::size_t i = 0; i < data.decals.size(); ++i) {
		const std::uint32_t id = data.decals[i].GetId();
		EXPECT_GT(id, previous) << "survivors keep their order";
		EXPECT_EQ(data.idToPos[id], i);
		previous = id;
	}
	// Checked after the loop because indexing could have added entries: 990 shows that each
	// survivor was found and that the ids of the dead are gone.
	EXPECT_EQ(data.idToPos.size(), 990u);
	ASSERT_EQ(data.decalOwners.size(), 1u);
	EXPECT_EQ(data.decals[data.decalOwners.begin()->second].GetId(), ownedId);
	EXPECT_TRUE(data.decalsUpdateList.NeedUpdateAll());
	EXPECT_EQ(data.decalsUpdateList.Size(), 990u);
	// Freed ids come back last freed first: the last dead decal was id 1091.
	EXPECT_EQ(data.GetNextId(), 1091u);
	EXPECT_EQ(data.GetNextId(), 1081u);
}

TEST_F(GroundDecalCompactionTest, SmallListsAgainstTheirReservationAreLeftAlone)
{
	Fill(1000);
	data.decals[3].SetKind(GroundDecalKind::None);
	// Frame 1200 is a multiple of 300, so the frame does not hold the pass back; only the size
	// does. The dead decal keeps its slot and its id 4, and the next id comes from the counter.
	data.CompactDecalsVector(1200);
	EXPECT_EQ(data.decals.size(), 1000u) << "1000 is below 65536 / 64";
	EXPECT_EQ(data.GetNextId(), 1001u) << "the dead decal's id is not handed out";
}

TEST_F(GroundDecalCompactionTest, LuaDeletionKillsOnlyLuaDecalsAndLeavesTheSlot)
{
	data.AppendDecal(MakeDecal(GroundDecalKind::Lua, 1));
	data.AppendDecal(MakeDecal(GroundDecalKind::Explosion, 2));
	data.decalsUpdateList.ResetNeedUpdateAll();
	// Deletion turns the record dead in place, since erasing it would shift the positions that the
	// index and the owners hold. The slot is marked so that the change is uploaded. A repeated,
	// foreign or unknown id returns false.
	EXPECT_TRUE(data.DeleteLuaDecalById(1));
	EXPECT_FALSE(data.DeleteLuaDecalById(1)) << "already deleted";
	EXPECT_FALSE(data.FindLiveDecal(1).has_value()) << "gone for lookups before any compaction";
	EXPECT_EQ(data.decals.size(), 2u);
	EXPECT_TRUE(data.decalsUpdateList.IsMarked(0));
	EXPECT_FALSE(data.DeleteLuaDecalById(2)) << "scars are not Lua's to delete";
	EXPECT_TRUE(data.decals[1].IsAlive());
	EXPECT_FALSE(data.DeleteLuaDecalById(77));
}

class GroundDecalVisibilityTest : public testing::Test {
protected:
	GroundDecalVisibilityTest()
	{
		// The team handler is global, so it is reset here and again in the destructor to keep
		// these teams out of other tests. Two ally teams are set up, each allied with itself
		// alone, and the viewer belongs to the first.
		teamHandler.ResetState();
		teamHandler.allyTeams.resize(2);
		for (int a = 0; a < 2; ++a) {
			teamHandler.allyTeams[a].allies.assign(2, false);
			teamHandler.allyTeams[a].allies[a] = true;
		}
		teamHandler.teams.resize(2);
		teamHandler.teams[0].teamAllyteam = 0;
		teamHandler.teams[1].teamAllyteam = 1;
		viewer.myTeam = 0;
		viewer.myAllyTeam = 0;
	}
	~GroundDecalVisibilityTest() override { teamHandler.ResetState(); }

	// The plate is appended first because the table stores its position. The owner must be new to
	// the table: emplace leaves an existing entry as it is.
	std::size_t AddPlate(CGroundDecalHandlerData::DecalOwner owner)
	{
		const std::size_t pos = data.AppendDecal(MakeDecal(GroundDecalKind::Plate, data.GetNextId()));
		data.decalOwners.emplace(owner, pos);
		return pos;
	}
	void Update()
	{
		// Drops the marks from appending and from earlier passes, so whatever is marked afterwards
		// was changed by this pass.
		data.decalsUpdateList.ResetNeedUpdateAll();
		data.UpdateDecalsVisibility(viewer, 0.0f);
	}

	CGroundDecalHandlerData data;
	SDecalViewer viewer;
};

TEST_F(GroundDecalVisibilityTest, UnitPlatesFollowSightBuildProgressAndIcons)
{
	struct Case {
		std::uint8_t los;
		float progress;
		std::uint8_t drawFlag;
		bool fullView;
		float expected;
		const char* why;
	};
	const Case cases[] = {
	    {CUnit::LOS_INLOS, 0.5f, 0, false, 0.5f, "in sight under construction: its progress"},
	    {0, 1.0f, 0, false, 0.0f, "out of sight"},
	    {0, 1.0f, 0, true, 1.0f, "full view sees it"},
	    {CUnit::LOS_PREVLOS, 1.0f, 0, false, 0.0f, "seen before, a ghosted building"},
	    {CUnit::LOS_INLOS, 1.0f, 0x80, false, 0.0f, "drawn only as an icon"},
	    {CUnit::LOS_INLOS, 1.7f, 0, false, 1.0f, "progress clamps to 1"},
	};
	const CDrawSwitchStandIn drawers;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CUnit unit;
		unit.StoreLosStatus(0, c.los);
		unit.buildProgress = c.progress;
		drawers.units.flags[unit.id] = c.drawFlag;
		// Every round makes a new unit, so the table must forget the previous one before the next
		// pass would follow its pointer.
		data.decals.clear();
		data.decalOwners.clear();
		data.decalsUpdateList.Clear();
		const std::size_t pos = AddPlate(static_cast<const CSolidObject*>(&unit));
		// Starts the plate at least 0.5 away from the expected value. A start near it would count
		// as too small a change, and neither the new value nor the mark would appear.
		data.decals[pos].visMult = (c.expected > 0.5f) ? 0.0f : 1.0f;
		viewer.spectatingFullView = c.fullView;
		Update();
		EXPECT_FLOAT_EQ(data.decals[pos].visMult, c.expected);
		EXPECT_TRUE(data.decalsUpdateList.IsMarked(pos));
	}
}

TEST_F(GroundDecalVisibilityTest, SmallFeatureChangesAreNotUploaded)
{
	CFeature feature;
	feature.alwaysVisible = true;
	const std::size_t pos = AddPlate(static_cast<const CSolidObject*>(&feature));
	// The change is measured against the stored visMult, not against the last drawAlpha. 0.96
	// leaves 1.0 in place, so 0.94 differs from it by 0.06 and is written, although it is only
	// 0.02 from the value before. Slow fades thus add up and are not lost.
	feature.drawAlpha = 0.96f;
	Update();
	EXPECT_FLOAT_EQ(data.decals[pos].visMult, 1.0f) << "0.04 is not worth an upload";
	EXPECT_FALSE(data.decalsUpdateList.NeedUpdate());
	feature.drawAlpha = 0.94f;
	Update();
	EXPECT_FLOAT_EQ(data.decals[pos].visMult, 0.94f);
	EXPECT_TRUE(data.decalsUpdateList.IsMarked(pos));
}

// The pass keeps its order of the owners between frames; whatever the table does in
// between, only its current entries are visited.
TEST_F(GroundDecalVisibilityTest, PlatesFollowTheOwnerTableAsItChangesBetweenPasses)
{
	CFeature kept, dropped, added, moved;
	for (CFeature* f : {&kept, &dropped, &added, &moved})
		f->alwaysVisible = true;
	const std::size_t k = AddPlate(static_cast<const CSolidObject*>(&kept));
	const std::size_t d = AddPlate(static_cast<const CSolidObject*>(&dropped));
	const std::size_t m = AddPlate(static_cast<const CSolidObject*>(&moved));
	Update();
	EXPECT_FALSE(data.decalsUpdateList.NeedUpdate()) << "all at 1 already";

	// One owner leaves and one comes, so the table again has three entries. Noticing changes by
	// the size alone would miss this and keep visiting the dropped owner.
	data.decalOwners.erase(CGroundDecalHandlerData::DecalOwner(static_cast<const CSolidObject*>(&dropped)));
	const std::size_t a = AddPlate(static_cast<const CSolidObject*>(&added));
	// the moved owner's plate is now another record
	const std::size_t m2 = data.AppendDecal(MakeDecal(GroundDecalKind::Plate, data.GetNextId()));
	data.decalOwners[CGroundDecalHandlerData::DecalOwner(static_cast<const CSolidObject*>(&moved))] = m2;
	for (CFeature* f : {&kept, &dropped, &added, &moved})
		f->drawAlpha = 0.5f;
	Update();
	EXPECT_FLOAT_EQ(data.decals[k].visMult, 0.5f);
	EXPECT_FLOAT_EQ(data.decals[a].visMult, 0.5f);
	EXPECT_FLOAT_EQ(data.decals[m2].visMult, 0.5f);
	EXPECT_FLOAT_EQ(data.decals[d].visMult, 1.0f) << "no longer owned: left alone";
	EXPECT_FLOAT_EQ(data.decals[m].visMult, 1.0f) << "its owner's plate moved on";

	data.decalOwners.clear();
	kept.drawAlpha = 0.0f;
	Update();
	EXPECT_FLOAT_EQ(data.decals[k].visMult, 0.5f) << "an emptied table visits nothing";
}

// Enough owners for the pass to learn their kinds ahead of the plate it is at: units and
// features mixed, each plate with a value of its own, again after their objects change.
TEST_F(GroundDecalVisibilityTest, LongMixedOwnerListsGiveEachPlateItsOwnersValue)
{
	constexpr int Count = 40;
	// Held by pointer so that the objects keep their addresses while the vectors grow; the owner
	// table stores those addresses.
	std::vector<std::unique_ptr<CUnit>> units;
	std::vector<std::unique_ptr<CFeature>> features;
	std::vector<std::size_t> plates;
	for (int i = 0; i < Count; ++i) {
		if (i % 3 == 1) {
			auto& unit = units.emplace_back(std::make_unique<CUnit>());
			unit->StoreLosStatus(0, CUnit::LOS_INLOS);
			plates.push_back(AddPlate(static_cast<const CSolidObject*>(unit.get())));
		} else {
			auto& feature = features.emplace_back(std::make_unique<CFeature>());
			feature->alwaysVisible = true;
			plates.push_back(AddPlate(static_cast<const CSolidObject*>(feature.get())));
		}
		data.decals[plates.back()].visMult = 0.0f;
	}
	for (const float base : {0.1f, 0.4f}) {
		SCOPED_TRACE(base);
		// The 13 units get base to base + 0.06 and the 27 features base + 0.2 to base + 0.33. The
		// ranges do not meet, so a plate given the wrong kind or a neighbour's value fails, and
		// between the rounds each value moves by 0.3, well past the smallest change that is
		// stored.
		for (std::size_t u = 0; u < units.size(); ++u)
			units[u]->buildProgress = base + 0.005f * float(u);
		for (std::size_t f = 0; f < features.size(); ++f)
			features[f]->drawAlpha = base + 0.2f + 0.005f * float(f);
		Update();
		std::size_t u = 0, f = 0;
		// Walks the plates in the order they were made; u and f advance only for their own kind
		// and so match the indices used above.
		for (int i = 0; i < Count; ++i) {
			const float want = (i % 3 == 1) ? base + 0.005f * float(u++) : base + 0.2f + 0.005f * float(f++);
			EXPECT_FLOAT_EQ(data.decals[plates[size_t(i)]].visMult, want) << "plate " << i;
		}
	}
}

// The pass keeps its order until the table changes: each way of changing it, alone between
// two passes, must reach the next pass.
TEST_F(GroundDecalVisibilityTest, EveryKindOfChangeToTheOwnerTableReachesTheNextPass)
{
	using Owner = CGroundDecalHandlerData::DecalOwner;
	CFeature first, second, third;
	const Owner a(static_cast<const CSolidObject*>(&first));
	const Owner b(static_cast<const CSolidObject*>(&second));
	const Owner c(static_cast<const CSolidObject*>(&third));
	struct Case {
		/// Changes the table of plates 0 (a) and 1 (b); record 2 is a plate nobody owns yet.
		void (*change)(CGroundDecalHandlerData& data, const Owner& a, const Owner& b, const Owner& c);
		bool plates[3];
		const char* why;
	};
	// The flags tell which of the three records should follow an owner after the change. For
	// "moved on", b goes from record 1 to record 2, so record 1 keeps 1.0 and record 2 takes 0.5.
	const Case cases[] = {
	    {[](auto& data, auto&, auto&, auto& c) { data.decalOwners.emplace(c, 2); }, {true, true, true}, "emplaced"},
	    {[](auto& data, auto&, auto& b, auto&) { data.decalOwners.erase(b); }, {true, false, false}, "erased"},
	    {[](auto& data, auto&, auto& b, auto&) { data.decalOwners.erase(data.decalOwners.find(b)); },
	     {true, false, false},
	     "erased at its place"},
	    {[](auto& data, auto&, auto& b, auto&) { data.decalOwners[b] = 2; }, {true, false, true}, "moved on"},
	    {[](auto& data, auto&, auto&, auto& c) { data.decalOwners[c] = 2; }, {true, true, true}, "added by index"},
	    {[](auto& data, auto&, auto&, auto&) { data.decalOwners.clear(); }, {false, false, false}, "emptied"},
	};
	for (const Case& k : cases) {
		SCOPED_TRACE(k.why);
		data.decals.clear();
		data.decalOwners.clear();
		data.decalsUpdateList.Clear();
		for (CFeature* f : {&first, &second, &third}) {
			f->alwaysVisible = true;
			f->drawAlpha = 1.0f;
		}
		AddPlate(a);
		AddPlate(b);
		data.AppendDecal(MakeDecal(GroundDecalKind::Plate, data.GetNextId()));
		// Lets the pass settle its order before the change. Without it the second pass would meet
		// the table for the first time, and a missed change would go unnoticed.
		Update();
		k.change(data, a, b, c);
		for (CFeature* f : {&first, &second, &third})
			f->drawAlpha = 0.5f;
		Update();
		for (std::size_t pos = 0; pos < 3; ++pos)
			EXPECT_FLOAT_EQ(data.decals[pos].visMult, k.plates[pos] ? 0.5f : 1.0f) << "record " << pos;
	}
}

// Whatever happened to the table between two passes, the next pass gives every record the
// value of the owner the table names for it: a few owners trading plates, one taken out and
// put back twice, more owners changed than the table lists, the table cleared and refilled.
TEST_F(GroundDecalVisibilityTest, EveryRecordFollowsItsOwnerAfterAnySeriesOfChanges)
{
	using Owner = CGroundDecalHandlerData::DecalOwner;
	constexpr std::size_t Count = 300;
	std::vector<std::unique_ptr<CFeature>> features;
	for (std::size_t i = 0; i < Count; ++i) {
		features.push_back(std::make_unique<CFeature>());
		features.back()->alwaysVisible = true;
		AddPlate(static_cast<const CSolidObject*>(features.back().get()));
	}
	const auto owner = [&features](std::size_t i) {
		return Owner(static_cast<const CSolidObject*>(features[i].get()));
	};
	const auto tradePlates = [&](std::size_t i, std::size_t j) {
		// Both positions are read before either is written, as the first write would destroy the
		// second value. The early return matters too: indexing an absent owner would insert it.
		const std::optional<std::size_t> pi = data.FindOwnerEntry(owner(i));
		const std::optional<std::size_t> pj = data.FindOwnerEntry(owner(j));
		if (!pi || !pj)
			return;
		data.decalOwners[owner(i)] = *pj;
		data.decalOwners[owner(j)] = *pi;
	};
	struct Step {
		std::function<void()> change;
		const char* why;
	};
	const Step steps[] = {
	    {[] {}, "unchanged"},
	    {[&] {
		     // Owner 250 takes part twice, so the trades chain: owner 3 ends on plate 250, owner
		     // 250 on plate 99 and owner 99 on plate 3.
		     tradePlates(3, 250);
		     tradePlates(17, 18);
		     tradePlates(250, 99);
	     },
	     "a few owners trade plates"},
	    {[&] {
		     // Owner 40 shares plate 41 for a moment and ends where it began, while owner 41 is
		     // gone. Record 41 then has no owner and must keep its value.
		     const std::size_t pos = *data.FindOwnerEntry(owner(40));
		     data.decalOwners.erase(owner(40));
		     data.decalOwners.emplace(owner(40), *data.FindOwnerEntry(owner(41)));
		     data.decalOwners.erase(owner(41));
		     data.decalOwners.erase(owner(40));
		     data.decalOwners.emplace(owner(40), pos);
	     },
	     "one taken out and put back twice, one dropped"},
	    {[&] {
		     // Owner 41 was dropped in the step before, so the pair 40 and 41 is skipped and the
		     // other 149 pairs trade.
		     for (std::size_t i = 0; i + 1 < Count; i += 2)
			     tradePlates(i, i + 1);
	     },
	     "more owners changed than are listed"},
	    {[&] {
		     // A hundred owners return, each on a record of its own: with i a multiple of 3, (i *
		     // 7) % 300 does not repeat, for example 45 goes to 315 % 300 = 15. The other 200
		     // records stay without an owner.
		     data.decalOwners.clear();
		     for (std::size_t i = 0; i < Count; i += 3)
			     data.decalOwners.emplace(owner(i), (i * 7) % Count);
	     },
	     "cleared and refilled"},
	};
	Update();
	for (std::size_t s = 0; s < std::size(steps); ++s) {
		SCOPED_TRACE(steps[s].why);
		steps[s].change();
		// the phases lie apart by more than the smallest change worth an upload
		const float phase = (s % 2 == 0) ? 0.5f : 0.1f;
		for (std::size_t i = 0; i < Count; ++i)
			features[i]->drawAlpha = phase + 0.001f * float(i);
		// Records without an owner have no source to compare with, so their values from before the
		// pass are kept to show that it left them alone.
		std::vector<float> before(Count);
		for (std::size_t pos = 0; pos < Count; ++pos)
			before[pos] = data.decals[pos].visMult;
		Update();
		std::vector<bool> owned(Count, false);
		for (std::size_t i = 0; i < Count; ++i) {
			// The table itself says who owns what, so the check holds for any series of changes
			// and a new step needs no list of expected values.
			if (const std::optional<std::size_t> pos = data.FindOwnerEntry(owner(i))) {
				owned[*pos] = true;
				EXPECT_FLOAT_EQ(data.decals[*pos].visMult, features[i]->drawAlpha) << "owner " << i;
			}
		}
		for (std::size_t pos = 0; pos < Count; ++pos) {
			if (!owned[pos]) {
				EXPECT_FLOAT_EQ(data.decals[pos].visMult, before[pos]) << "record " << pos << " has no owner";
			}
		}
	}
}

TEST_F(GroundDecalVisibilityTest, GhostPlatesCarryTheirAllianceInTheSign)
{
	const auto* allied = reinterpret_cast<const GhostSolidObject*>(&teamHandler);
	const auto* enemy = reinterpret_cast<const GhostSolidObject*>(&viewer);
	// The ghosts are made-up addresses, so their teams must be found through this table. Team 0 is
	// the viewer's own and team 1 is not allied with it.
	data.ghostTeams[allied] = 0;
	data.ghostTeams[enemy] = 1;
	const std::size_t a = AddPlate(allied);
	const std::size_t e = AddPlate(enemy);
	// Given the sign of an ally on purpose, so the pass has to turn it: an allied ghost is
	// negative, another one positive. Only the sign may change, so -0.5 becomes 0.5 and not 1.
	data.decals[e].visMult = -0.5f;
	Update();
	EXPECT_FLOAT_EQ(data.decals[a].visMult, -1.0f);
	EXPECT_FLOAT_EQ(data.decals[e].visMult, 0.5f) << "the magnitude stays";
	Update();
	EXPECT_FALSE(data.decalsUpdateList.NeedUpdate()) << "signs already right: nothing to upload";
}
