"""Makes the build's Wine prefix, which WINEPREFIX names, once, with the faces
Windows has, and stops its server, so that its registry is on disk: the
prefix the Windows tests run in, and from which the others' are linked, its
registry files kept beside it as they are now (the tests that run in it
change them while others are linked). The
simulated board's file, which stays in a Windows profile, is removed, so
that the tests start on a board with every output closed.

With --stop, once the tests are done: ends the server of each prefix named,
where one runs, and removes the folder it kept its socket and lock in,
outside the build tree (see wine.remove_server_folders).

    wine_prefix.py
    wine_prefix.py --stop PREFIX...
"""

import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import wine  # noqa: E402

if sys.argv[1:2] == ["--stop"]:
    for prefix in sys.argv[2:]:
        if os.path.isdir(prefix):
            wine.stop(wine.environment(dict(os.environ, WINEPREFIX=prefix)))
else:
    environment = wine.environment(os.environ)
    wine.prepare_prefix(environment)
    wine.stop(environment)
    wine.remove_boards(environment["WINEPREFIX"])
    wine.keep_registry(environment["WINEPREFIX"])
