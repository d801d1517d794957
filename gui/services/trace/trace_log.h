#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "trace/cipher_writer.h"

// Categories of trace lines (bits of the tracer's mask).
inline constexpr std::uint32_t TRACE_GUI = 1;   // application and window messages
inline constexpr std::uint32_t TRACE_VOIP = 2;  // engine adapter and proxy selection

// Levels of trace lines: a line is written while its level does not exceed
// the tracer's.
inline constexpr int TRACE_LEVEL_ESSENTIAL = 0;  // start, stop, what the user did
inline constexpr int TRACE_LEVEL_NOTICE = 1;     // refusals and failures
inline constexpr int TRACE_LEVEL_DETAIL = 2;     // values and steps
inline constexpr int TRACE_LEVEL_VERBOSE = 3;    // every event

// The program's diagnostic log. Each enabling opens a new file in the log
// directory; everything written to it is enciphered with the build's trace
// key, so only the outside viewer can read it. Lines must never carry a
// password: pass secrets through MaskPassword (trace/password_mask.h) first.
class spTraceLog {
  public:
    spTraceLog() = default;
    ~spTraceLog();
    spTraceLog(const spTraceLog&) = delete;
    spTraceLog& operator=(const spTraceLog&) = delete;

    // False when the prefix is missing or empty. Sets the directory to "logs/".
    bool Init(const char* prefix, std::uint32_t category_mask, int level);
    // The caller supplies the trailing slash. False when the text is empty.
    bool SetDirectory(const std::string& directory);
    // Opens a new file (on) or writes the closing banner and closes it (off).
    // False when the tracer is not initialised or the file cannot be made.
    bool Enable(bool on);
    // Switches the log off; afterwards printing and Enable do nothing.
    void Close();

    bool IsEnabled() const;
    // Path of the file open now, "" while disabled.
    std::string FilePath() const;

  private:
    friend void trace_print(spTraceLog& tracer, std::uint32_t category, int level,
                            const char* format, ...);

    void WriteLine(const char* format, va_list arguments);
    void Write(const char* text, std::ptrdiff_t length);
    void FlushPending();
    void WriteFileBytes(const std::uint8_t* bytes, std::size_t length);
    bool OpenNewFile(std::int64_t unix_time);
    void SwitchOff();

    struct FileCloser {
        void operator()(int* fd) const;
    };

    std::unique_ptr<spCipherWriter> m_writer;
    std::unique_ptr<int, FileCloser> m_file;
    std::string m_file_path;
    std::string m_prefix;
    std::string m_directory;
    std::uint32_t m_category_mask = 0;
    int m_level = 0;
    bool m_enabled = false;
    bool m_initialised = false;
    mutable std::mutex m_lock;
};

// Writes one line when the tracer is enabled, category shares a bit with its
// mask and level does not exceed its level. Never reports anything.
void trace_print(spTraceLog& tracer, std::uint32_t category, int level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

extern spTraceLog g_trace_log;
