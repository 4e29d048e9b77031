/*
 * Exercises the settings handler through the global configHandler, with real files in a temporary
 * directory. A test writes one or two files with Start, which creates the handler from them, then
 * changes settings and checks three results: what a read returns, what the files hold and what
 * observers are told. A persistent write reaches the file at once, while notifications wait in a
 * queue until Update. The last tests cover settings written by content, which are charged to a
 * byte budget per handle.
 */
#include "System/Config/ConfigHandler.h"

#include "System/Config/ConfigVariable.h"

#include "System/Exceptions.h"
#include "System/Log/Level.h"
#include "System/Log/LogCapture.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

// Settings declared for these tests, mostly with one special property each. The tests rely on the
// exact numbers: a 5 in the file for HandlerTestLimited, for example, is read as 2.
CONFIG(int, HandlerTestLimited).defaultValue(1).minimumValue(0).maximumValue(2);
CONFIG(int, HandlerTestSafe).defaultValue(3).safemodeValue(7);
CONFIG(float, HandlerTestFloat).defaultValue(0.5f);
CONFIG(bool, HandlerTestBool).defaultValue(false);
CONFIG(std::string, HandlerTestText).defaultValue("plain");
CONFIG(std::string, HandlerTestReadOnly).defaultValue("fixed").readOnly(true);
CONFIG(int, HandlerTestDeprecated).deprecated(true);
CONFIG(int, HandlerTestHeadless).defaultValue(1).headlessValue(0);

namespace {
using Notification = std::pair<std::string, std::string>;

class ConfigHandlerTest : public testing::Test {
protected:
	// Runs before the members are destroyed, so the handler and the observers that captured this
	// fixture are gone while dir and seen still exist. It also leaves no global handler for the
	// next test.
	~ConfigHandlerTest() override { ConfigHandler::Deallocate(); }

	std::string Writable() const { return dir.Path("tarnelsettings.cfg"); }
	std::string ReadOnly() const { return dir.Path("tarnelsettings-old.cfg"); }

	// Writes the files and creates the handler from them. The writable file comes first in the
	// list and wins over the second. An empty readOnly text means there is no second file at all,
	// not an empty one. Some tests call Start repeatedly, which rewrites the file and reads it
	// afresh.
	void Start(const std::string& writable, const std::string& readOnly = "", bool safemode = false,
	           bool headlessValues = false)
	{
		WriteFileText(Writable(), writable);
		std::vector<std::string> locations = {Writable()};
		if (!readOnly.empty()) {
			WriteFileText(ReadOnly(), readOnly);
			locations.push_back(ReadOnly());
		}
		ConfigHandler::InstantiateWithLocations(locations, safemode, headlessValues);
		// Ends only Start when it fails, not the calling test.
		ASSERT_NE(configHandler, nullptr);
	}

	/// Records every notification of the keys under this fixture's address.
	void Observe(const std::vector<std::string>& keys)
	{
		// The fixture's address is the holder under which the observer is registered, so
		// RemoveObserver(this) would be the way to drop it.
		configHandler->AddObserver([this](const std::string& k, const std::string& v) { seen.emplace_back(k, v); },
		                           this, keys);
	}

	CTempDir dir;
	std::vector<Notification> seen;
};
} // namespace

TEST_F(ConfigHandlerTest, ReadsAreClampedWhileTheFileKeepsItsValue)
{
	Start("HandlerTestLimited = 5\nHandlerTestFloat = 0.333333333\n");
	// Clamping and formatting happen on the read: 5 becomes the maximum 2, and the float passes
	// through its type and comes back with six digits. The file and GetData keep the text as it
	// was written.
	EXPECT_EQ(configHandler->GetString("HandlerTestLimited"), "2");
	EXPECT_EQ(configHandler->Get<int>("HandlerTestLimited"), 2);
	EXPECT_EQ(configHandler->GetString("HandlerTestFloat"), "0.333333");
	EXPECT_NE(ReadFileText(Writable()).find("HandlerTestLimited = 5\n"), std::string::npos);
	EXPECT_EQ(configHandler->GetData().at("HandlerTestLimited"), "5");
}

