#!/usr/bin/env python3
"""Times silent installations of the same payload by our setup.exe and by NSIS.

    install_bench.py WORKDIR [--wine-root DIR] [--runs N] [--timeout S] [--ours-args ARGS]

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
"""
import argparse
import os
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
UNINSTALL = 'HKEY_LOCAL_MACHINE\\Software\\%sMicrosoft\\Windows\\CurrentVersion\\Uninstall\\%s'


class Wine:
    """A fresh prefix, a display and a wineserver that stays up between runs."""

    def __init__(self, root, log):
        self.log = log
        for made in ('prefix', 'home'):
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('workdir')
    parser.add_argument('--wine-root')
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--timeout', type=float, default=60)
    parser.add_argument('--ours-args', default='/VERYSILENT /DIR={dir}')
    args = parser.parse_args()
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

    wine = Wine(args.wine_root or os.path.join(work, 'wine'), log)
    removal = os.path.join(work, 'entries.reg')
    with open(removal, 'w', newline='') as f:
        f.write('Windows Registry Editor Version 5.00\r\n')
        for entry in ENTRIES:
            for view in ('', 'Wow6432Node\\'):
                f.write('\r\n[-%s]\r\n' % (UNINSTALL % (view, entry)))
    bench = os.path.join(wine.drive_c, 'bench')
    commands = {
        'ours': lambda folder: ['setup.exe'] + [a.replace('{dir}', folder) for a in shlex.split(args.ours_args)],
        # NSIS wants /D= last and unquoted.
        'nsis': lambda folder: ['setup.exe', '/D=' + folder],
    }
    times = {'ours': [], 'nsis': []}
    cpus = {'ours': [], 'nsis': []}
    unavailable = None
    try:
        for run in range(args.runs + 1):
            for side in ('ours', 'nsis'):
                if side == 'ours' and unavailable:
                    continue
                # A fresh installation each time: no earlier folder or entry to find.
                shutil.rmtree(bench, ignore_errors=True)
                os.makedirs(bench)
                wine.run(['regedit', '/s', 'Z:' + removal.replace('/', '\\')])
                subprocess.run(['sync'])
                name = '%s-%d' % (side, run)
                used = resource.getrusage(resource.RUSAGE_CHILDREN)
                started = time.perf_counter()
                code = wine.run(commands[side]('C:\\bench\\' + name), cwd=os.path.join(work, side),
                                timeout=args.timeout)
                seconds = time.perf_counter() - started
                after = resource.getrusage(resource.RUSAGE_CHILDREN)
                # The installer's own processor time, apart from its waits on the
                # wineserver and the disk.
                cpu = after.ru_utime + after.ru_stime - used.ru_utime - used.ru_stime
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
                    unavailable = why
                    print('install: our side is not available (setup.exe %s: %s); NSIS alone' %
                          (args.ours_args, why), flush=True)
                    continue
                label = 'warm-up' if run == 0 else 'run %d' % run
                print('  %-8s %-4s %7.3f s   cpu %6.3f s' % (label, side, seconds, cpu), flush=True)
                if run > 0:
                    times[side].append(seconds)
                    cpus[side].append(cpu)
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
        return
    ours = statistics.median(times['ours'])
    ratio = statistics.median(o / n for o, n in zip(times['ours'], times['nsis']))
    print('%-31s %7.3f s   cpu %6.3f s   %5.1f MB/s of payload' %
          ('median ours (win64 setup.exe):', ours, statistics.median(cpus['ours']), bytes_total / 1e6 / ours))
    cpu_ratio = statistics.median(o / n for o, n in zip(cpus['ours'], cpus['nsis']))
    print('%-31s %7.2f     cpu %6.2f     (per pair of runs; below 1: faster than NSIS)' %
          ('median ratio ours/NSIS:', ratio, cpu_ratio))


if __name__ == '__main__':
    main()
