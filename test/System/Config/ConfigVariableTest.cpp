/*
 * Checks how config values convert between text and typed form, how declared variables register
 * and clamp, and how a registry prints as JSON. The two CONFIG declarations below run during
 * static initialisation, and later tests look them up by name in the registry that the whole
 * process shares. Listing tests that compare exact output fill a map of their own instead, so
 * variables declared in other units cannot change the expected text.
 */
#include "System/Config/ConfigVariable.h"

#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <fmt/format.h>

#include <memory>
#include <sstream>

namespace {
struct SConversionCase {
	const char* input;
	const char* expected;
	const char* why;
};

// Parses each input and prints the result again, so one text comparison covers both directions.
// The expected text is the normalised form: "007" is read as 7 and printed as "7".
template <typename T> void ExpectRoundTrips(const std::vector<SConversionCase>& cases)
{
	using Value = TypedStringConvertibleOptionalValue<T>;
	for (const SConversionCase& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(Value::ToString(Value::FromString(c.input)), c.expected) << "input \"" << c.input << "\"";
	}
}

// Holds the line number of the CONFIG declaration directly below. Nothing may be inserted between
// the two lines, and the declaration must start on the next one, or the tests that compare
// declaration lines fail.
const int registeredLine = __LINE__ + 1;
CONFIG(int, ConfigVariableTestLimited).defaultValue(1).minimumValue(0).maximumValue(2).description("test only");
// The key sorts after ConfigVariableTestLimited, because 'L' comes before 'T'; the JSON test at
// the end relies on that order.
CONFIG(std::string, ConfigVariableTestText).defaultValue("x");
} // namespace

TEST(TypedStringConvertibleOptionalValue, IntTakesTheLongestDecimalPrefix)
{
	ExpectRoundTrips<int>({
	    {"007", "7", "leading zeros are normalised away"},
	    {"  42abc", "42", "leading blanks skipped, trailing text ignored"},
	    {"word", "0", "no number reads as zero"},
	    {"", "0", "empty text reads as zero"},
	    {"+5", "5", "an explicit plus sign is a number"},
	    {"-12", "-12", "negatives keep their sign"},
	    {"99999999999", "2147483647", "too large saturates at the 32-bit limit"},
	    {"-99999999999", "-2147483648", "too small saturates at the 32-bit limit"},
	    {"1.9", "1", "the fraction is not part of an integer"},
	});
}

TEST(TypedStringConvertibleOptionalValue, UnsignedNegatesModuloTwoToThe32)
{
	// The first two rows reach the same text by different routes: -1 wraps to 2^32 - 1 =
	// 4294967295, while 4294967296 is one beyond the range and saturates there.
	ExpectRoundTrips<unsigned>({
	    {"-1", "4294967295", "minus one wraps to the largest value"},
	    {"4294967296", "4294967295", "beyond the range saturates"},
	    {" 12x", "12", "as for int"},
	    {"none", "0", "no number reads as zero"},
	});
}

TEST(TypedStringConvertibleOptionalValue, BoolReadsNumbersOnly)
{
	// Text is read as a number and then compared with zero, which is why "true" gives false: it
	// holds no digits and reads as 0.
	ExpectRoundTrips<bool>({
	    {"1", "1", "one is true"},
	    {"0", "0", "zero is false"},
	    {"2", "1", "any other number is true"},
	    {"-3", "1", "negative numbers are true"},
	    {"true", "0", "words are not numbers, so they read false"},
	    {"", "0", "empty text is false"},
	    {"00", "0", "zero written twice is still zero"},
	});
}

