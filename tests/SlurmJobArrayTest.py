#!/usr/bin/python3
"""The Slurm job script on a real one-node cluster on this machine.

A cluster configuration is written to a temporary directory (ports found free at the start,
the node named as slurmd -N is told, whatever the machine's host name), slurmctld -D and
slurmd -D are started, and contrib/slurm/analyse-library.sbatch is submitted with
sbatch --wait --array=0-2 over a generated library of 12 songs in folders. Checked: every
data file equals the one a plain local run writes, the merged manifest has 12 "ok" lines, a
second submission skips all 12, one list per task (LIST with %a) gives the same data files,
and with one missing input sbatch --wait exits non-zero and the merged manifest names the
file and the reason. Both daemons are stopped whatever happens (also when this script is
killed: they get SIGKILL when it dies).

Without root (or without the Slurm programs) the daemons cannot run: the test is skipped
with the reason (exit 77), unless TAVLO_REQUIRE_SLURM is set, which makes that a failure.

usage: SlurmJobArrayTest.py MUSICANALYSE SOURCE_DIR
"""

import ctypes
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
NODE = "tavlonode"
SONGS = 12
# Bounds on waiting for the cluster, so that a broken one fails instead of hanging.
READY_SECONDS = 60
JOB_SECONDS = 300


def skip_or_fail(reason):
    if os.environ.get("TAVLO_REQUIRE_SLURM"):
        print(f"FAILED: the Slurm test must run here (TAVLO_REQUIRE_SLURM is set) but: {reason}")
        sys.exit(1)
    print(f"SKIPPED: {reason}")
    sys.exit(SKIPPED)


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def free_ports(count):
    sockets = [socket.socket(socket.AF_INET, socket.SOCK_STREAM) for _ in range(count)]
    try:
        for s in sockets:
            s.bind(("127.0.0.1", 0))
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


def die_with_parent():
    """In the child before exec: SIGKILL when the test process ends, however it ends."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def write_config(root, ports):
    state, spool, logs = (os.path.join(root, d) for d in ("state", "spool", "logs"))
    for d in (state, spool, logs):
        os.makedirs(d)
    config = f"""# A one-node cluster on this machine, for the test only.
