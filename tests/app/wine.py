"""Wine as the Windows panel's tests and its benchmark run it: quiet, in a
prefix of their own (WINEPREFIX) that offers to install nothing, on the X
server they name."""

import os
import shutil
import subprocess

# The loader of the build's programs, which the tests name (wine for 32-bit
# ones), or Wine's 64-bit one.
WINE = os.environ.get("QUORVEL_WINE") or shutil.which("wine64") or "/usr/lib/wine/wine64"
WINESERVER = os.path.join(os.path.dirname(WINE), "wineserver")
FONTS = "/usr/share/wine/fonts"


def environment(base):
    """The environment of Wine's processes: the base's, quiet, with no offer
    to download Mono or Gecko, and no menu entries or file types of Wine's
    made in the login's own folders (winemenubuilder)."""
    return dict(base, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=")


def prepare_prefix(env, template=None):
    """Makes the prefix that env names, once, with the faces Windows has: as
    links to the files of `template`, a prefix made so already, when there is
    one, else afresh. A prefix is some 700 MB (1.3 GB for 32-bit programs),
    most of it system DLLs that Wine never changes; what it changes, its
    registry, it writes anew and renames, which parts the two."""
    prefix = env["WINEPREFIX"]
    if os.path.exists(os.path.join(prefix, "system.reg")):
        return
    if template and os.path.exists(os.path.join(template, "system.reg")):
        shutil.rmtree(prefix, ignore_errors=True)
        subprocess.run(["cp", "-al", template, prefix], check=True, timeout=300)
        return
    subprocess.run([WINE, "wineboot", "-i"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    # Debian's Wine does not look for fonts-wine's faces where Debian puts
    # them; on Windows they are in the fonts folder.
    fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
    for face in os.listdir(FONTS):
        shutil.copy(os.path.join(FONTS, face), fonts)


def stop(env):
    """Ends every process of the prefix, its server too, and waits for it."""
    subprocess.run([WINESERVER, "-k"], env=env, check=False, timeout=60)
    subprocess.run([WINESERVER, "-w"], env=env, check=False, timeout=60)
