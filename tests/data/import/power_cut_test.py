#!/usr/bin/python3
"""kovirda-data cut off by a power cut at every step, as a POSIX file system may leave its files,
and killed (SIGKILL) at every system call.

Each command runs once under strace, which records every call that changes a file or a folder.
A model of the disk replays them: a write reaches the disk page by page only once its file is
synced (fsync, fdatasync), a name made, moved or removed (link, rename, unlink, a file created)
only once its folder is synced. After every call, each unsynced page, file size, cut and name
change is kept or lost, and every state that gives is made as real files in the command's
folder (the data file keeps its inode, as the journal names it). The next command (`export`,
which finishes an interrupted import first) then must exit 0, leave exactly the records before
the command or those plus all of its new ones, say only what is so ("finished an interrupted
import" only when it did), and leave nothing for a further command to do; once the command has
said what it did (or ended), every state must hold just that. Where a point has more than 2**EXHAUSTIVE_UNITS states, SAMPLED of
them are drawn at random (seeded), with the all-kept and all-lost ones; the counts are printed.

SCRIPT --list names the scenarios; SCRIPT --program PATH NAME runs one.
"""

import hashlib
import os
import random
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))  # the commands' harness
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import data_tool_test as dt  # noqa: E402
import interrupted_import_test as ii  # noqa: E402
import scenario_runner  # noqa: E402

RECORD = dt.rb.RECORD_SIZE
PAGE = 4096
EXHAUSTIVE_UNITS = 8
SAMPLED = 24
MOST_KILLS = 120  # past it, calls are killed at even steps, and every one of the last 30
TRACED = ("openat,creat,write,pwrite64,writev,pwritev,read,lseek,ftruncate,fsync,fdatasync,linkat,"
          "link,rename,renameat,renameat2,unlink,unlinkat,close,dup,dup2,dup3,fcntl")
CALL = re.compile(r"^(\w+)\((.*)\)\s+=\s+(-?\d+|0x[0-9a-f]+)(.*)$")
HEX = re.compile(rb"\\x([0-9a-f]{2})")


def unescape(text):
    """A string strace printed with -xx: every byte as \\xNN."""
    return HEX.sub(lambda m: bytes([int(m[1], 16)]), text.encode())


def split_args(args):
    """The arguments of a call, split at the commas outside quotes and brackets."""
    parts, depth, quoted, start = [], 0, False, 0
    for i, c in enumerate(args):
        if c == '"' and (i == 0 or args[i - 1] != "\\"):
            quoted = not quoted
        elif not quoted and c in "[{<":
            depth += 1
        elif not quoted and c in "]}>":
            depth -= 1
        elif not quoted and depth == 0 and c == ",":
            parts.append(args[start:i].strip())
            start = i + 1
    parts.append(args[start:].strip())
    return parts


def string_arg(arg):
    m = re.search(r'"((?:\\x[0-9a-f]{2})*)"', arg)
    return unescape(m[1]).decode("utf-8", "surrogateescape") if m else None


def fd_number(arg):
    m = re.match(r"(-?\d+)", arg)
    return int(m[1]) if m else None


class File:
    """One file: what is on the disk and the changes not yet synced, in order."""
    count = 0

    def __init__(self, data=b""):
        File.count += 1
        self.id = File.count
        self.durable = bytearray(data)
        self.pending = []  # ("w", offset, bytes) or ("t", size)


class Disk:
    """The names in the command's folder and the files behind them, as the process and as the
    disk see them."""

    def __init__(self, folder):
        self.folder = folder
        self.durable_names = {}
        self.names = {}
        self.pending_names = []  # ("link", path, file), ("unlink", path), ("rename", from, to)
        self.fds = {}  # number -> [file or None for a folder, position, folder path]
        for name in os.listdir(folder):
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                f = File(dt.read(path))
                self.durable_names[path] = self.names[path] = f

    def path(self, raw):
        return os.path.normpath(raw if raw.startswith("/") else os.path.join(self.folder, raw))

    def name_change(self, op):
        self.pending_names.append(op)
        apply_name(self.names, op)

    def snapshot(self):
        files = {}
        for f in list(self.names.values()) + list(self.durable_names.values()) + \
                [op[2] for op in self.pending_names if op[0] == "link"]:
            files[f.id] = (f, bytes(f.durable), list(f.pending))
        return {"durable": dict(self.durable_names), "pending": list(self.pending_names), "files": files}


