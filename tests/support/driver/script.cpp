/*
 * Reads a script one line at a time, turns each command into a call on the bound engine by ordinal
 * number, and prints one result line per command to standard output, flushing after every line.
 * Runner holds the engine and the last id a create command returned; a later argument of "$last"
 * expands to that id. "init" may register OnNotify, which only raises a flag shared under a mutex.
 * Wait sleeps on that flag and, each time it is raised, runs ordinal 60 (the same call as
 * "process") on the script's thread until its deadline.
 */
#include "script.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sstream>
#include <vector>

#include "event_printer.h"

namespace driver {
namespace {

// g_pending remembers a notification that came while no one was waiting, so a notify that arrives
// before Wait starts still wakes it through the wait predicate.
std::mutex g_notify_mutex;
std::condition_variable g_notified;
bool g_pending = false;

// Runs on the engine's thread with its lock held: only flags the main loop.
void OnNotify() {
    {
        std::lock_guard guard(g_notify_mutex);
        g_pending = true;
    }
    g_notified.notify_all();
}

void Result(const std::string& command, long long value) {
    std::printf("%s %lld\n", command.c_str(), value);
    std::fflush(stdout);
}

class Runner {
  public:
    explicit Runner(EngineBinding& engine) : m_engine(engine) {}

    // Blank lines and lines starting with '#' are skipped. The first word is the command and the
    // rest are expanded arguments. The first command that Execute rejects ends the script with
    // status 2, and the end of input gives 0.
    int Run(std::istream& input) {
        std::string line;
        while (std::getline(input, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream words(line);
            std::string command;
            words >> command;
            std::vector<std::string> args;
            for (std::string word; words >> word;) args.push_back(Expand(word));
            if (!Execute(command, args, line)) {
                std::printf("error unknown command: %s\n", line.c_str());
                std::fflush(stdout);
                return 2;
            }
        }
        return 0;
    }

  private:
    // Only a word that is exactly "$last" is replaced; it expands to 0 until a create command has
    // returned a positive id.
    std::string Expand(const std::string& word) const {
        return word == "$last" ? std::to_string(m_last) : word;
    }
    // Base 0 lets numbers be written in C style, so "0x10" gives 16 and "010" gives 8.
    static int Int(const std::vector<std::string>& args, std::size_t i, int fallback = 0) {
        return i < args.size() ? std::stoi(args[i], nullptr, 0) : fallback;
    }
    // Both "-" and a missing argument give nullptr; the pointer stays valid only while args lives.
    static const char* Str(const std::vector<std::string>& args, std::size_t i) {
        return i < args.size() && args[i] != "-" ? args[i].c_str() : nullptr;
    }

    // wait_until returns false once the deadline passes with no pending flag, which ends the wait.
    // The flag is cleared inside the lock, but the engine call runs after the lock is released, so
    // OnNotify never waits on the mutex while events are processed.
    void Wait(int milliseconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            {
                std::unique_lock guard(g_notify_mutex);
                if (!g_notified.wait_until(guard, deadline, [] { return g_pending; })) return;
                g_pending = false;
            }
            ENGINE_CALL(m_engine, 60);
        }
    }

    bool Set(const std::vector<std::string>& args, const std::string& line) {
        const int id = Int(args, 0);
        const std::string type = args.size() > 1 ? args[1] : "";
        int result;
        if (type == "text") {
            // The text is the rest of the line after "set <id> text ".
            const std::size_t at = line.find(" text ");
            const std::string text = at == std::string::npos ? "" : line.substr(at + 6);
            result = ENGINE_CALL(m_engine, 54, id, static_cast<const void*>(text.c_str()),
                                 static_cast<int>(text.size()));
        } else {
            const long long value = args.size() > 2 ? std::stoll(args[2], nullptr, 0) : 0;
            // Widths are byte 1, short 2, i64 8 and anything else 4. The address of a long long is
            // passed, so a narrower width covers its low-order bytes on a little-endian host.
            const int width = type == "byte" ? 1 : type == "short" ? 2 : type == "i64" ? 8 : 4;
            result = ENGINE_CALL(m_engine, 54, id, static_cast<const void*>(&value), width);
        }
        Result("set", result);
        return true;
    }

    bool Get(const std::vector<std::string>& args) {
        const int id = Int(args, 0);
        const std::string type = args.size() > 1 ? args[1] : "int";
        // The default size is 512 for text and 8 otherwise. The buffer holds at least one byte,
        // but the size as given, even 0 or negative, is what the engine is told.
        const int size = Int(args, 2, type == "text" ? 512 : 8);
        std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 1), 0);
        const int result = ENGINE_CALL(m_engine, 55, id, static_cast<void*>(buffer.data()), size);
        if (result != 0) {
            std::printf("get %d error %d\n", id, result);
        } else if (type == "text") {
            std::printf("get %d %s\n", id, buffer.data());
        } else {
            long long value = 0;
            // Copies at most 8 bytes into a zeroed value, so a shorter result fills only the low
            // bytes.
            std::memcpy(&value, buffer.data(), std::min<std::size_t>(8, buffer.size()));
            std::printf("get %d %lld\n", id, value);
        }
        std::fflush(stdout);
        return true;
    }

