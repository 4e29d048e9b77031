/*
 * Checks colour maps: parsing definitions, sampling between colours, sharing equal maps, the
 * limits of the store, and saving and loading it. The store is static, so the fixture resets it
 * before and after each test, and map pointers can be compared to see whether two definitions gave
 * the same map. Tests that need images mount them in a small archive of their own. The save tests
 * write the store together with a root object that points into it, clear it, load it back and
 * compare maps, pointers and names.
 */
#include "Rendering/Textures/ColorMap.h"

#include "System/Exceptions.h"
#include "System/FileSystem/VFSTestUtil.h"
#include "System/creg/ISerializer.h"
#include "System/creg/Serializer.h"
#include "TexturesTestEnv.h"

#include <IL/il.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {
// Returns ints so that a failing comparison prints numbers.
std::vector<int> Sample(const CColorMap* map, float pos)
{
	std::uint8_t c[4];
	map->GetColor(c, pos);
	return {c[0], c[1], c[2], c[3]};
}

/// Raw values of the i-th of up to 65536 maps that differ in their bytes.
std::vector<float> DistinctValues(int i)
{
	// The added half keeps the product with 255 clear of whole numbers, so truncation gives the
	// intended byte despite float rounding. For i = 300 the bytes are 44 here and 1 for hi.
	const float lo = (float(i % 256) + 0.5f) / 255.0f;
	const float hi = (float(i / 256) + 0.5f) / 255.0f;
	return {lo, hi, 0, 1, 1, 1, lo, 1};
}

// Three colours, stored after truncation as 255, 255, 255, 25, then 6, 6, 6, 25, then zeros.
const char* const Flame = "1.0 1.0 1.0 0.1 0.025 0.025 0.025 0.10 0.0 0.0 0.0 0.0";

/// A saved game's root as far as colour maps go: the store, then objects pointing into it.
struct SColorMapSaveRoot {
	CR_DECLARE_STRUCT(SColorMapSaveRoot)
	CColorMap* held = nullptr;
	CColorMap* overflow = nullptr;
	void Serialize(creg::ISerializer* s)
	{
		// Saving and loading both run through here, so the order of these three calls is the
		// layout of the data.
		CColorMap::SerializeColorMaps(s);
		s->SerializeObjectPtr(reinterpret_cast<void**>(&held), &CColorMap::creg_class);
		s->SerializeObjectPtr(reinterpret_cast<void**>(&overflow), &CColorMap::creg_class);
	}
};

/// The root a package load made, released the way the registry allocated it.
struct SLoadedRoot {
	// Takes ownership. Copying is forbidden because two owners would delete the same root twice.
	explicit SLoadedRoot(void* root) : ptr(static_cast<SColorMapSaveRoot*>(root)) {}
	~SLoadedRoot() { SColorMapSaveRoot::creg_class.DeleteInstance(ptr); }
	SLoadedRoot(const SLoadedRoot&) = delete;
	SLoadedRoot& operator=(const SLoadedRoot&) = delete;
	SColorMapSaveRoot* operator->() const { return ptr; }
	SColorMapSaveRoot* get() const { return ptr; }
	SColorMapSaveRoot* ptr;
};

/// Reads every integer as `value`: a store whose count is whatever a damaged file says.
class CCountReader : public creg::ISerializer {
public:
	explicit CCountReader(std::uint64_t v) : value(v) {}
	// Reporting a read sends the store down its loading path.
	bool IsWriting() override { return false; }
	void Serialize(void*, int) override {}
	// Copies the leading bytes of the 64-bit value, so byteSize must not exceed 8.
	void SerializeInt(void* data, int byteSize) override { std::memcpy(data, &value, std::size_t(byteSize)); }
	void SerializeObjectPtr(void**, creg::Class*) override {}
	void SerializeObjectInstance(void*, creg::Class*) override {}
	void AddPostLoadCallback(void (*)(void*), void*) override {}

private:
	std::uint64_t value;
};

class ColorMapTest : public CVFSTestBase {
protected:
	// Starts from an empty store, whatever an earlier test left behind.
	ColorMapTest() { CColorMap::InitStatic(); }
	~ColorMapTest() override
	{
		// Runs before the members are destroyed, so the texture pool still exists while the store
		// is reset.
		CColorMap::InitStatic();
		if (mounted)
			CVFSHandler::FreeGlobalInstance();
	}

