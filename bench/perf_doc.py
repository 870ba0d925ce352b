#!/usr/bin/env python3
"""What every benchmark's report says of the machine, and the one writer of docs/performance.md:
each benchmark's table goes between its own pair of markers there.

  perf_doc.py machine              prints the machine's description
  perf_doc.py write NAME < REPORT  puts REPORT between <!-- NAME:begin --> and <!-- NAME:end -->
"""

import os
import sys

DOC = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "docs",
                   "performance.md")


def machine():
    """Cores, processor and memory, as each report names the machine it ran on."""
    model = "unknown processor"
    with open("/proc/cpuinfo", encoding="utf-8") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo", encoding="utf-8") as info:
        total = int(info.readline().split()[1]) / 1048576
    return f"{os.cpu_count()} cores, {model}, {total:.1f} GiB memory"


def load_average():
    with open("/proc/loadavg", encoding="utf-8") as f:
        return " ".join(f.read().split()[:3])


def write_section(name, report):
    begin, end = f"<!-- {name}:begin -->", f"<!-- {name}:end -->"
    with open(DOC, encoding="utf-8") as f:
        text = f.read()
    if begin not in text or end not in text:
        raise SystemExit(f"perf_doc.py: {DOC} has no markers {begin} … {end}")
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    with open(DOC, "w", encoding="utf-8") as f:
        f.write(f"{head}{begin}\n{report.rstrip()}\n{end}{tail}")
    print(f"wrote the {name} table into {DOC}", file=sys.stderr)


if __name__ == "__main__":
    if sys.argv[1:] == ["machine"]:
        print(machine())
    elif len(sys.argv) == 3 and sys.argv[1] == "write":
        write_section(sys.argv[2], sys.stdin.read())
    else:
        raise SystemExit(__doc__)
