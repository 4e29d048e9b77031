// The model loader: owns every model and hands out shared pointers to them by
// name. Until model files can be read it knows only its replacement model,
// which every load returns. Loading-thread and main-thread use.
#pragma once

#include "Rendering/Models/3DModel.h"

#include <string>

class CModelLoader {
public:
	/// Queues an asynchronous load; returns at once.
	void PreloadModel(const std::string& name);
	/// The model of that name, loaded on first use; the replacement model on failure.
	S3DModel* LoadModel(std::string name, bool preload = false);
};

extern CModelLoader modelLoader;
