/*
 * Defines the single table, its entries preset by the member initialisers.
 */
#include "Rendering/SDLCalls.h"

SSDLCalls sdlCalls;
