#!/usr/bin/env python3
"""Times silent installations and removals of archives of many small members
under Wine, and the setup's peak memory, to show whether the cost per member
stays flat as the archive grows.

    scale_bench.py WORKDIR SETUPDIR [--members N ...] [--runs N] [--timeout S] [--wine-root DIR]

SETUPDIR holds setup.exe, setupenglish.dll and setupgerman.dll of a win64
build. For each member count (default 10,000 and 100,000) WORKDIR/N/ gets
setup.fil, made once by Python's zipfile: N seeded-random text members of
about 1 KB, 100 to a folder; and setup.cfg, setup.exe and its two libraries,
copied on every run. In one fresh Wine prefix (scripts/wine-env) with its
wineserver kept running, each count is installed with
"setup.exe /VERYSILENT /DIR=C:\\scale\\N" and removed by the uninstall
entry's QuietUninstallString (keeping the data), --runs times (default 1).

Figures per step: the wall clock of the wine command, the processor time of
the programs it ran (user and system, the uninstaller's copy in TEMP
included; not the wineserver's, which is given apart), and the peak memory:
the largest peak resident set (Linux's VmHWM, ru_maxrss) of the processes
the command ran, the setup.exe processes under Wine. Each command runs in a
helper process of its own that becomes the subreaper of what it starts, so
that the peak is that command's alone. After an installation all N files
must be there; after the removal none, and the entry gone.
"""
import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import install_bench  # noqa: E402  (the Wine prefix, display and server)

KEY = 'ArvexScaleBench'
SETUP_CFG = '\r\n'.join([
    'AppName=Arvex Scale Bench',
    'AppVersion=1.0',
    'IniKey=' + KEY,
    'InstallPath=Arvex Scale Bench',
    'CopyToDest=setup.exe|setupenglish.dll|setupgerman.dll',
    'NoFinalPopup=1',
]) + '\r\n'
PER_FOLDER = 100
WORDS = ['alpha', 'bravo', 'charlie', 'delta', 'echo', 'foxtrot', 'golf', 'hotel', 'india', 'juliet', 'kilo',
         'lima', 'mike', 'november', 'oscar', 'papa', 'quebec', 'romeo', 'sierra', 'tango', 'uniform', 'victor']

# Runs one command as the subreaper of all it starts, reaps them all, and
# prints its exit code, wall clock, processor time and the largest peak
# resident set of the processes (kB).
RUNNER = r'''
import ctypes, json, os, resource, subprocess, sys, time
ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)
started = time.perf_counter()
try:
    code = subprocess.run(sys.argv[2:], stdin=subprocess.DEVNULL, stdout=sys.stderr, stderr=sys.stderr,
                          timeout=float(sys.argv[1])).returncode
except subprocess.TimeoutExpired:
    code = None
seconds = time.perf_counter() - started
while True:
    try:
        if os.waitpid(-1, 0)[0] <= 0: break
    except ChildProcessError:
        break
used = resource.getrusage(resource.RUSAGE_CHILDREN)
print(json.dumps([code, seconds, used.ru_utime + used.ru_stime, used.ru_maxrss]))
'''


