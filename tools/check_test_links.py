#!/usr/bin/env python3
"""Fails when a rules test binary loads the widget toolkit.

Rules hold no widgets, so the binaries that test them start without Qt
Widgets and the libraries only screens and devices use: what the dynamic
loader would load for each binary given (ldd, so a library that another
library pulls in counts too) must name none of them.

    check_test_links.py BINARY...
"""

import re
import subprocess
import sys

# The widget toolkit, the window engine over it, and the libraries the
# program loads only as modules for the screens that print, ring, speak or
# drive a serial display.
FORBIDDEN = re.compile(
    r"\b(libQt6Widgets|libQt6PrintSupport|libQt6Multimedia|libQt6TextToSpeech|libQt6SerialPort|liborbay_engine)\.so"
)


def loaded_libraries(binary):
    out = subprocess.run(["ldd", binary], capture_output=True, text=True, check=False)
    if out.returncode != 0:
        raise RuntimeError(f"{binary}: ldd failed: {out.stderr.strip()}")
    return [line.strip().split(" ")[0] for line in out.stdout.splitlines() if line.strip()]


def problems_of(binaries):
    problems = []
    for binary in binaries:
        found = sorted({lib for lib in loaded_libraries(binary) if FORBIDDEN.search(lib)})
        if found:
            problems.append(f"{binary}: loads {', '.join(found)}")
    return problems


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    problems = problems_of(argv[1:])
    for p in problems:
        print(p)
    print(f"{len(argv) - 1} binaries checked, {len(problems)} load the widget toolkit")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
