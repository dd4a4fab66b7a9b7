"""Prints one line per test program of a ctest run: its name and its passed, failed and
skipped tests, then the totals.

  suite_summary.py TESTS_JSON RESULTS_XML
      TESTS_JSON: `ctest --show-only=json-v1`; RESULTS_XML: `ctest --output-junit`.
Exits non-zero when a test failed or when a listed test has no result.
"""

import collections
import json
import os
import sys
import xml.etree.ElementTree as ElementTree


def program_of(command):
    # Under Wine the command is the emulator followed by the program.
    for part in command:
        if part.lower().endswith(".exe"):
            return os.path.basename(part)[: -len(".exe")]
    return os.path.basename(command[0]) if command else "?"


def main(tests_json, results_xml):
    with open(tests_json, encoding="utf-8") as listing:
        tests = json.load(listing)["tests"]
    program = {test["name"]: program_of(test.get("command", [])) for test in tests}

    outcome = {}
    for case in ElementTree.parse(results_xml).getroot().iter("testcase"):
        name = case.get("name")
        if case.find("failure") is not None or case.get("status") == "fail":
            outcome[name] = "failed"
        elif case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
            outcome[name] = "skipped"
        else:
            outcome[name] = "passed"

    counts = collections.defaultdict(collections.Counter)
    for name, suite in program.items():
        counts[suite][outcome.get(name, "failed")] += 1
        if name not in outcome:
            print(f"no result for {name}")
    totals = collections.Counter()
    for suite in sorted(counts):
        count = counts[suite]
        totals.update(count)
        print(f"{suite}: {count['passed']} passed, {count['failed']} failed, "
              f"{count['skipped']} skipped")
    print(f"Windows: {totals['passed']} passed, {totals['failed']} failed, "
          f"{totals['skipped']} skipped")
    return 1 if totals["failed"] else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
