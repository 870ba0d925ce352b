#!/usr/bin/python3
"""The progress line of the real kovirda-data on a pseudo-terminal: it shows on standard error
only when that is a terminal and the command runs longer than a second, updates in place, ends
cleared, and never changes what goes to standard output.

A command is made to run that long without depending on the machine's speed: the test reads
its standard output only after a pause, so the command waits on the full pipe meanwhile.

SCRIPT --list names the scenarios; SCRIPT --program PATH NAME runs one in a fresh folder.
"""

import fcntl
import os
import pty
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import threading
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import record_bytes as rb  # noqa: E402
import scenario_runner  # noqa: E402

PROGRAM = None
RECORDS = 300_000
# check writes only its first hundred findings, so its output never waits for the reader: its
# file is larger, to take longer than the second before the line shows.
CHECKED_RECORDS = 2_000_000
PAUSE = 1.2  # seconds the output is left unread: longer than the second before the line shows


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def make_data_file(folder, count=RECORDS):
    """A few real records, then zero records up to `count` (a sparse file: no room taken)."""
    path = os.path.join(folder, "adatok.dat")
    records = [rb.compose(name="Kovács Éva", city="Győr", address="Fő utca 1., 2. emelet, 3. ajtó",
                          phone="+36 30 123 4567", salary=-1500),
               rb.compose(name="Őri Ödön", city="Pécs", address="Ág u. 7", phone="72/123", salary=2**31 - 1)]
    with open(path, "wb") as out:
        out.write(b"".join(records))
        out.truncate(count * rb.RECORD_SIZE)
    return path


def read_slowly(stream, into, pause):
    if not pause:
        into.append(stream.read())
        return
    # Output waiting means the command has begun its work: from there it runs for PAUSE at least.
    select.select([stream], [], [], 60)
    time.sleep(PAUSE)
    into.append(stream.read())


def run(folder, args, stderr_on_terminal, stdin_chunks=None, columns=None):
    """Runs the program, its output read only after PAUSE unless its input is given in pieces
    (PAUSE apart); returns (status, stdout, what standard error received)."""
    if stderr_on_terminal:
        master, terminal = pty.openpty()
        tty.setraw(terminal)  # the bytes as written
        if columns:
            fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        stderr = terminal
    else:
        stderr = subprocess.PIPE
    process = subprocess.Popen([PROGRAM, *args], cwd=folder, stdout=subprocess.PIPE, stderr=stderr,
                               stdin=subprocess.PIPE if stdin_chunks else subprocess.DEVNULL)
    out = []
    reader = threading.Thread(target=read_slowly, args=(process.stdout, out, not stdin_chunks))
    reader.start()
    if stdin_chunks:
        for i, chunk in enumerate(stdin_chunks):
            if i > 0:
                time.sleep(PAUSE)
            process.stdin.write(chunk)
            process.stdin.flush()
        process.stdin.close()
    if stderr_on_terminal:
        os.close(terminal)
        err = read_terminal(master)
    else:
        err = process.stderr.read()
    status = process.wait(timeout=60)
    reader.join()
    return status, out[0], err


def check_progress_lines(err, command, total):
    """Lines of 'COMMAND: N of TOTAL UNIT', each after a carriage return, then the line cleared
    with spaces, and nothing else."""
    cleared = re.fullmatch(rb"(.*)\r( +)\r", err, re.S)
    check(cleared, f"standard error ends with the line cleared: {err[-200:]!r}")
    drawn, spaces = cleared.group(1), cleared.group(2)
    lines = drawn.split(b"\r")[1:]
    check(drawn.startswith(b"\r") and lines, f"a progress line was drawn: {err[:200]!r}")
    pattern = re.escape(command.encode()) + rb": ([\d,]+) of " + re.escape(total.encode()) + rb" +"
    done = []
    for line in lines:
        match = re.fullmatch(pattern, line.rstrip(b" ") + b" ")
        check(match, f"a progress line reads '{command}: N of {total}': {line!r}")
        done.append(int(match.group(1).replace(b",", b"")))
    check(done == sorted(done), f"the counts only grow: {done}")
    check(len(spaces) >= max(len(line) for line in lines), "the spaces cover the longest line")


# What the export says, once its line is cleared, of the zero records after the first two, whose
# rows an import refuses.
ZERO_ROWS_WARNING = (f"kovirda-data: warning: rows 4, 5, 6, 7, 8, 9, 10, 11, 12, 13 and {RECORDS - 12:,} more have "
                     "no name or no telephone: an import refuses them, a replace with the file as exported keeps "
                     "their records\n").encode()


