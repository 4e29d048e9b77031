// Natural order for names shown in the menus: runs of digits compare as
// numbers ("map2" before "map10"), letters ignore case, anything else byte by
// byte as signed characters (so bytes from 0x80 sort first). Pure functions;
// any thread. Unsynced.
#pragma once

#include <string>

/// Negative, zero or positive as left sorts before, with or after right; reads up to the first zero byte.
int alphanum_impl(const char* left, const char* right);

struct alphanum_less {
	bool operator()(const std::string& left, const std::string& right) const
	{
		return alphanum_impl(left.c_str(), right.c_str()) < 0;
	}
};
