#!/usr/bin/python3
"""kovirda-data on the file systems offices keep the data file on, each served through FUSE as a
desktop mounts it: exFAT (exfat-fuse), NTFS (ntfs-3g), FAT (fusefat, which keeps no Unix modes and
makes no nameless files) and a folder through bindfs. On each: a first import into a new file, an
import killed once its journal is committed, the file system unmounted and mounted again under
another device number (something else mounted meanwhile takes the old one), then check, export,
replace and export --output x.ods; each must do its job and leave nothing behind.

SCRIPT --list names the file systems; SCRIPT --program PATH NAME runs one. Without /dev/fuse, or
where a FUSE mount cannot be made, the scenario says so and fails.
"""

import contextlib
import os
import shutil
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "import"))
import data_tool_test as dt  # noqa: E402
import interrupted_import_test as ii  # noqa: E402

IMAGE_SIZE = 256 * 1024 * 1024


def run(*command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kwargs)
    dt.check(result.returncode == 0, f"{' '.join(command)}: {result.stdout.decode(errors='replace')}")
    return result


def wait_mounted(folder):
    for _ in range(200):
        if os.path.ismount(folder):
            return
        time.sleep(0.05)
    dt.check(False, f"{folder} was not mounted")


def unmount(folder):
    for _ in range(100):
        if not os.path.ismount(folder):
            return
        if subprocess.run(["fusermount", "-u", folder], stderr=subprocess.DEVNULL).returncode == 0:
            continue
        subprocess.run(["umount", folder], stderr=subprocess.DEVNULL)
        time.sleep(0.1)
    dt.check(not os.path.ismount(folder), f"{folder} stays mounted")


