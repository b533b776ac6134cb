#!/usr/bin/env python3
"""Checks that the includes of src/ point one way, from the top layer down:
driver, register, netmail, base, platform. A file may include its own layer
and the layers below it, never one above. src/testing holds test support:
any test (a *_test.cc file) or test-support header may include it, production
code never.

Usage: check_layers.py [SOURCE_ROOT]   (default: the checkout holding this file)
Prints each upward include as FILE:LINE: and exits 1 when there is any."""

import pathlib
import re
import sys

LAYERS = ["platform", "base", "netmail", "register", "driver"]  # bottom first
TESTING = "testing"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/[^"]*"')


def violations(root):
    src = pathlib.Path(root) / "src"
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cc") or not path.is_file():
            continue
        layer = path.relative_to(src).parts[0]
        is_test = path.name.endswith("_test.cc") or layer == TESTING
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            where = f"{path.relative_to(root)}:{number}"
            if target == TESTING:
                if not is_test:
                    found.append(f"{where}: production code includes test support: {line.strip()}")
            elif layer in LAYERS and target in LAYERS:
                if LAYERS.index(target) > LAYERS.index(layer):
                    found.append(f"{where}: {layer} includes the higher layer {target}: {line.strip()}")
    return found


def main(argv):
    root = pathlib.Path(argv[1]) if len(argv) > 1 else pathlib.Path(__file__).resolve().parents[2]
    found = violations(root)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
