#include "ExternalAI/SkirmishAIHandler.h"

#include "ExternalAI/AILibraryManager.h"

SkirmishAIKey CSkirmishAIHandler::GetLocalSkirmishAILibraryKey(size_t id)
{
	const auto known = localLibraryKeys.find(id);
	if (known != localLibraryKeys.end())
		return known->second;
	const SkirmishAIData* data = GetSkirmishAI(id);
	if (data == nullptr)
		return {};
	// names only: what the setup or a message says is resolved against the installed AIs
	const SkirmishAIKey key =
	    AILibraryManager::GetInstance(true)->ResolveSkirmishAIKey(SkirmishAIKey(data->shortName, data->version));
	if (!key.IsUnspecified())
		localLibraryKeys[id] = key;
	return key;
}