TEST_F(ConfigHandlerTest, MissingKeyErrorNamesTheKeyAndTheFix)
{
	Start("");
	try {
		// Throws for a key that is neither declared nor in a file, so FAIL is reached only if
		// nothing was raised. IsSet answers the same question below without an exception.
		configHandler->GetString("NoUnitDeclaredThis");
		FAIL() << "no error raised";
	} catch (const user_error& e) {
		EXPECT_STREQ(e.what(), "ConfigHandler: Error: Key does not exist: NoUnitDeclaredThis\n"
		                       "Please add the key to the list of allowed configuration values.");
	}
	EXPECT_FALSE(configHandler->IsSet("NoUnitDeclaredThis"));
}

TEST_F(ConfigHandlerTest, UndeclaredKeysFromTheFileAreReadUnchanged)
{
	Start("SomeoneElsesKey = 0042\n");
	// With no declaration there is no type to convert through, so the leading zeros survive; as an
	// int this would read 42.
	EXPECT_EQ(configHandler->GetString("SomeoneElsesKey"), "0042");
}

TEST_F(ConfigHandlerTest, BoolsAreReadAsNumbers)
{
	Start("HandlerTestBool = true\nUndeclaredSwitch = yes\n");
	// "true" is not a number, so the typed read yields false. The plain Get understands words, as
	// "yes" shows, but for a declared bool it receives the text already turned into a number. Set
	// therefore stores "1", which both ways of reading accept.
	EXPECT_FALSE(configHandler->Get<bool>("HandlerTestBool"));
	EXPECT_TRUE(configHandler->Get("UndeclaredSwitch")) << "the word reading is offered beside";
	EXPECT_FALSE(configHandler->Get("HandlerTestBool")) << "declared bools are clamped to a number first";
	configHandler->Set("HandlerTestBool", true);
	EXPECT_EQ(configHandler->GetString("HandlerTestBool"), "1");
	EXPECT_TRUE(configHandler->Get<bool>("HandlerTestBool"));
}

