#include "records/cdr_file_writer.h"

#include <utility>

#include "paths/locked_save.h"
#include "records/cdr_file.h"
#include "trace/trace_log.h"

spCDRFileWriter::~spCDRFileWriter() {
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void spCDRFileWriter::Replace(const std::string& path, spCDRSnapshot records) {
    {
        std::lock_guard lock(m_lock);
        if (!m_jobs.empty() && m_jobs.back().path == path) {
            m_jobs.back().records = std::move(records);
        } else {
            m_jobs.push_back({path, std::move(records)});
        }
        if (!m_thread.joinable()) m_thread = std::thread(&spCDRFileWriter::Run, this);
    }
    m_changed.notify_all();
}

void spCDRFileWriter::Wait() {
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_jobs.empty() && !m_writing; });
}

void spCDRFileWriter::Run() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
        if (m_jobs.empty()) return;
        {
            const Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_writing = true;
            lock.unlock();
            Write(job);
        }
        lock.lock();
        m_writing = false;
        m_changed.notify_all();
    }
}

void spCDRFileWriter::Write(const Job& job) {
    std::vector<const spCDR*> records;
    records.reserve(job.records.size());
    for (const auto& record : job.records) records.push_back(record.get());
    // On the disk before it takes the file's name: a record that reached
    // the file survives a power cut too.
    const spSaveProblem problem =
        SaveFileContents(job.path, CDRDocumentText(records), spSaveSync::kBeforeRename);
    if (problem.failed()) {
        trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_ESSENTIAL,
                    "spCDRListHandler::save_local_list, cannot write \"%s\": %s failed: %s",
                    job.path.c_str(), problem.step.c_str(), problem.reason.c_str());
    }
}
