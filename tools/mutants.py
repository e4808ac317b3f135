#!/usr/bin/env python3
"""The safety guards and the tests that catch their loss (tools/guards.txt).

Each guard is named by a fragment of its code, found wherever it now is in src/ (so the list
survives code moving between files), the fragment it becomes when the guard is removed, and
the tests that must fail then (test binary and GoogleTest filter).

  tools/mutants.py          in a scratch copy of the tree: the tests pass as it stands, then
                            each guard is removed in turn, the tests built and run, and each
                            must fail (or hang past its time); the copy is removed at the end
  tools/mutants.py --check  only that every fragment is found exactly once in src/ and every
                            test named exists (quick: part of the test suite)

Exit status 0 when every guard holds its tests, 1 otherwise.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEST_SECONDS = 180


@dataclass
class Guard:
    name: str
    guard: str = ""
    mutant: str = ""
    tests: list = field(default_factory=list)  # (binary, filter)


def read_guards(path):
    guards, current = [], None
    with open(path, encoding="utf-8") as listing:
        for number, line in enumerate(listing, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            key, _, value = line.partition(": ")
            if key == "name":
                current = Guard(value)
                guards.append(current)
            elif current is None:
                sys.exit(f"{path}:{number}: a guard begins with its name")
            elif key == "guard":
                current.guard = value
            elif key == "mutant":
                current.mutant = value
            elif key == "test":
                binary, _, gtest_filter = value.partition(" ")
                current.tests.append((binary, gtest_filter))
            else:
                sys.exit(f"{path}:{number}: unknown field {key!r}")
    for guard in guards:
        if not guard.guard or not guard.tests or guard.guard == guard.mutant:
            sys.exit(f"{path}: guard {guard.name!r} needs its code, a mutant and a test")
    return guards


def files_under(root, folder, endings):
    for base, _, names in os.walk(os.path.join(root, folder)):
        for name in names:
            if name.endswith(endings):
                yield os.path.join(base, name)


def place_of(root, fragment):
    """The one source file holding fragment once, or a fault text."""
    holders = []
    for path in files_under(root, "src", (".cpp", ".hpp")):
        with open(path, encoding="utf-8") as source:
            count = source.read().count(fragment)
        holders += [path] * count
    if len(holders) != 1:
        return None, f"found {len(holders)} times in src/ (must be once)"
    return holders[0], None


def test_exists(root, binary, gtest_filter):
    """Whether the test file of the binary defines the test the filter names."""
    stem = binary.removeprefix("test_")
    candidates = [p for p in files_under(root, "tests", "_test.cpp")
                  if os.path.relpath(p, os.path.join(root, "tests"))[:-len("_test.cpp")]
                  .replace("/", "_") == stem]
    if len(candidates) != 1:
        return False
    suite, _, name = gtest_filter.partition(".")
    with open(candidates[0], encoding="utf-8") as source:
        text = source.read()
    return re.search(r"TEST(_F|_P)?\(\s*" + re.escape(suite) + r",\s*" + re.escape(name) + r"\)",
                     text) is not None


def check(root, guards):
    faults = []
    for guard in guards:
        _, fault = place_of(root, guard.guard)
        if fault:
            faults.append(f"{guard.name}: its code {guard.guard!r} is {fault}")
        for binary, gtest_filter in guard.tests:
            if not test_exists(root, binary, gtest_filter):
                faults.append(f"{guard.name}: no test {gtest_filter} in {binary}")
    return faults


def run(command, cwd, seconds=None):
    try:
        return subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=seconds).returncode
    except subprocess.TimeoutExpired:
        return "hang"


def tests_pass(build, guard):
    """True when every test of the guard passes; False when any fails or hangs."""
    for binary, gtest_filter in guard.tests:
        outcome = run([os.path.join(build, "tests", binary), "--gtest_filter=" + gtest_filter],
                      build, TEST_SECONDS)
        if outcome != 0:
            return False
    return True


def build_targets(build, guard, jobs):
    targets = sorted({binary for binary, _ in guard.tests} | {"ondrel"})
    return run(["cmake", "--build", build, "-j", jobs, "--target", *targets], build) == 0


def mutate(root, guards, jobs):
    scratch = tempfile.mkdtemp(prefix="ondrel-mutants-")
    try:
        tree = os.path.join(scratch, "tree")
        tracked = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=root, check=True,
                                 capture_output=True).stdout.decode().split("\0")
        for relative in filter(None, tracked):
            source = os.path.join(root, relative)
            if os.path.isfile(source):
                os.makedirs(os.path.dirname(os.path.join(tree, relative)), exist_ok=True)
                shutil.copy2(source, os.path.join(tree, relative))
        build = os.path.join(scratch, "build")
        if run(["cmake", "-S", tree, "-B", build, "-DBUILD_TESTING=ON"], scratch) != 0:
            return ["the scratch tree does not configure"]
        faults = []
        for guard in guards:
            path, fault = place_of(tree, guard.guard)
            if fault:
                faults.append(f"{guard.name}: its code is {fault}")
                continue
            if not build_targets(build, guard, jobs) or not tests_pass(build, guard):
                faults.append(f"{guard.name}: its tests do not pass with the guard in place")
                continue
            with open(path, encoding="utf-8") as source:
                original = source.read()
            with open(path, "w", encoding="utf-8") as source:
                source.write(original.replace(guard.guard, guard.mutant))
            try:
                if not build_targets(build, guard, jobs):
                    faults.append(f"{guard.name}: the tree without it does not build")
                elif tests_pass(build, guard):
                    faults.append(f"{guard.name}: removed, and its tests still pass")
                else:
                    print(f"caught: {guard.name}", flush=True)
            finally:
                with open(path, "w", encoding="utf-8") as source:
                    source.write(original)
        return faults
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    guards = read_guards(os.path.join(SOURCE, "tools", "guards.txt"))
    faults = check(SOURCE, guards)
    if not faults and "--check" not in sys.argv[1:]:
        faults = mutate(SOURCE, guards, os.environ.get("JOBS", "4"))
    for fault in faults:
        print("mutants: " + fault, file=sys.stderr)
    if not faults:
        print(f"mutants: {len(guards)} guards, each caught by its tests")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