def apply_name(names, op):
    if op[0] == "link":
        names[op[1]] = op[2]
    elif op[0] == "unlink":
        names.pop(op[1], None)
    elif op[1] in names:
        names[op[2]] = names.pop(op[1])


def put(content, offset, data):
    if len(content) < offset:
        content.extend(bytes(offset - len(content)))
    content[offset:offset + len(data)] = data


def replay(trace, disk, data_path):
    """The states after each call that changes something: a snapshot, and whether the command
    had said anything yet."""
    points = [(disk.snapshot(), False)]
    said = False
    for line in trace.splitlines():
        m = CALL.match(line)
        if not m:
            continue
        name, args, result = m[1], split_args(m[2]), int(m[3], 0)
        if result < 0:
            continue
        changed = True
        if name == "openat":
            raw = string_arg(args[1])
            flags = args[2]
            target = disk.path(raw)
            proc = re.match(r"/proc/self/fd/(\d+)$", raw)
            if "O_DIRECTORY" in flags or os.path.isdir(target) and "O_TMPFILE" not in flags:
                disk.fds[result] = [None, 0, target]
            elif "O_TMPFILE" in flags:
                disk.fds[result] = [File(), 0, None]
            elif proc and int(proc[1]) in disk.fds:
                disk.fds[result] = [disk.fds[int(proc[1])][0], 0, None]
            elif target in disk.names:
                disk.fds[result] = [disk.names[target], 0, None]
            elif "O_CREAT" in flags and os.path.dirname(target) == disk.folder:
                f = File()
                disk.name_change(("link", target, f))
                disk.fds[result] = [f, 0, None]
            else:
                disk.fds[result] = [File(), 0, None]  # outside the folder: not modelled
                changed = False
            if "O_TRUNC" in flags and disk.fds[result][0] is not None:
                disk.fds[result][0].pending.append(("t", 0))
        elif name in ("write", "pwrite64", "writev"):
            fd = fd_number(args[0])
            if fd in (1, 2):
                said = said or result > 0
                changed = False
            elif fd in disk.fds and disk.fds[fd][0] is not None:
                entry = disk.fds[fd]
                if name == "writev":
                    data = b"".join(unescape(s) for s in re.findall(r'iov_base="((?:\\x[0-9a-f]{2})*)"', m[2]))
                else:
                    data = unescape(re.match(r'"((?:\\x[0-9a-f]{2})*)"', args[1])[1])
                data = data[:result]
                offset = int(args[3]) if name == "pwrite64" else entry[1]
                entry[0].pending.append(("w", offset, data))
                if name != "pwrite64":
                    entry[1] += result
            else:
                changed = False
        elif name == "read":
            fd = fd_number(args[0])
            if fd in disk.fds:
                disk.fds[fd][1] += result
            changed = False
        elif name == "lseek":
            fd = fd_number(args[0])
            if fd in disk.fds:
                disk.fds[fd][1] = result
            changed = False
        elif name == "ftruncate":
            fd = fd_number(args[0])
            if fd in disk.fds and disk.fds[fd][0] is not None:
                disk.fds[fd][0].pending.append(("t", int(args[1])))
        elif name in ("fsync", "fdatasync"):
            fd = fd_number(args[0])
            entry = disk.fds.get(fd)
            if entry and entry[0] is None:
                keep = [op for op in disk.pending_names if os.path.dirname(op[1]) == entry[2]]
                for op in keep:
                    apply_name(disk.durable_names, op)
                disk.pending_names = [op for op in disk.pending_names if op not in keep]
            elif entry:
                f = entry[0]
                for op in f.pending:
                    if op[0] == "w":
                        put(f.durable, op[1], op[2])
                    else:
                        del f.durable[op[1]:]
                f.pending = []
        elif name in ("linkat", "link"):
            source, target = (string_arg(args[1]), string_arg(args[3])) if name == "linkat" else \
                (string_arg(args[0]), string_arg(args[1]))
            proc = re.match(r"/proc/self/fd/(\d+)$", source or "")
            f = disk.fds[int(proc[1])][0] if proc else disk.names.get(disk.path(source))
            if f is not None and os.path.dirname(disk.path(target)) == disk.folder:
                disk.name_change(("link", disk.path(target), f))
        elif name in ("rename", "renameat", "renameat2"):
            a, b = (string_arg(args[0]), string_arg(args[1])) if name == "rename" else \
                (string_arg(args[1]), string_arg(args[3]))
            if os.path.dirname(disk.path(b)) == disk.folder:
                disk.name_change(("rename", disk.path(a), disk.path(b)))
        elif name in ("unlink", "unlinkat"):
            raw = string_arg(args[0] if name == "unlink" else args[1])
            if os.path.dirname(disk.path(raw)) == disk.folder:
                disk.name_change(("unlink", disk.path(raw)))
        elif name in ("dup", "dup2", "dup3") or (name == "fcntl" and "F_DUPFD" in args[1]):
            fd = fd_number(args[0])
            if fd in disk.fds:
                disk.fds[result] = disk.fds[fd]
            changed = False
        elif name == "close":
            disk.fds.pop(fd_number(args[0]), None)
            changed = False
        else:
            changed = False
        if changed or (said and not points[-1][1]):
            points.append((disk.snapshot(), said))
    # The end: all the command did is on the disk (its files were closed; the model syncs them).
    return points


