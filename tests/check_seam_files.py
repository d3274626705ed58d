#!/usr/bin/env python3
"""Fails when a host implements a seam header outside the files named for it.

Usage: check_seam_files.py SOURCE_ROOT

src/platform/NAME.h is implemented in each host folder (src/platform/linux,
src/platform/dos, src/platform/windows) by NAME.cpp and, where that is cut by concern, by files
named NAME_CONCERN.cpp; no other file of the host opens the seam's
namespace, platform::NAME. A header that a shared folder implements for
several hosts (the timer, in src/platform/hosted_sound) is looked for there.
"""
import pathlib
import re
import sys

HOSTS = ("linux", "dos", "windows")
SHARED = {"linux": {"timer": "hosted_sound"}, "windows": {"timer": "hosted_sound"}}
OPENS = re.compile(r"^namespace platform::(\w+) \{", re.MULTILINE)


def main():
    platform = pathlib.Path(sys.argv[1]) / "platform"
    headers = sorted(header.stem for header in platform.glob("*.h"))
    if not headers:
        print(f"no seam headers in {platform}")
        return 1
    faults = []
    for host in HOSTS:
        folder = platform / host
        for name in headers:
            owner = platform / SHARED.get(host, {}).get(name, host)
            if not (owner / f"{name}.cpp").is_file():
                faults.append(f"{host}: no {name}.cpp for {name}.h in {owner.name}")
        for source in sorted(folder.rglob("*.cpp")):
            for name in OPENS.findall(source.read_text()):
                if name not in headers:
                    continue
                if source.stem != name and not source.stem.startswith(name + "_"):
                    faults.append(f"{host}: {source.relative_to(folder)} implements {name}.h")
    for fault in faults:
        print(fault)
    if not faults:
        print(f"{len(headers)} seam headers, each implemented in the files named for it")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
