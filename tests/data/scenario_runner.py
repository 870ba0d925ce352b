"""The command line every scenario script of the data tool takes, and the fresh folder each
scenario runs in: SCRIPT --list names the scenarios; SCRIPT --program PATH [OPTIONS] NAME runs
one and prints how long it took."""

import argparse
import os
import shutil
import signal
import sys
import tempfile
import time


def run(scenarios, prefix, configure, options=()):
    """Runs the scenario the command line names. `configure(args)` takes the parsed arguments
    (--program made absolute, and each of `options`) before it runs."""
    if sys.argv[1:] == ["--list"]:
        print(";".join(scenarios))
        return
    # CTest's timeout sends SIGTERM: the folder is still removed.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    for option in options:
        parser.add_argument(option)
    parser.add_argument("scenario", choices=sorted(scenarios))
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    configure(args)
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        scenarios[args.scenario](work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{args.scenario}: passed in {time.monotonic() - started:.1f} s")
