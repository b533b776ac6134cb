#!/usr/bin/env python3
"""Checks that CMakeLists.txt names every source file of src/: the build lists
its sources one by one, so a file left out would be neither built nor tested.
A platform file foo-posix.cc / foo-win32.cc is named as foo-${platform_suffix}.cc,
a processor file foo-x86.cc / foo-portable.cc as foo-${processor_suffix}.cc.

Usage: check_sources.py [SOURCE_ROOT]   (default: the checkout holding this file)"""

import pathlib
import re
import sys

SUFFIXES = {"posix": "platform_suffix", "win32": "platform_suffix",
            "x86": "processor_suffix", "portable": "processor_suffix"}


def unlisted(root):
    root = pathlib.Path(root)
    listing = (root / "CMakeLists.txt").read_text()
    missing = []
    for path in sorted((root / "src").rglob("*.cc")):
        name = path.relative_to(root).as_posix()
        forms = [name]
        match = re.match(r"(.*)-(posix|win32|x86|portable)\.cc$", name)
        if match:
            forms.append("%s-${%s}.cc" % (match.group(1), SUFFIXES[match.group(2)]))
        if not any(re.search(r"(^|\s)" + re.escape(form) + r"(\s|\)|$)", listing, re.M)
                   for form in forms):
            missing.append(name)
    return missing


def main(argv):
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parents[2]
    missing = unlisted(root)
    for name in missing:
        print("%s: not listed in CMakeLists.txt" % name)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
