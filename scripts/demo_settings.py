#!/usr/bin/env python3
"""The demo's settings step: points the program's settings file at the local
demo service and keeps everything the user did in it.

  demo_settings.py FILE PORT [LANGUAGE]

Without a file, it writes the demo's first settings: the demo proxy at
127.0.0.1:PORT and no backup, the call length and the call history shown
(so a newcomer sees the history fill). With a file, every line stays as it
is (recent numbers, language, remembered login, window places) except the
proxy entries, which follow the demo service's port. LANGUAGE, when given
("es", "en"), becomes the program's language. The file is written whole
under another name and then renamed, readable by its owner only.
"""
import os
import re
import sys
import tempfile

DEMO_PROXY = "127.0.0.1"
GROUP = re.compile(r"^\s*\[(.*)\]\s*$")


def set_value(lines, group, key, value):
    """Sets key=value in [group] of a settings file's lines, in place: an
    existing line of that key is replaced, else the entry ends the group;
    a missing group is added at the end."""
    start = None
    end = len(lines)
    for index, line in enumerate(lines):
        match = GROUP.match(line)
        if not match:
            continue
        if start is not None:
            end = index
            break
        if match.group(1) == group:
            start = index
    entry = f"{key}={value}"
    if start is None:
        if lines and lines[-1].strip():
            lines.append("")
        lines.extend([f"[{group}]", entry])
        return
    last = start
    for index in range(start + 1, end):
        name = lines[index].split("=", 1)[0].strip()
        if name == key:
            lines[index] = entry
            return
        if lines[index].strip():
            last = index
    lines.insert(last + 1, entry)


def demo_lines(existing, port, language):
    lines = list(existing)
    if not existing:
        set_value(lines, "Settings", "ShowCallLength", "1")
        set_value(lines, "Settings", "SaveCallHistory", "1")
    set_value(lines, "Network", "SipProxy", DEMO_PROXY)
    set_value(lines, "Network", "SipProxyPort", str(port))
    set_value(lines, "Network", "EnableDefaultSipProxy", "1")
    set_value(lines, "Network", "EnableBackupSipProxy", "0")
    if language:
        set_value(lines, "Settings", "Language", language)
    return lines


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    path, port_text = argv[1], argv[2]
    language = argv[3] if len(argv) == 4 else ""
    if not port_text.isdigit() or not 0 < int(port_text) < 65536:
        print(f"demo settings: {port_text!r} is not a port", file=sys.stderr)
        return 2
    if language and not re.fullmatch(r"[A-Za-z]{2,3}(_[A-Za-z]{2})?", language):
        print(f"demo settings: {language!r} is not a language code", file=sys.stderr)
        return 2
    existing = []
    if os.path.exists(path):
        with open(path, encoding="utf-8", newline="") as f:
            existing = f.read().splitlines()
    lines = demo_lines(existing, int(port_text), language)
    if lines == existing:
        return 0
    folder = os.path.dirname(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(dir=folder, prefix=".demo-settings-")
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="") as f:
            f.write("\n".join(lines) + "\n")
        os.chmod(temporary, 0o600)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
