/*
 * Checks the registry of named command executors and the StringToInt parser, which reads a number
 * from the front of a text. The registry tests build small executors inside the registry's own
 * memory, mostly through CBareRegistry, and then look at lookup, listings, memory limits and
 * destruction. The singleton tests use the real synced and unsynced registries and destroy them
 * before returning, because those instances are shared by the whole process. The parser tests
 * switch the C or C++ locale and put it back at their end for the same reason.
 */
#include "Game/GameCommands.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <climits>
#include <clocale>
#include <cstdint>
#include <locale>
#include <memory>
#include <string>

namespace {
class CNamedExecutor : public IUnsyncedActionExecutor {
public:
	// The description is derived from the command, so a test can predict it: "Give" is described
	// as "does Give".
	CNamedExecutor(const std::string& command, bool cheat, Arguments arguments = {})
	    : IUnsyncedActionExecutor(command, "does " + command, cheat, std::move(arguments))
	{
	}
	bool Execute(const UnsyncedAction&) const override { return true; }
};

/// Counts its destructions: the registry must run every executor's destructor once.
class CCountedExecutor : public ISyncedActionExecutor {
public:
	// Keeps a reference to the caller's counter, so the counter has to outlive the registry that
	// destroys this executor.
	CCountedExecutor(const std::string& command, int& destroyed)
	    : ISyncedActionExecutor(command, "counted"), destroyed(destroyed)
	{
	}
	~CCountedExecutor() override { ++destroyed; }
	bool Execute(const SyncedAction&) const override { return true; }

private:
	int& destroyed;
};

/// An executor of an odd size with an over-aligned member, to show the arena's alignment.
class CAlignedExecutor : public ISyncedActionExecutor {
public:
	CAlignedExecutor() : ISyncedActionExecutor("aligned", "aligned") {}
	bool Execute(const SyncedAction&) const override { return true; }
	// The member's alignment carries over to the whole class, so an object placed right behind a
	// smaller CCountedExecutor may need padding in front of it.
	alignas(16) double wide[3] = {};
	char odd = 0;
};

template <class Executor> class CBareRegistry : public IGameCommands<Executor> {
public:
	// Registers nothing, so the counts and listings in the tests hold only what they added
	// themselves.
	void AddDefaultActionExecutors() override {}
	// Allocates and then registers. The pointer comes back even when the name was already taken,
	// so a returned executor is not necessarily the one a lookup finds.
	template <class E, typename... Args> E* Add(Args&&... args)
	{
		// The base class depends on the template parameter, so the "template" keyword is needed
		// for the compiler to read the "<" as the start of an argument list.
		E* executor = this->template AllocActionExecutor<E>(std::forward<Args>(args)...);
		this->AddActionExecutor(executor);
		return executor;
	}
};
} // namespace

TEST(GameCommands, ListingIsNullWhenEmptyAndOneMemberPerLowerCasedNameInKeyOrder)
{
	CBareRegistry<IUnsyncedActionExecutor> registry;
	EXPECT_EQ(registry.JsonOutput(), "null\n");

	registry.Add<CNamedExecutor>("Zoom", false);
	registry.Add<CNamedExecutor>("Give", true,
	                             CNamedExecutor::Arguments{{"<amount>", "how many"}, {"<unit>", "which"}});
	registry.Add<CNamedExecutor>("atm", false);

	const std::string text = registry.JsonOutput();
	Json::Value root;
	std::string errors;
	const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
	ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;

	ASSERT_EQ(root.getMemberNames(), (std::vector<std::string>{"atm", "give", "zoom"}));
	// Json::Value sorts its members itself, so getMemberNames says nothing about the order in the
	// text. The positions of the quoted keys do, and the lower case keeps "Give", the command's
	// value, from matching.
	EXPECT_LT(text.find("\"atm\""), text.find("\"give\""));
	EXPECT_LT(text.find("\"give\""), text.find("\"zoom\""));

	const Json::Value& give = root["give"];
	EXPECT_EQ(give["command"].asString(), "Give");
	EXPECT_EQ(give["description"].asString(), "does Give");
	EXPECT_TRUE(give["cheatRequired"].isBool() && give["cheatRequired"].asBool());
	EXPECT_EQ(give["arguments"]["<amount>"].asString(), "how many");
	EXPECT_EQ(give["arguments"]["<unit>"].asString(), "which");
	// Command, description, cheatRequired and arguments: a fifth field would have to be added here
	// too.
	EXPECT_EQ(give.size(), 4u);

	const Json::Value& zoom = root["zoom"];
	EXPECT_TRUE(zoom["arguments"].isObject());
	EXPECT_TRUE(zoom["arguments"].empty());
	// A command without arguments must still list an empty object, not null. The raw text is
	// searched, so the writer's spacing around the colon matters.
	EXPECT_NE(text.find("\"arguments\" : {}"), std::string::npos) << text;
	EXPECT_FALSE(zoom["cheatRequired"].asBool());
}

