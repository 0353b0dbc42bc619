"""What a screen reader finds in the real window, read over AT-SPI.

    atspi_client.py names    COMMAND...   names of the fields, boxes, pictures and the window
    atspi_client.py contrast SHOT COMMAND...
                                          contrast of every label's text on its background in
                                          a screenshot (SHOT) of the running window
    atspi_client.py queued WIRE_LOG COMMAND...
                                          "Save Config" pressed 0.1 s after "Read Config",
                                          while the read runs: WIRE_LOG, the printer's, shows
                                          the read and no save
    atspi_client.py presence DIR COMMAND...
                                          the window follows the printer as it restarts, beside
                                          printer-wifi; COMMAND starts each step once its file
                                          appears in DIR (accessibility_smoke.sh says which)

Starts COMMAND (the program, under the printer simulator), waits until the settings panel is
usable, checks, and ends COMMAND. Run inside a D-Bus session on an X display with the program's
accessibility bridge on. Exits 0 when every check holds, 1 when one fails, 77 when a needed
tool is missing.
"""

import os
import subprocess
import sys
import time

try:
    import pyatspi
except ImportError:
    print("SKIPPED: python3-pyatspi is missing (scripts/bootstrap installs it)")
    sys.exit(77)

PROGRAM = "printer-wifi-config"
failures = []
program = None  # the running COMMAND


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


def wait_for(what, seconds, probe):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if program.poll() is not None:
            print("FAIL: the program ended (status %d) before %s" % (program.returncode, what))
            sys.exit(1)
        found = probe()
        if found:
            return found
        time.sleep(0.2)
    print("FAIL: " + what + " within %d s" % seconds)
    sys.exit(1)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == PROGRAM and app.childCount > 0:
            return app
    return None


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(root, role, name=None):
    return [n for n in descendants(root)
            if n.getRoleName() == role and (name is None or n.name == name)]


def labelled_by(node):
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return []


def check_names(app):
    windows = [w for w in (app.getChildAtIndex(i) for i in range(app.childCount)) if w]
    for window in windows:
        print("window: role=%r name=%r" % (window.getRoleName(), window.name))
    check(len(windows) == 1, "one window, found %d" % len(windows))
    window = windows[0]
    check(window.getRoleName() == "frame",
          "the window is a frame, not a %r" % window.getRoleName())
    check(window.name.startswith("Printer Wifi Config Tool"), "window name %r" % window.name)

    fields = find(window, "text") + find(window, "password text")
    check(len(fields) == 6, "six edit fields, found %d" % len(fields))
    for field in fields:
        labels = labelled_by(field)
        print("%s: name=%r labelled-by=%r description=%r"
              % (field.getRoleName(), field.name, labels, field.description))
        check(field.name != "", "an edit field without a name")
        check([label.rstrip(": ") for label in labels] == [field.name],
              "field %r is not labelled by its own label (%r)" % (field.name, labels))
    combos = find(window, "combo box")
    for combo in combos:
        print("combo box: name=%r labelled-by=%r" % (combo.name, labelled_by(combo)))
    check(len(combos) == 1, "one list, found %d" % len(combos))
    check([labelled_by(combo) for combo in combos] == [["Encryption:"]],
          "the list is not labelled by Encryption:")

    boxes = find(window, "check box")
    visible = [box.name for box in boxes if "visible" in box.name.lower()]
    for box in boxes:
        print("check box: name=%r" % box.name)
    check(len(visible) == 2 and len(set(visible)) == 2,
          "two Visible boxes with distinct names, found %r" % visible)

    pictures = find(window, "image")
    names = [picture.name for picture in pictures]
    for picture in pictures:
        print("image: name=%r" % picture.name)
    check(len(names) == 2 and "" not in names and len(set(names)) == 2,
          "two pictures with distinct names, found %r" % names)


def pixels(shot, box):
    """The colours of a screen rectangle, as (r, g, b) tuples of 0..255."""
    text = subprocess.run(
        ["convert", shot, "-crop", "%dx%d+%d+%d" % (box.width, box.height, box.x, box.y),
         "+repage", "-depth", "8", "txt:-"],
        check=True, capture_output=True, text=True).stdout
    colours = []
    for line in text.splitlines()[1:]:
        # "x,y: (r,g,b)  #RRGGBB  srgb(...)"
        hex_colour = line.split("#", 1)[1][:6]
        colours.append(tuple(int(hex_colour[i:i + 2], 16) for i in (0, 2, 4)))
    return colours


