#!/usr/bin/env python3
# Benchmark (not a test): the caller's answer to a 407 challenge, timed at the
# wire, the engine side by side with baresip. A SIPp far end on loopback
# challenges every new INVITE; dumpcap records loopback; the engine (loaded by
# telvane_driver, as the program loads it) and a baresip caller place calls to
# it in turn. For each caller, median and 90th percentile in microseconds of
# 407 -> ACK, ACK -> INVITE with credentials, and 407 -> INVITE. No proxy and
# no far-end audio sit in the figures, so they vary far less than the calls
# benchmark's. With a CPU number as third argument both callers are held to
# that one CPU: on a virtual machine the CPU the scheduler gives each caller
# moves its figures by tens of microseconds, more than the code does. Run as
# root (dumpcap), best in a namespace of its own:
#   tests/support/run-in-netns.sh tests/integration/calls/bench/challenge_turn_bench.py [build] [calls] [cpu]
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
CALLS = int(sys.argv[2]) if len(sys.argv) > 2 else 40
CPU = int(sys.argv[3]) if len(sys.argv) > 3 else None
PORT = int(os.environ.get("TURN_PORT", "5200"))
BARESIP_PORT, CONTROL_PORT = PORT + 10, PORT + 12
ENGINE_USER, BARESIP_USER = "1001", "1003"


def write_silence(path, seconds):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(8000)
        out.writeframes(b"\0\0" * 8000 * seconds)


def baresip_config(folder, microphone):
    return "\n".join([
        "poll_method epoll", f"sip_listen 127.0.0.1:{BARESIP_PORT}", "sip_trans_def udp",
        "net_interface 127.0.0.1", f"rtp_ports {PORT + 100}-{PORT + 140}",
        f"audio_source aufile,{microphone}", f"audio_player aubridge,turn{PORT}",
        f"audio_alert aubridge,turn{PORT}", "ausrc_srate 8000", "auplay_srate 8000",
        "ausrc_channels 1", "auplay_channels 1", f"ctrl_tcp_listen 127.0.0.1:{CONTROL_PORT}",
        "ringback_disabled yes", "module_path /usr/lib/baresip/modules", "module g711.so",
        "module aufile.so", "module aubridge.so", "module_app account.so",
        "module_app menu.so", "module_app ctrl_tcp.so", ""])


def on_the_callers_cpu():
    if CPU is not None:
        os.sched_setaffinity(0, {CPU})


def percentile(values, share):
    values = sorted(values)
    return values[min(len(values) - 1, int(share * (len(values) - 1) + 0.5))]


def turns(capture):
    """Per caller: (407 -> ACK, ACK -> INVITE, 407 -> INVITE) in microseconds."""
    fields = subprocess.run(
        ["tshark", "-r", capture, "-d", f"udp.port=={PORT},sip", "-Y", "sip", "-T", "fields",
         "-E", "separator=|",
         "-e", "frame.time_epoch", "-e", "sip.Call-ID", "-e", "sip.Method",
         "-e", "sip.Status-Code", "-e", "sip.from.user"],
        capture_output=True, text=True, check=True).stdout
    calls = {}
    for line in fields.splitlines():
        when, call_id, method, code, user = line.split("|")
        calls.setdefault(call_id, (user, []))[1].append((float(when), method or code))
    found = {}
    for user, marks in calls.values():
        challenge = next((t for t, what in marks if what == "407"), None)
        ack = next((t for t, what in marks if what == "ACK" and challenge and t > challenge), None)
        invites = [t for t, what in marks if what == "INVITE"]
        if challenge is None or ack is None or len(invites) < 2:
            continue
        found.setdefault(user, []).append(
            ((ack - challenge) * 1e6, (invites[1] - ack) * 1e6, (invites[1] - challenge) * 1e6))
    return found


