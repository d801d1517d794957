#!/usr/bin/python3
"""Generates the program's sounds and the demo far end's announcement.

Program sounds (resource/*.wav): 16-bit PCM, mono, 16 kHz.
Announcement (demo/announcement.wav): 16-bit PCM, mono, 8 kHz, as the far
end's PCMU stream needs; spoken by espeak-ng when it is installed, otherwise
a chime pattern. It is long because the far end hangs up when it ends.
The output is deterministic: the same tools give the same bytes.
"""
import math
import pathlib
import shutil
import struct
import subprocess
import tempfile
import wave

ROOT = pathlib.Path(__file__).resolve().parent.parent
RATE = 16000
ANNOUNCEMENT_RATE = 8000
ANNOUNCEMENT_SECONDS = 180

ANNOUNCEMENT_TEXT = (
    "Hello, and thank you for calling the Varnistrale demo service. "
    "Your call is connected, and the voice you hear travels over S I P and R T P "
    "on this computer only. "
    "This announcement repeats until you hang up."
)


def envelope(i, n, attack, release):
    """Linear fade in and out so that no sound starts or stops with a click."""
    return min(1.0, i / attack if attack else 1.0, (n - i) / release if release else 1.0)


def tone(freqs, seconds, level=0.25, rate=RATE, fade=0.01):
    n = int(seconds * rate)
    a = int(fade * rate)
    out = []
    for i in range(n):
        t = i / rate
        s = sum(math.sin(2 * math.pi * f * t) for f in freqs) / len(freqs)
        out.append(level * s * envelope(i, n, a, a))
    return out


def bell(freq, seconds, level=0.3, rate=RATE, decay=4.0):
    """A soft struck tone: a few harmonics that die away exponentially."""
    n = int(seconds * rate)
    a = int(0.004 * rate)
    partials = ((1.0, 1.0), (2.0, 0.35), (3.0, 0.12), (4.2, 0.05))
    total = sum(w for _, w in partials)
    out = []
    for i in range(n):
        t = i / rate
        s = sum(w * math.sin(2 * math.pi * freq * k * t) for k, w in partials) / total
        out.append(level * s * math.exp(-decay * t) * envelope(i, n, a, int(0.02 * rate)))
    return out


def silence(seconds, rate=RATE):
    return [0.0] * int(seconds * rate)


def mix(*tracks):
    n = max(len(t) for t in tracks)
    return [sum(t[i] for t in tracks if i < len(t)) for i in range(n)]


def delayed(samples, seconds, rate=RATE):
    return silence(seconds, rate) + samples


def write_wav(path, samples, rate=RATE):
    path.parent.mkdir(parents=True, exist_ok=True)
    frames = b"".join(struct.pack("<h", max(-32767, min(32767, round(s * 32767)))) for s in samples)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)


def read_wav(path):
    with wave.open(str(path), "rb") as w:
        raw = w.readframes(w.getnframes())
    return [v / 32767 for (v,) in struct.iter_unpack("<h", raw)]


def program_sounds():
    res = ROOT / "resource"
    # Precise dial tone: 350 Hz and 440 Hz together.
    write_wav(res / "dialtone.wav", tone((350, 440), 1.5, level=0.3))
    # Ring-back heard while the far end rings: 440 + 480 Hz, two seconds on,
    # two off, so the file loops into the familiar cadence.
    write_wav(res / "lcl_ring.wav", tone((440, 480), 2.0, level=0.25) + silence(2.0))
    # Hold and resume: two soft notes, falling for hold, rising for resume.
    write_wav(res / "remote_hold.wav", mix(bell(880, 0.7), delayed(bell(659.25, 0.9), 0.22)))
    write_wav(res / "remote_off_hold.wav", mix(bell(659.25, 0.7), delayed(bell(880, 0.9), 0.22)))
    # Start-up: a rising major arpeggio, C5 E5 G5 C6.
    notes = (523.25, 659.25, 783.99, 1046.5)
    write_wav(res / "startup.wav",
              mix(*(delayed(bell(f, 1.4, level=0.22, decay=3.0), 0.12 * k) for k, f in enumerate(notes))))


def spoken_phrase(tmp):
    """The announcement text spoken at 8 kHz, or None without espeak-ng and sox."""
    if not (shutil.which("espeak-ng") and shutil.which("sox")):
        return None
    raw = tmp / "speech.wav"
    low = tmp / "speech8k.wav"
    subprocess.run(["espeak-ng", "-v", "en-us", "-s", "150", "-w", str(raw), ANNOUNCEMENT_TEXT],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["sox", "-D", str(raw), "-r", str(ANNOUNCEMENT_RATE), "-c", "1", "-b", "16",
                    str(low)], check=True)
    return [0.8 * s for s in read_wav(low)]


def announcement():
    rate = ANNOUNCEMENT_RATE
    chime = mix(bell(659.25, 0.8, rate=rate), delayed(bell(880, 1.0, rate=rate), 0.25, rate))
    with tempfile.TemporaryDirectory() as d:
        phrase = spoken_phrase(pathlib.Path(d))
    if phrase is None:
        # No speech synthesiser: a melody with speech-like pacing instead.
        melody = (523.25, 587.33, 659.25, 523.25, 783.99, 659.25)
        phrase = []
        for k, f in enumerate(melody):
            phrase += bell(f, 0.45, level=0.25, rate=rate) + silence(0.1 if k % 3 != 2 else 0.4, rate)
    cycle = chime + silence(0.4, rate) + phrase + silence(1.5, rate)
    total = ANNOUNCEMENT_SECONDS * rate
    samples = []
    while len(samples) < total:
        samples += cycle
    write_wav(ROOT / "demo" / "announcement.wav", samples[:total], rate)


if __name__ == "__main__":
    program_sounds()
    announcement()
