/*
 * Checks the scoped lock across a process border, because fcntl record locks belong to a process
 * and do not conflict within it. The fixture gives each test a fresh file and an open descriptor,
 * while children open the same file by its path. One-byte pipe messages put the steps of parent
 * and child in order, so no test relies on sleeping.
 */
#include "System/Platform/ScopedFileLock.h"
#include "TestProcess.h"
#include "TestTempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {
// A signal handler gets no context argument, so the write end reaches it through this global. It
// must be set before the child is forked, which then inherits the value.
int signalPipe = -1;

// Calls nothing but write, which POSIX allows inside a signal handler.
void NoteSignal(int)
{
	const char note = 'S';
	(void)!write(signalPipe, &note, 1);
}

/// One-byte messages between the test and its forked child.
struct Channel {
	int fds[2] = {-1, -1};
	Channel() { EXPECT_EQ(pipe(fds), 0); }
	~Channel()
	{
		close(fds[0]);
		close(fds[1]);
	}
	void Send(char c) const { EXPECT_EQ(write(fds[1], &c, 1), 1); }
	char Receive() const
	{
		char c = 0;
		// A failed read or end of file gives '\0', which matches none of the letters the tests
		// send.
		return (read(fds[0], &c, 1) == 1) ? c : '\0';
	}
};

class ScopedFileLockTest : public testing::Test {
protected:
	void SetUp() override
	{
		path = dir.Write("lock", "");
		// Opened for both directions, since fcntl wants read access for a shared lock and write
		// access for an exclusive one.
		fd_ = open(path.c_str(), O_RDWR);
		ASSERT_GE(fd_, 0);
	}
	void TearDown() override { close(fd_); }

	/// In a child process on its own descriptor: can it take the lock at once without waiting?
	bool ChildCanLock(bool exclusive) const
	{
		// The check needs a real child: fork does not pass record locks on, and closing a second
		// descriptor in this process would drop the lock under test.
		const SProcessResult r = RunInChild([this, exclusive] {
			const int fd = open(path.c_str(), O_RDWR);
			struct flock lock {};
			lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
			lock.l_whence = SEEK_SET;
			// F_SETLK fails at once on a conflict instead of waiting. The answer travels as the
			// exit code, 1 for granted.
			return fcntl(fd, F_SETLK, &lock) == 0 ? 1 : 0;
		});
		return r.exited && r.exitCode == 1;
	}

	/// The lock another process holds on the file, as this process sees it.
	struct flock Holder() const
	{
		struct flock lock {};
		// Asking about a write lock makes shared holders show up as well as exclusive ones.
		lock.l_type = F_WRLCK;
		lock.l_whence = SEEK_SET;
		// F_GETLK takes no lock. It overwrites the struct with a conflicting lock and its owner,
		// or sets l_type to F_UNLCK when there is none.
		EXPECT_EQ(fcntl(fd_, F_GETLK, &lock), 0);
		return lock;
	}

	CTempDir dir;
	std::string path;
	int fd_ = -1;
};
} // namespace

TEST_F(ScopedFileLockTest, HeldLockIsSeenByAnotherProcess)
{
	struct Case {
		bool held;
		bool childExclusive;
		bool childGranted;
		const char* why;
	};
	const Case cases[] = {
	    {true, false, false, "an exclusive lock keeps readers out"},
	    {true, true, false, "an exclusive lock keeps writers out"},
	    {false, false, true, "shared locks coexist"},
	    {false, true, false, "a shared lock keeps writers out"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.why);
		ScopedFileLock lock(fd_, c.held);
		ASSERT_TRUE(lock.IsLocked());
		EXPECT_EQ(ChildCanLock(c.childExclusive), c.childGranted);
	}
	EXPECT_TRUE(ChildCanLock(true)) << "the lock is released with the object";
}

TEST_F(ScopedFileLockTest, LockHeldByChildIsSeenHere)
{
	Channel toParent;
	Channel toChild;
	CChildProcess child([&] {
		{
			ScopedFileLock lock(open(path.c_str(), O_RDWR), true);
			toParent.Send(lock.IsLocked() ? 'L' : 'F');
			// Keeps the lock held until the parent has looked at it.
			toChild.Receive();
		}
		// Sent after the inner scope has ended, so the lock object is already destroyed.
		toParent.Send('U');
		toChild.Receive();
		return 0;
	});
	const pid_t pid = child.Pid();

	ASSERT_EQ(toParent.Receive(), 'L');
	const struct flock held = Holder();
	EXPECT_EQ(held.l_type, F_WRLCK);
	EXPECT_EQ(held.l_pid, pid);
	toChild.Send('g');

	ASSERT_EQ(toParent.Receive(), 'U');
	EXPECT_EQ(Holder().l_type, F_UNLCK) << "the destructor unlocked while the child still runs";
	toChild.Send('x');
	child.Wait();
}

TEST_F(ScopedFileLockTest, SignalWhileWaitingDoesNotLoseTheLock)
{
	Channel fromChild;
	signalPipe = fromChild.fds[1];
	// Created on the heap so that the test can release it at a chosen moment, after the signal has
	// been handled.
	ScopedFileLock* held = new ScopedFileLock(fd_, true);

	CChildProcess child([&] {
		struct sigaction action {};
		action.sa_handler = &NoteSignal; // no SA_RESTART: the waiting fcntl fails with EINTR
		sigaction(SIGUSR1, &action, nullptr);
		// Sent only once the handler is installed, because SIGUSR1 would otherwise end the child.
		fromChild.Send('W');
		ScopedFileLock lock(open(path.c_str(), O_RDWR), true);
		return lock.IsLocked() ? 0 : 1;
	});
	const pid_t pid = child.Pid();

	ASSERT_EQ(fromChild.Receive(), 'W');
	// Wait (bounded, without sleeping) until the child blocks inside fcntl.
	const std::string syscallFile = "/proc/" + std::to_string(pid) + "/syscall";
	bool blocked = false;
	for (int i = 0; i < 2000000 && !blocked; ++i) {
		std::ifstream in(syscallFile);
		std::string line;
		std::getline(in, line);
		// The file starts with the number of the call the process is blocked in. The added space
		// makes the match exact: "72 " does not match a line starting with "721".
		blocked = line.rfind(std::to_string(SYS_fcntl) + " ", 0) == 0;
		if (!blocked)
			sched_yield();
	}
	if (!blocked) {
		delete held; // the child object kills and reaps the waiting child
		GTEST_SKIP() << "cannot observe the child's system call here";
	}

	kill(pid, SIGUSR1);
	ASSERT_EQ(fromChild.Receive(), 'S') << "the handler ran, so the wait was interrupted";
	// Until here the child could not get the lock, so its success must come from waiting on after
	// the interruption.
	delete held;

	const SProcessResult r = child.Wait();
	EXPECT_TRUE(r.exited && r.exitCode == 0) << "the interrupted wait must be resumed";
}

TEST_F(ScopedFileLockTest, BadDescriptorIsReportedNotLocked)
{
	ScopedFileLock lock(-1, true);
	EXPECT_FALSE(lock.IsLocked());
}