	/// Maps "bitmaps/<name>" files of RGBA pixels (w x h) as the only game archive.
	void MountImages(const std::map<std::string, std::pair<int, std::vector<std::uint8_t>>>& images)
	{
		std::map<std::string, std::string> files;
		for (const auto& [name, image] : images) {
			const int w = image.first;
			// The height follows from the data: 12 bytes are 3 pixels, which at a width of 3 make
			// one row.
			const int h = int(image.second.size() / 4) / w;
			// The same file is reused for every image, which works because its bytes are read back
			// before the next one is written.
			const std::string path = dir.Path("img.png");
			EXPECT_TRUE(WriteImageFile(path, IL_PNG, w, h, 4, IL_RGBA, image.second));
			files["bitmaps/" + name] = ReadFileText(path);
		}
		AddDirArchive({"maps.qdd", "Maps", 1, {}}, files);
		CVFSHandler::SetGlobalInstance(new CVFSHandler());
		CVFSHandler::GetGlobalInstance()->AddArchive("Maps", false);
		// Tells the destructor that there is a global file system to free.
		mounted = true;
	}

	ScopedTexPool pool;
	bool mounted = false;
};
} // namespace

// Both pointers are marked as ignored because Serialize handles them itself.
CR_BIND(SColorMapSaveRoot)
CR_REG_METADATA(SColorMapSaveRoot, (CR_IGNORED(held), CR_IGNORED(overflow), CR_SERIALIZER(Serialize)))

TEST_F(ColorMapTest, DefinitionsSampleBetweenColours)
{
	CColorMap* redBlue = CColorMap::LoadFromDefString("1 0 0 1 0 0 1 1");
	CColorMap* flame = CColorMap::LoadFromDefString(Flame);
	struct Case {
		CColorMap* map;
		float pos;
		std::vector<int> color;
		const char* why;
	};
	// A position is spread over the gaps between colours. With three colours 0.5 * 2 = 1 hits the
	// middle one, and 0.75 * 2 = 1.5 blends it halfway with the last: 6 becomes 3, and 25 becomes
	// 12.
	const Case cases[] = {
	    {redBlue, 0.5f, {127, 0, 127, 255}, "half way from red to blue"},
	    {flame, 0.5f, {6, 6, 6, 25}, "exactly on the middle colour"},
	    {flame, 0.75f, {3, 3, 3, 12}, "half way to black"},
	    {flame, 1.0f, {0, 0, 0, 0}, "the end"},
	    {flame, 7.5f, {0, 0, 0, 0}, "beyond the end"},
	    {flame, -0.3f, {255, 255, 255, 25}, "before the start"},
	    {flame, std::nanf(""), {255, 255, 255, 25}, "NaN reads as the start"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Sample(c.map, c.pos), c.color);
	}
	// NaN must end up at a valid pair; turning it into an index unchecked would be undefined.
	EXPECT_EQ(flame->GetIndices(std::nanf("")), (std::pair<std::size_t, std::size_t>{0, 0 + 1}));
	EXPECT_EQ(CColorMap::LoadFromDefString("1 0 0 1 0 0 1 1 0.5"), redBlue) << "a ninth value is ignored";
	EXPECT_EQ(CColorMap::LoadFromDefString("1 0 0 1  0 0 1 1"), redBlue) << "the same colours, the same map";
	// Four definitions were parsed, but the last two matched an existing map.
	EXPECT_EQ(CColorMap::NumColorMaps(), 2u);

	// 1.5 * 255 = 382.5 is truncated to 382, whose low byte is 382 - 256 = 126. The negative green
	// reads as 0, and 0.1 gives 25.
	const CColorMap* wrapped = CColorMap::LoadFromDefString("1.5 -0.5 0.1 1 0 0 0 0");
	EXPECT_EQ(Sample(wrapped, 0.0f), (std::vector<int>{126, 0, 25, 255})) << "the low byte of the truncated product";
}