def export_and_check_show_progress_on_a_terminal_only(folder):
    for args, status, records, warning in ((("export",), 0, RECORDS, ZERO_ROWS_WARNING),
                                           (("check",), 1, CHECKED_RECORDS, b"")):
        make_data_file(folder, records)
        what = " ".join(args)
        shown_status, shown_out, shown_err = run(folder, args, stderr_on_terminal=True)
        check(shown_status == status, f"{what} on a terminal exits {status}, not {shown_status}")
        check(shown_err.endswith(warning), f"{what} ends with its warning: {shown_err[-200:]!r}")
        check_progress_lines(shown_err[:len(shown_err) - len(warning)], args[0], f"{records:,} records")
        plain_status, plain_out, plain_err = run(folder, args, stderr_on_terminal=False)
        check(plain_status == status, f"{what} exits {status}, not {plain_status}")
        check(plain_err == warning, f"with standard error a pipe, {what} writes no progress there: {plain_err[:200]!r}")
        check(plain_out == shown_out, f"{what} writes the same output whether or not standard error is a terminal")
        check(len(plain_out) > RECORDS if what == "export" else
              plain_out.endswith(f"… and {records - 102:,} more findings\n{records - 2:,} findings\n".encode()),
              f"{what} wrote its output: {plain_out[-200:]!r}")


def a_narrow_terminal_gets_a_line_that_fits(folder):
    """On a terminal 20 columns wide each drawing stays within 19, so that none wraps and leaves
    a stale line behind."""
    make_data_file(folder)
    status, _out, err = run(folder, ("export",), stderr_on_terminal=True, columns=20)
    check(status == 0, f"the export on a narrow terminal exits 0, not {status}")
    drawn = [piece for piece in err.removesuffix(ZERO_ROWS_WARNING).split(b"\r") if piece]
    check(drawn, f"a progress line was drawn: {err[:200]!r}")
    check(all(len(piece) <= 19 for piece in drawn), f"every drawing fits 19 columns: {drawn[:5]!r}")
    check(any(piece.startswith(b"export: ") for piece in drawn), f"the line begins as ever: {drawn[:3]!r}")


def check_rows_read(err, total):
    """Lines of 'import: N rows read', N growing up to `total`, then the line cleared."""
    cleared = re.fullmatch(rb"\r(.*)\r( +)\r", err, re.S)
    check(cleared, f"the rows are counted on a line, cleared at the end: {err[-200:]!r}")
    done = []
    for line in cleared.group(1).split(b"\r"):
        match = re.fullmatch(rb"import: ([\d,]+) rows read *", line)
        check(match, f"a progress line reads 'import: N rows read': {line!r}")
        done.append(int(match.group(1).replace(b",", b"")))
    check(done == sorted(done) and 0 < done[-1] <= total, f"the counts grow up to {total}: {done}")


def import_from_standard_input_counts_its_rows(folder):
    """Standard input has no size to tell a part of: its rows are counted instead."""
    header = "Név,Város,\"Utca,hsz,emelet,ajtó\",Telefon,Fizetés\r\n".encode()
    rows = "Kovács Éva,Győr,Fő utca 1.,+36 30 123 4567,-1500\r\n".encode() * 50_000
    status, out, err = run(folder, ("import", "-", "people.dat"), stderr_on_terminal=True,
                           stdin_chunks=[header + rows, rows])
    check(status == 0, f"the import succeeds (standard error {err[:200]!r})")
    check(out == b"100000\n", f"the import's count: {out!r}")
    check_rows_read(err, 100_000)


