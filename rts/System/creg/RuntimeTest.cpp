/*
 * Runs four checks over a list of registered classes and passes each finding as a text line to a
 * callback. A check takes one class, reports what it finds and returns true when that class is
 * broken; one shared loop applies it to the list, counts the broken classes and closes with a
 * summary line. The first three checks walk a class together with its bases, while the last looks
 * only at inheritance and the declared form. No state passes between checks, so their order shapes
 * only the output.
 */
#include "System/creg/RuntimeTest.h"

#include "System/Log/ILog.h"
#include "System/creg/Class.h"

#include <fmt/printf.h>

#include <cmath>
#include <set>
#include <string_view>

namespace creg {
namespace {
	using Member = Class::Member;

	/// Closes one test with its result line; true when nothing was broken.
	bool ReportResult(const RuntimeTestReport& report, int broken, int examined)
	{
		if (broken == 0) {
			report(LOG_LEVEL_NOTICE, "CREG: Everything fine");
			return true;
		}
		report(LOG_LEVEL_WARNING, fmt::sprintf("CREG Results: %i of %i classes are broken", broken, examined));
		return false;
	}

	// Goes from the class itself up to its root base. Offsets of base members are used unchanged,
	// as distances from the start of the whole object.
	template <typename Visit> void ForEachChainMember(Class* c, Visit visit)
	{
		for (Class* owner = c; owner != nullptr; owner = owner->base) {
			for (Member& m : owner->members)
				visit(owner, m);
		}
	}

	bool TestDuplicates(Class* c, const RuntimeTestReport& report)
	{
		std::set<std::string_view> names;
		bool broken = false;
		ForEachChainMember(c, [&](Class* owner, Member& m) {
			// The insertion fails when a more derived class, or this one, already used the name,
			// so the owner reported is where the repeat turned up. A name found three times gives
			// two lines but one broken class.
			if (std::string_view(m.name) == "Reserved" || names.insert(m.name).second)
				return;
			report(LOG_LEVEL_WARNING,
			       fmt::sprintf("  Duplicated member registration %s::%s %s", c->name, m.name, owner->name));
			broken = true;
		});
		return broken;
	}

	bool TestSize(Class* c, const RuntimeTestReport& report)
	{
		// Starting at 1 matches C++, where even a class without data takes up a byte.
		std::size_t coveredEnd = 1;
		// a placeholder without storage (a retired member) covers no byte
		ForEachChainMember(c, [&](Class*, Member& m) {
			if (m.alignment != 0)
				coveredEnd = std::max(coveredEnd, m.offset + m.type->size);
		});
		const int alignment = std::max(c->alignment, 1);
		// Rounds the covered end up to the alignment: members ending at byte 13 with alignment 8
		// give 2 * 8 = 16.
		const int expected = alignment * static_cast<int>(std::ceil(static_cast<float>(coveredEnd) / alignment));
		if (c->size == expected)
			return false;
		report(LOG_LEVEL_WARNING,
		       fmt::sprintf("  Missing member(s) in class %s, real size %i, creg size %i", c->name, c->size, expected));
		return true;
	}

	/// Per byte of an instance: which member covers it, or filler, or nothing yet.
	struct ByteMap {
		// Only its address matters: it tells padding apart from a byte nobody claimed, which stays
		// null.
		static inline const Member Filler{};
		std::vector<const Member*> slots;

		void MarkFiller(std::size_t begin, std::size_t end)
		{
			for (std::size_t i = begin; i < end && i < slots.size(); ++i) {
				// Claimed bytes are kept, so members have to be mapped before any filler is
				// marked.
				if (slots[i] == nullptr)
					slots[i] = &Filler;
			}
		}
		const Member* MemberAt(std::size_t i) const { return (slots[i] == &Filler) ? nullptr : slots[i]; }
	};

	ByteMap MapClassBytes(Class* c, const RuntimeTestReport& report)
	{
		// A negative size would turn into a huge unsigned one.
		const std::size_t size = static_cast<std::size_t>(std::max(c->size, 0));
		ByteMap bytes{std::vector<const Member*>(size, nullptr)};
		ForEachChainMember(c, [&](Class*, Member& m) {
			if (m.alignment == 0)
				return;
			const std::size_t typeSize = m.type->size;
			if (m.offset + typeSize > size) {
				report(LOG_LEVEL_WARNING,
				       fmt::sprintf("  Member %s of class %s (typeSize=%lu) has offset=%lu greater than classSize=%lu",
				                    m.name, c->name, typeSize, std::size_t(m.offset), size));
				// Leaves only this visit: the member is not mapped, which keeps the writes below
				// inside the map, and the walk goes on.
				return;
			}
			for (std::size_t i = m.offset; i < m.offset + typeSize; ++i)
				bytes.slots[i] = &m;
		});
		// The virtual-table pointer and the tail padding are nobody's member.
		if (c->base != nullptr || !c->GetDerivedClasses().empty() || c->declaredWithVTable)
			bytes.MarkFiller(0, 8);
		if (c->alignment > 0)
			bytes.MarkFiller(size - std::min(size, std::size_t(c->alignment)), size);
		// Unclaimed bytes just before an aligned member count as its padding. A member at offset
		// 16 with alignment 4 turns bytes 13 to 15 into filler, but byte 12 stays open.
		for (std::size_t i = 0; i < size; ++i) {
			const Member* m = bytes.MemberAt(i);
			if (m != nullptr && m->alignment >= 2)
				bytes.MarkFiller(i - std::min(i, std::size_t(m->alignment - 1)), i);
		}
		return bytes;
	}