TEST_F(ColorMapTest, DefinitionErrorsAndLimits)
{
	// Caught by hand because the message is checked as well as the type.
	try {
		CColorMap::LoadFromDefString("1 fire.png");
		FAIL() << "one number is not a map";
	} catch (const content_error& e) {
		EXPECT_STREQ(e.what(), "[ColorMap] less than two RGBA colors specified");
	}
	EXPECT_EQ(CColorMap::NumColorMaps(), 0u);

	// 4100 numbers would be 1025 colours; a definition string stops at 4096 numbers, or 1024
	// colours.
	std::string many;
	for (int i = 0; i < 4100; ++i)
		many += (i % 2 == 0) ? "1 " : "0 ";
	EXPECT_EQ(CColorMap::LoadFromDefString(many)->GetColors().size(), 1024u);

	CLogCapture log;
	// Raw vectors have a higher limit, 4096 colours, and exceeding it is logged.
	const std::vector<float> raw(4 * 5000, 0.5f);
	EXPECT_EQ(CColorMap::LoadFromRawVector(raw.data(), raw.size())->GetColors().size(), 4096u);
	EXPECT_TRUE(LoggedText(log, "only the first 4096 are used"));
}

TEST_F(ColorMapTest, FullStoreHandsOutTheGreyOverflowMap)
{
	// The maps must differ in their stored bytes, or sharing would keep the store from filling up.
	for (int i = 0; i < 2048; ++i)
		CColorMap::LoadFromRawVector(DistinctValues(i).data(), 8);
	ASSERT_EQ(CColorMap::NumColorMaps(), 2048u);
	const CColorMap* overflow = CColorMap::LoadFromDefString("0.9 0.9 0.9 1 1 1 1 1");
	EXPECT_EQ(overflow, CColorMap::GetSlot(CColorMap::OverflowSlot));
	// The overflow map gives this grey at any position, and its indices are the largest
	// std::size_t, which callers must not use to index colours.
	EXPECT_EQ(Sample(overflow, 0.3f), (std::vector<int>{128, 128, 128, 255}));
	EXPECT_EQ(overflow->GetIndices(0.3f), (std::pair<std::size_t, std::size_t>{~std::size_t(0), ~std::size_t(0)}));
	EXPECT_EQ(CColorMap::LoadFromBitmapFile("more.png"), overflow);
}

TEST_F(ColorMapTest, BitmapMapsAreSharedByName)
{
	MountImages(
	    {{"fire.png", {3, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}}}, {"narrow.png", {1, {1, 2, 3, 4}}}});
	CColorMap* fire = CColorMap::LoadFromDefString("fire.png");
	EXPECT_EQ(fire->GetXSize(), 3);
	// 0.5 * (3 - 1) = 1 selects the middle pixel exactly.
	EXPECT_EQ(Sample(fire, 0.5f), (std::vector<int>{0, 255, 0, 255}));
	EXPECT_EQ(CColorMap::LoadFromDefString("FIRE.PNG"), fire) << "loaded once per lower-cased name";
	EXPECT_EQ(CColorMap::LoadFromBitmapFile("bitmaps\\fire.png"), fire);

	CLogCapture log;
	// A missing image does not throw; it yields a map of four transparent black colours.
	CColorMap* missing = CColorMap::LoadFromDefString("missing.png");
	EXPECT_TRUE(LoggedText(log, "[ColorMap] could not load texture from file \"bitmaps\\missing.png\""));
	EXPECT_EQ(missing->GetColors().size(), 4u);
	EXPECT_EQ(Sample(missing, 0.2f), (std::vector<int>{0, 0, 0, 0}));

	// Counted just before the refused load, so the earlier maps do not matter. The refused image
	// is a single pixel wide, leaving no second colour to blend with.
	const std::size_t before = CColorMap::NumColorMaps();
	EXPECT_THROW(CColorMap::LoadFromDefString("narrow.png"), content_error);
	EXPECT_EQ(CColorMap::NumColorMaps(), before) << "a refused file takes no slot";
}

