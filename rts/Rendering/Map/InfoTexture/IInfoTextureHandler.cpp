/*
 * Supplies the shared dummy texture and the handler that answers lookups with it. Callers must not
 * delete the returned pointer, since the dummy is a function-local static.
 */
#include "Rendering/Map/InfoTexture/IInfoTextureHandler.h"

#include "Rendering/Map/InfoTexture/InfoTexture.h"

CDummyInfoTexture& CDummyInfoTexture::Get()
{
	static CDummyInfoTexture dummy;
	return dummy;
}

const CInfoTexture* CNullInfoTextureHandler::GetInfoTextureConst(const std::string&) const
{
	return &CDummyInfoTexture::Get();
}

CInfoTexture* CNullInfoTextureHandler::GetInfoTexture(const std::string&)
{
	return &CDummyInfoTexture::Get();
}

void IInfoTextureHandler::CreateNull()
{
	infoTextureHandler = std::make_unique<CNullInfoTextureHandler>();
	++infoTextureHandlerGeneration;
}
