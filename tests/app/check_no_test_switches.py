#!/usr/bin/env python3
"""The program users run carries no test switch: neither the narrow nor the wide text
"VELMORA_TEST_" is in it. The editor's test build must carry them (else this check
would prove nothing).

    check_no_test_switches.py RELEASE.exe TEST-BUILD.exe
"""
import sys

MARK = "VELMORA_TEST_"


def switches(path):
    data = open(path, "rb").read()
    return data.count(MARK.encode("ascii")) + data.count(MARK.encode("utf-16-le"))


def main():
    release, test_build = sys.argv[1], sys.argv[2]
    found = switches(release)
    if found:
        print("FAILED: %s holds %d test switch name(s)" % (release, found))
        return 1
    if not switches(test_build):
        print("FAILED: the test build %s holds no test switch name: the check is blind" % test_build)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
