#!/usr/bin/env python3
"""The program users run carries no test switch: neither the narrow nor the wide text
"VELMORA_TEST_" (or MARK) is in it. The test build must carry them (else this check
would prove nothing).

    check_no_test_switches.py RELEASE.exe TEST-BUILD.exe [MARK]
"""
import sys

MARK = "VELMORA_TEST_"


def switches(path, mark=MARK):
    data = open(path, "rb").read()
    return data.count(mark.encode("ascii")) + data.count(mark.encode("utf-16-le"))


def main():
    release, test_build = sys.argv[1], sys.argv[2]
    mark = sys.argv[3] if len(sys.argv) > 3 else MARK
    found = switches(release, mark)
    if found:
        print("FAILED: %s holds %d test switch name(s)" % (release, found))
        return 1
    if not switches(test_build, mark):
        print("FAILED: the test build %s holds no test switch name: the check is blind" % test_build)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
