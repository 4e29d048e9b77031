// The events the engine sends to the skirmish AIs of a unit's team, and the
// start and stop of the AIs this process hosts. Until the AI interface
// forwards them, the game's handler forwards nothing and keeps nothing; the
// simulation's and the message loop's calls are in place. One handler per game, made by
// Create; between games GetInstance answers with the same do-nothing handler.
// Main thread only.
#pragma once

#include <cstddef>
#include <string>

class CUnit;
class Command;
struct WeaponDef;

class CEngineOutHandler {
public:
	virtual ~CEngineOutHandler() = default;

	/// The handler of the running game; never null.
	static CEngineOutHandler* GetInstance();
	/// Makes the game's handler, or installs `handler` in its place (a test's double, which the
	/// caller keeps alive until Destroy).
	static void Create(CEngineOutHandler* handler = nullptr);
	/// Back to the do-nothing handler.
	static void Destroy();

	virtual void CommandFinished(const CUnit& unit, const Command& command) { (void)unit, (void)command; }
	virtual void UnitIdle(const CUnit* unit) { (void)unit; }
	virtual void WeaponFired(const CUnit* unit, const WeaponDef* def) { (void)unit, (void)def; }
	/// The unit's move failed; for the AIs of its team.
	virtual void UnitMoveFailed(const CUnit* unit) { (void)unit; }

	/// Starts the registered AI of that id in this process (its host's), reloading when asked.
	virtual void CreateSkirmishAI(size_t skirmishAIId, bool reload) { (void)skirmishAIId, (void)reload; }
	/// Stops and unloads the AI of that id in this process.
	virtual void DestroySkirmishAI(size_t skirmishAIId) { (void)skirmishAIId; }
	/// After a saved game was read: an AI that cannot read its own state learns its team's units.
	virtual void PostLoadSkirmishAI(size_t skirmishAIId) { (void)skirmishAIId; }

	/// Once a simulation frame: the AIs' own frame.
	virtual void Update() {}
	/// A chat line the game received, with its sender's player number.
	virtual void SendChatMessage(const std::string& message, int fromPlayer) { (void)message, (void)fromPlayer; }

private:
	static inline constinit CEngineOutHandler* installed = nullptr;
};

/// The game's handler until the AI interface exists, and the handler between games.
inline CEngineOutHandler nullEngineOutHandler;

inline CEngineOutHandler* CEngineOutHandler::GetInstance()
{
	return (installed != nullptr) ? installed : &nullEngineOutHandler;
}

inline void CEngineOutHandler::Create(CEngineOutHandler* handler)
{
	installed = (handler != nullptr) ? handler : &nullEngineOutHandler;
}

inline void CEngineOutHandler::Destroy()
{
	installed = nullptr;
}
