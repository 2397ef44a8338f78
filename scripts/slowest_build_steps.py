#!/usr/bin/env python3
"""Lists where a Ninja build spent its time, from the build folder's .ninja_log.

    scripts/slowest_build_steps.py build/debug-sanitize [count]

Prints the slowest steps of the last build, then the time summed by kind of step (compiling test
sources, library sources, linking, the rest), so that the build's share of scripts/test.sh can be
traced to its steps. A step that Ninja ran more than once (an earlier build in the same folder)
counts with its last run only.
"""
import os
import sys


def read_steps(build_folder):
    """Returns {output: seconds} of the log's last run of each output."""
    steps = {}
    with open(os.path.join(build_folder, ".ninja_log"), encoding="utf-8") as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5:
                continue
            start_ms, end_ms, output = int(fields[0]), int(fields[1]), fields[3]
            steps[output] = (end_ms - start_ms) / 1000.0
    return steps


def kind_of(output):
    if output.endswith((".pch", ".gch")) or "cmake_pch" in output:
        return "precompiled headers"
    if output.endswith(".o"):
        return "test objects" if "_test.dir" in output else "library and other objects"
    if output.endswith(".a"):
        return "archives"
    if "." not in os.path.basename(output):
        return "links"
    return "other"


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    count = int(argv[2]) if len(argv) > 2 else 25
    steps = read_steps(argv[1])
    total = sum(steps.values())
    print(f"{len(steps)} steps, {total:.1f} s of work (summed over the parallel jobs)")
    for output, seconds in sorted(steps.items(), key=lambda item: -item[1])[:count]:
        print(f"{seconds:8.1f} s  {output}")
    by_kind = {}
    for output, seconds in steps.items():
        by_kind[kind_of(output)] = by_kind.get(kind_of(output), 0.0) + seconds
    print("By kind:")
    for kind, seconds in sorted(by_kind.items(), key=lambda item: -item[1]):
        share = 100.0 * seconds / total if total else 0.0
        print(f"{seconds:8.1f} s  {share:5.1f}%  {kind}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
