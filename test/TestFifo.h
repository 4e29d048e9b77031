// Test helper for readers that must never wait on a FIFO: an open of a FIFO
// without a writer blocks until one comes. The reader runs on a thread of its
// own; when it has not returned after a bound far above any honest run, the
// test fails and a writer is opened and closed, so the reader gets its end of
// file and the test program goes on. Main test thread only.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

/// Creates a FIFO at path (its directory must exist); returns the path.
inline std::string MakeFifo(const std::string& path)
{
	EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
	return path;
}

/// Runs body, which may open the FIFOs, and fails when it waits on one of them.
inline void ExpectNoWaitOnFifos(const std::vector<std::string>& fifos, const std::function<void()>& body)
{
	std::promise<void> done;
	std::future<void> finished = done.get_future();
	std::thread reader([&] {
		body();
		done.set_value();
	});
	if (finished.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
		ADD_FAILURE() << "waited on a FIFO";
		// A waiting reader lets a writer's open succeed at once; the body may go on to the next one.
		while (finished.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
			for (const std::string& fifo : fifos) {
				const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
				if (writer >= 0)
					close(writer);
			}
		}
	}
	reader.join();
}

inline void ExpectNoWaitOnFifo(const std::string& fifo, const std::function<void()>& body)
{
	ExpectNoWaitOnFifos({fifo}, body);
}