    bool Execute(const std::string& c, const std::vector<std::string>& a, const std::string& line) {
        if (c == "bind") {
            Result("bound", m_engine.bound_count());
        } else if (c == "set") {
            return Set(a, line);
        } else if (c == "get") {
            return Get(a);
        } else if (c == "init") {
            const bool direct = !a.empty() && a[0] == "direct";
            const auto start = std::chrono::steady_clock::now();
            // "init direct" passes a null callback, so no notify flag is ever raised and Wait only
            // sleeps.
            const int result = ENGINE_CALL(m_engine, 2, direct ? nullptr : &OnNotify);
            Elapsed("init", result, start);
        } else if (c == "terminate") {
            const auto start = std::chrono::steady_clock::now();
            Elapsed("terminate", ENGINE_CALL(m_engine, 3), start);
        } else if (c == "listen") {
            Result("listen", ENGINE_CALL(m_engine, 83, PrintingListener()));
        } else if (c == "unlisten") {
            Result("unlisten", ENGINE_CALL(m_engine, 84, PrintingListener()));
        } else if (c == "sipmessages") {
            const bool on = !a.empty() && a[0] == "on";
            Result("sipmessages", ENGINE_CALL(m_engine, 93, on ? &PrintSipMessage : nullptr));
        } else if (c == "call") {
            Created("call",
                    ENGINE_CALL(m_engine, 80, Str(a, 0), Str(a, 1), Int(a, 2), Str(a, 3), Str(a, 4),
                                Str(a, 5), static_cast<const char* const*>(nullptr)));
        } else if (c == "register") {
            Created("register", ENGINE_CALL(m_engine, 56, Str(a, 0), Int(a, 1), Str(a, 2),
                                            Str(a, 3), Int(a, 4, 3600)));
        } else if (c == "subscribe") {
            Created("subscribe",
                    ENGINE_CALL(m_engine, 85, Str(a, 0), Int(a, 1), Str(a, 2), Str(a, 3), Str(a, 4),
                                Str(a, 5), Str(a, 6), Int(a, 7), Int(a, 8)));
        } else if (c == "query") {
            Created("query", ENGINE_CALL(m_engine, 29, Str(a, 0), Int(a, 1), Str(a, 2), Str(a, 3)));
        } else if (c == "checknet") {
            Created("checknet", ENGINE_CALL(m_engine, 89, Str(a, 0), Int(a, 1)));
        } else if (c == "hangup") {
            Result("hangup", ENGINE_CALL(m_engine, 11, Int(a, 0)));
        } else if (c == "status") {
            Result("status", ENGINE_CALL(m_engine, 53, Int(a, 0)));
        } else if (c == "list") {
            // Only the returned count is printed; the ids written into the array are not shown.
            int ids[64];
            Result("list", ENGINE_CALL(m_engine, 52, ids, 64));
        } else if (c == "op") {
            return Op(a);
        } else if (c == "process") {
            Result("process", ENGINE_CALL(m_engine, 60));
        } else if (c == "wait") {
            Wait(Int(a, 0, 1000));
            Result("wait", 0);
        } else {
            return false;
        }
        return true;
    }

    // "op <ordinal> [int ...]": any ordinal whose arguments are up to three
    // integers (Hold 18, Answer 13, Reject 15, RegisterRefresh 59, ...).
    bool Op(const std::vector<std::string>& a) {
        const int ordinal = Int(a, 0);
        void* entry = m_engine.Ordinal(ordinal);
        // An ordinal that cannot be found, or more than three integer arguments, returns false, so
        // Run reports an unknown command and exits with 2.
        if (!entry || a.size() > 4) return false;
        int result;
        // a.size() counts the ordinal too, so case 1 calls the entry with no arguments.
        switch (a.size()) {
            case 1:
                result = reinterpret_cast<int (*)()>(entry)();
                break;
            case 2:
                result = reinterpret_cast<int (*)(int)>(entry)(Int(a, 1));
                break;
            case 3:
                result = reinterpret_cast<int (*)(int, int)>(entry)(Int(a, 1), Int(a, 2));
                break;
            default:
                result = reinterpret_cast<int (*)(int, int, int)>(entry)(Int(a, 1), Int(a, 2),
                                                                         Int(a, 3));
        }
        std::printf("op %d %d\n", ordinal, result);
        std::fflush(stdout);
        return true;
    }

    // Only a positive result updates m_last; a zero or negative result keeps the previous id for
    // "$last".
    void Created(const char* command, int result) {
        if (result > 0) m_last = result;
        Result(command, result);
    }

    // Prints milliseconds to one decimal place, for example "init 0 12.3ms".
    void Elapsed(const char* command, int result, std::chrono::steady_clock::time_point start) {
        const auto ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
        std::printf("%s %d %.1fms\n", command, result, ms.count());
        std::fflush(stdout);
    }

    EngineBinding& m_engine;
    int m_last = 0;
};

}  // namespace

// Each script gets a fresh Runner, so "$last" starts at 0.
int RunScript(EngineBinding& engine, std::istream& input) {
    return Runner(engine).Run(input);
}

}  // namespace driver
