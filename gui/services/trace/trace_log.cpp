/*
 * Implements the enciphered diagnostic log behind spTraceLog and trace_print. Init stores prefix,
 * mask and level. Enable(true) opens a fresh file, keys a new spCipherWriter and writes an opening
 * banner. Enable(false), Close or the destructor write a closing banner, flush the writer and
 * close the file. Each trace_print call takes the tracer's mutex, filters by category and level,
 * and formats and timestamps one line; Write enciphers it and WriteFileBytes stores it, and these
 * private helpers expect m_lock already held by their caller.
 */
#include "trace/trace_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "build_settings.h"
#include "paths/private_directory.h"

// The program-wide tracer, which writes nothing until Init and Enable succeed.
spTraceLog g_trace_log;

namespace {

// Most plaintext bytes one Write passes on; longer text is cut to this, and the output area is one
// byte larger.
constexpr std::size_t kMaxWrite = 1023;
constexpr std::size_t kOutputArea = 1024;
// A fixed five-hour offset, the same all year, used for the EST part of each banner.
constexpr std::time_t kEstOffsetSeconds = -5 * 3600;

// strftime returns 0 when the result does not fit in 128 chars, so such a format gives empty text.
std::string FormatTime(const std::tm& when, const char* format) {
    char text[128];
    const std::size_t length = std::strftime(text, sizeof text, format, &when);
    return std::string(text, length);
}

// "--- Logging <what> at <local time> [<same instant at GMT-5> EST] ---\n"
std::string Banner(const char* what, std::time_t now) {
    std::tm local{};
    std::tm est{};
    localtime_r(&now, &local);
    // gmtime_r of the shifted instant gives the wall clock at GMT-5 whatever the machine's zone;
    // e.g. 17:00 UTC becomes 12:00.
    const std::time_t shifted = now + kEstOffsetSeconds;
    gmtime_r(&shifted, &est);
    return std::string("--- Logging ") + what + " at " +
           FormatTime(local, "%a %m/%d/%Y %H:%M:%S %z") + " [" +
           FormatTime(est, "%a %m/%d/%Y %H:%M:%S") + " EST] ---\n";
}

std::string FormatMessage(const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    // A first pass with a null buffer only measures, and it consumes a copy so the original list
    // still serves the second pass. E.g. "%d" with 42 needs 2, so a 3-byte buffer takes text and
    // terminator, then is cut back to 2.
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // An empty result and a formatting error both give an empty message, which still becomes a
    // timestamped line.
    if (needed <= 0) return {};
    std::string message(static_cast<std::size_t>(needed) + 1, '\0');
    std::vsnprintf(message.data(), message.size(), format, arguments);
    message.resize(static_cast<std::size_t>(needed));
    return message;
}

}  // namespace

// m_file owns a heap int holding the descriptor; a negative one is not closed, but the int is
// always freed.
void spTraceLog::FileCloser::operator()(int* fd) const {
    if (*fd >= 0) ::close(*fd);
    delete fd;
}

spTraceLog::~spTraceLog() {
    Close();
}

// The directory goes back to "logs/" on every call, so SetDirectory has to follow Init to take
// effect. No file is opened here; Enable does that.
bool spTraceLog::Init(const char* prefix, std::uint32_t category_mask, int level) {
    if (prefix == nullptr || *prefix == '\0') return false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_prefix = prefix;
    m_category_mask = category_mask;
    m_level = level;
    m_directory = "logs/";
    m_initialised = true;
    return true;
}

// Takes effect at the next enabling; a file already open stays where it is.
bool spTraceLog::SetDirectory(const std::string& directory) {
    if (directory.empty()) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_directory = directory;
    return true;
}

bool spTraceLog::IsEnabled() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_enabled;
}

std::string spTraceLog::FilePath() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_file ? m_file_path : std::string();
}

bool spTraceLog::Enable(bool on) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_initialised) return false;
    // Only a switch from off to on starts a new file; enabling twice keeps the current one.
    if (on == m_enabled) return true;
    if (!on) {
        SwitchOff();
        return true;
    }
    // Failing to make the directory leaves the tracer off.
    if (!CreatePrivateDirectories(m_directory)) return false;
    // Any leftover writer and file are dropped, so each new file starts with a freshly keyed
    // writer.
    m_writer.reset();
    m_file.reset();
    const std::time_t now = std::time(nullptr);
    if (!OpenNewFile(now)) return false;
    // The writer is made and keyed before the banner because Write does nothing while the file or
    // the writer is missing.
    m_writer = std::make_unique<spCipherWriter>();
    m_writer->SetKey(reinterpret_cast<const std::uint8_t*>(build_settings::kTraceKey),
                     std::strlen(build_settings::kTraceKey));
    Write(Banner("enabled", now).c_str(), -1);
    // Set last, so a failure in any step above leaves the tracer off.
    m_enabled = true;
    return true;
}

