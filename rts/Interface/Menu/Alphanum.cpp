#include "Interface/Menu/Alphanum.h"

#include <cstring>

namespace {
bool IsDigit(char c)
{
	return c >= '0' && c <= '9';
}

signed char Folded(char c)
{
	if (c >= 'A' && c <= 'Z')
		c = char(c - 'A' + 'a');
	return static_cast<signed char>(c);
}

/// Compares the digit runs at l and r as numbers of any length and moves both past them.
int CompareNumbers(const char*& l, const char*& r)
{
	// Without leading zeros a longer run is the larger number, and runs of one
	// length compare digit by digit: no run can overflow.
	while (*l == '0')
		++l;
	while (*r == '0')
		++r;
	const char* ls = l;
	const char* rs = r;
	while (IsDigit(*l))
		++l;
	while (IsDigit(*r))
		++r;
	const auto ln = l - ls;
	const auto rn = r - rs;
	if (ln != rn)
		return ln < rn ? -1 : 1;
	const int cmp = std::memcmp(ls, rs, std::size_t(ln));
	return cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
}
} // namespace

int alphanum_impl(const char* l, const char* r)
{
	while (true) {
		if (*l == '\0')
			return *r == '\0' ? 0 : -1;
		if (*r == '\0')
			return 1;

		const bool ld = IsDigit(*l);
		const bool rd = IsDigit(*r);
		if (ld && rd) {
			if (const int cmp = CompareNumbers(l, r); cmp != 0)
				return cmp;
			continue;
		}
		if (ld)
			return -1;
		if (rd)
			return 1;

		const int diff = int(Folded(*l)) - int(Folded(*r));
		if (diff != 0)
			return diff;
		++l;
		++r;
	}
}
