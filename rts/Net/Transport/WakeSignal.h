// What ends a server thread's wait early when work arrives that no socket
// shows: a message queued by the in-process client. Any thread may notify;
// the waiting thread polls the signal's descriptor beside its socket and
// clears it. A notice given while nobody waits ends the next wait at once.
// Thread-safe.
#pragma once

namespace netcode {
class CWakeSignal {
public:
	/// Throws network_error when the system has no descriptor left.
	CWakeSignal();
	~CWakeSignal();
	CWakeSignal(const CWakeSignal&) = delete;
	CWakeSignal& operator=(const CWakeSignal&) = delete;

	void Notify();
	/// Waits up to `ms` milliseconds (0 looks only) for a notice or for
	/// `socketFd` (-1 for none) to become readable, and clears the notice.
	/// True when the socket is readable.
	bool Wait(int socketFd, int ms);

private:
	int fd;
};
} // namespace netcode