// The file is named by the time of enabling; a second enabling within the
// same second gets a numbered name so that the first file is kept whole.
bool spTraceLog::OpenNewFile(std::int64_t unix_time) {
    const std::string stem = m_directory + m_prefix + std::to_string(unix_time);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Tries stem.log, then stem_1.log up to stem_99.log; O_EXCL makes an existing name fail
        // with EEXIST instead of being overwritten, and 0600 keeps the file to its owner.
        std::string path = stem + (attempt == 0 ? "" : "_" + std::to_string(attempt)) + ".log";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_file.reset(new int(fd));
            m_file_path = std::move(path);
            return true;
        }
        // Any other error ends the search at once.
        if (errno != EEXIST) return false;
    }
    return false;
}

// The caller holds m_lock. The banner goes through the writer, then FlushPending writes what the
// writer's Flush returns, and only then are writer and descriptor released.
void spTraceLog::SwitchOff() {
    if (m_file) {
        Write(Banner("disabled", std::time(nullptr)).c_str(), -1);
        FlushPending();
        m_writer.reset();
        m_file.reset();
        m_file_path.clear();
    }
    m_enabled = false;
}

void spTraceLog::Close() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Clearing m_initialised makes Enable fail and trace_print return early until Init runs again.
    if (!m_initialised) return;
    SwitchOff();
    m_initialised = false;
}

void spTraceLog::WriteLine(const char* format, va_list arguments) {
    const std::string message = FormatMessage(format, arguments);
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Milliseconds within the current second; e.g. at 14:03:07.005 the stamp reads "14:03:07:005
    // ".
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%s:%03d ", FormatTime(local, "%H:%M:%S").c_str(),
                  static_cast<int>(milliseconds));
    // Stamp, message and newline go out in one Write, so together they share the 1023-byte cap.
    const std::string line = stamp + message + "\n";
    Write(line.c_str(), -1);
}

void spTraceLog::Write(const char* text, std::ptrdiff_t length) {
    if (!m_file || !m_writer || text == nullptr) return;
    // A negative length means a terminated string measured with strlen.
    std::size_t count = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    count = std::min(count, kMaxWrite);
    std::uint8_t output[kOutputArea];
    const std::size_t produced = m_writer->Encipher(reinterpret_cast<const std::uint8_t*>(text),
                                                    count, output, sizeof output);
    // Only as many bytes as Encipher returns are written.
    WriteFileBytes(output, produced);
}

void spTraceLog::FlushPending() {
    if (!m_file || !m_writer) return;
    std::uint8_t output[spBlowfish::kBlockSize];
    // Flush gets one cipher block of room; its return value is the count written.
    WriteFileBytes(output, m_writer->Flush(output, sizeof output));
}

void spTraceLog::WriteFileBytes(const std::uint8_t* bytes, std::size_t length) {
    // Loops over short writes and retries after a signal; any other error or a zero-byte write
    // drops the rest silently.
    while (length > 0) {
        const ssize_t written = ::write(*m_file, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
}

void trace_print(spTraceLog& tracer, std::uint32_t category, int level, const char* format, ...) {
    if (format == nullptr) return;
    // The lock is held from the filter check through the write, so lines from different threads do
    // not interleave and Enable or Close cannot swap the file midway.
    std::lock_guard<std::mutex> guard(tracer.m_lock);
    if (!tracer.m_initialised || !tracer.m_enabled) return;
    // E.g. with mask TRACE_GUI and level TRACE_LEVEL_NOTICE, a TRACE_VOIP line is dropped (2 & 1
    // is 0), and so is a TRACE_GUI line at TRACE_LEVEL_DETAIL (1 < 2).
    if ((category & tracer.m_category_mask) == 0 || tracer.m_level < level) return;
    va_list arguments;
    va_start(arguments, format);
    tracer.WriteLine(format, arguments);
    va_end(arguments);
}