def units_of(snapshot):
    """Each change a power cut may keep or lose."""
    units = [("name", i) for i in range(len(snapshot["pending"]))]
    for fid, (f, durable, pending) in snapshot["files"].items():
        for i, op in enumerate(pending):
            if op[0] == "t":
                units.append(("cut", fid, i))
                continue
            _, offset, data = op
            first = offset // PAGE * PAGE
            for page in range(first, offset + len(data), PAGE):
                units.append(("page", fid, i, page))
            units.append(("size", fid, i))
    return units


def crash_state(snapshot, units, kept):
    """{path: bytes} after a power cut that kept the units in `kept`."""
    names = dict(snapshot["durable"])
    for i, op in enumerate(snapshot["pending"]):
        if ("name", i) in kept:
            apply_name(names, op)
    contents = {}
    for fid, (f, durable, pending) in snapshot["files"].items():
        content = bytearray(durable)
        for i, op in enumerate(pending):
            if op[0] == "t":
                if ("cut", fid, i) in kept:
                    del content[op[1]:]
                continue
            _, offset, data = op
            if ("size", fid, i) in kept and len(content) < offset + len(data):
                content.extend(bytes(offset + len(data) - len(content)))
            for page in range(offset // PAGE * PAGE, offset + len(data), PAGE):
                if ("page", fid, i, page) in kept:
                    start = max(page, offset)
                    end = min(page + PAGE, offset + len(data))
                    put(content, start, data[start - offset:end - offset])
        contents[fid] = bytes(content)
    return {path: (f.id, contents[f.id]) for path, f in names.items()}


def states_of(snapshot, pick):
    units = units_of(snapshot)
    if len(units) <= EXHAUSTIVE_UNITS:
        masks = range(2 ** len(units))
        chosen = [{u for b, u in enumerate(units) if mask >> b & 1} for mask in masks]
    else:
        chosen = [set(units), set()] + [{u for u in units if pick.random() < 0.5} for _ in range(SAMPLED)]
    return [crash_state(snapshot, units, kept) for kept in chosen], len(units) > EXHAUSTIVE_UNITS


def make_real(folder, state, data_id, keep):
    """Makes the folder hold exactly `state`, the data file with the inode it had."""
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if path not in state or state[path][0] != data_id:
            os.unlink(path)
    for path, (fid, content) in state.items():
        if fid == data_id:
            if not os.path.exists(path):
                os.link(keep, path)
            with open(path, "r+b") as f:
                f.truncate(0)
                f.write(content)
        else:
            dt.write(path, content)


def records(data):
    return [data[i:i + RECORD] for i in range(0, len(data) // RECORD * RECORD, RECORD)]


def traced(folder, args, inject=(), calls=TRACED):
    log = os.path.join(os.path.dirname(folder), "trace.log")
    subprocess.run(["strace", "-qq", "-xx", "-s", "4194304", "-e", f"trace={calls}", *inject, "-o", log,
                    dt.PROGRAM, *args], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                   timeout=120, env={**os.environ, "TMPDIR": os.path.dirname(folder)})
    with open(log, encoding="ascii", errors="replace") as f:
        return f.read()


def power_cuts(work, name, setup, args, allowed, claimed, inject=(), output=None):
    """Runs `args` in a folder `setup` makes, and checks every crash state its calls allow.
    `allowed` lists the record lists the next command may leave; `claimed` the one it must
    leave once the command has spoken or ended. With `output`, that file must hold its old
    bytes or its new ones whole."""
    folder = os.path.join(work, name)
    os.mkdir(folder)
    setup(folder)
    data_path = os.path.join(folder, dt.DATA_FILE)
    old_output = dt.read(os.path.join(folder, output)) if output else None
    disk = Disk(folder)
    points = replay(traced(folder, args, inject), disk, data_path)
    new_output = dt.read(os.path.join(folder, output)) if output else None
    keep = os.path.join(work, f"{name}.inode")
    os.link(data_path, keep)
    data_files = {f.id for f in [disk.names.get(data_path), disk.durable_names.get(data_path)] if f}
    data_id = disk.names[data_path].id
    dt.check(len(data_files) == 1, f"{name}: the data file was replaced")
    pick = random.Random(7)
    seen = set()

    def verify(state, said, index):
        key = hashlib.sha256(repr((said, sorted(state.items()))).encode()).digest()
        if key in seen:
            return
        seen.add(key)
        what = f"{name}, point {index} of {len(points)}, files {sorted(os.path.basename(p) for p in state)}"
        if data_path not in state:
            dt.check(not said and [] in allowed, f"{what}: the data file is gone")
            return
        make_real(folder, state, data_id, keep)
        first = dt.run(folder, "export")
        dt.check_equal(first.status, 0, f"export's status ({what}; {first.err!r})")
        left = records(dt.read(data_path))
        dt.check(left == claimed if said else left in allowed,
                 f"{what}: {len(left)} records left, not one of the counts allowed "
                 f"{[len(a) for a in ([claimed] if said else allowed)]} ({first.err!r})")
        if b"finished an interrupted import" in first.err:
            dt.check(left != allowed[0], f"{what}: says it finished an import that left nothing")
        again = dt.run(folder, "export")
        dt.check(again.status == 0 and again.err == b"",
                 f"{what}: a second export still has work: {again.err!r}")
        dt.check(not os.path.exists(os.path.join(folder, ii.JOURNAL)), f"{what}: a journal is left")
        if output:
            at = os.path.join(folder, output)
            now = dt.read(at) if os.path.exists(at) else None
            dt.check(now == new_output if said else now in (old_output, new_output),
                     f"{what}: {output} holds neither its old bytes nor its new ones")

    sampled = False
    for index, (snapshot, said) in enumerate(points):
        states, drawn = states_of(snapshot, pick)
        sampled = sampled or drawn
        for state in states:
            verify(state, said, index)
    # Once the command has ended, all it did is on the disk: its files are closed and the
    # model keeps every change.
    last = points[-1][0]
    verify(crash_state(last, units_of(last), set(units_of(last))), True, len(points))
    counted = len(seen)
    print(f"{name}: {len(points)} points, {counted} distinct crash states checked"
          + (f" (points past {EXHAUSTIVE_UNITS} changes sampled, {SAMPLED} each)" if sampled else ""))


NEW = ii.rows(160, "Új")  # some nine pages of records
OLDER = ii.rows(3, "Régi")
FRAGMENT = b"xyz"


def with_rows(data=None, journal=None):
    def setup(folder):
        if data is not None:
            dt.write(os.path.join(folder, dt.DATA_FILE), data)
        dt.write(os.path.join(folder, "rows.csv"), ii.csv_of_rows(NEW))
        if journal is not None:  # an import stopped before it wrote anything over the fragment
            stray = data[len(data) // RECORD * RECORD:]
            dt.write(os.path.join(folder, ii.JOURNAL),
                     ii.journal_of(len(data) // RECORD, journal, os.path.join(folder, dt.DATA_FILE), stray))
    return setup


def imports_cut_by_power(work):
    base, new = [dt.BASE], [dt.BASE] + NEW
    power_cuts(work, "new-file", with_rows(), ["import", "rows.csv"], [[], NEW], NEW)
    power_cuts(work, "existing", with_rows(dt.BASE), ["import", "rows.csv"], [base, new], new)
    power_cuts(work, "fragment", with_rows(dt.BASE + FRAGMENT), ["import", "rows.csv"], [base, new], new)
    power_cuts(work, "disk-full", with_rows(dt.BASE), ["import", "rows.csv"], [base, new], base,
               inject=["-e", "inject=pwrite64:error=ENOSPC:when=2"])
    power_cuts(work, "sigint", with_rows(dt.BASE), ["import", "rows.csv"], [base, new], base,
               inject=["-e", "inject=pwrite64:signal=INT:when=2"])


def recoveries_cut_by_power(work):
    base = [dt.BASE]
    recovered = base + OLDER
    power_cuts(work, "by-check", with_rows(dt.BASE + OLDER[0][:100], OLDER), ["check"], [base, recovered],
               recovered)
    power_cuts(work, "by-import", with_rows(dt.BASE + FRAGMENT, OLDER), ["import", "rows.csv"],
               [base, recovered, recovered + NEW], recovered + NEW)


def replacing(data, rows):
    def setup(folder):
        dt.write(os.path.join(folder, dt.DATA_FILE), b"".join(data))
        dt.write(os.path.join(folder, "rows.csv"), ii.csv_of_rows(rows))
    return setup


OLD = [dt.BASE] + OLDER
REPLACES = [
    # (name, the records before, the rows)
    ("replace-growing", OLD, NEW),
    ("replace-shrinking", [dt.BASE] + NEW, OLDER),
]


def replaces_cut_by_power(work):
    """A replace that grows the file and one that cuts it: the old records or the new ones,
    never a mix; the new ones once it has spoken."""
    for name, before, after in REPLACES:
        power_cuts(work, name, replacing(before, after), ["replace", "--allow-removal", "rows.csv"], [before, after],
                   after)


def exports_cut_by_power(work):
    data = dt.BASE + b"".join(NEW)
    for output in ("people.csv", "people.xlsx", "people.ods"):
        def setup(folder, output=output):
            dt.write(os.path.join(folder, dt.DATA_FILE), data)
            dt.write(os.path.join(folder, output), b"the old export\n")
        power_cuts(work, output.replace(".", "-"), setup, ["export", "--output", output], [records(data)],
                   records(data), output=output)


def syscalls(folder, args, start):
    """Every call the command makes from the first that names `start`, as (name, its count so
    far)."""
    log = traced(folder, args, calls="all")
    names, started = [], False
    seen = {}
    for line in log.splitlines():
        m = re.match(r"^(\w+)\(", line)
        if not m:
            continue
        call = m[1]
        started = started or start in (string_arg(line) or "")
        if started:
            seen[call] = seen.get(call, 0) + 1
            names.append((call, seen[call]))
    return names


def exporting(output):
    def setup(folder):
        dt.write(os.path.join(folder, dt.DATA_FILE), dt.BASE + b"".join(NEW))
        dt.write(os.path.join(folder, output), b"the old export\n")
    return setup


def sweep(work, cases, signals):
    """Runs each case once per system call it makes, stopped there by a signal of `signals` (in
    turn); checks what is left, and prints how often each outcome came."""
    strict = signals != ("KILL",)
    for name, setup, args, start, output, allowed in cases:
        folder = os.path.join(work, name)
        os.mkdir(folder)
        setup(folder)
        before = sorted(os.listdir(folder))
        old = dt.read(os.path.join(folder, output)) if output else None
        calls = syscalls(folder, args, start)
        new = dt.read(os.path.join(folder, output)) if output else None
        shutil.rmtree(folder)
        made = len(calls)
        if made > MOST_KILLS:
            step = -(-(made - 30) // (MOST_KILLS - 30))
            calls = calls[:made - 30:step] + calls[made - 30:]
        outcomes = {}
        for number, (call, when) in enumerate(calls):
            signal_name = signals[number % len(signals)]
            os.mkdir(folder)
            setup(folder)
            subprocess.run(["strace", "-qq", "-o", "/dev/null", "-e", f"trace={call}", "-e",
                            f"inject={call}:signal={signal_name}:when={when}", dt.PROGRAM, *args],
                           cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60,
                           env={**os.environ, "TMPDIR": work})
            what = f"{name}: SIG{signal_name} at {call} #{when}"
            after = dt.run(folder, "export")
            dt.check_equal(after.status, 0, f"export's status after {what} ({after.err!r})")
            left = records(dt.read(os.path.join(folder, dt.DATA_FILE)))
            dt.check(left in allowed, f"{what}: {len(left)} records")
            outcome = "all" if left == allowed[-1] and len(allowed) > 1 else "none" if len(allowed) > 1 else ""
            if output:
                now = dt.read(os.path.join(folder, output))
                dt.check(now in (old, new), f"{what}: {output} holds neither its old bytes nor its new ones")
                outcome = "new" if now == new else "old"
            left_names = sorted(os.listdir(folder))
            if not strict and output and left_names != before and (call == "rename" or output.endswith(".ods")):
                # The new file's hidden name, between its link and its rename over the old one.
                outcome += ", a hidden name left"
            elif args[0] == "replace" and left_names == sorted(before + [dt.DATA_FILE + ".bak"]):
                outcome += ", backup made"  # the records as they were, kept before the replace's journal
            else:
                dt.check_equal(left_names, before, f"the folder after {what}")
            outcomes[outcome] = outcomes.get(outcome, 0) + 1
            shutil.rmtree(folder)
        print(f"{'/'.join(signals)} ({name}): {len(calls)} of its {made} calls stopped, {outcomes}")


def exporting(output):
    def setup(folder):
        dt.write(os.path.join(folder, dt.DATA_FILE), dt.BASE + b"".join(NEW))
        dt.write(os.path.join(folder, output), b"the old export\n")
    return setup


EXPORTED = dt.BASE + b"".join(NEW)
EXPORTS = [(f"export-{kind}", exporting(f"people.{kind}"), ["export", "--output", f"people.{kind}"], dt.DATA_FILE,
            f"people.{kind}", (records(EXPORTED),)) for kind in ("csv", "xlsx", "ods")]


def kills_at_every_call(work):
    """A SIGKILL at each system call of an import, into a file with and without a fragment, and
    of an export over an old file: the next command leaves all of the import or none of it, the
    export's file holds its old bytes or all the new ones, and nothing else is left in the folder:
    but for a kill just before the export's new file is renamed over the old one, and for .ods,
    whose zip library writes under a name of its own. The counts of each are printed."""
    imports = [
        # (name, set-up, command, the first name it opens, its output file, the records allowed)
        ("import", with_rows(dt.BASE), ["import", "rows.csv"], "rows.csv", None, ([dt.BASE], [dt.BASE] + NEW)),
        ("import-fragment", with_rows(dt.BASE + FRAGMENT), ["import", "rows.csv"], "rows.csv", None,
         ([dt.BASE], [dt.BASE] + NEW)),
    ]
    sweep(work, imports + EXPORTS, ("KILL",))


def replaces_killed_at_every_call(work):
    """A SIGKILL at each system call of a replace that grows the file and of one that cuts it:
    the next command leaves the old records or the new ones, and nothing else in the folder."""
    sweep(work, [(name, replacing(before, after), ["replace", "--allow-removal", "rows.csv"], "rows.csv", None,
                  (before, after))
                 for name, before, after in REPLACES], ("KILL",))


def stop_signals_leave_no_export_behind(work):
    """SIGINT, SIGTERM, SIGHUP and SIGPIPE, in turn, at each system call of an export over an old
    file: the old file or the whole new one, and nothing else, whatever the format."""
    sweep(work, EXPORTS, ("INT", "TERM", "HUP", "PIPE"))


SCENARIOS = {f"power_cut.{f.__name__}": f for f in (
    imports_cut_by_power, recoveries_cut_by_power, replaces_cut_by_power, exports_cut_by_power,
    kills_at_every_call, replaces_killed_at_every_call,
    stop_signals_leave_no_export_behind)}


def main():
    def configure(args):
        dt.PROGRAM = args.program
    if not shutil.which("strace") and sys.argv[1:] != ["--list"]:
        print("strace is missing: scripts/install-deps.sh installs it")
        sys.exit(77)
    scenario_runner.run_in_fresh_folders(SCENARIOS, "kovirda-power-cut-", configure)


if __name__ == "__main__":
    main()
