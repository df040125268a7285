#!/usr/bin/env python3
"""Counts a ctest run from its JUnit file (ctest --output-junit FILE).

Usage: junit_counts.py FILE
       junit_counts.py --failed-showing TEXT FILE
Prints "PASSED FAILED SKIPPED" on the first line, then one line per failed
test ("  NAME: why") followed by the last lines it printed, so a run whose
logs are gone (a CI machine's) still shows why it failed. With
--failed-showing, prints only the names of the failed tests whose output
holds TEXT, one a line (what a retry of a known flake may run again). A test ctest could
not start (a missing program) is a failure; only a test that asked to be
skipped (SKIP_RETURN_CODE or SKIP_REGULAR_EXPRESSION) or is disabled counts as
skipped.
"""
import sys
import xml.etree.ElementTree as ET

TAIL_LINES = 25


def last_lines(case):
    """The last non-blank lines a test case printed (its system-out)."""
    lines = [line for line in output_of(case).splitlines() if line.strip()]
    return lines[-TAIL_LINES:]


def output_of(case):
    out = case.find("system-out")
    return (out.text or "") if out is not None else ""


def failed_showing(root, text):
    """The failed tests whose output holds the text."""
    return [case.get("name", "?") for case in root.iter("testcase")
            if case.get("status", "") == "fail" and text in output_of(case)]


def main():
    args = sys.argv[1:]
    showing = None
    if len(args) == 3 and args[0] == "--failed-showing":
        showing, args = args[1], args[2:]
    if len(args) != 1:
        sys.stderr.write(__doc__)
        return 2
    try:
        root = ET.parse(args[0]).getroot()
    except (OSError, ET.ParseError) as e:
        sys.stderr.write(f"junit_counts: {args[0]}: {e}\n")
        return 1
    if showing is not None:
        for name in failed_showing(root, showing):
            print(name)
        return 0
    passed, skipped, failed = 0, 0, []
    for case in root.iter("testcase"):
        name = case.get("name", "?")
        status = case.get("status", "")
        skip = case.find("skipped")
        why = skip.get("message", "") if skip is not None else ""
        if status == "run":
            passed += 1
        elif status == "disabled" or (status == "notrun" and why.startswith("SKIP_")):
            skipped += 1
        elif status == "fail":
            failure = case.find("failure")
            failed.append((name, (failure.get("message") if failure is not None else "") or "failed",
                           last_lines(case)))
        else:
            failed.append((name, why or status or "not run", last_lines(case)))
    print(passed, len(failed), skipped)
    for name, why, lines in failed:
        print(f"  {name}: {why}")
        for line in lines:
            print(f"    | {line}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
