/*
 * Keeps a command's parameters in one of two places: up to eight inline, or all of them in a pool
 * page once a ninth is pushed. Assignment and loading rebuild the list through PushParam, which
 * decides where values live, and GetParams reads from the place that pageIndex tells. A copy takes
 * a page of its own and never shares the source's.
 */
#include "Records/Command.h"

#include "System/creg/ISerializer.h"

CommandParamsPool cmdParamsPool;

CR_BIND(Command)
CR_REG_METADATA(Command, (CR_MEMBER(id), CR_MEMBER(timeOut), CR_IGNORED(pageIndex), CR_MEMBER(numParams),
                          CR_MEMBER(tag), CR_MEMBER(options), CR_IGNORED(params), CR_SERIALIZER(Serialize)))

Command::~Command()
{
	ReleasePage();
}

void Command::ReleasePage()
{
	if (pageIndex != NoPage)
		cmdParamsPool.ReleasePage(pageIndex);
	// Forgetting the index keeps a second call from handing the same page back twice.
	pageIndex = NoPage;
}

Command& Command::operator=(const Command& c)
{
	// CopyParams releases the page before it reads the source, so self-assignment would lose the
	// parameters.
	if (this == &c)
		return *this;
	id = c.id;
	timeOut = c.timeOut;
	tag = c.tag;
	options = c.options;
	CopyParams(c);
	return *this;
}

const float* Command::GetParams(unsigned i) const
{
	if (i >= numParams)
		return nullptr;
	if (pageIndex == NoPage)
		return (i < NumInlineParams) ? &params[i] : nullptr;
	return &cmdParamsPool.GetPage(pageIndex)[i];
}

bool Command::SetParam(unsigned i, float v)
{
	if (i >= numParams)
		return false;
	if (pageIndex == NoPage)
		params[i] = v;
	else
		cmdParamsPool.GetPage(pageIndex)[i] = v;
	return true;
}

bool Command::PushParam(float v)
{
	if (numParams < NumInlineParams) {
		params[numParams++] = v;
		return true;
	}
	// On the ninth push the eight inline values move to the page first, so every index keeps its
	// value.
	if (pageIndex == NoPage) {
		pageIndex = cmdParamsPool.AcquirePage();
		std::vector<float>& page = cmdParamsPool.GetPage(pageIndex);
		page.insert(page.end(), params.begin(), params.begin() + numParams);
		params.fill(0.0f);
	}
	std::vector<float>& page = cmdParamsPool.GetPage(pageIndex);
	page.push_back(v);
	numParams = static_cast<uint32_t>(page.size());
	return true;
}

void Command::CopyParams(const Command& src)
{
	ReleasePage();
	numParams = 0;
	params.fill(0.0f);
	for (unsigned j = 0; j < src.numParams; ++j)
		PushParam(src.GetParam(j));
}

void Command::Serialize(creg::ISerializer* s)
{
	if (s->IsWriting()) {
		for (unsigned i = 0; i < numParams; ++i) {
			float v = GetParam(i);
			s->Serialize(&v, sizeof(v));
		}
		return;
	}
	// PushParam counts up again from zero, so the loaded count is set aside first.
	const uint32_t n = numParams;
	numParams = 0;
	// The count comes from the file: a damaged one must not make us read or allocate past its end.
	s->CheckElementCount(uint64_t(n) * sizeof(float));
	for (uint32_t i = 0; i < n; ++i) {
		float v = 0.0f;
		s->Serialize(&v, sizeof(v));
		PushParam(v);
	}
}

bool Command::IsObjectCommand(int& outCpos) const
{
	const uint32_t n = numParams;
	switch (id[0]) {
	case CMD_INSERT: {
		if (n < 3)
			return false;
		// Parameters 1 and 2 are the inner command's id and options; its own parameters start at
		// 3. CMD_INSERT with {0, 20, 0, 57} wraps a CMD_ATTACK with one parameter, whose position
		// 0 becomes 3 out here. Each nesting takes away three parameters, so the recursion ends.
		Command inner(CommandParam::ToInt(GetParam(1)), static_cast<uint8_t>(CommandParam::ToUInt(GetParam(2))));
		for (unsigned i = 3; i < n; ++i)
			inner.PushParam(GetParam(i));
		int innerPos = 0;
		if (!inner.IsObjectCommand(innerPos))
			return false;
		outCpos = innerPos + 3;
		return true;
	}
	case CMD_FIGHT:
	case CMD_ATTACK:
	case CMD_MANUALFIRE:
		if (n == 1 || n == 2) {
			outCpos = 0;
			return true;
		}
		return false;
	case CMD_GUARD:
	case CMD_LOAD_ONTO:
		if (n >= 1) {
			outCpos = 0;
			return true;
		}
		return false;
	case CMD_REPAIR:
	case CMD_LOAD_UNITS:
	case CMD_RECLAIM:
	case CMD_RESURRECT:
	case CMD_CAPTURE:
		if (n >= 1 && n <= 3) {
			outCpos = 0;
			return true;
		}
		return false;
	case CMD_UNLOAD_UNIT:
		if (n >= 4) {
			outCpos = 3;
			return true;
		}
		return false;
	default:
		return false;
	}
}
