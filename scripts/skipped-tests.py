#!/usr/bin/env python3
"""Prints every test that CTest reported as skipped in a run, each with the reason it gave, one
line a test:
    SKIPPED tst_rtf_corpus: no corpus at NIMO_CORPUS=/somewhere
The reason is what GoogleTest printed under "Skipped", else the output lines that matched the
test's SKIP_REGULAR_EXPRESSION, else its last line of output (SKIP_RETURN_CODE).
Usage: scripts/skipped-tests.py BUILD_DIR JUNIT_FILE   (the run's ctest --output-junit file)"""
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ET


def skip_patterns(build):
    shown = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"],
                           capture_output=True, text=True, check=True).stdout
    patterns = {}
    for test in json.loads(shown)["tests"]:
        for prop in test.get("properties", []):
            if prop["name"] == "SKIP_REGULAR_EXPRESSION":
                patterns[test["name"]] = [re.compile(p) for p in prop["value"]]
    return patterns


def reason(output, patterns):
    lines = [line.strip() for line in output.splitlines()]
    # GoogleTest: "file:line: Skipped", then the message.
    found = [lines[i + 1] for i, line in enumerate(lines[:-1])
             if line.endswith(": Skipped") and lines[i + 1]]
    if not found:
        found = [line for line in lines if any(p.search(line) for p in patterns)]
    if not found:
        found = [line for line in lines if line][-1:]
    return "; ".join(dict.fromkeys(found)) or "(no reason given)"


def main():
    build, junit = sys.argv[1], sys.argv[2]
    skipped = [case for case in ET.parse(junit).getroot().iter("testcase")
               if case.get("status") == "notrun" and case.find("skipped") is not None]
    if not skipped:
        return
    patterns = skip_patterns(build)
    for case in skipped:
        output = case.findtext("system-out") or ""
        print(f"SKIPPED {case.get('name')}: {reason(output, patterns.get(case.get('name'), []))}")


main()