ClusterName=tavlotest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort={ports[0]}
SlurmdPort={ports[1]}
AuthType=auth/none
CredType=cred/none
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
SlurmUser=root
SlurmdUser=root
StateSaveLocation={state}
SlurmdSpoolDir={spool}
SlurmctldPidFile={root}/slurmctld.pid
SlurmdPidFile={root}/slurmd.pid
SlurmctldLogFile={logs}/slurmctld.log
SlurmdLogFile={logs}/slurmd.log
ReturnToService=2
SlurmdParameters=config_overrides
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
NodeName={NODE} NodeAddr=127.0.0.1 NodeHostname={NODE} CPUs=3 RealMemory=2000 State=UNKNOWN
PartitionName=test Nodes={NODE} Default=YES MaxTime=INFINITE State=UP
"""
    path = os.path.join(root, "slurm.conf")
    with open(path, "w") as f:
        f.write(config)
    return path, logs


class Cluster:
    def __init__(self, root):
        self.root = root
        self.daemons = []
        self.config, self.logs = write_config(root, free_ports(2))
        self.env = dict(os.environ, SLURM_CONF=self.config)

    def start(self):
        for name, argv in (("slurmctld", ["slurmctld", "-D"]),
                           ("slurmd", ["slurmd", "-D", "-N", NODE])):
            out = open(os.path.join(self.logs, name + ".out"), "w")
            self.daemons.append((name, subprocess.Popen(
                argv, env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                stderr=subprocess.STDOUT, preexec_fn=die_with_parent)))
        started = time.monotonic()
        while True:
            for name, daemon in self.daemons:
                if daemon.poll() is not None:
                    skip_or_fail(f"{name} could not start (exit {daemon.returncode}):\n"
                                 + self.log_tail(name))
            state = subprocess.run(["sinfo", "-h", "-n", NODE, "-o", "%T"], env=self.env,
                                   capture_output=True, text=True).stdout.strip()
            if state == "idle":
                return time.monotonic() - started
            check(time.monotonic() - started < READY_SECONDS,
                  f"the node is not idle after {READY_SECONDS} s (state '{state}'):\n"
                  + self.log_tail("slurmctld") + self.log_tail("slurmd"))
            time.sleep(0.2)

    def log_tail(self, name, lines=15):
        text = ""
        for suffix in (".out", ".log"):
            path = os.path.join(self.logs, name + suffix)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    text += f"--- {path}\n" + "".join(f.readlines()[-lines:])
        return text

    def stop(self):
        for _, daemon in self.daemons:
            if daemon.poll() is None:
                daemon.send_signal(signal.SIGTERM)
        for name, daemon in self.daemons:
            try:
                daemon.wait(timeout=20)
            except subprocess.TimeoutExpired:
                daemon.kill()
                daemon.wait()

    def sbatch_array(self, script, arguments, logs, extra_env):
        os.makedirs(logs, exist_ok=True)
        started = time.monotonic()
        run = subprocess.run(
            ["sbatch", "--wait", "--array=0-2", "--cpus-per-task=1",
             f"--output={logs}/task-%a.out", "--export=ALL", script] + arguments,
            env=dict(self.env, **extra_env), capture_output=True, text=True,
            timeout=JOB_SECONDS, cwd=self.root)
        return run, time.monotonic() - started


def make_library(lib):
    """12 songs in folders, several of one name, in four formats (made by ffmpeg)."""
    formats = ["wav", "mp3", "flac", "ogg"]
    paths = []
    for i in range(SONGS):
        name = "song." + formats[i % 4] if i % 3 else f"track {i}.{formats[i % 4]}"
        path = os.path.join(lib, f"artist{i % 3}", f"album{i % 2}", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(
            ["ffmpeg", "-v", "error", "-y",
             "-f", "lavfi", "-i", f"sine=frequency={220 + 37 * i}:duration=2.5",
             "-f", "lavfi", "-i", f"anoisesrc=duration=2.5:amplitude=0.2:seed={i + 1}",
             "-filter_complex", "amix=inputs=2", "-ar", "22050", path], check=True)
        paths.append(path)
    check(len(set(paths)) == SONGS, "the library's songs must have paths of their own")
    return sorted(paths)


def data_files(top):
    found = {}
    for dirpath, _, names in os.walk(top):
        for name in names:
            if name.endswith(".mmdf.json"):
                path = os.path.join(dirpath, name)
                with open(path, "rb") as f:
                    found[os.path.relpath(path, top)] = f.read()
    return found


def merge(program, out):
    manifests = sorted(os.path.join(out, n) for n in os.listdir(out)
                       if n.startswith("manifest-") and n.endswith(".jsonl"))
    check(len(manifests) == 3, f"three shard manifests in {out}, found {manifests}")
    merged = os.path.join(out, "manifest.jsonl")
    run = subprocess.run([program, "--merge-manifests", "-o", merged] + manifests,
                         capture_output=True, text=True)
    with open(merged) as f:
        text = f.read()
    check(text == "" or text.endswith("\n"), "the merged manifest ends in a whole line")
    return run, [json.loads(line) for line in text.splitlines()]


def statuses(lines):
    counts = {}
    for line in lines:
        counts[line["status"]] = counts.get(line["status"], 0) + 1
    return counts


def run_test(program, source, work, cluster):
    script = os.path.join(source, "contrib", "slurm", "analyse-library.sbatch")
    lib = os.path.join(work, "lib")
    songs = make_library(lib)
    job_env = {"MUSICANALYSE": program}

    started = time.monotonic()
    plain = subprocess.run([program, "-q", "-r", lib, "-o", os.path.join(work, "plain") + "/",
                            "--keep-tree", lib], capture_output=True, text=True)
    plain_seconds = time.monotonic() - started
    check(plain.returncode == 0, f"the plain local run failed:\n{plain.stderr}")
    expected = data_files(os.path.join(work, "plain"))
    check(len(expected) == SONGS, f"the plain run wrote {len(expected)} data files")

    ready_seconds = cluster.start()

    listing = os.path.join(work, "list.txt")
    with open(listing, "w") as f:
        f.write("".join(p + "\n" for p in songs))
    out = os.path.join(work, "out")
    run, first_seconds = cluster.sbatch_array(script, [listing, lib, out],
                                              os.path.join(work, "logs1"), job_env)
    check(run.returncode == 0, f"sbatch --wait exited {run.returncode}:\n{run.stdout}{run.stderr}"
          + cluster.log_tail("slurmd"))
    check(data_files(out) == expected,
          "the array's data files differ from the plain run's: "
          f"{sorted(data_files(out))} against {sorted(expected)}")
    merged_run, lines = merge(program, out)
    check(merged_run.returncode == 0, f"merging failed:\n{merged_run.stderr}")
    check(len(lines) == SONGS and statuses(lines) == {"ok": SONGS},
          f"the merged manifest: {statuses(lines)}")
    check(sorted(line["input"] for line in lines) == songs, "the manifest lists every song")
    check(f"{SONGS} ok, 0 failed, 0 skipped" in merged_run.stderr, merged_run.stderr)

    # Submitted again: everything is up to date.
    run, skip_seconds = cluster.sbatch_array(script, [listing, lib, out],
                                             os.path.join(work, "logs2"), job_env)
    check(run.returncode == 0, f"the second sbatch --wait exited {run.returncode}")
    _, lines = merge(program, out)
    check(statuses(lines) == {"skipped": SONGS}, f"the second submission: {statuses(lines)}")

    # One list per task (LIST with %a), cut as --shard cuts: the same data files.
    lists = os.path.join(work, "lists")
    os.makedirs(lists)
    for k in range(3):
        with open(os.path.join(lists, f"list-{k}.txt"), "w") as f:
            f.write("".join(p + "\n" for p in songs[k::3]))
    out3 = os.path.join(work, "out3")
    run, _ = cluster.sbatch_array(script, [os.path.join(lists, "list-%a.txt"), lib, out3],
                                  os.path.join(work, "logs4"), job_env)
    check(run.returncode == 0, f"sbatch --wait over per-task lists exited {run.returncode}")
    check(data_files(out3) == expected, "per-task lists give other data files")
    _, lines = merge(program, out3)
    check(statuses(lines) == {"ok": SONGS}, f"per-task lists: {statuses(lines)}")

    # One input is missing: the array fails and the manifest says which file and why.
    missing = os.path.join(lib, "artist9", "gone.mp3")
    broken_list = os.path.join(work, "broken.txt")
    with open(broken_list, "w") as f:
        f.write("".join(p + "\n" for p in songs + [missing]))
    out2 = os.path.join(work, "out2")
    run, failing_seconds = cluster.sbatch_array(script, [broken_list, lib, out2],
                                                os.path.join(work, "logs3"), job_env)
    check(run.returncode != 0, "sbatch --wait succeeded although an input is missing")
    merged_run, lines = merge(program, out2)
    check(merged_run.returncode == 1, f"merging a failed array exited {merged_run.returncode}")
    check(statuses(lines) == {"ok": SONGS, "failed": 1}, f"the manifest: {statuses(lines)}")
    failed = [line for line in lines if line["status"] == "failed"]
    check(failed[0]["input"] == missing, f"the failed input: {failed[0]['input']}")
    check("no such file" in (failed[0]["error"] or "").lower(), f"the reason: {failed[0]['error']}")
    check(f"failed: {missing}: " in merged_run.stderr, merged_run.stderr)
    check(data_files(out2) == expected, "the songs that were there still equal the plain run")

    for k in range(3):
        with open(os.path.join(work, "logs1", f"task-{k}.out"), errors="replace") as f:
            counts = [line.strip() for line in f if " ok, " in line]
        check(counts, f"task {k}'s log has no summary of its counts")
        print(f"figures: first submission, task {k}: {counts[-1]}")
    print(f"figures: cluster ready in {ready_seconds:.1f} s; plain local run of {SONGS} songs "
          f"{plain_seconds:.2f} s; sbatch --wait --array=0-2: first {first_seconds:.1f} s, "
          f"all up to date {skip_seconds:.1f} s, with a missing input {failing_seconds:.1f} s")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    program, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if os.geteuid() != 0:
        skip_or_fail("slurmctld and slurmd run as root here, and this process is not root")
    for tool in ("slurmctld", "slurmd", "sbatch", "sinfo", "ffmpeg"):
        if shutil.which(tool) is None:
            skip_or_fail(f"{tool} is not installed (scripts/setup-tests installs it)")

    work = tempfile.mkdtemp(prefix="tavlo-slurm-")
    cluster = None
    try:
        cluster = Cluster(os.path.join(work, "cluster"))
        run_test(program, source, work, cluster)
    except Failure as failure:
        print(f"FAILED: {failure}")
        if cluster:
            print(cluster.log_tail("slurmctld") + cluster.log_tail("slurmd"))
        return 1
    finally:
        if cluster:
            cluster.stop()
        shutil.rmtree(work, ignore_errors=True)
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    # A termination (CTest's time limit) still runs the clean-up above.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
