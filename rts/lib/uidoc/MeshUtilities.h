// Mesh generation for element drawing: quads and the rounded background and
// border of a render box. Pure functions that append to a mesh; unsynced.
#pragma once

#include "lib/uidoc/Box.h"
#include "lib/uidoc/Types.h"

namespace Rml {
namespace MeshUtilities {
/// Appends a quad at `origin` of `dimensions`, with texture coordinates from corner to corner.
void GenerateQuad(Mesh& mesh, Vector2f origin, Vector2f dimensions, ColourbPremultiplied colour,
				  Vector2f top_left_texcoord = {0.0f, 0.0f}, Vector2f bottom_right_texcoord = {1.0f, 1.0f});
/// Appends the fill area of the box (rounded by the radii less the border widths) in the
/// background colour, and the border ring around it in the four border colours (top,
/// right, bottom, left). Positions are relative to the fill area's top-left; a fully
/// transparent background or ring is left out.
void GenerateBackgroundBorder(Mesh& mesh, const RenderBox& render_box, ColourbPremultiplied background,
							  const ColourbPremultiplied border_colours[4]);
/// Appends the fill area's shape only (for clip masks and shaped decorators), in one colour.
void GenerateFillShape(Mesh& mesh, const RenderBox& render_box, ColourbPremultiplied colour);
} // namespace MeshUtilities
} // namespace Rml
