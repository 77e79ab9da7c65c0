"""Wine as the Windows panel's tests and its benchmark run it: quiet, in a
prefix of their own (WINEPREFIX) that offers to install nothing, on the X
server they name."""

import filecmp
import glob
import os
import shutil
import subprocess
import unittest

from xsession import WindowInput

# The loader of the build's programs, which the tests name (wine for 32-bit
# ones), or Wine's 64-bit one.
WINE = os.environ.get("QUORVEL_WINE") or shutil.which("wine64") or "/usr/lib/wine/wine64"
WINESERVER = os.path.join(os.path.dirname(WINE), "wineserver")
FONTS = "/usr/share/wine/fonts"
# Wine's own Windows DLLs and programs, which it copies into every prefix.
BUILTINS = "/usr/lib/*-linux-gnu/wine/*-windows"
# The file of a prefix that names the Wine that made it, written last.
MADE_BY = "quorvel-made-by"


def windows_path(path):
    """A Unix path as Wine's programs name it, through drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def environment(base):
    """The environment of Wine's processes: the base's, quiet, with no offer
    to download Mono or Gecko, and no menu entries or file types of Wine's
    made in the login's own folders (winemenubuilder)."""
    return dict(base, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=")


def prepare_prefix(env, template=None):
    """Makes the prefix that env names, once, with the faces Windows has: as
    links to the files of `template`, a prefix made so already, when there is
    one, else afresh. The registry, which Wine changes, is copied: Wine
    writes a registry file that has other links in place, through every one
    of them. A prefix made by another version of Wine is made again: it is
    never updated in place (see link_builtins)."""
    prefix = env["WINEPREFIX"]
    version = subprocess.run([WINE, "--version"], env=env, check=True, capture_output=True,
                             text=True, timeout=60).stdout
    if made_by(prefix) == version:
        return
    shutil.rmtree(prefix, ignore_errors=True)
    if template and made_by(template) == version:
        subprocess.run(["cp", "-al", template, prefix], check=True, timeout=300)
        # From the registry as it was when the template was made, if it was
        # kept: the template's own may be half written at any moment by a
        # server of a test that runs in it.
        registry = registry_snapshot(template)
        for name in os.listdir(prefix):
            if name.endswith(".reg"):
                linked = os.path.join(prefix, name)
                source = os.path.join(registry, name) if os.path.isdir(registry) else linked
                shutil.copy2(source, linked + ".copy")
                os.replace(linked + ".copy", linked)
        # Nor is the simulated board's file shared: the board a program
        # switches in one prefix is never the template's.
        remove_boards(prefix)
        return
    subprocess.run([WINE, "wineboot", "-i"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    # Debian's Wine does not look for fonts-wine's faces where Debian puts
    # them; on Windows they are in the fonts folder.
    fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
    for face in os.listdir(FONTS):
        shutil.copy(os.path.join(FONTS, face), fonts)
    link_builtins(prefix)
    with open(os.path.join(prefix, MADE_BY), "w", encoding="utf-8") as made:
        made.write(version)


def registry_snapshot(template):
    """The folder beside the template that keeps its registry files as they
    were once it was made (keep_registry)."""
    return template.rstrip("/") + "-registry"


def keep_registry(template):
    """Keeps a copy of the template's registry files, whose server has
    stopped, for the prefixes linked from it."""
    registry = registry_snapshot(template)
    shutil.rmtree(registry, ignore_errors=True)
    os.makedirs(registry)
    for name in os.listdir(template):
        if name.endswith(".reg"):
            shutil.copy2(os.path.join(template, name), os.path.join(registry, name))


def made_by(prefix):
    """The version of Wine that made the prefix, or None."""
    try:
        with open(os.path.join(prefix, MADE_BY), encoding="utf-8") as made:
            return made.read()
    except FileNotFoundError:
        return None


def remove_boards(prefix):
    """Removes the simulated board's file of each user of the prefix, in
    %LOCALAPPDATA%\\quorvel-demo, and whatever lies there in its place: the
    next program there starts a new board, every output closed."""
    for board in glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Local", "quorvel-demo")):
        remove(board)


def remove(path):
    """Removes what lies at the path, a folder with its contents, if anything does."""
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


def link_builtins(prefix):
    """Replaces the copies of Wine's own DLLs and programs in the prefix,
    some 1.2 GB of its 1.3 (the 64-bit ones and the 32-bit ones), by links to
    the installed files. Wine writes them only when it updates a prefix for
    another version of itself; the prefix is told never to, so that nothing
    writes through a link into the system's files."""
    with open(os.path.join(prefix, ".update-timestamp"), "w", encoding="ascii") as stamp:
        stamp.write("disable\n")
    installed = {}
    for folder in glob.glob(BUILTINS):
        for name in os.listdir(folder):
            installed.setdefault(name.lower(), []).append(os.path.join(folder, name))
    for root, _, names in os.walk(os.path.join(prefix, "drive_c", "windows")):
        for name in names:
            path = os.path.join(root, name)
            if os.path.islink(path):
                continue
            for original in installed.get(name.lower(), ()):
                if filecmp.cmp(path, original, shallow=False):
                    os.remove(path)
                    os.symlink(original, path)
                    break


def start_server(env):
    """Starts a server for the prefix that stays between programs, as on a
    desktop where programs have run before, and the services that Wine
    starts with a prefix's first program: started by a program whose output
    is read to its end, they would hold that output open, and its reader
    waiting, for as long as they run."""
    subprocess.run([WINESERVER, "-p"], env=env, check=True, timeout=60)
    subprocess.run([WINE, "cmd", "/c", "exit"], env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)


def module_prefix(base, server=True):
    """The environment of a test module's own prefix, which WINEPREFIX names:
    made from QUORVEL_WINE_TEMPLATE's, with its server started unless
    `server` is false, and stopped once the module is done."""
    env = environment(base)
    unittest.addModuleCleanup(stop, env)
    prepare_prefix(env, os.environ.get("QUORVEL_WINE_TEMPLATE"))
    if server:
        start_server(env)
    return env


def panel_closes(display, x_probe, program, env, title, timeout=60):
    """Starts the Windows panel `program`, waits for its window, titled
    `title`, to map on `display` (an xsession.Display), and asks it to close
    as the title bar's button does: its exit status."""
    display.drain()
    panel = subprocess.Popen([WINE, program], env=env, cwd=os.path.dirname(program),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        event, _ = display.next_event("map", title, timeout=timeout)
        display.run(x_probe, "close", event[1])
        return panel.wait(timeout=timeout)
    finally:
        if panel.poll() is None:
            panel.kill()
            panel.wait()


def stop(env):
    """Ends every process of the prefix, its server too, waits for it, and
    removes the folder the server kept its socket and lock in."""
    subprocess.run([WINESERVER, "-k"], env=env, check=False, timeout=60)
    subprocess.run([WINESERVER, "-w"], env=env, check=False, timeout=60)
    remove_server_folders(env)


def remove_server_folders(env):
    """Removes the folders that the servers of the prefix left, and the
    folders that held them once empty. Each is named for the prefix's device
    and inode, so a prefix made again has a new one. Debian's Wine puts it in
    /run/user/<uid>/wine wherever the system has /run/user/<uid>, whatever
    XDG_RUNTIME_DIR or TMPDIR say, else in a folder of TMPDIR that the
    prefix's file "wineserver" names; Wine's own, in /tmp/.wine-<uid>. A
    server leaves its folder, and its lock there, when it ends."""
    prefix = env["WINEPREFIX"]
    try:
        facts = os.stat(prefix)
    except FileNotFoundError:
        return
    bases = [f"/run/user/{os.getuid()}/wine", f"/tmp/.wine-{os.getuid()}"]
    try:
        with open(os.path.join(prefix, "wineserver"), encoding="utf-8") as named:
            name = named.read().strip()
        if name and os.sep not in name:
            bases.append(os.path.join(env.get("TMPDIR") or "/tmp", name))
    except FileNotFoundError:
        pass
    for base in bases:
        shutil.rmtree(os.path.join(base, f"server-{facts.st_dev:x}-{facts.st_ino:x}"), ignore_errors=True)
        try:
            os.rmdir(base)
        except OSError:
            pass  # another prefix's server is there, or nothing ever was


class Panel(WindowInput):
    """The Windows panel's process under Wine and its window, taking a
    person's input: `display`, `process` and `window` are the subclass's, and
    `x_probe` the tests' X client. Wine takes only the X server's own input,
    and a key at a time."""

    moving = ("--sync",)
    typing = ("--delay", "50")

    def close(self, timeout=60):
        """Asks the window to close, as the title bar's close button does; the exit status."""
        self.display.run(self.x_probe, "close", self.window)
        return self.process.wait(timeout=timeout)

    def end(self):
        """Ends the process if it still runs, and closes the pipes it wrote to."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdout, self.process.stderr):
            if stream:
                stream.close()