TEST(TypedStringConvertibleOptionalValue, FloatUsesTheShorterOfFixedAndScientific)
{
	// The expected texts follow the %g rule with six significant digits: scientific form starts at
	// an exponent below -4 or from 6 upwards. 0.00001 has exponent -5 and 1000000 has exponent 6,
	// so both switch, while 200 stays fixed.
	ExpectRoundTrips<float>({
	    {"1.50", "1.5", "trailing zeros dropped"},
	    {"0.15", "0.15", "the nearest float of 0.15 prints as 0.15"},
	    {"0.00001", "1e-05", "small values go scientific"},
	    {"1000000", "1e+06", "a million goes scientific"},
	    {"200", "200", "whole numbers print without a point"},
	    {" -2.5e1x", "-25", "scientific prefix with blanks and trailing text"},
	    {".5", "0.5", "a leading point is a number"},
	    {"0.333333333", "0.333333", "six significant digits"},
	    {"abc", "0", "no number reads as zero"},
	    {"inf", "0", "infinity is not a decimal number"},
	    {"nan", "0", "nan is not a decimal number"},
	    {"1e100", "3.40282e+38", "overflow gives the largest finite float"},
	    {"1e-100", "0", "underflow gives zero"},
	});
}

TEST(ConfigVariable, DeclarationPathStartsAtTheLastRtsDirectory)
{
	// In the row with both separators, the last "/rts/" begins at index 2 and the last "\rts\" at
	// index 8. The smaller index wins, so the result starts at index 3 and keeps the second rts as
	// an inner directory.
	const struct {
		const char* path;
		const char* expected;
		const char* why;
	} cases[] = {
	    {"/home/b/src/rts/System/X.cpp", "rts/System/X.cpp", "build directories are cut"},
	    {"/a/rts/b/rts/c.cpp", "rts/c.cpp", "the last rts directory counts"},
	    {"C:\\src\\rts\\Sim\\U.cpp", "rts\\Sim\\U.cpp", "backslash paths are cut the same way"},
	    {"/x/rts/y\\rts\\z.cpp", "rts/y\\rts\\z.cpp", "with both kinds the earlier of the two last ones wins"},
	    {"/srv/arts/x.cpp", "/srv/arts/x.cpp", "a name ending in rts is no rts directory"},
	    {"plain.cpp", "plain.cpp", "a path without rts is kept whole"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(ConfigDeclarationPath(c.path), c.expected);
	}
}

TEST(ConfigVariable, ClampNormalisesAndLimitsValues)
{
	ConfigVariableTypedMetaData<int> limited("Limited", "int");
	// The builder is a temporary that writes into the record it was given, so the limits stay in
	// the record after the builder is gone.
	ConfigVariableBuilder<int>(limited).minimumValue(0).maximumValue(2);
	ConfigVariableTypedMetaData<float> open("Open", "float");
	ConfigVariableTypedMetaData<std::string> text("Text", "std::string");
	ConfigVariableBuilder<std::string>(text).minimumValue("b").maximumValue("d");

	const struct {
		// A reference to the common base lets records of three value types share one table. Clamp
		// takes and returns text: "5" is parsed to 5, limited to 2 and printed as "2".
		const ConfigVariableMetaData& data;
		const char* input;
		const char* expected;
		const char* why;
	} cases[] = {
	    {limited, "5", "2", "above the maximum"},
	    {limited, "-1", "0", "below the minimum"},
	    {limited, "1", "1", "inside the limits"},
	    {limited, "word", "0", "unparsable text is zero before the limits apply"},
	    {open, "1.50", "1.5", "normalised even without limits"},
	    {text, "a", "b", "text compares byte-wise against the minimum"},
	    {text, "e", "d", "text compares byte-wise against the maximum"},
	    {text, "c and more", "c and more", "text inside the limits is unchanged"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.why);
		EXPECT_EQ(c.data.Clamp(c.input), c.expected);
	}
}

TEST(ConfigVariable, DeclarationsRegisterDuringStaticInitialisation)
{
	const ConfigVariableMetaData* data = ConfigVariable::GetMetaData("ConfigVariableTestLimited");
	// Compares addresses: the lookup must return the very object that the CONFIG macro defined,
	// not an equal copy.
	ASSERT_EQ(data, &cfgdataConfigVariableTestLimited);
	EXPECT_STREQ(data->type, "int");
	EXPECT_EQ(data->declarationLine.Get(), registeredLine);
	// The path depends on where the tests are built, so the test only asks whether one was
	// recorded.
	EXPECT_TRUE(data->declarationFile.isSet);
	EXPECT_EQ(data->GetDefaultValue().ToString(), "1");
	EXPECT_EQ(data->GetMaximumValue().ToString(), "2");
	EXPECT_FALSE(data->GetSafemodeValue().isSet);
	EXPECT_STREQ(ConfigVariable::GetMetaData("ConfigVariableTestText")->type, "std::string");
	EXPECT_EQ(ConfigVariable::GetMetaData("NoUnitDeclaredThis"), nullptr);
}

TEST(ConfigVariable, DuplicateDeclarationKeepsTheFirstRecord)
{
	// Static storage keeps the record alive after the test ends, so the address handed to the
	// shared registry cannot dangle.
	static ConfigVariableTypedMetaData<int> duplicate("ConfigVariableTestLimited", "int");
	ConfigVariableBuilder<int>(duplicate)
	    .declarationFile("/elsewhere/rts/Other.cpp")
	    .declarationLine(9)
	    .defaultValue(5);
	// Capturing starts after the record is built, so the two expected texts come from AddMetaData:
	// first the position of the new declaration, then that of the earlier one.
	const CLogCapture capture;
	ConfigVariable::AddMetaData(&duplicate);
	const std::vector<std::string> texts = capture.Texts();
	ASSERT_EQ(texts.size(), 2u);
	EXPECT_NE(texts[0].find("rts/Other.cpp:9: Duplicate config variable declaration \"ConfigVariableTestLimited\""),
	          std::string::npos)
	    << texts[0];
	EXPECT_NE(texts[1].find(fmt::format(":{}:   Previously declared here", registeredLine)), std::string::npos)
	    << texts[1];

	EXPECT_EQ(ConfigVariable::GetMetaData("ConfigVariableTestLimited"), &cfgdataConfigVariableTestLimited);
	// The default is still 1 from the first declaration, not 5 from the rejected one.
	EXPECT_EQ(ConfigVariable::GetMetaData("ConfigVariableTestLimited")->GetDefaultValue().ToString(), "1");
}

// Builds a private registry for the listing tests. The map holds plain pointers in the form
// OutputMetaDataMap expects, and the vector owns the records behind them.
class ConfigVariableListing : public testing::Test {
protected:
	// Adds an empty record under the key and returns a builder for it. Fields set through the
	// returned builder still reach the listing, because builder and map refer to the same heap
	// object.
	template <typename T> ConfigVariableBuilder<T> Declare(const char* key, const char* type)
	{
		auto data = std::make_unique<ConfigVariableTypedMetaData<T>>(key, type);
		ConfigVariableBuilder<T> builder(*data);
		// The raw pointer has to be taken before the unique_ptr is moved away. The move transfers
		// ownership without moving the record, so pointer and builder stay valid.
		map[key] = data.get();
		records.push_back(std::move(data));
		return builder;
	}

	std::string Listing() const
	{
		std::ostringstream out;
		ConfigVariable::OutputMetaDataMap(out, map);
		return out.str();
	}

	ConfigVariable::MetaDataMap map;
	std::vector<std::unique_ptr<ConfigVariableMetaData>> records;
};

TEST_F(ConfigVariableListing, EmptyRegistryListsAnEmptyObject)
{
	// With no entries the body is an empty line between the braces, which is still a valid JSON
	// object.
	EXPECT_EQ(Listing(), "{\n\n}\n");
}

TEST_F(ConfigVariableListing, FieldsAppearInFixedOrderWithTypeLast)
{
	// The setters are called in a different order from the expected output, which shows that the
	// listing decides the field order.
	Declare<int>("TeamHighlight", "int")
	    .maximumValue(2)
	    .minimumValue(0)
	    .defaultValue(1)
	    .description("Mode")
	    .declarationLine(12)
	    .declarationFile("/build/rts/Game/G.cpp");
	EXPECT_EQ(Listing(), "{\n"
	                     "  \"TeamHighlight\": {\n"
	                     "    \"declarationFile\": \"rts/Game/G.cpp\",\n"
	                     "    \"declarationLine\": 12,\n"
	                     "    \"description\": \"Mode\",\n"
	                     "    \"defaultValue\": 1,\n"
	                     "    \"minimumValue\": 0,\n"
	                     "    \"maximumValue\": 2,\n"
	                     "    \"type\": \"int\"\n"
	                     "  }\n"
	                     "}\n");
}

TEST_F(ConfigVariableListing, ValuesAreBareOnlyForBoolIntAndFloat)
{
	// Unsigned values are quoted although they are numbers, so 4 appears as "4" here and as a bare
	// 4 for the int below.
	Declare<unsigned>("A", "unsigned").defaultValue(4);
	Declare<int>("B", "int").defaultValue(4);
	Declare<float>("C", "float").maximumValue(1000000.0f);
	Declare<bool>("D", "bool").defaultValue(true).readOnly(true).deprecated(false);
	Declare<std::string>("E", "std::string").safemodeValue("s").headlessValue("h").dedicatedValue("d");
	// No field is set, so only the type is printed; unset fields leave no trace in the listing.
	Declare<int>("F", "int");
	EXPECT_EQ(Listing(), "{\n"
	                     "  \"A\": {\n    \"defaultValue\": \"4\",\n    \"type\": \"unsigned\"\n  },\n"
	                     "  \"B\": {\n    \"defaultValue\": 4,\n    \"type\": \"int\"\n  },\n"
	                     "  \"C\": {\n    \"maximumValue\": 1e+06,\n    \"type\": \"float\"\n  },\n"
	                     "  \"D\": {\n    \"readOnly\": 1,\n    \"deprecated\": 0,\n    \"defaultValue\": 1,\n"
	                     "    \"type\": \"bool\"\n  },\n"
	                     "  \"E\": {\n    \"safemodeValue\": \"s\",\n    \"headlessValue\": \"h\",\n"
	                     "    \"dedicatedValue\": \"d\",\n    \"type\": \"std::string\"\n  },\n"
	                     "  \"F\": {\n    \"type\": \"int\"\n  }\n"
	                     "}\n");
}

TEST_F(ConfigVariableListing, QuotedTextsEscapeControlCharactersQuotesAndBackslashes)
{
	// The hex escape ends before 'i', which is no hex digit, so the text holds a byte of value 1
	// followed by the letter. That byte is expected back unchanged, while the named escapes,
	// quotes and backslashes gain a backslash.
	Declare<std::string>("Q", "std::string").description("a\"b\\c\nd\te\rf\bg\fh\x01i").defaultValue("C:\\x");
	const std::string listing = Listing();
	EXPECT_NE(listing.find("\"description\": \"a\\\"b\\\\c\\nd\\te\\rf\\bg\\fh\x01i\","), std::string::npos) << listing;
	EXPECT_NE(listing.find("\"defaultValue\": \"C:\\\\x\","), std::string::npos) << listing;
}

TEST_F(ConfigVariableListing, RegisteredVariablesListAsValidJsonInKeyOrder)
{
	std::ostringstream out;
	// Prints the shared registry, whose content depends on the units linked in. The test therefore
	// parses the text and looks at known keys instead of comparing it whole.
	ConfigVariable::OutputMetaDataMap(out, ConfigVariable::GetMetaDataMap());

	Json::Value root;
	std::string errors;
	const std::string text = out.str();
	// newCharReader returns a raw pointer that the caller owns, so the unique_ptr has to take it
	// over.
	const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
	ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
	EXPECT_EQ(root["ConfigVariableTestLimited"]["maximumValue"].asInt(), 2);
	EXPECT_EQ(root["ConfigVariableTestText"]["defaultValue"].asString(), "x");
	EXPECT_LT(text.find("\"ConfigVariableTestLimited\""), text.find("\"ConfigVariableTestText\""));
}