def member_names(count):
    return ['f%04d/member-%06d.txt' % (i // PER_FOLDER, i) for i in range(count)]


def write_archive(path, count):
    rng = random.Random(count)
    with zipfile.ZipFile(path + '.part', 'w', zipfile.ZIP_DEFLATED, compresslevel=6) as archive:
        for name in member_names(count):
            text = ' '.join(rng.choice(WORDS) for _ in range(rng.randint(120, 220)))
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 12, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            archive.writestr(info, text.encode(), compresslevel=6)
    os.replace(path + '.part', path)


def prepare(folder, setupdir, count):
    os.makedirs(folder, exist_ok=True)
    archive = os.path.join(folder, 'setup.fil')
    if not os.path.exists(archive):
        write_archive(archive, count)
    with open(os.path.join(folder, 'setup.cfg'), 'w', newline='') as f:
        f.write(SETUP_CFG)
    for name in ('setup.exe', 'setupenglish.dll', 'setupgerman.dll'):
        shutil.copyfile(os.path.join(setupdir, name), os.path.join(folder, name))


def measured(wine, command, cwd, timeout):
    """(exit code or None, wall clock, processor seconds, peak resident MB)."""
    result = subprocess.run([sys.executable, '-c', RUNNER, str(timeout), 'wine'] + command, cwd=cwd, env=wine.env,
                            stdout=subprocess.PIPE, stderr=open(wine.log, 'a'), text=True, check=True)
    code, seconds, cpu, peak = json.loads(result.stdout.strip().splitlines()[-1])
    return code, seconds, cpu, peak / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('workdir')
    parser.add_argument('setupdir')
    parser.add_argument('--members', type=int, nargs='+', default=[10000, 100000])
    parser.add_argument('--runs', type=int, default=1)
    parser.add_argument('--timeout', type=float, default=1800)
    parser.add_argument('--wine-root')
    args = parser.parse_args()
    # The wineserver forks into the background: as subreaper we find it, for its processor time.
    if not install_bench.become_subreaper():
        sys.exit('scale: cannot become a subreaper')
    work = os.path.abspath(args.workdir)
    os.makedirs(work, exist_ok=True)
    for count in args.members:
        prepare(os.path.join(work, str(count)), args.setupdir, count)
    log = os.path.join(work, 'wine.log')
    open(log, 'w').close()
    wine = install_bench.Wine(os.path.abspath(args.wine_root or os.path.join(work, 'wine')), log)
    scale = os.path.join(wine.drive_c, 'scale')
    figures = {}
    try:
        for run in range(1, args.runs + 1):
            for count in args.members:
                shutil.rmtree(scale, ignore_errors=True)
                for folder in install_bench.temp_leftovers(wine.drive_c)[0]:
                    shutil.rmtree(folder, ignore_errors=True)
                subprocess.run(['sync'])
                target = os.path.join(scale, str(count))
                command = ['setup.exe', '/VERYSILENT', '/DIR=C:\\scale\\%d' % count]
                server = wine.server_cpu()
                install = measured(wine, command, os.path.join(work, str(count)), args.timeout)
                install += (wine.server_cpu() - server,)
                names = member_names(count)
                missing = sum(not os.path.isfile(os.path.join(target, *name.split('/'))) for name in names)
                if install[0] != 0 or missing:
                    sys.exit('scale: installing %d members failed: exit code %s, %d files missing' %
                             (count, install[0], missing))
                quiet = install_bench.entry_value(wine, KEY, 'QuietUninstallString')
                if quiet is None:
                    sys.exit('scale: no QuietUninstallString after installing %d members' % count)
                subprocess.run(['sync'])
                server = wine.server_cpu()
                removal = measured(wine, install_bench.windows_words(quiet), work, args.timeout)
                removal += (wine.server_cpu() - server,)
                left = sum(os.path.isfile(os.path.join(target, *name.split('/'))) for name in names)
                entry = install_bench.has_entry(wine, KEY)
                if removal[0] != 0 or left or entry:
                    sys.exit('scale: removing %d members failed: exit code %s, %d files left, entry %s' %
                             (count, removal[0], left, 'left' if entry else 'gone'))
                for step, (code, seconds, cpu, peak, server_cpu) in (('install', install), ('removal', removal)):
                    print('  run %d  %7d members  %-8s %8.2f s  %6.1f µs/member  cpu %7.2f s  wineserver cpu %6.2f s'
                          '  peak %6.1f MB' % (run, count, step, seconds, seconds / count * 1e6, cpu, server_cpu, peak),
                          flush=True)
                    figures.setdefault((count, step), []).append((seconds, cpu, peak))
    finally:
        shutil.rmtree(scale, ignore_errors=True)
        wine.close()

    print('medians:')
    for step in ('install', 'removal'):
        per = {}
        for count in args.members:
            runs = figures[(count, step)]
            seconds = statistics.median(r[0] for r in runs)
            cpu = statistics.median(r[1] for r in runs)
            peak = max(r[2] for r in runs)
            per[count] = seconds / count
            print('  %-8s %7d members  %8.2f s  %6.1f µs/member  cpu %6.1f µs/member  peak %6.1f MB' %
                  (step, count, seconds, seconds / count * 1e6, cpu / count * 1e6, peak))
        low, high = min(args.members), max(args.members)
        if low != high:
            print('  %-8s per member, %d against %d: %.2f (1.00: flat)' % (step, high, low, per[high] / per[low]))


if __name__ == '__main__':
    main()