@contextlib.contextmanager
def loop_device(image):
    """exfat-fuse run by root asks for a block device: the image's loop device."""
    made = subprocess.run(["losetup", "--find", "--show", image], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    dt.check(made.returncode == 0, f"exfat-fuse needs a loop device, and none could be made: {made.stderr!r}")
    device = made.stdout.decode().strip()
    try:
        yield device
    finally:
        subprocess.run(["losetup", "--detach", device])


def exfat(work):
    image = os.path.join(work, "exfat.img")
    with open(image, "wb") as f:
        f.truncate(IMAGE_SIZE)
    run("mkfs.exfat", image)
    stack = contextlib.ExitStack()

    def mount(folder):
        # Each mount on a loop device of its own, the last kept: a stick put in again comes
        # back as another device.
        run("mount.exfat-fuse", stack.enter_context(loop_device(image)), folder)
    return mount, stack


def ntfs(work):
    image = os.path.join(work, "ntfs.img")
    with open(image, "wb") as f:
        f.truncate(IMAGE_SIZE)
    run("mkntfs", "--force", "--fast", "--quiet", image)
    return (lambda folder: run("ntfs-3g", image, folder)), contextlib.ExitStack()


def fat(work):
    image = os.path.join(work, "fat.img")
    with open(image, "wb") as f:
        f.truncate(IMAGE_SIZE)
    run("mkfs.fat", image)
    return (lambda folder: run("fusefat", "-o", "rw+", image, folder)), contextlib.ExitStack()


def bindfs(work):
    source = os.path.join(work, "source")
    os.mkdir(source)
    return (lambda folder: run("bindfs", source, folder)), contextlib.ExitStack()


def device_of(path):
    return os.stat(path).st_dev


def left_behind(folder, expected):
    names = set(os.listdir(folder))
    dt.check(names == set(expected), f"the folder holds {sorted(names)}, not {sorted(expected)}")


def office_day(work, serve):
    dt.check(os.path.exists("/dev/fuse"), "this machine has no /dev/fuse: no FUSE file system can be tried")
    mount, stack = serve(work)
    with stack:
        folder = os.path.join(work, "stick")
        other = os.path.join(work, "other")
        os.mkdir(folder)
        os.mkdir(other)
        try:
            mount(folder)
            wait_mounted(folder)
            first = ii.rows(40, "Első")
            dt.write(os.path.join(folder, "first.csv"), ii.csv_of_rows(first))
            dt.run(folder, "import", "first.csv").expect(0, out="40\n", err="", what="the first import")
            dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(first), "the new file")
            left_behind(folder, {"first.csv", dt.DATA_FILE})

            records = ii.rows(30_000)
            dt.write(os.path.join(folder, "rows.csv"), ii.csv_of_rows(records))
            ii.stopped_once_committed(folder, ("import", "rows.csv"))
            before = device_of(folder)
            inode = os.stat(os.path.join(folder, dt.DATA_FILE)).st_ino
            unmount(folder)
            # Something else mounted first takes the number the file system had.
            holder = os.path.join(work, "holder-source")
            os.makedirs(holder, exist_ok=True)
            run("bindfs", holder, other)
            wait_mounted(other)
            mount(folder)
            wait_mounted(folder)
            dt.check(device_of(folder) != before, "the file system came back under the same device number")
            print(f"the file system came back as device {device_of(folder)} (was {before}), the data file as "
                  f"inode {os.stat(os.path.join(folder, dt.DATA_FILE)).st_ino} (was {inode})")

            dt.run(folder, "check").expect(
                0, err="kovirda-data: finished an interrupted import of 30,000 records\n", what="check after the mount")
            whole = b"".join(first) + b"".join(records)
            dt.check(dt.read(os.path.join(folder, dt.DATA_FILE)) == whole, "the file after the import was finished")
            left_behind(folder, {"first.csv", "rows.csv", dt.DATA_FILE})
            exported = dt.run(folder, "export", "--format", "jsonl")
            dt.check_equal(exported.status, 0, f"export: {exported.err!r}")
            dt.check_equal(exported.out.count(b"\n"), 30_040, "the records exported")

            # A replace that changes records here and there and keeps their count (no cut).
            edited = ii.rows(40, "Első") + ii.rows(30_000)
            edited[7] = ii.rows(1, "Javított")[0]
            edited[25_000] = ii.rows(2, "Javított")[1]
            dt.write(os.path.join(folder, "edited.csv"), ii.csv_of_rows(edited))
            result = dt.run(folder, "replace", "edited.csv")
            dt.check_equal(result.status, 0, f"replace of the same count: {result.err!r}")
            dt.check(dt.read(os.path.join(folder, dt.DATA_FILE)) == b"".join(edited), "the file edited in two places")
            os.remove(os.path.join(folder, "edited.csv"))

            smaller = ii.rows(2, "Kevés")
            dt.write(os.path.join(folder, "two.csv"), ii.csv_of_rows(smaller))
            result = dt.run(folder, "replace", "--allow-removal", "two.csv")
            dt.check_equal(result.status, 0, f"replace: {result.err!r}")
            dt.check_equal(dt.read(os.path.join(folder, dt.DATA_FILE)), b"".join(smaller), "the file replaced")
            dt.run(folder, "export", "--output", "x.ods").expect(0, out="", err="", what="export to x.ods")
            with zipfile.ZipFile(os.path.join(folder, "x.ods")) as ods:
                content = ods.read("content.xml").decode()
            dt.check("Kevés 0" in content and "Kevés 1" in content, "the .ods holds the records")
            # The records as they were before the replace stay beside the file, for undo.
            left_behind(folder, {"first.csv", "rows.csv", "two.csv", "x.ods", dt.DATA_FILE, dt.DATA_FILE + ".bak"})
        finally:
            unmount(folder)
            unmount(other)


SCENARIOS = {f.__name__: (lambda work, f=f: office_day(work, f)) for f in (exfat, ntfs, fat, bindfs)}


def main():
    dt.run_scenarios(SCENARIOS, "kovirda-filesystems-")


if __name__ == "__main__":
    main()
