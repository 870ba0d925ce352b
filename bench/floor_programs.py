"""The floor programs of the data tool's benchmarks (bench/journaled_floor.cpp,
bench/sheet_parse_floor.cpp), built by bench/CMakeLists.txt into build-bench/ as scripts/bench.sh
configures it, and built there on first use."""

import os
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")


def program(name):
    """The path of floor program `name`, built (or brought up to date) first."""
    if not os.path.exists(os.path.join(BUILD, "build.ninja")):
        subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                        "-DKOVIRDA_BUILD_BENCH=ON", "-DKOVIRDA_BUILD_TESTS=OFF"],
                       stdout=subprocess.DEVNULL, check=True)
    subprocess.run(["cmake", "--build", BUILD, "--target", name], stdout=subprocess.DEVNULL, check=True)
    return os.path.join(BUILD, "bench", name)
