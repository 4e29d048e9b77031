// One order as it travels from the user interface through the network to a
// unit's command AI: command id, option bits, parameters and time-out. A value
// type copied freely; each copy belongs to one thread. Synced once it reaches
// a command AI. For now the parameters are a plain vector; the command AI
// keeps the first eight inline and the rest in its shared pool.
#pragma once

#include <cstdint>
#include <vector>

class Command {
public:
	Command() = default;
	explicit Command(int32_t cmdID, uint8_t cmdOptions = 0) : id(cmdID), options(cmdOptions) {}
	Command(int32_t cmdID, uint8_t cmdOptions, std::vector<float> cmdParams)
	    : id(cmdID), options(cmdOptions), params(std::move(cmdParams))
	{
	}

	int32_t GetID() const { return id; }
	uint8_t GetOpts() const { return options; }
	uint32_t GetNumParams() const { return static_cast<uint32_t>(params.size()); }
	/// idx must be below GetNumParams().
	float GetParam(uint32_t idx) const { return params[idx]; }
	const float* GetParams() const { return params.data(); }
	void PushParam(float value) { params.push_back(value); }

	/// Game frame after which the command expires.
	int32_t GetTimeOut() const { return timeOut; }
	void SetTimeOut(int32_t frame) { timeOut = frame; }

private:
	int32_t id = 0;
	uint8_t options = 0;
	std::vector<float> params;
	int32_t timeOut = INT32_MAX;
};