def main():
    library = os.path.join(BUILD, "engine", "libtelvane.so")
    driver = os.path.join(BUILD, "tests", "support", "driver", "telvane_driver")
    for path in (library, driver):
        if not os.path.exists(path):
            sys.exit(f"missing {path}: build the telvane and telvane_driver targets")
    load_before = os.getloadavg()[0]
    folder = tempfile.mkdtemp(prefix="challenge-turn-")
    microphone = os.path.join(folder, "microphone.wav")
    write_silence(microphone, 600)
    capture = os.path.join(folder, "turn.pcapng")
    processes = []
    try:
        processes.append(subprocess.Popen(
            ["dumpcap", "-q", "-i", "lo", "-f", f"udp port {PORT}", "-w", capture],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        processes.append(subprocess.Popen(
            ["sipp", "-sf", os.path.join(HERE, "challenge_turn.xml"), "-i", "127.0.0.1",
             "-p", str(PORT), "-mp", str(PORT + 200), "-nostdin", "-m", str(2 * CALLS)],
            cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        with open(os.path.join(folder, "config"), "w") as out:
            out.write(baresip_config(folder, microphone))
        with open(os.path.join(folder, "accounts"), "w") as out:
            out.write(f"<sip:{BARESIP_USER}@127.0.0.1:{PORT}>;auth_pass=secret3;"
                      "answermode=manual;audio_codecs=PCMU;regint=0\n")
        processes.append(subprocess.Popen(["baresip", "-f", folder], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL,
                                          preexec_fn=on_the_callers_cpu))
        environment = dict(os.environ, VOICEKIT_AUDIO_DEVICE="file", VOICEKIT_AUDIO_IN=microphone)
        environment.pop("VOICEKIT_AUDIO_OUT", None)
        engine = subprocess.Popen([driver, library], stdin=subprocess.PIPE, text=True,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  env=environment, preexec_fn=on_the_callers_cpu)
        processes.append(engine)

        def to_engine(*lines):
            engine.stdin.write("".join(line + "\n" for line in lines))
            engine.stdin.flush()

        # Any SIP and RTP port (parameters 8 and 16).
        to_engine("bind", "set 8 int 0", "set 16 int 0", "init", "listen")
        control = None
        for _ in range(50):
            try:
                control = socket.create_connection(("127.0.0.1", CONTROL_PORT))
                break
            except OSError:
                time.sleep(0.1)
        if control is None:
            sys.exit("baresip's control socket did not open")

        def to_baresip(command, params=""):
            message = json.dumps({"command": command, "params": params, "token": "t"}).encode()
            control.sendall(str(len(message)).encode() + b":" + message + b",")

        time.sleep(1)
        target = f"1002 127.0.0.1 {PORT} {ENGINE_USER} secret1"
        for round_number in range(CALLS):
            # Each caller goes first in every other round.
            for ours in (True, False) if round_number % 2 == 0 else (False, True):
                if ours:
                    to_engine(f"call {target}", "wait 250", "hangup $last", "wait 150")
                    time.sleep(0.45)
                else:
                    to_baresip("dial", f"sip:1002@127.0.0.1:{PORT}")
                    time.sleep(0.25)
                    to_baresip("hangup")
                    time.sleep(0.2)
        to_engine("terminate")
        engine.stdin.close()
        engine.wait(timeout=10)
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.send_signal(signal.SIGINT if process is processes[0] else signal.SIGTERM)
                process.wait(timeout=10)
    found = turns(capture)
    shutil.rmtree(folder, ignore_errors=True)
    where = "" if CPU is None else f", both callers on CPU {CPU}"
    print(f"answering a 407, microseconds at the wire ({CALLS} calls each, in turn{where}):")
    print(f"  {'':10s} {'407 -> ACK':>15s} {'ACK -> INVITE':>15s} {'407 -> INVITE':>15s}")
    print(f"  {'':10s}" + "   median    p90" * 3)
    for user, name in ((ENGINE_USER, "engine"), (BARESIP_USER, "baresip")):
        rows = found.get(user, [])
        if not rows:
            print(f"  {name:10s} no calls")
            continue
        columns = list(zip(*rows))
        print(f"  {name:10s}" + "".join(f" {percentile(c, 0.5):8.0f} {percentile(c, 0.9):6.0f}"
                                        for c in columns) + f"   ({len(rows)} calls)")
    print(f"machine load average {load_before:.1f} before, {os.getloadavg()[0]:.1f} after, "
          f"on {os.cpu_count()} cores")


if __name__ == "__main__":
    main()
