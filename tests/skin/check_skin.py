#!/usr/bin/env python3
"""Checks the built skin archive against what the program and the toolkit need.

usage: check_skin.py ARCHIVE PASSWORD_FILE NAMES_FILE

- every entry is encrypted; no password or a wrong one reads nothing, the right one
  reads every entry intact (CRC);
- every name of NAMES_FILE is there: layouts with their controls (of the right kind:
  "...btn" a Button, "...lbl" a Label, "...me" a MenuElement), and images;
- every layout is well-formed XML in the toolkit's layout format: a Window root with one
  control tree, known elements and attributes only, unique names, valid colours;
- every image a layout refers to is in the archive, is a PNG, and has the size of the
  place it is drawn in (the control's fixed size, or its dest rectangle).
Prints one line per fault and exits 1 if there is any.
"""
import re
import struct
import sys
import zipfile
import zlib
from xml.dom import minidom
from xml.parsers.expat import ExpatError

CONTROLS = {"Control", "Label", "Button", "Container", "HorizontalLayout", "VerticalLayout",
            "ActiveX", "Menu", "MenuElement"}
CONTAINERS = {"Container", "HorizontalLayout", "VerticalLayout", "Menu", "MenuElement"}
COMMON = {"name", "text", "tooltip", "width", "height", "padding", "bkcolor", "bordercolor",
          "bordersize", "visible", "enabled", "bkimage", "cursor"}
TEXT = {"textcolor", "font", "bold", "align", "textpadding", "multiline"}
BUTTON = {"normalimage", "hotimage", "pushedimage", "disabledimage", "hotbkcolor",
          "pushedbkcolor", "hottextcolor"}
ATTRIBUTES = {
    "Window": {"size", "mininfo", "caption", "sizebox", "bkcolor"},
    "Font": {"face", "size", "bold", "default"},
    "Control": COMMON,
    "Label": COMMON | TEXT,
    "Button": COMMON | TEXT | BUTTON,
    "ActiveX": COMMON | {"clsid", "delaycreate"},
}
for _container in CONTAINERS:
    ATTRIBUTES[_container] = COMMON | {"inset", "childpadding"}
ATTRIBUTES["MenuElement"] = ATTRIBUTES["MenuElement"] | {"hotbkcolor"}

IMAGE_ATTRIBUTES = {"bkimage", "normalimage", "hotimage", "pushedimage", "disabledimage"}
COLOUR_ATTRIBUTES = {"bkcolor", "bordercolor", "textcolor", "hotbkcolor", "pushedbkcolor",
                     "hottextcolor"}
COLOUR = re.compile(r"^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$")
NUMBERS = {"size": 2, "mininfo": 2, "caption": 4, "sizebox": 4, "padding": 4, "inset": 4,
           "textpadding": 4, "width": 1, "height": 1, "bordersize": 1, "childpadding": 1,
           "font": 1}
KIND_BY_SUFFIX = (("btn", "Button"), ("lbl", "Label"), ("me", "MenuElement"))
KIND_BY_NAME = {"menu": "Menu", "PDFEditControlAx": "ActiveX"}


def read_names(path):
    layouts, images = {}, []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] == "layout" and len(words) >= 2:
                layouts[words[1]] = words[2:]
            elif words[0] == "image" and len(words) >= 2:
                images.extend(words[1:])
            else:
                raise SystemExit(f"{path}:{number}: expected 'layout FILE CONTROL...' or 'image NAME...'")
    return layouts, images


def parse_image(description):
    """(file, dest or None) of an image description, or None when it is malformed."""
    if "=" not in description:
        return description.strip(), None
    fields = dict(re.findall(r"(\w+)='([^']*)'", description))
    if "file" not in fields:
        return None
    dest = None
    if "dest" in fields:
        parts = fields["dest"].split(",")
        if len(parts) != 4 or not all(p.strip().lstrip("-").isdigit() for p in parts):
            return None
        dest = tuple(int(p) for p in parts)
    return fields["file"], dest


def png_size(data):
    if len(data) < 24 or data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