	bool TestCoverage(Class* c, const RuntimeTestReport& report)
	{
		const ByteMap bytes = MapClassBytes(c, report);
		const std::size_t size = bytes.slots.size();
		const Member* previous = nullptr;
		bool broken = false;
		for (std::size_t i = 0; i < size; ++i) {
			if (bytes.slots[i] != nullptr) {
				// Filler resets this to null, so a gap right after it is reported without a
				// preceding member.
				previous = bytes.MemberAt(i);
				continue;
			}
			// The gap runs on through filler to the next member, hence the approximate size. With
			// members ending at 12 and starting at 16, byte 12 open and 13 to 15 filler, it
			// reports 4 bytes.
			std::size_t j = i + 1;
			while (j < size && (bytes.slots[j] == nullptr || bytes.MemberAt(j) == nullptr))
				++j;
			if (j == size) {
				if (previous != nullptr)
					report(LOG_LEVEL_WARNING, fmt::sprintf("  Missing member(s) in class %s, after %s, ~%i byte(s)",
					                                       c->name, previous->name, int(size - i)));
				else
					report(LOG_LEVEL_WARNING,
					       fmt::sprintf("  Missing member(s) in class %s: none member is creg'ed", c->name));
				return true;
			}
			const Member* next = bytes.MemberAt(j);
			if (previous != nullptr)
				report(LOG_LEVEL_WARNING, fmt::sprintf("  Missing member(s) in class %s, between %s & %s, ~%i byte(s)",
				                                       c->name, previous->name, next->name, int(j - i)));
			else
				report(LOG_LEVEL_WARNING, fmt::sprintf("  Missing member(s) in class %s, before %s, ~%i byte(s)",
				                                       c->name, next->name, int(j - i)));
			// The loop's increment then steps past this byte, which is already accounted for as
			// the next member.
			i = j;
			previous = next;
			broken = true;
		}
		return broken;
	}

	bool TestDeclarationForm(Class* c, const RuntimeTestReport& report)
	{
		const std::vector<Class*> derived = c->GetDerivedClasses();
		// A struct declaration must stand alone, without base or derived classes; the other form
		// needs at least one of them. The first mismatch ends the check.
		if (c->declaredAsStruct) {
			if (c->base != nullptr) {
				report(LOG_LEVEL_WARNING,
				       fmt::sprintf("  Class %s hasn't a vTable but is derived from %s (should use CR_DECLARE)",
				                    c->name, c->base->name));
				return true;
			}
			if (!derived.empty()) {
				report(LOG_LEVEL_WARNING,
				       fmt::sprintf("  Class %s hasn't a vTable but is derived by %s (should use CR_DECLARE)", c->name,
				                    derived.front()->name));
				return true;
			}
			return false;
		}
		if (c->base == nullptr && derived.empty()) {
			report(LOG_LEVEL_WARNING,
			       fmt::sprintf("  Class %s has a vTable but isn't derived (should use CR_DECLARE_STRUCT)", c->name));
			return true;
		}
		return false;
	}

	using ClassTest = bool (*)(Class*, const RuntimeTestReport&);

	bool RunTest(const std::vector<Class*>& classes, const RuntimeTestReport& report, ClassTest test)
	{
		int broken = 0;
		for (Class* c : classes)
			broken += test(c, report) ? 1 : 0;
		return ReportResult(report, broken, static_cast<int>(classes.size()));
	}

	constexpr const char* DeclarationFormExplanation[] = {
	    "  CR_DECLARE_STRUCT is for plain structs without a vTable while",
	    "  CR_DECLARE should be used for classes that have virtual members.",
	    "  The latter adds a virtual method and a vTable if there isn't one already.",
	    "  This vTable has the size of a pointer and changes the size of the class.",
	    "  CR_DECLARE IS NOT USABLE FOR `COMPACT` STRUCTS AS FLOAT3/4, RECT, ...!",
	    "  Instead use CR_DECLARE_STRUCT for all inherited classes of those and",
	    "  register the members of their baseclass, too.",
	};
} // namespace

bool RuntimeTest(const std::vector<Class*>& classes, const RuntimeTestReport& report)
{
	bool fine = true;
	report(LOG_LEVEL_NOTICE, "CREG: Test1 (Duplicated Members)");
	// The non-short-circuit operator lets the later tests run even after one has failed.
	fine &= RunTest(classes, report, &TestDuplicates);
	report(LOG_LEVEL_NOTICE, "CREG: Test2 (Class' Sizes)");
	fine &= RunTest(classes, report, &TestSize);
	report(LOG_LEVEL_NOTICE, "CREG: Test3 (Missing Class Members)");
	fine &= RunTest(classes, report, &TestCoverage);
	report(LOG_LEVEL_NOTICE, "CREG: Test4 (Incorrect Usage of CR_DECLARE vs. CR_DECLARE_STRUCT)");
	for (const char* line : DeclarationFormExplanation)
		report(LOG_LEVEL_NOTICE, line);
	fine &= RunTest(classes, report, &TestDeclarationForm);
	return fine;
}

bool RuntimeTest()
{
	// The line goes in as an argument, not as the format, so a percent sign in it is printed
	// literally.
	return RuntimeTest(System::GetClasses(), [](int level, const std::string& line) {
		log_frontend_record(level, LOG_SECTION_DEFAULT, "%s", line.c_str());
	});
}
} // namespace creg
