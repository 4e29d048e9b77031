#include "Sim/Units/CommandAI/FactoryCAI.h"

CR_BIND_DERIVED(CFactoryCAI, CCommandAI)
CR_REG_METADATA(CFactoryCAI, (CR_MEMBER(newUnitCommands), CR_MEMBER(buildOptions)))

CFactoryCAI::CFactoryCAI()
{
	commandQue.SetType(CCommandQueue::BuildQueueType);
	newUnitCommands.SetType(CCommandQueue::NewUnitQueueType);
}

CFactoryCAI::CFactoryCAI(CUnit* owner) : CCommandAI(owner)
{
	commandQue.SetType(CCommandQueue::BuildQueueType);
	newUnitCommands.SetType(CCommandQueue::NewUnitQueueType);
}

void CFactoryCAI::InsertBuildCommand(CCommandQueue::iterator it, const Command& c)
{
	if (const auto bo = buildOptions.find(c.GetID()); bo != buildOptions.end())
		bo->second += 1;
	commandQue.insert(it, c);
}

bool CFactoryCAI::RemoveBuildCommand(CCommandQueue::iterator it)
{
	if (const auto bo = buildOptions.find(it->GetID()); bo != buildOptions.end())
		bo->second = std::max(0, bo->second - 1);
	if (it == commandQue.begin()) {
		commandQue.erase(it);
		return true;
	}
	*it = Command(CMD_STOP);
	return false;
}

void CFactoryCAI::FactoryFinishBuild(const Command& command)
{
	if (!commandQue.empty() && commandQue.front().GetID() == command.GetID())
		RemoveBuildCommand(commandQue.begin());
}
