// Starts the local demo service on loopback and keeps it up until SIGINT,
// SIGTERM or SIGHUP (or until one of its parts dies), then stops it all.
//
//   demo_service [--ip 127.0.0.1] [--port 5070] [--account 1001] [--pin 1234]
//                [--balance 2500] [--callee 1002] [--announcement FILE.wav]
//                [--realm telvane.demo] [--server "Telvane Demo Service"]
//                [--ready-file PATH]
//
// The softphone points at ip:port (the service stub, its first-hop proxy).
// Calls to the callee number reach a baresip that answers at once and plays
// the announcement (8 kHz mono WAV; a tone when none is given). Both
// servers challenge with the realm and name themselves with the server text
// (what the softphone's server and realm checks compare). The ready file,
// when asked for, is written once everything answers.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <string>

#include "peers/baresip.h"
#include "peers/kamailio.h"
#include "peers/service_stub.h"
#include "peers/temp_dir.h"

namespace {

std::map<std::string, std::string> ParseArgs(int argc, char** argv) {
    std::map<std::string, std::string> args = {
        {"ip", "127.0.0.1"},       {"port", "5070"},
        {"account", "1001"},       {"pin", "1234"},
        {"balance", "2500"},       {"callee", "1002"},
        {"announcement", ""},      {"ready-file", ""},
        {"realm", "telvane.demo"}, {"server", "Telvane Demo Service"}};
    for (int i = 1; i < argc; ++i) {
        std::string key = argv[i];
        if (key.rfind("--", 0) != 0 || !args.count(key.substr(2)) || i + 1 >= argc)
            throw std::invalid_argument("unknown or incomplete option " + key);
        args[key.substr(2)] = argv[++i];
    }
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    try {
        auto args = ParseArgs(argc, argv);
        const std::string realm = args["realm"];
        const std::string server = args["server"];
        const std::string callee_password = "demo-far-end";

        peers::KamailioOptions k;
        k.ip = args["ip"];
        k.realm = realm;
        k.server = server;
        k.users = {{args["account"], args["pin"]}, {args["callee"], callee_password}};
        peers::Kamailio kamailio(k);

        peers::ServiceStubOptions s;
        s.ip = args["ip"];
        s.port = static_cast<uint16_t>(std::stoi(args["port"]));
        s.upstream = kamailio.hostport();
        s.realm = realm;
        s.server = server;
        peers::StubAccount account;
        account.pin = args["pin"];
        account.balance = std::stol(args["balance"]);
        account.caller_name = "Demo User";
        account.caller_id = args["account"];
        account.messages_waiting = true;
        account.new_messages = 1;
        s.accounts[args["account"]] = account;
        peers::ServiceStub stub(s);

        peers::BaresipOptions b;
        b.ip = args["ip"];
        b.user = args["callee"];
        b.password = callee_password;
        b.registrar = kamailio.hostport();
        b.audio_in = args["announcement"];
        b.tone_hz = 440;
        b.audio_seconds = 600;
        // It only answers: no control socket for others on the machine to
        // drive it with.
        b.control = false;
        peers::Baresip far(b);

        if (!args["ready-file"].empty()) peers::WriteFile(args["ready-file"], "ready\n");
        std::printf(
            "demo service ready: proxy %s, account %s, PIN %s; dial %s for the "
            "announcement\n",
            stub.hostport().c_str(), args["account"].c_str(), args["pin"].c_str(),
            args["callee"].c_str());
        std::fflush(stdout);

        timespec tick{1, 0};
        for (;;) {
            int sig = sigtimedwait(&stop_signals, nullptr, &tick);
            if (sig > 0) break;
            if (!kamailio.Running() || !stub.Running() || !far.Running()) {
                std::fprintf(stderr, "demo service: a part stopped; shutting down\n");
                return 1;
            }
        }
        // Destruction order stops baresip, then the stub, then Kamailio.
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo service: %s\n", e.what());
        return 1;
    }
}
