"""Runs the benchmark on an Xvfb of its own and prints one table, also written
to a file.

    python3 bench.py BUILD_DIR RESULTS_FILE [--runs N] [--warmup N] [--clicks N] [--windows DIR]

Start-up: the panel (the real executable, unchanged, on the simulated board) and
the floor program alternate, A B A B, after a warm-up, each timed by bench_probe
from exec to its first complete paint. Clicks: bench_probe clicks "Open" and
waits for the driver's open call each time; the floor is the same XTest round
trip to the floor program's "Open", which runs at the same time and is clicked
in turn, and to a plain X window. Memory: peak
resident memory (VmHWM) after start, and peak and resident after the clicks.
With --windows: the start-up of the Windows panel under Wine, A B A B against
the floor built for Windows the same way, in a second table.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ of xsession in the source tree
# The X server of the end-to-end tests, shared.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "app"))
import wine  # noqa: E402
from modbus_peer import ModbusServer  # noqa: E402
from xsession import Xvfb  # noqa: E402

OPEN_BUTTON = (45, 60)  # the middle of "Open", in the window


def probe(build, *args, env):
    # Into files, not pipes: a program may leave processes behind that hold
    # what it was given (Wine's services, which stay with its server).
    with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
        run = subprocess.run([os.path.join(build, "bench", "bench_probe"), *args], env=env,
                             stdout=out, stderr=err, text=True)
        out.seek(0)
        err.seek(0)
        out, err = out.read(), err.read()
    if run.returncode != 0:
        # What the probe said is the only word on why a run failed.
        sys.exit(f"bench: bench_probe {args[0]} failed with status {run.returncode}: {err.strip()}")
    figures = {}
    for line in out.splitlines():
        name, value = line.split()
        figures.setdefault(name, []).append(int(value))
    return figures


def instructions(build, *args, env):
    """The instructions a run of bench_probe's program executes, counted by callgrind."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "callgrind.out")
        *mode, program = args
        probe(build, *mode, "valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, program, env=env)
        with open(out) as counts:
            for line in counts:
                if line.startswith(("summary:", "totals:")):
                    return int(line.split()[1])
    raise RuntimeError("callgrind wrote no total")


def alternate_startups(build, programs, options, env):
    """Starts the programs (name: command) in turn, A B A B, timed by the
    probe; the figures of the runs after the warm-up, by program and name."""
    figures = {name: {} for name in programs}
    for run in range(options.warmup + options.runs):
        for name, command in programs.items():
            measured = probe(build, "startup", *command, env=env)
            if run >= options.warmup:
                for figure, values in measured.items():
                    figures[name].setdefault(figure, []).append(values[0])
    return figures


def wine_startup(build, windows, options, env):
    """The Windows panel and the floor built the same way, started in turn
    under Wine, A B A B: exec to first complete paint, and peak memory."""
    folder = tempfile.mkdtemp()
    shutil.copytree(os.path.join(windows, "bin"), folder, dirs_exist_ok=True)
    shutil.copy(os.path.join(windows, "bench", "bench_floor.exe"), folder)
    display = Xvfb()
    tmp = os.path.join(windows, "wine-tmp")
    os.makedirs(tmp, exist_ok=True)
    env = wine.environment(dict(env, DISPLAY=display.name, WINEPREFIX=os.path.join(windows, "wine-bench"),
                                TMPDIR=tmp))
    try:
        # Linked from the Windows tests' prefix, when they have made one.
        wine.prepare_prefix(env, os.path.join(windows, "wine"))
        # A server that stays between the runs, as on a desktop where programs
        # have run before: each run then times the program, not the server's
        # start. The one that made the prefix goes first.
        wine.stop(env)
        subprocess.run([wine.WINESERVER, "-p"], env=env, check=True, timeout=60)
        figures = alternate_startups(build, {name: (wine.WINE, os.path.join(folder, program))
                                             for name, program in (("panel", "quorvel-demo.exe"),
                                                                   ("floor", "bench_floor.exe"))}, options, env)
    finally:
        wine.stop(env)
        display.close()
        shutil.rmtree(folder, ignore_errors=True)
    startup = {name: [us / 1000 for us in figures[name]["startup_us"]] for name in figures}
    panel_ms, floor_ms = statistics.median(startup["panel"]), statistics.median(startup["floor"])
    paired = statistics.median(a / b for a, b in zip(startup["panel"], startup["floor"]))
    panel_kib = statistics.median(figures["panel"]["peak_kib"])
    floor_kib = statistics.median(figures["floor"]["peak_kib"])
    return [
        ("measure, under Wine", "panel", "floor", "panel / floor"),
        (f"start-up to first paint, median of {options.runs} (ms)",
         f"{panel_ms:.1f}", f"{floor_ms:.1f}", f"{panel_ms / floor_ms:.3f}"),
        ("start-up, median of the ratios of each A B pair", "", "", f"{paired:.3f}"),
        ("peak memory after start, median (MiB)", f"{panel_kib / 1024:.1f}", f"{floor_kib / 1024:.1f}",
         f"{panel_kib / floor_kib:.3f}"),
    ]


VERDICTS = ("verdict: \"met\" or \"missed\" by the panel; \"missed, floor too\" where the floor misses the same "
            "target, so that the machine, not the panel, sets the limit")


def ratio_target(limit, ratio):
    """The target and verdict cells of a ratio of the panel to the floor."""
    return f"<= {limit}", "met" if ratio <= limit else "missed"


def absolute_target(text, met, ours, floor):
    """The target and verdict cells of a figure that the floor can miss too."""
    if met(ours):
        return text, "met"
    return text, "missed, floor too" if not met(floor) else "missed"


def growth(clicks):
    """Peak and resident memory growth over the clicks after the tenth (KiB)."""
    return (clicks["peak_kib_after"][0] - clicks["peak_kib_before"][0],
            clicks["resident_kib_after"][0] - clicks["resident_kib_before"][0])


def wine_modbus(windows, env, commands=2000):
    """One Modbus command through the Windows driver, modbus\\Driver.dll,
    beside a bare libmodbus client built the same way, in pairs, under Wine,
    against Debian's pymodbus on 127.0.0.1: bench_modbus.exe's table, once the
    server's coils are seen as the last commands left them."""
    program = os.path.join(windows, "bench", "bench_modbus.exe")
    driver = os.path.join(windows, "bin", "modbus", "Driver.dll")
    env = wine.environment(dict(env, WINEPREFIX=os.path.join(windows, "wine-bench"),
                                TMPDIR=os.path.join(windows, "wine-tmp")))
    env.pop("DISPLAY", None)
    server = ModbusServer("tcp", "0", "1")
    try:
        wine.prepare_prefix(env, os.path.join(windows, "wine"))
        wine.start_server(env)
        run = subprocess.run([wine.WINE, program, wine.windows_path(driver),
                              str(commands), str(server.port)], env=env, capture_output=True, text=True,
                             timeout=600)
        if run.returncode != 0:
            sys.exit(f"bench.py: bench_modbus.exe failed with status {run.returncode}: {run.stderr}")
        # The driver's output 1 is coil 0; the bare client writes coil 1.
        last = "1" if (max(50, commands // 20) + commands - 1) % 2 == 0 else "0"
        if server.ask("coil 1 0") != last or server.ask("coil 1 1") != last:
            sys.exit("bench.py: the server's coils are not as the last commands left them")
        return run.stdout.replace("\r\n", "\n").rstrip("\n").splitlines()
    finally:
        wine.stop(env)
        server.close()


def format_table(rows):
    widths = [max(len(row[column]) for row in rows) for column in range(len(rows[0]))]
    lines = []
    for index, row in enumerate(rows):
        lines.append("  ".join(cell.ljust(width) if column == 0 else cell.rjust(width)
                               for column, (cell, width) in enumerate(zip(row, widths))).rstrip())
        if index == 0:
            lines.append("  ".join("-" * width for width in widths))
    return lines


def percentile(samples, fraction):
    ordered = sorted(samples)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("results")
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--warmup", type=int, default=3)
    parser.add_argument("--clicks", type=int, default=1000)
    parser.add_argument("--counted-clicks", type=int, default=100,
                        help="clicks under callgrind, for the instructions per click")
    parser.add_argument("--windows", help="the Windows build (the windows preset's), for the start-up under Wine")
    options = parser.parse_args()
    build = os.path.abspath(options.build)

    runtime = tempfile.mkdtemp()
    # The panel as installed with a board: a copy of the executable with the
    # benchmark's driver beside it, which reports each open call.
    panel_folder = tempfile.mkdtemp()
    panel = os.path.join(panel_folder, "quorvel-demo")
    shutil.copy(os.path.join(build, "bin", "quorvel-demo"), panel)
    shutil.copy(os.path.join(build, "bench", "driver", "libDriver.so"), panel_folder)
    floor = os.path.join(build, "bench", "bench_floor")

    display = Xvfb()
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("QT_", "DBUS_", "WAYLAND_", "LD_"))}
    env.update(DISPLAY=display.name, XDG_RUNTIME_DIR=runtime)
    try:
        figures = alternate_startups(build, {"panel": (panel,), "floor": (floor,)}, options, env)
        startup = {name: [us / 1000 for us in figures[name]["startup_us"]] for name in figures}
        peak = {name: figures[name]["peak_kib"] for name in figures}
        processor = {name: [(user + system) / 1000 for user, system in
                            zip(figures[name]["user_us"], figures[name]["system_us"])] for name in figures}
        faults = {name: figures[name]["page_faults"] for name in figures}
        # Both at once, clicked in turn, so that each pair of clicks shares the
        # load of its moment.
        paired_clicks = probe(build, "pair-clicks", str(options.clicks), *map(str, OPEN_BUTTON), panel, floor,
                              env=env)
        clicks, floor_clicks = ({name[:-2]: value for name, value in paired_clicks.items() if name.endswith(end)}
                                for end in ("_0", "_1"))
        plain = probe(build, "plain", str(options.clicks), env=env)
        # Instructions, which callgrind counts the same on a busy machine as on
        # an idle one: a start, and a start followed by clicks, for each.
        counted = {}
        for name, program in (("panel", panel), ("floor", floor)):
            start = instructions(build, "startup", program, env=env)
            clicked = instructions(build, "clicks", str(options.counted_clicks), *map(str, OPEN_BUTTON), program,
                                   env=env)
            counted[name] = (start, (clicked - start) / options.counted_clicks)
    finally:
        display.close()
        shutil.rmtree(runtime, ignore_errors=True)
        shutil.rmtree(panel_folder, ignore_errors=True)

    wine_rows, wine_version, modbus_lines = None, None, None
    if options.windows:
        windows = os.path.abspath(options.windows)
        wine_rows = wine_startup(build, windows, options, env)
        wine_version = subprocess.run([wine.WINE, "--version"], capture_output=True, text=True).stdout.strip()
        if os.path.exists(os.path.join(windows, "bench", "bench_modbus.exe")):
            modbus_lines = wine_modbus(windows, env)

    panel_ms, floor_ms = statistics.median(startup["panel"]), statistics.median(startup["floor"])
    # Each pair ran back to back, so the load of the moment weighs on both.
    paired = statistics.median(a / b for a, b in zip(startup["panel"], startup["floor"]))
    panel_kib, floor_kib = statistics.median(peak["panel"]), statistics.median(peak["floor"])
    click_ms = [us / 1000 for us in clicks["click_us"]]
    floor_click_ms = [us / 1000 for us in floor_clicks["click_us"]]
    plain_ms = [us / 1000 for us in plain["click_us"]]
    cores = os.cpu_count()
    usable = len(os.sched_getaffinity(0))

    def click_row(label, figure, judged=False):
        ours, theirs = figure(click_ms), figure(floor_click_ms)
        return (f"click to driver call, {label} (ms)", f"{ours:.3f}", f"{theirs:.3f}", f"{ours / theirs:.2f}",
                *(absolute_target("< 1 ms", lambda ms: ms < 1, ours, theirs) if judged else ("", "")))

    rows = [
        ("measure", "panel", "floor", "panel / floor", "target", "verdict"),
        (f"start-up to first paint, median of {options.runs} (ms)",
         f"{panel_ms:.1f}", f"{floor_ms:.1f}", f"{panel_ms / floor_ms:.3f}", *ratio_target(1.05, panel_ms / floor_ms)),
        ("start-up, median of the ratios of each A B pair", "", "", f"{paired:.3f}", "", ""),
        ("start-up processor time, user + system, median (ms)", f"{statistics.median(processor['panel']):.1f}",
         f"{statistics.median(processor['floor']):.1f}",
         f"{statistics.median(processor['panel']) / statistics.median(processor['floor']):.3f}", "", ""),
        ("start-up page faults, median", f"{statistics.median(faults['panel']):.0f}",
         f"{statistics.median(faults['floor']):.0f}",
         f"{statistics.median(faults['panel']) / statistics.median(faults['floor']):.3f}", "", ""),
        ("start-up instructions, callgrind (millions)", f"{counted['panel'][0] / 1e6:.1f}",
         f"{counted['floor'][0] / 1e6:.1f}", f"{counted['panel'][0] / counted['floor'][0]:.3f}", "", ""),
        click_row("p50", lambda samples: percentile(samples, 0.50)),
        click_row("p99", lambda samples: percentile(samples, 0.99), judged=True),
        click_row("max", max),
        (f"instructions per click, callgrind, {options.counted_clicks} clicks (thousands)",
         f"{counted['panel'][1] / 1e3:.0f}", f"{counted['floor'][1] / 1e3:.0f}",
         f"{counted['panel'][1] / counted['floor'][1]:.2f}", "", ""),
        ("peak memory after start, median (MiB)", f"{panel_kib / 1024:.1f}", f"{floor_kib / 1024:.1f}",
         f"{panel_kib / floor_kib:.3f}", *ratio_target(1.05, panel_kib / floor_kib)),
        (f"peak memory after {len(click_ms)} clicks (MiB)", f"{clicks['peak_kib_after'][0] / 1024:.1f}",
         f"{floor_clicks['peak_kib_after'][0] / 1024:.1f}", "", "", ""),
        ("peak memory growth over the first 10 clicks (KiB)",
         f"{clicks['peak_kib_before'][0] - clicks['peak_kib_started'][0]}",
         f"{floor_clicks['peak_kib_before'][0] - floor_clicks['peak_kib_started'][0]}", "", "", ""),
        (f"growth over clicks 11 to {len(click_ms)}: peak, resident (KiB)",
         "{}, {}".format(*growth(clicks)), "{}, {}".format(*growth(floor_clicks)), "",
         *absolute_target("0", lambda kib: kib == (0, 0), growth(clicks), growth(floor_clicks))),
    ]
    lines = [f"quorvel-demo benchmark: {cores} cores ({usable} usable), Xvfb, Release build"]
    lines += format_table(rows)
    lines.append(f"the same XTest click to a plain X window, and its byte back: p50 {percentile(plain_ms, 0.5):.3f} ms, "
                 f"p99 {percentile(plain_ms, 0.99):.3f} ms, max {max(plain_ms):.3f} ms")
    lines.append(f"clicks of the pair not acted on within 5 s, clicked again and not counted: "
                 f"{paired_clicks['lost_clicks'][0]}")
    lines.append("floor: a bare Qt 6 window with the same nine widgets; its Open writes the byte itself")
    lines.append(VERDICTS)
    if wine_rows:
        lines.append("")
        lines.append(f"the Windows panel (MinGW-w64, Release) and the floor built the same way, under Wine "
                     f"{wine_version}, its server kept running")
        lines += format_table(wine_rows)
    if modbus_lines:
        lines.append("")
        lines.append(f"under Wine {wine_version}: the Windows Modbus driver and a bare libmodbus client built the same way")
        lines += modbus_lines
    table = "\n".join(lines) + "\n"
    sys.stdout.write(table)
    with open(options.results, "w") as results:
        results.write(table)


if __name__ == "__main__":
    main()