TEST(GameCommands, LookupIgnoresCaseAndTheFirstExecutorOfANameStays)
{
	CBareRegistry<IUnsyncedActionExecutor> registry;
	const CNamedExecutor* first = registry.Add<CNamedExecutor>("w", false);
	// Differs from the first in its cheat flag, so the flag read back below tells which of the two
	// was kept.
	registry.Add<CNamedExecutor>("W", true);
	EXPECT_EQ(registry.NumActionExecutors(), 1u);
	EXPECT_EQ(registry.GetActionExecutor("W"), first);
	EXPECT_FALSE(registry.GetActionExecutor("w")->IsCheatRequired());

	registry.Add<CNamedExecutor>("GiVe", false);
	EXPECT_EQ(registry.GetActionExecutor("give")->GetCommand(), "GiVe") << "messages keep the registered case";
	EXPECT_EQ(registry.GetActionExecutor("/give"), nullptr) << "no slash is dropped";
	EXPECT_EQ(registry.GetActionExecutor("give "), nullptr) << "nor a blank";
	EXPECT_EQ(registry.GetActionExecutor("quit"), nullptr);
}

TEST(GameCommands, SortedListingOrdersByteWiseShorterFirst)
{
	CBareRegistry<IUnsyncedActionExecutor> registry;
	// Lower-casing before comparing decides the place of "_x": the underscore (0x5F) sorts before
	// "a" (0x61) but after "Z" (0x5A). "group1" goes before "group10" because it is a prefix of
	// it.
	for (const char* name : {"group1", "Group", "group0", "GROUP10", "a", "_x", "Z"})
		registry.Add<CNamedExecutor>(name, false);
	std::vector<std::string> names;
	for (const auto& [name, executor] : registry.GetSortedActionExecutors())
		names.push_back(name);
	EXPECT_EQ(names, (std::vector<std::string>{"_x", "a", "group", "group0", "group1", "group10", "z"}));
}

TEST(GameCommands, ArenaAlignsEveryExecutorRefusesWhenFullAndDestroysAll)
{
	// Declared outside the inner block so that it is still alive when the registry's destructor
	// runs the executors that count into it.
	int destroyed = 0;
	{
		CBareRegistry<ISyncedActionExecutor> registry;
		size_t built = 0;
		// Has no bound of its own and ends when the registry returns null. Alternating the two
		// classes makes the offsets uneven, which gives the alignment check something to catch.
		for (int i = 0;; ++i) {
			ISyncedActionExecutor* executor = (i % 2 == 0)
			                                      ? static_cast<ISyncedActionExecutor*>(
			                                            registry.AllocActionExecutor<CCountedExecutor>("c", destroyed))
			                                      : registry.AllocActionExecutor<CAlignedExecutor>();
			if (executor == nullptr)
				break;
			const size_t align = (i % 2 == 0) ? alignof(CCountedExecutor) : alignof(CAlignedExecutor);
			EXPECT_EQ(reinterpret_cast<uintptr_t>(executor) % align, 0u) << i;
			++built;
		}
		EXPECT_GT(built, 100u);
		EXPECT_LE(registry.GetExecutorMemoryUsed(), 65536u);
		// Holds whichever class the loop stopped on: the aligned executor is the larger of the
		// two, so it cannot fit where a counted one did not.
		EXPECT_EQ(registry.AllocActionExecutor<CAlignedExecutor>(), nullptr) << "full stays full";
		EXPECT_EQ(destroyed, 0);
	}
	// More than 100 were built, starting with a counted one, so at least 51 of them (i = 0, 2, ...
	// 100) are counted.
	EXPECT_GT(destroyed, 50) << "unregistered executors are destroyed with the registry too";
}

TEST(GameCommands, SingletonsSurviveAReloadAndGoOnARealExit)
{
	EXPECT_EQ(SyncedGameCommands::GetInstance(), nullptr);
	SyncedGameCommands* first = SyncedGameCommands::CreateInstance();
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(SyncedGameCommands::CreateInstance(), first);
	first->AddDefaultActionExecutors();
	const size_t registered = first->NumActionExecutors();
	// True keeps the instance for a reload, which is why "first" may still be used below; after
	// the call with false it must not be.
	SyncedGameCommands::DestroyInstance(true);
	ASSERT_EQ(SyncedGameCommands::GetInstance(), first);
	first->AddDefaultActionExecutors();
	EXPECT_EQ(first->NumActionExecutors(), registered) << "a kept registry adds nothing";
	SyncedGameCommands::DestroyInstance(false);
	EXPECT_EQ(SyncedGameCommands::GetInstance(), nullptr);
	// A fresh instance starts empty; the default commands come only with
	// AddDefaultActionExecutors.
	EXPECT_EQ(SyncedGameCommands::CreateInstance()->NumActionExecutors(), 0u);
	SyncedGameCommands::DestroyInstance(false);
}