def workbook_imports_count_their_rows(folder):
    """An .xlsx or .ods workbook is read out of its archive: the import counts its rows. The
    import is paused (SIGSTOP) for longer than the second before the line shows, once it has
    begun to take rows (it holds its journal open, a file without a name or a hidden one), so
    that the test does not depend on the machine's speed."""
    count = 200_000  # the rows take a few tenths of a second after the journal appears
    record = rb.compose(name="Kovács Éva", city="Győr", address="Fő utca 1.", phone="+36 30 123 4567",
                        salary=-1500)
    with open(os.path.join(folder, "adatok.dat"), "wb") as out:
        out.write(record * count)
    for extension in ("xlsx", "ods"):
        workbook = f"people.{extension}"
        exported = subprocess.run([PROGRAM, "export", "--output", workbook], cwd=folder, capture_output=True)
        check(exported.returncode == 0, f"the export to {workbook} succeeds: {exported.stderr!r}")
        target = f"people-{extension}.dat"
        master, terminal = pty.openpty()
        tty.setraw(terminal)
        process = subprocess.Popen([PROGRAM, "import", workbook, target], cwd=folder, stdout=subprocess.PIPE,
                                   stderr=terminal, stdin=subprocess.DEVNULL)
        os.close(terminal)
        err = []
        reader = threading.Thread(target=lambda: err.append(read_terminal(master)))
        reader.start()
        deadline = time.monotonic() + 60
        while not holds_a_journal(process.pid, folder, (workbook, target)) and process.poll() is None \
                and time.monotonic() < deadline:
            time.sleep(0.001)
        check(process.poll() is None, f"{workbook}: the import still runs once it takes rows")
        process.send_signal(signal.SIGSTOP)
        time.sleep(PAUSE)
        process.send_signal(signal.SIGCONT)
        out = process.stdout.read()
        status = process.wait(timeout=60)
        reader.join()
        check(status == 0, f"{workbook}: the import succeeds (standard error {err[0][:200]!r})")
        check(out == f"{count}\n".encode(), f"{workbook}: the import's count: {out!r}")
        check_rows_read(err[0], count)


def holds_a_journal(pid, folder, names):
    """True when the process has a file of `folder` open other than those `names`."""
    opened = []
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            opened.append(os.readlink(f"/proc/{pid}/fd/{fd}"))
    except OSError:  # the process or one of its files has just gone
        return False
    folder = os.path.realpath(folder)
    known = {os.path.join(folder, name) for name in names}
    return any(os.path.dirname(path) == folder and path not in known for path in opened)


def read_terminal(master):
    """All that the terminal's other end receives until its last holder closes it."""
    err = b""
    while True:
        ready, _, _ = select.select([master], [], [], 60)
        check(ready, "standard error stays open")
        try:
            piece = os.read(master, 65536)
        except OSError:  # the terminal's last holder has closed it
            break
        if not piece:
            break
        err += piece
    os.close(master)
    return err


def stopping_a_command_clears_its_line(folder):
    """Ctrl-C (SIGINT) or SIGTERM while the line shows, on a 20-column terminal: the command
    ends by the signal as ever, and the line is blanked first, so that the shell's prompt comes
    at the beginning of an empty line. The export's output is read slowly, so that it still runs
    when the signal comes; the check's file is large enough to take seconds."""
    for args, stop, records in ((("export",), signal.SIGINT, RECORDS), (("export",), signal.SIGTERM, RECORDS),
                                (("check",), signal.SIGINT, 10_000_000)):
        make_data_file(folder, records)
        what = f"{args[0]} stopped by {stop.name}"
        master, terminal = pty.openpty()
        tty.setraw(terminal)
        fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 20, 0, 0))
        process = subprocess.Popen([PROGRAM, *args], cwd=folder, stdout=subprocess.PIPE, stderr=terminal,
                                   stdin=subprocess.DEVNULL)
        os.close(terminal)

        def read_slowly_until_the_end():
            while process.stdout.read1(16384):  # 320 kB a second: the export's 2 MB take seconds
                time.sleep(0.05)
        reader = threading.Thread(target=read_slowly_until_the_end)
        reader.start()
        err = b""
        while not re.search(rb"\r" + args[0].encode() + rb": \d", err):
            ready, _, _ = select.select([master], [], [], 60)
            check(ready and process.poll() is None, f"{what}: the line shows while the command runs: {err!r}")
            err += os.read(master, 65536)
        process.send_signal(stop)
        status = process.wait(timeout=60)
        err += read_terminal(master)
        reader.join()
        check(status == -stop, f"{what}: the signal ends it, not {status}")
        drawn = re.fullmatch(rb"(\r[^\r]+)+\r( +)\r", err)
        check(drawn, f"{what}: the line is blanked at the end, the cursor back at column 0: {err[-100:]!r}")
        check(len(drawn.group(2)) == 19, f"{what}: the blank covers the 19 columns drawn: {err[-100:]!r}")


SCENARIOS = {f.__name__: f for f in (
    export_and_check_show_progress_on_a_terminal_only, a_narrow_terminal_gets_a_line_that_fits,
    import_from_standard_input_counts_its_rows, workbook_imports_count_their_rows,
    stopping_a_command_clears_its_line)}



def main():
    def configure(args):
        global PROGRAM
        PROGRAM = args.program
    scenario_runner.run_in_fresh_folders(SCENARIOS, "kovirda-progress-test-", configure)


if __name__ == "__main__":
    main()
