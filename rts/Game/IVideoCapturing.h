// Video capture of the drawn frames. This build supports none: the one
// implementation, DummyVideoCapturing, tells the user so when a capture is asked
// for. The instance is created on first use (thread-safe) and lives until the
// program ends; its fields belong to the main thread. Unsynced.
#pragma once

class IVideoCapturing {
public:
	virtual ~IVideoCapturing() = default;

	static IVideoCapturing* GetInstance();
	/// Stops a running capture.
	static void FreeInstance();
	/// Starts (true) or stops (false) a capture unless it already is in that state;
	/// true when it asked for a start or a stop.
	static bool SetCapturing(bool enable);

	virtual void RenderFrame() = 0;
	virtual bool IsCapturingSupported() const = 0;
	virtual void StartCapturing() {}
	virtual void StopCapturing() {}

	/// While set, every drawn frame goes to RenderFrame with a fixed frame length.
	bool capturingMode = false;
	bool capturing = false;
	/// Milliseconds.
	float lastFrameTime = 0.0f;
	float timeOffset = 0.0f;
};

class DummyVideoCapturing : public IVideoCapturing {
public:
	~DummyVideoCapturing() override { FreeInstance(); }

	void RenderFrame() override {}
	bool IsCapturingSupported() const override { return false; }
	/// Warns that this build cannot capture; capture stays off.
	void StartCapturing() override;
	void StopCapturing() override {}
};
