// The drawing side's answers to the engine texture names: the shadow maps, cube maps,
// map and model geometry buffers, map textures, fonts, effect and icon atlases, the
// 3DO atlas, model texture sets and unit build pictures. The windowed program
// installs them after the GL context exists; without them every engine name answers
// no texture. Main (GL) thread only; unsynced.
#pragma once

namespace LuaMatTextureEngine {
/// Installs the engine texture answers and the info-texture answers of the `gl` table.
void Install();
/// Puts back the answers of a program that draws nothing.
void Uninstall();
} // namespace LuaMatTextureEngine