TEST_F(ConfigHandlerTest, SourcesAnswerInPriorityOrder)
{
	// The order from strongest to weakest is overlay, safe-mode value, file, default. All cases
	// use the same file with a 4, so the expected number names the source that answered: 9, 7 or
	// 4.
	const struct {
		bool safemode;
		const char* overlay;
		const char* expected;
		const char* why;
	} cases[] = {
	    {false, nullptr, "4", "the file overrides the default"},
	    {true, nullptr, "7", "in safe mode the safe-mode value overrides the file"},
	    {true, "9", "9", "the overlay overrides the safe-mode value"},
	    {false, "9", "9", "the overlay overrides the file"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		Start("HandlerTestSafe = 4\n", "", c.safemode);
		// The third argument sends the value to the overlay, which is kept in memory only; the
		// file check below would fail if it were written.
		if (c.overlay != nullptr)
			configHandler->SetString("HandlerTestSafe", c.overlay, true);
		EXPECT_EQ(configHandler->GetString("HandlerTestSafe"), c.expected);
		EXPECT_NE(ReadFileText(Writable()).find("HandlerTestSafe = 4"), std::string::npos) << "the file is kept";
	}
}

TEST_F(ConfigHandlerTest, HeadlessValuesReplaceTheDefaultsOnlyWhenTheProgramAsks)
{
	// The headless value takes the place of the default and so stays below the files: with a 5 in
	// the file, 5 is read, not 0.
	const struct {
		bool headless;
		const char* file;
		const char* expected;
		const char* why;
	} cases[] = {
	    {false, "", "1", "a windowed program reads the default"},
	    {true, "", "0", "the headless program reads the headless value"},
	    {true, "HandlerTestHeadless = 5\n", "5", "what the player wrote wins over the headless value"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		Start(c.file, "", false, c.headless);
		EXPECT_EQ(configHandler->GetString("HandlerTestHeadless"), c.expected);
		ConfigHandler::Deallocate();
	}
}

TEST_F(ConfigHandlerTest, ChangesAreDeliveredOnUpdateOncePerKeyInByteOrder)
{
	Start("");
	// Chosen for their byte values: 'A' is 65, 'B' 66 and 'a' 97, so capitals come first, unlike
	// in an alphabetical order that ignores case.
	Observe({"a", "B", "A"});
	configHandler->SetString("a", "1");
	configHandler->SetString("B", "1");
	configHandler->SetString("A", "1");
	// The second change to the same key replaces the queued text, so only "2" is delivered for A.
	configHandler->SetString("A", "2");
	EXPECT_TRUE(seen.empty()) << "nothing before Update";

	configHandler->Update();
	EXPECT_EQ(seen, (std::vector<Notification>{{"A", "2"}, {"B", "1"}, {"a", "1"}}));
	configHandler->Update();
	EXPECT_EQ(seen.size(), 3u) << "the queue is emptied";
}

TEST_F(ConfigHandlerTest, ObserversReceiveTheTextAsSetUnclamped)
{
	Start("");
	Observe({"HandlerTestLimited"});
	// The observer gets "9" although a read gives 2. An observer that needs the value in force has
	// to ask the handler for it.
	configHandler->SetString("HandlerTestLimited", "9");
	configHandler->Update();
	EXPECT_EQ(seen, (std::vector<Notification>{{"HandlerTestLimited", "9"}}));
	EXPECT_EQ(configHandler->GetString("HandlerTestLimited"), "2");
}

TEST_F(ConfigHandlerTest, SettingTheValueAlreadyReadChangesNothing)
{
	Start("HandlerTestLimited = 5\n");
	Observe({"HandlerTestLimited"});
	// Compared with the clamped value, not the text in the file: the 5 already reads as 2, so
	// nothing is written or queued and the file keeps its 5.
	configHandler->SetString("HandlerTestLimited", "2");
	configHandler->Update();
	EXPECT_TRUE(seen.empty());
	EXPECT_EQ(ReadFileText(Writable()), "HandlerTestLimited = 5\n");
}

TEST_F(ConfigHandlerTest, PersistentWriteOfTheLowerValueCancelsTheOverlayQuietly)
{
	Start("HandlerTestText = fromfile\n");
	configHandler->SetString("HandlerTestText", "temporary", true);
	// Delivers the overlay's change before the observer exists, so that seen can hold only what
	// the persistent write causes.
	configHandler->Update();
	Observe({"HandlerTestText"});
	// The overlay has to go, or "temporary" would still be read. The text equals what the file
	// already holds, so the file stays as it is and no notification is queued, even though the
	// value read changes back.
	configHandler->SetString("HandlerTestText", "fromfile");
	configHandler->Update();
	EXPECT_EQ(configHandler->GetString("HandlerTestText"), "fromfile");
	EXPECT_TRUE(seen.empty());
	EXPECT_EQ(ReadFileText(Writable()), "HandlerTestText = fromfile\n");
}

TEST_F(ConfigHandlerTest, SettingTheDefaultRemovesTheKeyFromTheFile)
{
	Start("HandlerTestText = custom\n");
	configHandler->SetString("HandlerTestText", "plain");
	// A value equal to the default is not stored; its line is taken out and reads fall back to the
	// declaration.
	EXPECT_EQ(ReadFileText(Writable()), "");
	EXPECT_EQ(configHandler->GetString("HandlerTestText"), "plain");
}

TEST_F(ConfigHandlerTest, StoreDefaultSettingsWritesDefaultsToo)
{
	Start("StoreDefaultSettings = 1\nHandlerTestText = custom\n");
	configHandler->SetString("HandlerTestText", "plain");
	// With StoreDefaultSettings on, the default stays in the file as a line. The rewritten file is
	// ordered by key, so the two lines have changed places.
	EXPECT_EQ(ReadFileText(Writable()), "HandlerTestText = plain\nStoreDefaultSettings = 1\n");
}

TEST_F(ConfigHandlerTest, DisabledWritingStoresNothingButStillNotifies)
{
	Start("HandlerTestText = old\n");
	Observe({"HandlerTestText"});
	// While writing is off, a persistent set changes neither the file nor the value read later,
	// but its text is still queued for observers.
	configHandler->EnableWriting(false);
	configHandler->SetString("HandlerTestText", "new");
	configHandler->EnableWriting(true);
	configHandler->Update();
	EXPECT_EQ(configHandler->GetString("HandlerTestText"), "old");
	EXPECT_EQ(ReadFileText(Writable()), "HandlerTestText = old\n");
	EXPECT_EQ(seen, (std::vector<Notification>{{"HandlerTestText", "new"}}));
}

TEST_F(ConfigHandlerTest, StartPrunesDefaultsAndDeprecatedKeys)
{
	// HandlerTestLimited = 2 is not the default, which is 1; it goes because the second file
	// supplies the same 2, so the read stays the same. The comment line and the undeclared key are
	// kept.
	Start("# mine\nHandlerTestText = plain\nHandlerTestDeprecated = 3\nHandlerTestLimited = 2\nOther = x\n",
	      "HandlerTestLimited = 2\nHandlerTestSafe = 3\n");
	EXPECT_EQ(ReadFileText(Writable()), "# mine\nOther = x\n")
	    << "the default text, the deprecated key and the value the lower file gives are gone";
	// The second file is pruned on disk as well, although later settings are not written to it.
	EXPECT_EQ(ReadFileText(ReadOnly()), "HandlerTestLimited = 2\n") << "its default is pruned, its own value kept";
	EXPECT_EQ(configHandler->GetString("HandlerTestLimited"), "2");
}

TEST_F(ConfigHandlerTest, RemovingOneObserverKeepsTheOthersWithTheLastMovedUp)
{
	Start("");
	std::vector<std::string> calls;
	int holders[3];
	for (int i = 0; i < 3; ++i) {
		configHandler->AddObserver(
		    [&calls, i](const std::string&, const std::string&) { calls.push_back("h" + std::to_string(i)); },
		    &holders[i], {"HandlerTestText"});
	}
	int stranger = 0;
	// Removing a holder that was never registered must change nothing.
	configHandler->RemoveObserver(&stranger);
	configHandler->RemoveObserver(&holders[0]);
	configHandler->SetString("HandlerTestText", "changed");
	configHandler->Update();
	// The last observer fills the gap left by a removed one: h0, h1, h2 becomes h2, h1. Code must
	// not count on observers being called in the order they were added.
	EXPECT_EQ(calls, (std::vector<std::string>{"h2", "h1"}));
}

TEST_F(ConfigHandlerTest, ObserverMayChangeSettingsAndUnsubscribeDuringUpdate)
{
	Start("");
	std::vector<std::string> calls;
	int first = 0;
	int second = 0;
	// The first observer changes a setting and removes the second one in the middle of a delivery.
	// The change goes into the queue for the next Update, and the second observer, still waiting
	// for this same notification, must be skipped.
	configHandler->AddObserver(
	    [&](const std::string&, const std::string& v) {
		    calls.push_back("first " + v);
		    configHandler->SetString("HandlerTestLimited", "0");
		    configHandler->RemoveObserver(&second);
	    },
	    &first, {"HandlerTestText"});
	configHandler->AddObserver([&](const std::string&, const std::string& v) { calls.push_back("second " + v); },
	                           &second, {"HandlerTestText"});
	Observe({"HandlerTestLimited"});

	configHandler->SetString("HandlerTestText", "x");
	configHandler->Update();
	EXPECT_EQ(calls, (std::vector<std::string>{"first x"})) << "a removed observer is not called any more";
	EXPECT_TRUE(seen.empty());
	configHandler->Update();
	EXPECT_EQ(seen, (std::vector<Notification>{{"HandlerTestLimited", "0"}})) << "delivered on the next Update";
}

TEST_F(ConfigHandlerTest, ObserverExceptionLeavesTheQueueForTheNextUpdate)
{
	Start("");
	bool fail = true;
	configHandler->AddObserver(
	    [&](const std::string&, const std::string&) {
		    // exchange returns the old value and clears the flag, so the observer throws on the
		    // first call only.
		    if (std::exchange(fail, false))
			    throw std::runtime_error("observer failed");
	    },
	    &fail, {"HandlerTestText"});
	Observe({"HandlerTestText"});
	configHandler->SetString("HandlerTestText", "x");
	// The failing observer was added first, so the exception cuts the delivery short before the
	// fixture's observer. The notification has to stay queued; a queue emptied before the calls
	// would lose it.
	EXPECT_THROW(configHandler->Update(), std::runtime_error);
	configHandler->Update();
	EXPECT_EQ(seen, (std::vector<Notification>{{"HandlerTestText", "x"}}));
}

TEST_F(ConfigHandlerTest, DataListsEffectiveTextsAndUserSettings)
{
	Start("HandlerTestLimited = 5\nHandlerTestText = plain\n", "HandlerTestSafe = 4\n");
	configHandler->SetString("HandlerTestFloat", "1.50", true);
	// Holds each key with the text from its strongest source, unclamped: 5 stays 5 and the
	// overlay's "1.50" keeps its zero.
	const ConfigHandler::ValueMap data = configHandler->GetData();
	EXPECT_EQ(data.at("HandlerTestFloat"), "1.50") << "overlay wins, unclamped";
	EXPECT_EQ(data.at("HandlerTestLimited"), "5");
	EXPECT_EQ(data.at("HandlerTestBool"), "0") << "defaults are included";

	const ConfigHandler::ValueMap user = configHandler->GetDataWithoutDefaults();
	// Contains what the files hold, from both of them. HandlerTestText is missing because its text
	// was the default and was pruned at the start, and the overlay's float is not counted as a
	// user setting.
	EXPECT_EQ(user, (ConfigHandler::ValueMap{{"HandlerTestLimited", "5"}, {"HandlerTestSafe", "4"}}));
}

TEST_F(ConfigHandlerTest, DeleteRemovesTheKeyFromOverlayAndEveryFile)
{
	Start("HandlerTestText = a\n", "HandlerTestText = b\n");
	configHandler->SetString("HandlerTestText", "c", true);
	// The key sits in three places with three different texts. If one were missed, the read would
	// return a, b or c instead of the default.
	configHandler->Delete("HandlerTestText");
	EXPECT_EQ(configHandler->GetString("HandlerTestText"), "plain");
	EXPECT_EQ(ReadFileText(Writable()), "");
	EXPECT_EQ(ReadFileText(ReadOnly()), "");
}

TEST_F(ConfigHandlerTest, ReadOnlyAndDeprecatedMarksComeFromTheDeclaration)
{
	Start("");
	EXPECT_TRUE(configHandler->IsReadOnly("HandlerTestReadOnly"));
	// Deprecated implies read-only: the declaration sets only the deprecated mark. An undeclared
	// key answers false instead of raising an error.
	EXPECT_TRUE(configHandler->IsReadOnly("HandlerTestDeprecated"));
	EXPECT_TRUE(configHandler->IsDeprecated("HandlerTestDeprecated"));
	EXPECT_FALSE(configHandler->IsDeprecated("HandlerTestReadOnly"));
	EXPECT_FALSE(configHandler->IsReadOnly("HandlerTestText"));
	EXPECT_FALSE(configHandler->IsReadOnly("NoUnitDeclaredThis"));
}

TEST_F(ConfigHandlerTest, EntriesThatWouldInjectOtherKeysAreRefused)
{
	Start("");
	Observe({"HandlerTestText", "HandlerTestReadOnly"});
	// The file stores one "key = value" per line, so a line break or an equals sign in the wrong
	// place would be read back as a different setting. Blanks around a key would be lost on
	// reading and make it name another key.
	const struct {
		const char* key;
		const char* value;
		const char* why;
	} cases[] = {
	    {"HandlerTestText", "x\nHandlerTestReadOnly = changed", "a line feed in the value"},
	    {"HandlerTestText", "x\rHandlerTestReadOnly = changed", "a carriage return in the value"},
	    {"HandlerTestText\nHandlerTestReadOnly", "changed", "a line feed in the key"},
	    {"HandlerTestReadOnly = changed\nHandlerTestText", "x", "an equals sign in the key"},
	    {" HandlerTestText", "x", "a leading blank in the key"},
	    {"HandlerTestText\t", "x", "a trailing blank in the key"},
	};
	CLogCapture capture;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		// Empties the capture for each case, so the count of one record belongs to the persistent
		// write alone. The overlay write comes after the log checks and is judged only by the
		// values read.
		capture.Clear();
		configHandler->SetString(c.key, c.value);
		ASSERT_EQ(capture.Records().size(), 1u);
		EXPECT_EQ(capture.Records()[0].level, LOG_LEVEL_WARNING);
		EXPECT_EQ(capture.Texts()[0].find('\n'), std::string::npos) << "the refused key is not echoed raw";
		configHandler->SetString(c.key, c.value, true);
		EXPECT_EQ(ReadFileText(Writable()), "");
		EXPECT_EQ(configHandler->GetString("HandlerTestReadOnly"), "fixed");
		EXPECT_EQ(configHandler->GetString("HandlerTestText"), "plain");
	}
	configHandler->Update();
	// A refused entry must not reach the observers either, neither under the key given nor under
	// the one hidden in it.
	EXPECT_TRUE(seen.empty());
}

TEST_F(ConfigHandlerTest, ConfigFileIsTheWritableLocation)
{
	// Must exist before Start, because the locations are logged while the handler is created: one
	// message for each, the writable one first.
	const CLogCapture capture;
	Start("", "a = 1\n");
	EXPECT_EQ(configHandler->GetConfigFile(), Writable());
	const std::vector<std::string> texts = capture.Texts();
	ASSERT_EQ(texts.size(), 2u);
	EXPECT_NE(texts[1].find("Using additional read-only configuration source: \"" + ReadOnly() + "\""),
	          std::string::npos);
}

// Runs without the fixture, so it has to deallocate the global itself.
TEST(ConfigHandler, InstantiateWithAFileUsesItAloneAndDeallocateClearsTheGlobal)
{
	CTempDir dir;
	WriteFileText(dir.Path("only.cfg"), "HandlerTestSafe = 5\n");
	const CLogCapture capture;
	ConfigHandler::Instantiate(dir.Path("only.cfg"), false);
	ASSERT_EQ(capture.Texts().size(), 1u);
	EXPECT_NE(capture.Texts()[0].find("Using writeable configuration source: \"" + dir.Path("only.cfg") + "\""),
	          std::string::npos);
	ASSERT_NE(configHandler, nullptr);
	EXPECT_EQ(configHandler->GetConfigFile(), dir.Path("only.cfg"));
	EXPECT_EQ(configHandler->Get<int>("HandlerTestSafe"), 5);
	ConfigHandler::Deallocate();
	EXPECT_EQ(configHandler, nullptr);
	// A second call without a handler must do nothing.
	ConfigHandler::Deallocate();
	EXPECT_EQ(configHandler, nullptr);
}

// Content's settings are bounded per handle: a script adding keys one by one reaches its
// handle's budget and is refused there, with the key named, while what it holds and what
// other handles hold stays.
TEST_F(ConfigHandlerTest, ContentHoldsSettingsWithinItsHandlesBudget)
{
	Start("");
	const std::string value(4000, 'v');
	// Adding 1000 keeps the number at four digits, so each key has 20 bytes and each setting costs
	// the same 4020. The budget of 262144 then holds 65 of them, with 844 bytes left over.
	const auto key = [](int i) { return "ContentBudgetKey" + std::to_string(1000 + i); };
	const std::size_t cost = key(0).size() + value.size();
	const int fits = static_cast<int>(ConfigHandler::ContentHandleBytes / cost);

	int taken = 0;
	std::string refusal;
	// The extra 10 rounds bound the loop in case no refusal comes. The counter also moves past the
	// refused call, so one is taken off afterwards: key 65 is refused, the counter ends at 66 and
	// becomes 65.
	for (; taken < fits + 10 && refusal.empty(); ++taken)
		refusal = configHandler->SetContentString("LuaUI", key(taken), value, true);
	--taken;
	EXPECT_EQ(taken, fits);
	EXPECT_EQ(configHandler->ContentBytes("LuaUI"), fits * cost);
	EXPECT_NE(refusal.find("past the settings budget of LuaUI (262144 bytes of keys and values"), std::string::npos)
	    << refusal;
	EXPECT_FALSE(configHandler->IsSet(key(fits))) << "a refused key is not stored";

	// A replacement is charged as the difference: a longer one is refused and the old value
	// stays; a shorter one frees room that the refused key then fits in.
	const std::string longer(value.size() + ConfigHandler::ContentHandleBytes - fits * cost + 1, 'w');
	// The text is 4845 bytes long, 845 more than the old one and so one byte more than the 844
	// left.
	EXPECT_FALSE(configHandler->SetContentString("LuaUI", key(0), longer, true).empty());
	EXPECT_EQ(configHandler->GetString(key(0)), value);
	// Going from 4000 to 5 bytes frees 3995, which makes 4839 with the rest: enough for the
	// refused key's 4020. Only 819 remain then, so the next key is refused again.
	EXPECT_EQ(configHandler->SetContentString("LuaUI", key(0), "short", true), "");
	EXPECT_EQ(configHandler->SetContentString("LuaUI", key(fits), value, true), "");
	EXPECT_EQ(configHandler->GetString(key(fits)), value);

	// Another handle has its own budget, and a declared key it writes to the file counts too.
	EXPECT_EQ(configHandler->ContentBytes("LuaRules"), 0u);
	// The last argument is false, so this goes to the writable file. It costs 20 bytes, 15 for the
	// key and 5 for the value.
	EXPECT_EQ(configHandler->SetContentString("LuaRules", "HandlerTestText", "rules", false), "");
	EXPECT_EQ(configHandler->ContentBytes("LuaRules"), std::string("HandlerTestTextrules").size());
	EXPECT_NE(ReadFileText(Writable()).find("HandlerTestText = rules"), std::string::npos);
	const std::size_t uiHeld = configHandler->ContentBytes("LuaUI");
	EXPECT_FALSE(configHandler->SetContentString("LuaUI", key(fits + 1), value, true).empty());
	EXPECT_EQ(configHandler->ContentBytes("LuaUI"), uiHeld) << "a refusal charges nothing";
	EXPECT_EQ(configHandler->ContentBytes("LuaRules"), std::string("HandlerTestTextrules").size());

	// Kept out of a closed file, nothing is stored and nothing charged.
	configHandler->EnableWriting(false);
	// The empty result means only that nothing was refused, not that the value was stored.
	EXPECT_EQ(configHandler->SetContentString("LuaRules", "HandlerTestFloat", "2", false), "");
	configHandler->EnableWriting(true);
	EXPECT_EQ(configHandler->ContentBytes("LuaRules"), std::string("HandlerTestTextrules").size());
}

// A handle holds a key only while its value is in force: the person's write, a Delete or
// another handle's write releases it, and the handle may set that much again.
TEST_F(ConfigHandlerTest, ContentsChargeEndsWhenItsValueIsReplacedOrDeleted)
{
	// Each case replaces the same key in a different way. The lambdas capture nothing and reach
	// the handler through the global, so they work on the one the latest Start created.
	const struct {
		const char* what;
		std::function<void()> replace;
		std::size_t rulesHolds;
	} cases[] = {
	    {"the person's write to the file", [] { configHandler->SetString("ContentReleasedKey", "person"); }, 0},
	    {"the person's write to the overlay", [] { configHandler->SetString("ContentReleasedKey", "person", true); },
	     0},
	    {"a Delete", [] { configHandler->Delete("ContentReleasedKey"); }, 0},
	    {"another handle's write",
	     [] { EXPECT_EQ(configHandler->SetContentString("LuaRules", "ContentReleasedKey", "rules", true), ""); },
	     std::string("ContentReleasedKeyrules").size()},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		// A new handler for each case, so charges from the previous one do not carry over into the
		// sums.
		Start("");
		ASSERT_EQ(configHandler->SetContentString("LuaUI", "ContentReleasedKey", "ui", true), "");
		// The second key shows that only the replaced key is released: LuaUI holds 20 + 16 = 36
		// bytes before and must keep exactly 16.
		ASSERT_EQ(configHandler->SetContentString("LuaUI", "ContentKeptKey", "ui", true), "");
		EXPECT_EQ(configHandler->ContentBytes("LuaUI"),
		          std::string("ContentReleasedKeyui").size() + std::string("ContentKeptKeyui").size());
		c.replace();
		EXPECT_EQ(configHandler->ContentBytes("LuaUI"), std::string("ContentKeptKeyui").size());
		// Only a write by LuaRules moves the charge to that handle, 23 bytes for its own value.
		// After the person's write or a Delete, no handle is charged for the key.
		EXPECT_EQ(configHandler->ContentBytes("LuaRules"), c.rulesHolds);
	}
}
