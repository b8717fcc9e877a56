#!/usr/bin/env python3
"""Shows that check_skin.py catches the faults it is there for: it rebuilds the real
archive with a few defects (without encryption, since Python cannot write it) and
expects one report for each.

usage: check_skin_faults.py CHECKER ARCHIVE PASSWORD_FILE NAMES_FILE WORK_DIR
"""
import subprocess
import sys
import zipfile
from pathlib import Path

EXPECTED = [
    "stored without encryption",
    "readable with no password",
    "img/new_hover.png: missing",
    "cover.xml: Button newbtn: hotimage names img/new_hover.png, which the archive lacks",
    "cover.xml: no control named closebtn",
    "cover.xml: Button morebtn: unknown attribute hotimge",
    "cover.xml: Button max1btn: img/new_normal.png is 32x32 but is drawn at 46x36",
    "cover.xml: the name newbtn is used twice",
    "More.xml: qqme is a Label, not a MenuElement",
    "Menu.xml: not well-formed UTF-8 XML",
    "msgbox.xml: Label textlbl: textcolor='#FF1F232' is not a colour",
]


def main(argv):
    checker, archive, password_file, names, work = argv[1:]
    password = Path(password_file).read_bytes().rstrip(b"\n")
    work = Path(work)
    work.mkdir(parents=True, exist_ok=True)
    broken = work / "broken.zip"
    with zipfile.ZipFile(archive) as source, zipfile.ZipFile(broken, "w", zipfile.ZIP_DEFLATED) as out:
        for info in source.infolist():
            data = source.read(info, pwd=password)
            name = info.filename
            if name == "img/new_hover.png":
                continue
            if name == "cover.xml":
                text = data.decode("utf-8")
                text = text.replace('name="closebtn"', 'name="closebutton"')
                text = text.replace('hotimage="img/more_hover.png"', 'hotimge="img/more_hover.png"')
                text = text.replace('normalimage="img/maxmize_normal.png"', 'normalimage="img/new_normal.png"')
                text = text.replace('name="openbtn"', 'name="newbtn"')
                data = text.encode("utf-8")
            elif name == "More.xml":
                text = data.decode("utf-8")
                data = text.replace('<MenuElement name="qqme"', '<Label name="qqme"', 1).replace(
                    "</MenuElement>\n    <MenuElement name=\"siteme\"", "</Label>\n    <MenuElement name=\"siteme\"", 1).encode("utf-8")
            elif name == "Menu.xml":
                data = data.replace(b"</Menu>", b"</Menux>")
            elif name == "msgbox.xml":
                data = data.replace(b'name="textlbl" padding="0,5,0,0" multiline="true" align="left" textcolor="#FF1F2328"',
                                    b'name="textlbl" padding="0,5,0,0" multiline="true" align="left" textcolor="#FF1F232"')
            out.writestr(name, data)
    result = subprocess.run([sys.executable, checker, str(broken), password_file, names],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    report = result.stdout.decode("utf-8", "replace")
    missing = [e for e in EXPECTED if e not in report]
    if result.returncode != 1:
        missing.append(f"exit code 1 (got {result.returncode})")
    for m in missing:
        print(f"FAULT the checker did not report: {m}")
    if missing:
        print(report)
    print(f"{len(EXPECTED)} planted faults, {len(missing)} missed")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
