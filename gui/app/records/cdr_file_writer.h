#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "records/cdr.h"

// The records one write of the file holds, oldest first. They are shared
// with the list, which never changes a record once it holds it, so the
// writing thread may read them while the list goes on.
using spCDRSnapshot = std::vector<std::shared_ptr<const spCDR>>;

// Writes the call records file on a thread of its own, so that a call's
// record reaches the disk at once without the window waiting: the thread
// builds the file's text and replaces the file whole or not at all, through
// a locked copy beside it (paths/locked_save.h) that the next start removes
// should the program be killed in the middle. Writes land in the order they
// were asked for; one asked for while an earlier one of the same file still
// waits takes its place, as the newer records hold all that the older did.
// A failed write is traced; the next one writes everything again.
//
// Replace and Wait are called from one thread (the GUI thread); the writing
// thread touches only the queue, under the lock, and the snapshot it took
// from it.
class spCDRFileWriter {
  public:
    spCDRFileWriter() = default;
    // Finishes the writes asked for, then ends the thread.
    ~spCDRFileWriter();
    spCDRFileWriter(const spCDRFileWriter&) = delete;
    spCDRFileWriter& operator=(const spCDRFileWriter&) = delete;

    // Queues the file's new records (path in UTF-8) and returns at once. The
    // thread starts with the first write.
    void Replace(const std::string& path, spCDRSnapshot records);
    // Returns once every write asked for so far has ended.
    void Wait();

  private:
    struct Job {
        std::string path;
        spCDRSnapshot records;
    };
    void Run();
    static void Write(const Job& job);

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    bool m_writing = false;
    bool m_stopping = false;
    std::thread m_thread;
};
