#!/usr/bin/env python3
"""Times silent installations and removals of the same payload by our setup.exe and by NSIS.

    install_bench.py WORKDIR [--wine-root DIR] [--runs N] [--timeout S] [--ours-args ARGS] [--no-removal]
                     [--compare]

WORKDIR holds what make_payload.py and make_installers.py wrote: payload/,
ours/ and nsis/. In one fresh Wine prefix (scripts/wine-env, in
WORKDIR/wine unless --wine-root names another folder), with its wineserver
kept running so that its start is not counted, and on a private Xvfb display,
the two installers take turns: one untimed run each first, then N timed runs
each. Every run installs into a new folder, C:\\bench\\ours-N or
C:\\bench\\nsis-N, after the previous folders and both uninstall entries have
been removed and the disks flushed. Each run gives the wall clock of the wine
command and the installer's processor time (user and system; the wineserver's
work is not in it). Afterwards every payload file must be in the folder with
its size, and the payload's empty folders must be there.

Our setup.exe gets "/VERYSILENT /DIR=<folder>" (--ours-args changes that;
{dir} stands for the folder). A run that does not end within --timeout
seconds, ends with a code other than 0 or leaves files missing makes our side
"not available": the figures then cover NSIS alone.

Each timed installation is then removed, timed the same way after the disks
are flushed: ours by the QuietUninstallString of its uninstall entry (the
32-bit view), keeping the data; NSIS by "uninst.exe /S _?=<folder>", which
runs in place so that the command ends with the removal. A third
installation of ours, timed but not in the installation figures, is removed
with /REMOVEALL added. A removal's processor time includes the processes it
started (our uninstaller's copy in TEMP does the work); the wineserver's
processor time during it is given apart. After each removal the payload files
must be gone and the uninstall entry too; what is left in the folder, of
C:\\bench and in TEMP's ArvexUninstall- folders is counted. A removal that
fails is reported and left out of the figures; the next run tries again.
--no-removal skips the removals.

--compare adds a third side, WORKDIR/compare (make_installers.py --compare):
another build of our setup.exe with the same setup.cfg and setup.fil, run
with the same arguments in the same turns (ours and it in alternating order,
then NSIS), so that two builds are compared under the same conditions. The
report adds its medians and the median of the per-run ratios ours/compared.
Its installations are timed only: they are not removed by its uninstaller.
"""
import argparse
import ctypes
import glob
import os
import re
import resource
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
ENTRIES = ['ArvexBenchPayload', 'ArvexBenchPayloadNsis']
REMOVALS = {'keep': 'ours, keep data', 'all': 'ours, /REMOVEALL', 'nsis': 'NSIS, RMDir /r'}
UNINSTALL = 'HKEY_LOCAL_MACHINE\\Software\\%sMicrosoft\\Windows\\CurrentVersion\\Uninstall\\%s'


def become_subreaper():
    """Orphaned descendants become our children, so that their processor time
    reaches RUSAGE_CHILDREN once reaped: Wine starts a Windows program's
    child process detached from it, and our uninstaller's work is done by
    such a child (its copy in TEMP)."""
    PR_SET_CHILD_SUBREAPER = 36
    libc = ctypes.CDLL(None, use_errno=True)
    return libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0


def children():
    """(pid, state, parent, name) of our child processes."""
    found = []
    for stat in glob.glob('/proc/[0-9]*/stat'):
        try:
            with open(stat) as f:
                text = f.read()
        except OSError:
            continue
        name = text[text.index('(') + 1:text.rindex(')')]
        fields = text.rsplit(')', 1)[1].split()
        if int(fields[1]) == os.getpid():
            found.append((int(stat.split('/')[2]), fields[0], int(fields[1]), name))
    return found


def reap_orphans(keep):
    """Reaps our ended children other than those in keep."""
    for pid, state, _, _ in children():
        if state == 'Z' and pid not in keep:
            try:
                os.waitpid(pid, 0)
            except ChildProcessError:
                pass