TEST(GameCommands, TakeFollowsTheCurrentRulesOnAKeptRegistry)
{
	UnsyncedGameCommands* unsynced = UnsyncedGameCommands::CreateInstance();
	SyncedGameCommands* synced = SyncedGameCommands::CreateInstance();
	unsynced->AddDefaultActionExecutors();
	synced->AddDefaultActionExecutors();
	// This order covers a registry that never had the command, then adding it, then taking it away
	// again.
	for (const bool allowTake : {false, true, false}) {
		SCOPED_TRACE(allowTake);
		unsynced->SetTakeRegistered(allowTake);
		synced->SetTakeRegistered(allowTake);
		EXPECT_EQ(unsynced->GetActionExecutor("take") != nullptr, allowTake);
		EXPECT_EQ(synced->GetActionExecutor("Take") != nullptr, allowTake);
		EXPECT_EQ(synced->NumActionExecutors(), allowTake ? 20u : 19u);
	}
	UnsyncedGameCommands::DestroyInstance(false);
	SyncedGameCommands::DestroyInstance(false);
}

TEST(StringToInt, ReadsALeadingNumberAsStreamsDoInAnyProcessLocale)
{
	struct Case {
		const char* text;
		int value;
		bool failed;
	};
	// Parsing is decimal and stops at the first character that does not fit, so "0x1A" gives 0
	// without failing. A number out of range fails but still yields the nearest limit:
	// "2147483648" is one above INT_MAX and gives INT_MAX.
	const Case cases[] = {
	    {"  42xyz", 42, false},
	    {"x1", 0, true},
	    {"", 0, true},
	    {"   ", 0, true},
	    {"-7 8", -7, false},
	    {"+3", 3, false},
	    {"-", 0, true},
	    {"+-1", 0, true},
	    {"\t\n12", 12, false},
	    {"0x1A", 0, false},
	    {"2147483647", INT_MAX, false},
	    {"-2147483648", INT_MIN, false},
	    {"99999999999", INT_MAX, true},
	    {"-99999999999", INT_MIN, true},
	    {"2147483648", INT_MAX, true},
	};
	const char* decimalComma = nullptr;
	for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
		// setlocale returns null for a locale the machine lacks, so the first one found is taken
		// and decimalComma stays null if there is none.
		if (std::setlocale(LC_ALL, name) != nullptr) {
			decimalComma = name;
			break;
		}
	}
	// Both in the "C" locale and, when the machine has one, under a decimal comma.
	for (const char* locale : {"C", decimalComma}) {
		if (locale == nullptr)
			continue;
		std::setlocale(LC_ALL, locale);
		SCOPED_TRACE(locale);
		for (const Case& c : cases) {
			SCOPED_TRACE(c.text);
			// Starts as the opposite of the expected result, so a call that leaves the flag
			// unwritten is noticed.
			bool failed = !c.failed;
			EXPECT_EQ(StringToInt<int>(c.text, &failed), c.value);
			EXPECT_EQ(failed, c.failed);
		}
		bool failed = true;
		EXPECT_EQ(StringToInt<float>("2.5e1", &failed), 25.0f);
		EXPECT_FALSE(failed);
		// The comma ends the number even where the process locale uses it as the decimal point.
		EXPECT_EQ(StringToInt<float>("1,5"), 1.0f);
		EXPECT_EQ(StringToInt<float>(" -0.5x"), -0.5f);
		EXPECT_EQ(StringToInt<float>(".25"), 0.25f);
		EXPECT_EQ(StringToInt<float>("inf", &failed), 0.0f);
		EXPECT_TRUE(failed) << "streams read no words";
		EXPECT_EQ(StringToInt<float>("1e99", &failed), std::numeric_limits<float>::max());
		EXPECT_TRUE(failed);
	}
	// The C locale belongs to the whole process and would otherwise leak into later tests.
	std::setlocale(LC_ALL, "C");
}

namespace {
/// A decimal comma and a thousands dot, as a German process locale has them.
class CCommaPunct : public std::numpunct<char> {
protected:
	char do_decimal_point() const override { return ','; }
	char do_thousands_sep() const override { return '.'; }
	std::string do_grouping() const override { return "\3"; }
};
} // namespace

TEST(StringToInt, ReadsTheSameUnderADecimalCommaGlobalLocale)
{
	// setlocale does not reach the global C++ locale that new streams pick up, so this test sets
	// that one. The new locale owns the facet and deletes it.
	const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CCommaPunct));
	bool failed = true;
	EXPECT_EQ(StringToInt<float>("2.5e1", &failed), 25.0f);
	EXPECT_FALSE(failed);
	EXPECT_EQ(StringToInt<float>("1,5"), 1.0f);
	// With the facet's thousands dot obeyed, this would read as 1000.
	EXPECT_EQ(StringToInt<int>("1.000"), 1) << "no grouping";
	EXPECT_EQ(StringToInt<int>("99999999999", &failed), INT_MAX);
	EXPECT_TRUE(failed);
	std::locale::global(previous);
}
