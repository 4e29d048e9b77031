/*
 * Hands out one bit per category word in order of first request and turns masks back into names.
 * GetCategories splits a list and passes each word to GetCategory, which registers new names;
 * GetCategoryNames only reads. Since bits follow request order, synced clients must ask in the
 * same order.
 */
#include "Sim/Units/CategoryHandler.h"

#include "System/Log/ILog.h"
#include "System/StringUtil.h"

CR_BIND(CCategoryHandler)
CR_REG_METADATA(CCategoryHandler, (CR_MEMBER(categories), CR_MEMBER(firstUnused)))

void CCategoryHandler::Init()
{
	categories.reserve(MaxCategories);
	firstUnused = 0;
}

void CCategoryHandler::Kill()
{
	// the count stays until the next Init
	categories.clear();
}

unsigned int CCategoryHandler::GetCategory(std::string name)
{
	StringTrimInPlace(name, " \t\n\r");
	if (name.empty())
		return 0;
	name = StringToLower(std::move(name));

	const auto it = categories.find(name);
	if (it != categories.end())
		return it->second;

	unsigned int bit = 0;
	if (firstUnused >= MaxCategories) {
		LOG_L(L_WARNING, "[%s] too many unit categories (%i), skipping %s", "GetCategory", firstUnused, name.c_str());
	} else {
		bit = 1u << firstUnused;
	}
	// names that got no bit are kept too: asking again stays silent
	categories[name] = bit;
	// Counts names without a bit too: the 33rd name finds 32 here, gets 0 and leaves 33.
	++firstUnused;
	return bit;
}

unsigned int CCategoryHandler::GetCategories(std::string names)
{
	names = StringToLower(std::move(names));
	unsigned int bits = 0;
	size_t begin = 0;
	// Repeated spaces give empty pieces, which are skipped.
	while (begin <= names.size()) {
		size_t end = names.find(' ', begin);
		if (end == std::string::npos)
			end = names.size();
		if (end > begin)
			bits |= GetCategory(names.substr(begin, end - begin));
		begin = end + 1;
	}
	return bits;
}

std::vector<std::string> CCategoryHandler::GetCategoryNames(unsigned int bits) const
{
	std::vector<std::string> names;
	names.reserve(categories.size());
	// Walking the bits outside keeps the result independent of the map's order.
	for (int i = 0; i < MaxCategories; ++i) {
		const unsigned int bit = 1u << i;
		if ((bits & bit) == 0)
			continue;
		for (const auto& [name, nameBit] : categories) {
			if (nameBit == bit)
				names.push_back(name);
		}
	}
	return names;
}
