"""The command line every scenario script takes, the window's and the data tool's alike:
SCRIPT --list names the scenarios; SCRIPT --program PATH [OPTIONS] NAME runs one and prints how
long it took. tests/CMakeLists.txt (kovirda_add_scenarios) registers each scenario as a test."""

import argparse
import contextlib
import os
import shutil
import signal
import sys
import tempfile
import time


def run_scenarios(scenarios, setting, options=()):
    """Runs the scenario the command line names inside `setting(args)`, a context manager given
    the parsed arguments (--program made absolute, and each of `options`): the scenario is
    called with the tuple it yields."""
    if sys.argv[1:] == ["--list"]:
        print(";".join(scenarios))
        return
    # A test runner's time-out ends the script with SIGTERM: unwind, so that what the setting
    # made is removed or ended too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    for option in options:
        parser.add_argument(option)
    parser.add_argument("scenario", choices=sorted(scenarios))
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    started = time.monotonic()
    with setting(args) as arguments:
        scenarios[args.scenario](*arguments)
    print(f"{args.scenario}: passed in {time.monotonic() - started:.1f} s")


def run_in_fresh_folders(scenarios, prefix, configure, options=()):
    """run_scenarios for scenarios that take a fresh folder, named from `prefix` and removed
    after them; `configure(args)` sees the arguments first."""
    @contextlib.contextmanager
    def fresh_folder(args):
        configure(args)
        work = tempfile.mkdtemp(prefix=prefix)
        try:
            yield (work,)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    run_scenarios(scenarios, fresh_folder, options)
