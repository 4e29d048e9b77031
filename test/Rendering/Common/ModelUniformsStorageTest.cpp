/*
 * Checks the per-object uniform store: the layout of one record, the handing out of slots and the
 * spread of the hash that finds them. An object's address is the key to a slot number, and that
 * number indexes the data array. Slot 0 belongs to no object and is the answer when a lookup
 * fails. Changes to a slot are reported to an update list, which the test attaches before Init.
 */
#include "Rendering/Common/ModelUniformsStorage.h"

#include "Rendering/GL/UpdateListMarks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

TEST(ModelUniformData, GlslDefinitionForBindingOne)
{
	ModelUniformData::SetGLSLDefinition(1);
	EXPECT_EQ(ModelUniformData::glslDefinition, "layout(std140, binding = 1) readonly buffer ModelUniformData {\n"
	                                            "\tuint composite1;\n"
	                                            "\tuint composite2;\n"
	                                            "\tuint unused4;\n"
	                                            "\tuint unused5;\n"
	                                            "\tfloat maxHealth;\n"
	                                            "\tfloat health;\n"
	                                            "\tfloat unused6;\n"
	                                            "\tfloat unused7;\n"
	                                            "\tvec4 drawPos;\n"
	                                            "\tvec4 speed;\n"
	                                            "\tvec4 userDefined[4];\n"
	                                            "};\n");
	// the registered offsets are the std140 offsets of the block
	std::map<std::string, std::uint32_t> offsets;
	// Four 4-byte values fill each 16-byte row, so maxHealth starts at 16 and drawPos at 32. Each
	// vec4 takes 16 more, which puts speed at 48 and userDefined at 64.
	for (const creg::Class::Member& m : ModelUniformData::creg_class.members)
		offsets[m.name] = m.offset;
	EXPECT_EQ(offsets["maxHealth"], 16u);
	EXPECT_EQ(offsets["drawPos"], 32u);
	EXPECT_EQ(offsets["speed"], 48u);
	EXPECT_EQ(offsets["userDefined"], 64u);
}

TEST(ModelUniformsStorage, SlotsAreZeroedAndReusedLastInFirstOut)
{
	ModelUniformsStorage store;
	CUpdateListMarks marks;
	store.SetUpdateMarks(&marks);
	store.Init();
	// Made-up addresses are enough, since the store uses the pointers only as keys here and they
	// must never be dereferenced.
	const auto* a = reinterpret_cast<const CWorldObject*>(0x10);
	const auto* b = reinterpret_cast<const CWorldObject*>(0x20);
	const auto* c = reinterpret_cast<const CWorldObject*>(0x30);
	const auto* d = reinterpret_cast<const CWorldObject*>(0x40);
	EXPECT_EQ(store.AddObject(a), 1u);
	EXPECT_EQ(store.AddObject(b), 2u);
	EXPECT_EQ(store.AddObject(a), 1u) << "adding again keeps the slot";
	store.GetObjUniformsArray(a).health = 5.0f;
	store.GetObjUniformsArray(b).health = 6.0f;

	// Empties the marks left by adding and writing, so that a mark on slot 1 afterwards can only
	// come from the deletion.
	marks.list.ConsumeUpdates();
	// Slot 1 is freed first and slot 2 second, so c receives 2 and d receives 1.
	store.DelObject(a);
	store.DelObject(b);
	EXPECT_TRUE(marks.list.IsMarked(1));
	EXPECT_EQ(store.GetData()[1].health, 0.0f);
	EXPECT_EQ(store.GetData()[2].health, 0.0f);
	EXPECT_EQ(store.AddObject(c), 2u) << "the slot freed last comes back first";
	EXPECT_EQ(store.AddObject(d), 1u);
	EXPECT_EQ(store.GetObjUniformsArray(d).health, 0.0f);

	store.DelObject(a); // has no slot any more: nothing changes
	EXPECT_EQ(store.GetObjOffset(c), 2u);
	const ModelUniformsStorage& constStore = store;
	EXPECT_EQ(constStore.GetObjOffset(a), 0u) << "const lookups give slot 0 and add nothing";
	// Slot 0 plus the two reused ones: neither the repeated deletion nor the failed lookup made
	// the store grow.
	EXPECT_EQ(store.Size(), 3u);

	store.Kill();
	// After Kill no slot can be given out, and the answer is again 0.
	EXPECT_EQ(store.AddObject(c), 0u);
}

TEST(ModelUniformsStorage, ObjectAddressesOfEveryAlignmentSpreadOverTheTable)
{
	// Objects of one class sit at one stride in memory; a table of 16384 buckets
	// indexes by the hash's low 14 bits. 8192 addresses hashed at random fill
	// about 79% as many distinct buckets; the addresses as they are fill as few
	// as 4 at a 4 KiB stride, and lookups then walk long runs of full buckets.
	constexpr std::size_t count = 8192;
	constexpr std::size_t mask = 16384 - 1;
	const ModelUniformsStorage::ObjectHash hash;
	// At strides of 65536 and above the low 14 bits of the raw addresses are all the same, so
	// without mixing each object would land in one bucket.
	for (const std::uintptr_t stride : {std::uintptr_t(16), std::uintptr_t(1648), std::uintptr_t(4096),
	                                    std::uintptr_t(1) << 16, std::uintptr_t(1) << 21}) {
		SCOPED_TRACE(stride);
		std::vector<bool> used(mask + 1);
		std::size_t distinct = 0;
		for (std::size_t i = 0; i < count; ++i) {
			const std::uintptr_t address = 0x7F3A00000000u + i * stride;
			const std::size_t bucket = hash(reinterpret_cast<const CWorldObject*>(address)) & mask;
			distinct += used[bucket] ? 0 : 1;
			used[bucket] = true;
		}
		// The bound is 5734 of 8192 buckets, a little below the 79% expected of random hashing, so
		// chance variation doesn't fail it.
		EXPECT_GE(distinct, count * 7 / 10);
	}
}
