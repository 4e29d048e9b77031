// A loaded 3D model as the definitions see it: only its bounding radius so
// far. Owned by the model loader; read from any thread once loaded.
#pragma once

#include <string>

struct S3DModel {
	std::string name;
	float radius = 0.0f;
};