TEST_F(ColorMapTest, SavedStoreRestoresMapsAndPointers)
{
	// Fills the store, so that the definition loaded below lands in the overflow slot and that
	// pointer is covered too.
	for (int i = 0; i < 2048; ++i)
		CColorMap::LoadFromRawVector(DistinctValues(i).data(), 8);
	SColorMapSaveRoot root;
	root.held = CColorMap::GetSlot(5);
	root.overflow = CColorMap::LoadFromDefString("0.3 0.3 0.3 1 0 0 0 1");
	ASSERT_EQ(root.overflow, CColorMap::GetSlot(CColorMap::OverflowSlot));
	// A copy, because the store is cleared before the comparison.
	const std::vector<SColor> colours = root.held->GetColors();

	std::stringstream stream;
	creg::COutputStreamSerializer writer;
	writer.SavePackage(&stream, &root, &SColorMapSaveRoot::creg_class);
	const std::string firstSave = stream.str();
	// Whatever is found after this point must come from the stream.
	CColorMap::InitStatic();

	creg::CInputStreamSerializer reader;
	void* loaded = nullptr;
	creg::Class* loadedClass = nullptr;
	stream.seekg(0);
	reader.LoadPackage(&stream, loaded, loadedClass);
	ASSERT_EQ(loadedClass, &SColorMapSaveRoot::creg_class);
	const SLoadedRoot back(loaded);
	EXPECT_EQ(CColorMap::NumColorMaps(), 2048u);
	EXPECT_EQ(back->held, CColorMap::GetSlot(5)) << "pointers come back to their slots";
	EXPECT_EQ(back->overflow, CColorMap::GetSlot(CColorMap::OverflowSlot));
	EXPECT_EQ(back->held->GetXSize(), 2);
	ASSERT_EQ(back->held->GetColors().size(), colours.size());
	EXPECT_EQ(std::memcmp(back->held->GetColors().data(), colours.data(), colours.size() * 4), 0);
	std::uint8_t mid[4];
	back->held->GetColor(mid, 0.5f);
	// With red bytes of 5 and 255, for example, the middle is 130. A lost width would leave no
	// second colour to blend with.
	EXPECT_EQ(int(mid[0]), (int(colours[0].r) + int(colours[1].r)) / 2) << "nxsize is back: the middle blends";

	// Saving the loaded state again also catches fields that the checks above do not look at.
	std::stringstream again;
	creg::COutputStreamSerializer rewriter;
	rewriter.SavePackage(&again, back.get(), &SColorMapSaveRoot::creg_class);
	EXPECT_EQ(again.str(), firstSave) << "the same store saves to the same bytes";
}

TEST_F(ColorMapTest, SavedNamesComeBack)
{
	MountImages({{"a.png", {2, {1, 2, 3, 4, 5, 6, 7, 8}}}, {"b.png", {2, {9, 9, 9, 9, 8, 8, 8, 8}}}});
	// Loaded in the opposite order to the names, and one in mixed case, so that slots and names
	// cannot match by accident.
	CColorMap* b = CColorMap::LoadFromDefString("b.png");
	CColorMap* a = CColorMap::LoadFromDefString("A.png");
	SColorMapSaveRoot root;
	root.held = a;
	std::stringstream stream;
	creg::COutputStreamSerializer writer;
	writer.SavePackage(&stream, &root, &SColorMapSaveRoot::creg_class);
	CColorMap::InitStatic();

	creg::CInputStreamSerializer reader;
	void* loaded = nullptr;
	creg::Class* loadedClass = nullptr;
	reader.LoadPackage(&stream, loaded, loadedClass);
	const SLoadedRoot back(loaded);
	// The images are still mounted, so a lost name would not fail but load the file again into a
	// new slot. The unchanged pointers and the count of 2 rule that out.
	EXPECT_EQ(CColorMap::LoadFromBitmapFile("bitmaps\\a.png"), a);
	EXPECT_EQ(CColorMap::LoadFromBitmapFile("BITMAPS\\B.PNG"), b);
	EXPECT_EQ(CColorMap::NumColorMaps(), 2u) << "no file was read again";
}

TEST_F(ColorMapTest, LoadedStoreChecksItsCount)
{
	// 5000 is more than the 2048 slots, so the count must be refused before anything is read into
	// them.
	CCountReader reader(5000);
	EXPECT_THROW(CColorMap::SerializeColorMaps(&reader), content_error);
}
