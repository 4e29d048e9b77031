/*
 * Checks the byte layout that packing and unpacking share, by building packets with operator<< and
 * then comparing raw bytes or reading them back. A packet built with an id holds it in byte 0 and
 * is written from there on, while one copied from bytes starts at position 0, so a reader of a
 * copied message has to skip the id itself. The tables pin the limits: a NUL inside a text, too
 * little space, and reads past the end, which must throw and leave the reader where it was.
 */
#include "Net/Transport/RawPacket.h"
#include "Net/Transport/NetExceptions.h"
#include "Net/Transport/UnpackPacket.h"
#include "System/Log/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using netcode::RawPacket;
using netcode::UnpackPacket;
using netcode::UnpackPacketException;

namespace {
// Takes the whole length and not just the part before pos, so bytes that were never written show
// up in comparisons too.
std::vector<uint8_t> Bytes(const RawPacket& p)
{
	return {p.data, p.data + p.length};
}

std::shared_ptr<const RawPacket> Copy(const std::vector<uint8_t>& bytes)
{
	return std::make_shared<RawPacket>(bytes.data(), static_cast<uint32_t>(bytes.size()));
}
} // namespace

TEST(RawPacket, TextRuleStoresTheTextWithOneNulOrWarns)
{
	struct Case {
		std::string text;
		uint32_t space;
		std::vector<uint8_t> stored;
		// Null means that the case must log nothing.
		const char* warning;
		const char* why;
	};
	const Case cases[] = {
	    {"", 4, {0}, nullptr, "an empty text is a single NUL"},
	    {"abc", 4, {'a', 'b', 'c', 0}, nullptr, "three characters take four bytes"},
	    {std::string("ab\0cd", 5),
	     6,
	     {'a', 'b', 0},
	     "[RawPacket::operator<<][id=42] text must not contain a '\\0' inside, truncating",
	     "an embedded NUL ends the text there"},
	    {"0123456789",
	     5,
	     {'0', '1', '2', '3', '4'},
	     "[RawPacket::operator<<][id=42] text truncated (pos=1 length=6 #text=11)",
	     "a text cut by the space left loses its NUL"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		CLogCapture capture;
		// The extra byte holds the id 42 and leaves pos at 1, so the space left for the text is
		// exactly c.space.
		RawPacket packet(1 + c.space, 42);
		packet << c.text;

		// For "ab\0cd" three bytes are stored, so pos ends at 4 in a packet of 7.
		EXPECT_EQ(packet.pos, 1 + c.stored.size());
		const std::vector<uint8_t> bytes = Bytes(packet);
		EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1, bytes.begin() + 1 + c.stored.size()), c.stored);

		const std::vector<std::string> lines = capture.Texts();
		if (c.warning == nullptr) {
			EXPECT_TRUE(lines.empty());
		} else {
			ASSERT_EQ(lines.size(), 1u);
			EXPECT_NE(lines[0].find(c.warning), std::string::npos) << lines[0];
		}
	}
}

TEST(RawPacket, BytesBuilderLeavesUnwrittenAreZero)
{
	// An embedded NUL stores fewer bytes than a builder may have counted; what is
	// left must not carry earlier heap contents onto the wire.
	RawPacket packet(8, 3);
	packet << std::string("a\0bcd", 5);
	EXPECT_EQ(Bytes(packet), (std::vector<uint8_t>{3, 'a', 0, 0, 0, 0, 0, 0}));
}

TEST(RawPacket, CopiedPacketHasNoIdButKeepsTheBytes)
{
	const std::vector<uint8_t> bytes = {5, 7};
	const auto packet = Copy(bytes);
	EXPECT_EQ(packet->id, 0);
	EXPECT_EQ(packet->pos, 0u);
	EXPECT_EQ(Bytes(*packet), bytes);

	CLogCapture capture;
	RawPacket empty(bytes.data(), 0);
	EXPECT_EQ(empty.data, nullptr);
	EXPECT_EQ(capture.AllText(), "Error: [RawPacket] tried to pack a zero-length packet\n");
}

TEST(UnpackPacket, ReadsFieldsInOrderAndStopsAtTheEnd)
{
	// The 16 bytes are one for the id, four for the int32, three for "hi" with its NUL, four for
	// the two int16 and four for the float. A vector is written without a count.
	RawPacket built(16, 9);
	built << int32_t(-5) << std::string("hi") << std::vector<int16_t>{7, -8} << float(2.5f);
	ASSERT_EQ(built.pos, 16u);
	const auto packet = Copy(Bytes(built));

	UnpackPacket reader(packet, 1);
	int32_t i = 0;
	std::string text;
	// The size set here tells the reader how many elements to take, because the packet does not
	// hold it.
	std::vector<int16_t> values(2);
	float f = 0.0f;
	reader >> i >> text >> values >> f;
	EXPECT_EQ(i, -5);
	EXPECT_EQ(text, "hi");
	EXPECT_EQ(values, (std::vector<int16_t>{7, -8}));
	EXPECT_EQ(f, 2.5f);
	EXPECT_EQ(reader.GetRemaining(), 0u);

	std::vector<int16_t> none;
	EXPECT_NO_THROW(reader >> none) << "an empty vector reads nothing";
	uint8_t b = 0;
	EXPECT_THROW(reader >> b, UnpackPacketException);
}

TEST(UnpackPacket, FailuresNameTheReadAndLeaveThePosition)
{
	const auto fiveBytes = Copy({1, 2, 3, 4, 5});
	const auto noNul = Copy({1, 'a', 'b'});

	struct Case {
		std::shared_ptr<const RawPacket> packet;
		// Bytes skipped at construction, which is also the position expected after the failed
		// read.
		size_t skip;
		std::function<void(UnpackPacket&)> read;
		const char* what;
		const char* why;
	};
	const Case cases[] = {
	    {fiveBytes, 5,
	     [](UnpackPacket& r) {
		     uint8_t b;
		     r >> b;
	     },
	     "Unpack failure (type)", "skipping the whole packet is allowed; the next read is not"},
	    {fiveBytes, 2,
	     [](UnpackPacket& r) {
		     int32_t v;
		     r >> v;
	     },
	     "Unpack failure (type)", "a 4-byte value with 3 bytes left"},
	    {fiveBytes, 0,
	     [](UnpackPacket& r) {
		     std::vector<int16_t> v(3);
		     r >> v;
	     },
	     "Unpack failure (vector)", "three i16 with five bytes left"},
	    {noNul, 1,
	     [](UnpackPacket& r) {
		     std::string s;
		     r >> s;
	     },
	     "Unpack failure (string)", "a text running to the end without a NUL"},
	    {noNul, 3,
	     [](UnpackPacket& r) {
		     std::string s;
		     r >> s;
	     },
	     "Unpack failure (string)", "a text with no byte left"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		// Declared outside the try block so that its position can still be read after the
		// exception.
		UnpackPacket reader(c.packet, c.skip);
		try {
			c.read(reader);
			ADD_FAILURE() << "no exception";
		} catch (const UnpackPacketException& e) {
			EXPECT_STREQ(e.what(), c.what);
		}
		EXPECT_EQ(reader.GetPosition(), c.skip);
	}

	try {
		// One byte more than the packet holds, so the constructor itself throws; a skip of exactly
		// 5 passed above.
		UnpackPacket reader(fiveBytes, 6);
		ADD_FAILURE() << "no exception";
	} catch (const UnpackPacketException& e) {
		EXPECT_STREQ(e.what(), "Unpack failure (byte skip)");
	}
}