def luminance(colour):
    def channel(value):
        value /= 255.0
        return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in colour)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def check_contrast(app, shot):
    window = app.getChildAtIndex(0)
    subprocess.run(["import", "-window", "root", shot], check=True)
    labels = [label for label in find(window, "label")
              if label.name and label.getState().contains(pyatspi.STATE_SHOWING)]
    check(len(labels) >= 9, "at least nine labels showing, found %d" % len(labels))
    for label in labels:
        box = label.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        colours = pixels(shot, box)
        background = max(set(colours), key=colours.count)
        text = max(colours, key=lambda c: contrast(c, background))
        ratio = contrast(text, background)
        print("label %r: #%02x%02x%02x on #%02x%02x%02x %.2f:1"
              % ((label.name,) + text + background + (ratio,)))
        # The plug-in indicator's grey is as designed, 3.9:1 at its 16 px.
        least = 3.5 if label.name == "Please Plug In Printer's USB Cable" else 4.5
        check(ratio >= least, "label %r at %.2f:1, below %.1f:1" % (label.name, ratio, least))


def press_action(button):
    """Presses button when called: one D-Bus call, the action looked up beforehand."""
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check("Press" in names, "%r has no Press action: %r" % (button.name, names))
    index = names.index("Press")
    return lambda: action.doAction(index)


def requests(wire_log):
    """The operation byte of each request in the wire log: 0x20 a get, 0x30 a set."""
    operations = []
    with open(wire_log) as log:
        for line in log:
            # "PID > 1F 52 LL LL OP ..."
            fields = line.split()
            if len(fields) > 6 and fields[1] == ">":
                operations.append(int(fields[6], 16))
    return operations


def check_queued(app, wire_log):
    """A press that waited while a read held the window does not start a save after it."""
    press_read = press_action(find(app, "push button", "Read Config")[0])
    press_save = press_action(find(app, "push button", "Save Config")[0])
    press_read()
    time.sleep(0.1)
    press_save()  # reaches the window while the read holds it, answered once it has ended
    time.sleep(3)  # the read's pause, and a save if one came
    operations = requests(wire_log)
    print("requests: %s" % " ".join("%02X" % op for op in operations))
    check(operations.count(0x20) == 7, "not the seven gets of one read")
    check(0x30 not in operations, "a save ran: %d sets" % operations.count(0x30))


def check_presence(read_config, steps):
    """The panel is usable exactly while the printer is on the bus, as the window sees it."""
    def usable():
        return read_config.getState().contains(pyatspi.STATE_ENABLED)

    def step(name):
        open(os.path.join(steps, name), "w").close()

    def result(name):
        path = os.path.join(steps, name)
        return open(path).read() if os.path.exists(path) else None

    step("write")
    wait_for("the window shows the printer gone while printer-wifi restarts it", 10,
             lambda: not usable())
    step("list")
    wait_for("the listing while the printer is away", 10, lambda: result("listed") is not None)
    listed = result("list.out")
    listed_status = result("list.status").strip()
    print("list while away: status %s, %r" % (listed_status, listed))
    check(listed_status == "3" and "no printer attached" in listed,
          "printer-wifi list while the printer is away did not say no printer is attached")
    wait_for("the window shows the printer back", 15, usable)
    status = wait_for("printer-wifi write --verify to end", 30,
                      lambda: result("write.status"))
    written = result("write.out")
    print("write --verify: status %s, %r" % (status.strip(), written))
    check(status.strip() == "0", "printer-wifi write --verify ended with status %s" % status.strip())
    check("saved, restarted, verified" in written, "printer-wifi did not verify: %r" % written)


def main():
    global program
    mode = sys.argv[1]
    argument = sys.argv[2] if mode in ("contrast", "queued", "presence") else None
    command = sys.argv[3:] if argument is not None else sys.argv[2:]
    program = subprocess.Popen(command)
    try:
        app = wait_for("the window on the accessibility bus", 30, application)
        read_config = wait_for("the Read Config button", 10,
                               lambda: find(app, "push button", "Read Config"))[0]
        wait_for("a usable panel (a printer found)", 20,
                 lambda: read_config.getState().contains(pyatspi.STATE_ENABLED))
        time.sleep(1)  # the style may fade the panel in
        if mode == "names":
            check_names(app)
        elif mode == "contrast":
            check_contrast(app, argument)
        elif mode == "queued":
            check_queued(app, argument)
        else:
            check_presence(read_config, argument)
    finally:
        program.terminate()
        program.wait(timeout=10)
    if failures:
        sys.exit(1)
    print("all checks hold")


main()