class Wine:
    """A fresh prefix, a display and a wineserver that stays up between runs."""

    def __init__(self, root, log):
        self.log = log
        # scripts/wine-env cannot make its folder links over earlier ones.
        for made in ('prefix', 'home', 'links'):
            shutil.rmtree(os.path.join(root, made), ignore_errors=True)
        assignments = subprocess.run([os.path.join(ROOT, 'scripts', 'wine-env'), root], check=True,
                                     stdout=subprocess.PIPE, text=True).stdout
        self.env = dict(os.environ)
        for word in shlex.split(assignments):
            if '=' in word:
                name, value = word.split('=', 1)
                self.env[name] = value
        self.drive_c = os.path.join(self.env['WINEPREFIX'], 'drive_c')
        # -displayfd: Xvfb picks a free display and writes its number.
        reader, writer = os.pipe()
        self.xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(writer), '-screen', '0', '1280x1024x24',
                                      '-nolisten', 'tcp'], pass_fds=[writer], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(writer)
        with os.fdopen(reader) as f:
            self.env['DISPLAY'] = ':' + f.readline().strip()
        self.server = None
        self.start_server()

    def start_server(self):
        self.server = subprocess.Popen(['wineserver', '-p'], env=self.env)
        time.sleep(1)
        self.run(['wineboot'])
        # The server forks into the background; as subreaper we inherit it.
        self.server_pid = next((pid for pid, state, parent, name in children()
                                if name.startswith('wineserver') and state != 'Z'), None)

    def restart_server(self):
        # After a run was killed: its windows and helpers go with the server.
        subprocess.run(['wineserver', '-k'], env=self.env)
        self.server.wait()
        self.start_server()

    def run(self, command, cwd=None, timeout=None):
        """The wine command's exit code, or None when it ran out of time."""
        with open(self.log, 'a') as out:
            child = subprocess.Popen(['wine'] + command, cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                                     stdout=out, stderr=subprocess.STDOUT)
            try:
                return child.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
                return None

    def timed(self, command, cwd=None, timeout=None):
        """(exit code or None, wall-clock seconds, processor seconds) of a command
        and of the processes it left running that ended before it."""
        keep = {self.xvfb.pid, self.server.pid, self.server_pid}
        reap_orphans(keep)
        used = resource.getrusage(resource.RUSAGE_CHILDREN)
        started = time.perf_counter()
        code = self.run(command, cwd=cwd, timeout=timeout)
        seconds = time.perf_counter() - started
        reap_orphans(keep)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        # The programs' own processor time, apart from their waits on the
        # wineserver and the disk.
        return code, seconds, after.ru_utime + after.ru_stime - used.ru_utime - used.ru_stime

    def server_cpu(self):
        """The wineserver's processor seconds so far (0 when it was not found)."""
        try:
            with open('/proc/%d/stat' % self.server_pid) as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except (OSError, TypeError):
            return 0.0
        return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')

    def output(self, command):
        """The standard output of a wine command, or None when it failed."""
        result = subprocess.run(['wine'] + command, env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        return result.stdout.decode('utf-8', 'replace') if result.returncode == 0 else None

    def close(self):
        subprocess.run(['wineserver', '-k'], env=self.env)
        self.server.wait()
        self.xvfb.send_signal(signal.SIGTERM)
        self.xvfb.wait()


def read_manifest(path):
    with open(path) as f:
        return [(relative, int(size)) for relative, size, _ in (line.rstrip('\n').split('\t') for line in f)]


def empty_folders(files):
    return [os.path.relpath(folder, files).replace(os.sep, '/')
            for folder, subfolders, names in os.walk(files) if not subfolders and not names]


def missing_files(folder, manifest, empty):
    """Payload files absent from the folder or of another size, and empty folders not made."""
    wrong = [relative + '/' for relative in empty if not os.path.isdir(os.path.join(folder, *relative.split('/')))]
    for relative, size in manifest:
        try:
            if os.path.getsize(os.path.join(folder, *relative.split('/'))) != size:
                wrong.append(relative)
        except OSError:
            wrong.append(relative)
    return wrong


def windows_words(command):
    """A Windows command line split as programs split it, for these simple ones."""
    return [quoted if quoted else bare for quoted, bare in re.findall(r'"([^"]*)"|(\S+)', command)]


def entry_value(wine, entry, name):
    """A value of an uninstall entry, 32-bit view first; None when there is none."""
    for view in ('Wow6432Node\\', ''):
        text = wine.output(['reg', 'query', UNINSTALL % (view, entry), '/v', name])
        for line in (text or '').splitlines():
            if 'REG_SZ' in line and line.split()[0] == name:
                return line.split('REG_SZ', 1)[1].strip()
    return None


def has_entry(wine, entry):
    return any(wine.output(['reg', 'query', UNINSTALL % (view, entry)]) is not None
               for view in ('Wow6432Node\\', ''))


def temp_leftovers(drive_c):
    """TEMP's ArvexUninstall- folders (kept until Windows restarts) and the
    names of what is in them."""
    folders = []
    for temp in ('users/*/Temp', 'users/*/AppData/Local/Temp', 'windows/temp'):
        folders += glob.glob(os.path.join(drive_c, *temp.split('/'), 'ArvexUninstall-*'))
    return folders, sorted(name for folder in folders for name in os.listdir(folder))


def leftovers(folder, manifest):
    """(payload files still there, other files there, folders there, the folder's root included)."""
    recorded = {relative.lower() for relative, _ in manifest}
    payload, others, folders = [], [], 0
    for place, _, names in os.walk(folder):
        folders += 1
        for name in names:
            relative = os.path.relpath(os.path.join(place, name), folder).replace(os.sep, '/')
            (payload if relative.lower() in recorded else others).append(relative)
    return payload, sorted(others), folders


def build_of(folder):
    """What make_installers.py wrote about the build in folder."""
    try:
        with open(os.path.join(folder, 'BUILD')) as f:
            path, commit = f.read().strip().split('\t')
        return '%s (%s)' % (os.path.relpath(path, ROOT) if path.startswith(ROOT + os.sep) else path, commit)
    except (OSError, ValueError):
        return 'unknown build'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('workdir')
    parser.add_argument('--wine-root')
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--timeout', type=float, default=60)
    parser.add_argument('--ours-args', default='/VERYSILENT /DIR={dir}')
    parser.add_argument('--no-removal', action='store_true')
    parser.add_argument('--compare', action='store_true')
    args = parser.parse_args()
    if not args.no_removal and not become_subreaper():
        sys.exit('install: cannot become a subreaper; the removal\'s processor time would be incomplete')
    work = os.path.abspath(args.workdir)
    manifest = read_manifest(os.path.join(work, 'payload', 'MANIFEST'))
    empty = empty_folders(os.path.join(work, 'payload', 'files'))
    log = os.path.join(work, 'wine.log')
    open(log, 'w').close()
    bytes_total = sum(size for _, size in manifest)
    versions = [subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.strip()
                for command in (['wine', '--version'], ['makensis', '-VERSION'])]
    print('install: %s, makensis %s' % tuple(versions))
    print('install: payload %d files, %.1f MB, %d empty folders; setup.fil %.1f MB, NSIS setup.exe %.1f MB' %
          (len(manifest), bytes_total / 1e6, len(empty), os.path.getsize(os.path.join(work, 'ours', 'setup.fil')) / 1e6,
           os.path.getsize(os.path.join(work, 'nsis', 'setup.exe')) / 1e6))

    print('install: ours %s' % build_of(os.path.join(work, 'ours')))
    if args.compare:
        if not os.path.isfile(os.path.join(work, 'compare', 'setup.exe')):
            sys.exit('install: --compare needs %s (make_installers.py --compare)' % os.path.join(work, 'compare'))
        print('install: compared with %s' % build_of(os.path.join(work, 'compare')))

    wine = Wine(args.wine_root or os.path.join(work, 'wine'), log)
    removal = os.path.join(work, 'entries.reg')
    with open(removal, 'w', newline='') as f:
        f.write('Windows Registry Editor Version 5.00\r\n')
        for entry in ENTRIES:
            for view in ('', 'Wow6432Node\\'):
                f.write('\r\n[-%s]\r\n' % (UNINSTALL % (view, entry)))
    bench = os.path.join(wine.drive_c, 'bench')
    ours_command = lambda folder: ['setup.exe'] + [a.replace('{dir}', folder) for a in shlex.split(args.ours_args)]
    commands = {
        'ours': ours_command,
        'compare': ours_command,
        # NSIS wants /D= last and unquoted.
        'nsis': lambda folder: ['setup.exe', '/D=' + folder],
    }
    times = {'ours': [], 'compare': [], 'nsis': []}
    cpus = {'ours': [], 'compare': [], 'nsis': []}
    unavailable = None
    # Removals by kind: ours keeping the data, ours with /REMOVEALL, NSIS;
    # run number -> (wall clock, processor time), and what the last one left.
    removals = {kind: {} for kind in REMOVALS}
    # A failed removal is reported and the next run tries again: one failure
    # need not hide the other runs' figures.
    removal_failures = {kind: [] for kind in REMOVALS}
    removal_left = {}
    try:
        for run in range(args.runs + 1):
            label = 'warm-up' if run == 0 else 'run %d' % run
            # The two builds of ours take turns at going first: neither is
            # always the one that follows NSIS's writes.
            steps = ('compare', 'ours') if args.compare and run % 2 else ('ours', 'compare')
            for step in steps + ('nsis', 'ours-all'):
                side = {'ours-all': 'ours'}.get(step, step)
                kind = {'ours': 'keep', 'nsis': 'nsis', 'ours-all': 'all', 'compare': None}[step]
                if side == 'ours' and unavailable:
                    continue
                if step == 'compare' and not args.compare:
                    continue
                if step == 'ours-all' and args.no_removal:
                    continue
                # A fresh installation each time: no earlier folder, entry or
                # uninstaller's copy to find.
                shutil.rmtree(bench, ignore_errors=True)
                os.makedirs(bench)
                for folder in temp_leftovers(wine.drive_c)[0]:
                    shutil.rmtree(folder, ignore_errors=True)
                wine.run(['regedit', '/s', 'Z:' + removal.replace('/', '\\')])
                subprocess.run(['sync'])
                name = '%s-%d' % (step, run)
                folder = 'C:\\bench\\' + name
                code, seconds, cpu = wine.timed(commands[side](folder), cwd=os.path.join(work, side),
                                                timeout=args.timeout)
                wrong = missing_files(os.path.join(bench, name), manifest, empty) if code == 0 else []
                if code != 0 or wrong:
                    if code is None:
                        why = 'did not end within %g s' % args.timeout
                        wine.restart_server()
                    elif code != 0:
                        why = 'exit code %d' % code
                    else:
                        why = '%d of %d files or folders missing or of another size (first: %s)' % (
                            len(wrong), len(manifest) + len(empty), wrong[0])
                    if side == 'nsis':
                        sys.exit('install: the NSIS installer failed: ' + why)
                    if side == 'compare':
                        sys.exit('install: the compared build failed: ' + why)
                    unavailable = why
                    print('install: our side is not available (setup.exe %s: %s); NSIS alone' %
                          (args.ours_args, why), flush=True)
                    continue
                if step == 'ours-all':
                    # Only to have something to remove; the pairs above make the figures.
                    print('  %-8s %-7s %7.3f s   cpu %6.3f s   (installation for /REMOVEALL, not counted)' %
                          (label, side, seconds, cpu), flush=True)
                else:
                    print('  %-8s %-7s %7.3f s   cpu %6.3f s' % (label, side, seconds, cpu), flush=True)
                    if run > 0:
                        times[side].append(seconds)
                        cpus[side].append(cpu)
                if args.no_removal or side == 'compare':
                    continue

                if side == 'ours':
                    quiet = entry_value(wine, ENTRIES[0], 'QuietUninstallString')
                    if quiet is None:
                        why = 'no QuietUninstallString in the uninstall entry'
                        removal_failures[kind].append('%s: %s' % (label, why))
                        print('  %-8s removal (%s) failed: %s' % (label, REMOVALS[kind], why), flush=True)
                        continue
                    command = windows_words(quiet) + (['/REMOVEALL'] if kind == 'all' else [])
                else:
                    command = [folder + '\\uninst.exe', '/S', '_?=' + folder]
                subprocess.run(['sync'])
                server = wine.server_cpu()
                code, seconds, cpu = wine.timed(command, cwd=work, timeout=args.timeout)
                server = wine.server_cpu() - server
                if code is None:
                    wine.restart_server()
                payload_left, others, folders = leftovers(os.path.join(bench, name), manifest)
                entry_left = has_entry(wine, ENTRIES[0 if side == 'ours' else 1])
                temps, temp_files = temp_leftovers(wine.drive_c)
                left = '%d other files%s, %d folders%s; C:\\bench %s; TEMP: %d ArvexUninstall- folders%s' % (
                    len(others), ' (%s)' % ', '.join(others[:4]) + (', ...' if len(others) > 4 else '') if others else '',
                    folders, ' (the folder itself gone)' if not folders else '',
                    'there' if os.path.isdir(bench) else 'gone', len(temps),
                    ' holding %s' % ', '.join(temp_files) if temp_files else '')
                why = None
                if code is None:
                    why = 'did not end within %g s' % args.timeout
                elif code != 0:
                    why = 'exit code %d' % code
                elif payload_left:
                    why = '%d of %d payload files left (first: %s)' % (len(payload_left), len(manifest), payload_left[0])
                elif entry_left:
                    why = 'the uninstall entry is left'
                if why:
                    removal_failures[kind].append('%s: %s' % (label, why))
                    print('  %-8s removal (%s) failed: %s; left %s' % (label, REMOVALS[kind], why, left),
                          flush=True)
                    continue
                print('  %-8s %-7s %7.3f s   cpu %6.3f s   removal, %s; wineserver cpu %.3f s; left %s' %
                      (label, side, seconds, cpu, REMOVALS[kind], server, left), flush=True)
                removal_left[kind] = left
                if run > 0:
                    removals[kind][run] = (seconds, cpu, server)
    finally:
        shutil.rmtree(bench, ignore_errors=True)
        wine.close()

    with open(os.path.join(work, 'nsis', 'bench.nsi')) as f:
        target = [line.split()[1] for line in f if line.startswith('Target ')][0]
    nsis = statistics.median(times['nsis'])
    print('%-31s %7.3f s   cpu %6.3f s   %5.1f MB/s of payload' %
          ('median NSIS (%s):' % target, nsis, statistics.median(cpus['nsis']), bytes_total / 1e6 / nsis))
    if unavailable:
        print('%-31s not available (%s)' % ('median ours:', unavailable))
    else:
        ours = statistics.median(times['ours'])
        ratio = statistics.median(o / n for o, n in zip(times['ours'], times['nsis']))
        print('%-31s %7.3f s   cpu %6.3f s   %5.1f MB/s of payload' %
              ('median ours (win64 setup.exe):', ours, statistics.median(cpus['ours']), bytes_total / 1e6 / ours))
        cpu_ratio = statistics.median(o / n for o, n in zip(cpus['ours'], cpus['nsis']))
        print('%-31s %7.2f     cpu %6.2f     (per pair of runs; below 1: faster than NSIS)' %
              ('median ratio ours/NSIS:', ratio, cpu_ratio))
    if args.compare:
        other = statistics.median(times['compare'])
        print('%-31s %7.3f s   cpu %6.3f s   %5.1f MB/s of payload' %
              ('median compared build:', other, statistics.median(cpus['compare']), bytes_total / 1e6 / other))
        if not unavailable:
            print('%-31s %7.2f     cpu %6.2f     (per run; above 1: ours is slower)' %
                  ('median ratio ours/compared:', statistics.median(o / c for o, c in zip(times['ours'], times['compare'])),
                   statistics.median(o / c for o, c in zip(cpus['ours'], cpus['compare']))))
            print('%-31s %7.3f s   cpu %6.3f s   (the fastest run of each, the least disturbed)' %
                  ('fastest ours, compared:', min(times['ours']), min(cpus['ours'])))
            print('%-31s %7.3f s   cpu %6.3f s   ratio %.2f, cpu %.2f' %
                  ('', min(times['compare']), min(cpus['compare']), min(times['ours']) / min(times['compare']),
                   min(cpus['ours']) / min(cpus['compare'])))
            print('%-31s %s' % ('ratios ours/compared, wall:', ' '.join(
                '%.2f' % (o / c) for o, c in zip(times['ours'], times['compare']))))
            print('%-31s %s' % ('ratios ours/compared, cpu:', ' '.join(
                '%.2f' % (o / c) for o, c in zip(cpus['ours'], cpus['compare']))))
    if args.no_removal:
        return

    print('removal of the %d files:' % len(manifest))
    nsis_runs = removals['nsis']
    for kind in ('nsis', 'keep', 'all'):
        title = 'median %s:' % REMOVALS[kind]
        figures = removals[kind]
        failed = '' if not removal_failures[kind] else '   failed: ' + '; '.join(removal_failures[kind])
        if not figures:
            print('  %-32s not available%s' % (title, failed or ' (%s)' % unavailable))
            continue
        line = '  %-32s %7.3f s   cpu %6.3f s   wineserver cpu %6.3f s' % (
            title, statistics.median(f[0] for f in figures.values()), statistics.median(f[1] for f in figures.values()),
            statistics.median(f[2] for f in figures.values()))
        pairs = [(figures[run], nsis_runs[run]) for run in figures if run in nsis_runs]
        if kind != 'nsis' and pairs:
            line += '   ratio to NSIS %.2f, cpu %.2f' % (statistics.median(o[0] / n[0] for o, n in pairs),
                                                          statistics.median(o[1] / n[1] for o, n in pairs))
        print(line + failed)
        print('  %-32s left %s' % ('', removal_left[kind]))


if __name__ == '__main__':
    main()
