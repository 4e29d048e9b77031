// The simulation's shared constants: the size of a height-map square, the frame
// rate, the team and player limits, and pi with its multiples, which are the
// float library's (math::PI, math::HALFPI, math::TWOPI) so that synced code gets
// the same bits everywhere. Compile-time values; any thread.
#pragma once

#include "streflop/streflop_math.h"

/// World units along each side of a height-map square.
constexpr int SQUARE_SIZE = 8;

/// Simulation frames per second of game time.
constexpr int GAME_SPEED = 30;
constexpr float INV_GAME_SPEED = 1.0f / GAME_SPEED;

/// Teams (and ally teams) a game may hold, Gaia's included: team numbers travel as bytes.
constexpr int MAX_TEAMS = 255;
/// Players a game may hold: player numbers travel as bytes, and 251 to 255 mean other things.
constexpr int MAX_PLAYERS = 251;
