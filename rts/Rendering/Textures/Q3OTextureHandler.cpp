#include "Rendering/Textures/Q3OTextureHandler.h"

CQ3OTextureHandler textureHandlerQ3O;

void CQ3OTextureHandler::PreloadTexture(S3DModel*, bool, bool) {}

void CQ3OTextureHandler::LoadTexture(S3DModel*) {}
