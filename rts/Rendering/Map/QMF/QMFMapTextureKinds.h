// The kinds of map texture a QMF map offers, as GetTexture(kind, num) takes them.
#pragma once

namespace QMFTex {
enum Kind : unsigned {
	GrassShading = 0,
	Detail = 1,
	Minimap = 2,
	Shading = 3,
	Normals = 4,
	DetailNormals = 5,
	Specular = 6,
	SplatDistribution = 7,
	SplatDetail = 8,
	SplatNormals = 9,
	SkyReflection = 10,
	LightEmission = 11,
	ParallaxHeight = 12,
	Count = 13,
};
} // namespace QMFTex
