# SPDX-License-Identifier: ISC
"""One line per check, "ok   NAME" or "FAIL NAME" with its problems
indented below, and the closing "N passed, N failed" line that CTest's
output and CI read."""

from __future__ import annotations


class Tally:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def record(self, name: str, problems: list[str]):
        if problems:
            self.failed += 1
            print(f"FAIL {name}")
            for problem in problems:
                print(f"    {problem}")
        else:
            self.passed += 1
            print(f"ok   {name}")

    def close(self) -> int:
        """Prints the summary; the exit status for it."""
        print(f"{self.passed} passed, {self.failed} failed")
        return 1 if self.failed else 0
