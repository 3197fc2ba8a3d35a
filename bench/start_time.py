#!/usr/bin/env python3
"""Start time: the built QEL from process start to its login dialog, against
a bare Qt dialog (bench/start_dialog) started the same way.

Both run from one program folder laid out as run.sh lays it out (the sample
settings, the feed libraries and the quote controls beside the program),
offscreen, with a registry of their own, each in a session of its own that
is killed once it has shown. Both mark the first paint of their first modal
window through QEL_SHOWN_MARK (common/widgets/ShownMark.h) in the monotonic
clock this script reads before it starts them. The starts go in turn, the
side that goes first alternating, so load that comes and goes falls on both.

  current: the controls' registration already matches their files (every
           start after the first whose registration ended)
  first:   an empty registry before each start of QEL, so both controls
           must be registered

Prints the median milliseconds of each side and ratio = QEL / bare for each
kind of start.

Usage: bench/start_time.py [BUILD_DIR] [--starts N]
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def lay_out(build, folder):
    """The program folder as run.sh makes it."""
    files = [
        ("app/QEL", "QEL"),
        ("app/libqelsound.so", "libqelsound.so"),
        ("tools/regsvr/regsvr", "regsvr"),
        ("bus/libvynapips.so", "vynapips.dll"),
        ("bus/libvynapiSol.so", "libvynapiSol.so"),
        ("feed/libPLAVAPI.so", "PLAVAPI.dll"),
        ("feed/libPLAVAPISol.so", "PLAVAPISol.dll"),
        ("quotectl/libDORQBK.so", "DORQBK.ocx"),
        ("quotectl/libPlavBK.so", "PlavBK.ocx"),
        ("bench/start_dialog", "start_dialog"),
    ]
    for src, dst in files:
        shutil.copy2(os.path.join(build, src), os.path.join(folder, dst))
    for target, link in [("vynapips.dll", "libvynapips.so"), ("PLAVAPI.dll", "libPLAVAPI.so"),
                         ("PLAVAPISol.dll", "libPLAVAPISol.so")]:
        os.symlink(target, os.path.join(folder, link))
    for name in ("QELGlobals.ini", "QEL.ini"):
        shutil.copy2(os.path.join(SOURCE, "scripts", "sample", name), os.path.join(folder, name))


def start_once(exe, folder, env, mark):
    """Milliseconds from the start of exe to its mark."""
    if os.path.exists(mark):
        os.remove(mark)
    t0 = time.monotonic_ns()
    proc = subprocess.Popen([exe], cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                with open(mark) as f:
                    text = f.read().strip()
                if text:
                    return (int(text) - t0) / 1e6
            except FileNotFoundError:
                pass
            if proc.poll() is not None:
                raise RuntimeError(f"{exe} ended ({proc.returncode}) before it showed a dialog")
            time.sleep(0.001)
        raise RuntimeError(f"{exe} showed no dialog within a minute")
    finally:
        # The whole session: a registration tool QEL started goes with it.
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", nargs="?", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--starts", type=int, default=10)
    args = parser.parse_args()
    build = os.path.abspath(args.build)

    with tempfile.TemporaryDirectory(prefix="qel-start-") as tmp:
        folder = os.path.join(tmp, "run")
        registry = os.path.join(tmp, "config")
        os.mkdir(folder)
        os.mkdir(registry)
        lay_out(build, folder)
        mark = os.path.join(tmp, "shown")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QEL_SHOWN_MARK=mark, XDG_CONFIG_HOME=registry)
        qel = os.path.join(folder, "QEL")
        bare = os.path.join(folder, "start_dialog")

        def empty_registry():
            shutil.rmtree(registry)
            os.mkdir(registry)

        # Warm the page cache.
        start_once(bare, folder, env, mark)
        start_once(qel, folder, env, mark)

        def register():
            # As a start whose registration ran to its end leaves it: each
            # start here is killed at its first paint, with its tool.
            for control in ("PlavBK.ocx", "DORQBK.ocx"):
                subprocess.run([os.path.join(folder, "regsvr"), "/s", os.path.join(folder, control)], env=env,
                               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        register()

        results = {}
        for kind in ("current", "first"):
            times = {"qel": [], "bare": []}
            for i in range(args.starts):
                order = ("bare", "qel") if i % 2 == 0 else ("qel", "bare")
                for side in order:
                    if side == "qel" and kind == "first":
                        empty_registry()
                    times[side].append(start_once(qel if side == "qel" else bare, folder, env, mark))
            results[kind] = times
            if kind == "first":
                empty_registry()

    for kind, times in results.items():
        q, b = statistics.median(times["qel"]), statistics.median(times["bare"])
        print(f"{kind:8s} qel_ms={q:8.1f} bare_ms={b:8.1f} ratio={q / b:5.2f}  "
              f"(qel {' '.join(f'{t:.0f}' for t in times['qel'])}; bare {' '.join(f'{t:.0f}' for t in times['bare'])})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