class Checker:
    def __init__(self, archive, password):
        self.faults = []
        self.archive = archive
        self.password = password
        self.entries = {}

    def fault(self, text):
        self.faults.append(text)

    def check_encryption(self):
        with zipfile.ZipFile(self.archive) as z:
            infos = z.infolist()
            if not infos:
                self.fault("the archive is empty")
                return
            for info in infos:
                if not info.flag_bits & 1:
                    self.fault(f"{info.filename}: stored without encryption")
            first = infos[0].filename
            for label, password in (("no password", None), ("a wrong password", b"not-the-password")):
                try:
                    z.read(first, pwd=password)
                    self.fault(f"{first}: readable with {label}")
                except (RuntimeError, zipfile.BadZipFile, zlib.error):
                    pass
            for info in infos:
                try:
                    self.entries[info.filename] = z.read(info, pwd=self.password)
                except (RuntimeError, zipfile.BadZipFile, zlib.error) as e:
                    self.fault(f"{info.filename}: cannot be read with the skin password ({e})")

    def check_layout(self, name, required):
        data = self.entries.get(name)
        if data is None:
            self.fault(f"{name}: missing")
            return
        try:
            data.decode("utf-8")
            doc = minidom.parseString(data)
        except (UnicodeDecodeError, ExpatError) as e:
            self.fault(f"{name}: not well-formed UTF-8 XML ({e})")
            return
        root = doc.documentElement
        if root.tagName != "Window":
            self.fault(f"{name}: the root element is {root.tagName}, not Window")
            return
        self.check_attributes(name, root)
        trees = []
        for child in root.childNodes:
            if child.nodeType != child.ELEMENT_NODE:
                continue
            if child.tagName == "Font":
                self.check_attributes(name, child)
            else:
                trees.append(child)
        if len(trees) != 1:
            self.fault(f"{name}: Window holds {len(trees)} control trees, not one")
            return
        controls = {}
        self.walk(name, trees[0], controls)
        for control in required:
            element = controls.get(control)
            if element is None:
                self.fault(f"{name}: no control named {control}")
                continue
            kind = KIND_BY_NAME.get(control)
            if kind is None:
                kind = next((k for suffix, k in KIND_BY_SUFFIX if control.endswith(suffix)), None)
            if kind is not None and element.tagName != kind:
                self.fault(f"{name}: {control} is a {element.tagName}, not a {kind}")

    def walk(self, layout, element, controls):
        if element.tagName not in CONTROLS:
            self.fault(f"{layout}: unknown element {element.tagName}")
            return
        self.check_attributes(layout, element)
        control = element.getAttribute("name")
        if control:
            if control in controls:
                self.fault(f"{layout}: the name {control} is used twice")
            controls[control] = element
        children = [c for c in element.childNodes if c.nodeType == c.ELEMENT_NODE]
        if children and element.tagName not in CONTAINERS:
            self.fault(f"{layout}: {element.tagName} {control} cannot hold children")
        for child in children:
            self.walk(layout, child, controls)

    def check_attributes(self, layout, element):
        where = f"{layout}: {element.tagName} {element.getAttribute('name')}".rstrip()
        allowed = ATTRIBUTES.get(element.tagName, set())
        for attribute, value in element.attributes.items():
            if attribute not in allowed:
                self.fault(f"{where}: unknown attribute {attribute}")
            elif attribute in COLOUR_ATTRIBUTES and not COLOUR.match(value):
                self.fault(f"{where}: {attribute}={value!r} is not a colour")
            elif attribute in IMAGE_ATTRIBUTES:
                self.check_image(where, element, attribute, value)
            else:
                count = 1 if element.tagName == "Font" and attribute == "size" else NUMBERS.get(attribute)
                parts = value.split(",")
                if count and (len(parts) != count or not all(p.strip().lstrip("-").isdigit() for p in parts)):
                    self.fault(f"{where}: {attribute}={value!r} is not {count} whole number(s)")

    def check_image(self, where, element, attribute, value):
        if value == "":
            return
        parsed = parse_image(value)
        if parsed is None:
            self.fault(f"{where}: {attribute}={value!r} is not an image description")
            return
        file, dest = parsed
        data = self.entries.get(file)
        if data is None:
            self.fault(f"{where}: {attribute} names {file}, which the archive lacks")
            return
        size = png_size(data)
        if size is None:
            self.fault(f"{where}: {file} is not a PNG")
            return
        if dest is not None:
            expected = (dest[2] - dest[0], dest[3] - dest[1])
        else:
            width, height = element.getAttribute("width"), element.getAttribute("height")
            if not (width.isdigit() and height.isdigit() and int(width) and int(height)):
                return  # drawn stretched over a flexible control
            expected = (int(width), int(height))
        if tuple(size) != expected:
            self.fault(f"{where}: {file} is {size[0]}x{size[1]} but is drawn at {expected[0]}x{expected[1]}")


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    archive, password_file, names_file = argv[1:]
    with open(password_file, "rb") as f:
        password = f.read().rstrip(b"\n")
    layouts, images = read_names(names_file)
    checker = Checker(archive, password)
    checker.check_encryption()
    for image in images:
        data = checker.entries.get(image)
        if data is None:
            checker.fault(f"{image}: missing")
        elif png_size(data) is None:
            checker.fault(f"{image}: not a PNG")
    for layout in sorted(n for n in checker.entries if n.endswith(".xml")):
        checker.check_layout(layout, layouts.get(layout, []))
    for layout in layouts:
        if layout not in checker.entries:
            checker.fault(f"{layout}: missing")
    for fault in checker.faults:
        print(f"FAULT {fault}")
    print(f"{len(checker.entries)} entries checked, {len(checker.faults)} faults")
    return 1 if checker.faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
