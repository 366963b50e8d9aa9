#!/usr/bin/env python3
"""End-to-end receive throughput of real telnet clients in real X windows.

For every run a telnet host of ours listens on 127.0.0.1, a client connects to it,
and once the client's option negotiation has gone quiet the host sends one workload,
then IAC DO 200. A telnet client answers an option it does not know with IAC WONT 200,
and only once it has taken in every byte before it, so the time from the first payload
byte to that answer is the time the client needed for the payload.

Clients run interleaved (brindle, putty, brindle, putty, ...) because this machine's
speed drifts between runs; compare medians of one session, never single runs. Each
client runs on one CPU and the host on another (--client-cpu, --host-cpu): the two
CPUs of a virtual machine may differ in speed, and runs that land on either spread the
results more than most changes move them.

The clients: brindle (the classic emulation), brindle-xterm (--emulation xterm), putty,
and telnet: inetutils telnet with its output thrown away (to /dev/null), the fastest a
telnet client can be here, a real one that draws nothing.
Needs DISPLAY (bench/e2e_bench.sh starts Xvfb and calls this).
"""
import argparse
import atexit
import os
import shutil
import select
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

IAC, DO, WONT = 255, 253, 252
END_OPTION = 200
MB = 1 << 20
SETTLE_QUIET = 1.0     # seconds without a byte from the client: negotiation is over
CONNECT_TIMEOUT = 30.0


class Client:
    """One client program: how to start it so that it connects to 127.0.0.1:port."""

    def __init__(self, name, argv, env=None, before_start=None, stdout_null=False, speaks_first=True):
        self.name = name
        # inetutils telnet offers nothing on a port other than 23 until the host does.
        self.speaks_first = speaks_first
        self.argv = argv              # port -> argument vector
        self.env = env or {}          # added to the environment of the moment
        self.before_start = before_start
        self.stdout_null = stdout_null  # a terminal program: its output is thrown away

    def start(self, port, log):
        if self.before_start:
            self.before_start()
        if self.stdout_null:
            proc = subprocess.Popen(self.argv(port), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                    stderr=log, env=dict(os.environ, **self.env), start_new_session=True)
        else:
            proc = subprocess.Popen(self.argv(port), stdout=log, stderr=log,
                                    env=dict(os.environ, **self.env), start_new_session=True)
        return proc


def wait_for(what, test, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        result = test()
        if result:
            return result
        time.sleep(0.1)
    raise RuntimeError(f"timed out waiting for {what}")


def display_alive():
    return subprocess.run(["xdpyinfo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


_own_xvfb = []


def ensure_display():
    """Starts a new Xvfb if the X server has gone away.

    On this shared machine the X server has now and then vanished in the middle of a
    session; the run it took with it is repeated on a new one.
    """
    if display_alive():
        return
    print(f"# the X server {os.environ.get('DISPLAY')} is gone; starting another", file=sys.stderr)
    for n in range(300, 400):
        if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
            continue
        proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.environ["DISPLAY"] = f":{n}"
        try:
            wait_for("the new X server", display_alive, 10)
        except RuntimeError:
            proc.kill()
            proc.wait()
            continue
        if proc.poll() is None:
            if not _own_xvfb:
                atexit.register(stop_own_displays)
            _own_xvfb.append(proc)
            return
    raise RuntimeError("could not start another X server")


def stop_own_displays():
    for proc in _own_xvfb:
        proc.terminate()
        proc.wait()


def stop(proc):
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, fields 14 and 15 of the whole line
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def settle(conn, speaks_first=True):
    """Reads the client's negotiation until it has been quiet for SETTLE_QUIET."""
    conn.settimeout(CONNECT_TIMEOUT if speaks_first else SETTLE_QUIET)
    try:
        received = conn.recv(4096)
    except socket.timeout:
        if speaks_first:
            raise
        return b""
    if not received:
        raise RuntimeError("the client closed the connection during negotiation")
    conn.settimeout(SETTLE_QUIET)
    while True:
        try:
            chunk = conn.recv(4096)
        except socket.timeout:
            return received
        if not chunk:
            raise RuntimeError("the client closed the connection during negotiation")
        received += chunk


def wait_for_reply(conn, marker, timeout):
    conn.settimeout(timeout)
    seen = b""
    while marker not in seen:
        chunk = conn.recv(65536)
        if not chunk:
            raise RuntimeError("the client closed the connection before its reply")
        # keep a tail long enough for a marker split between reads
        seen = seen[-len(marker):] + chunk
    return time.perf_counter()


def attempt(what, action, tries=3):
    """Runs action(); a failure of the surroundings (X server, window, socket) is
    reported and the whole attempt repeated, so no run is half measured."""
    for n in range(tries):
        ensure_display()
        try:
            return action()
        except (RuntimeError, OSError) as e:
            if n == tries - 1:
                raise
            print(f"# {what} failed ({e}); trying again", file=sys.stderr)


class Session:
    """One client connected to our host; the host's end of it."""

    def __init__(self, client, logdir):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(CONNECT_TIMEOUT)
        port = self.listener.getsockname()[1]
        self.log = open(os.path.join(logdir, f"{client.name}.log"), "ab")
        self.proc = None
        try:
            self.proc = client.start(port, self.log)
            try:
                self.conn, _ = self.listener.accept()
            except socket.timeout:
                raise RuntimeError(f"{client.name} did not connect")
            self.conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            settle(self.conn, client.speaks_first)
        except BaseException:
            self.close()
            raise

    def measure(self, payload):
        """Sends the payload and the marker; seconds from the first byte to the reply."""
        marker = bytes([IAC, WONT, END_OPTION])
        timeout = 60 + len(payload) / MB * 10
        self.conn.settimeout(timeout)
        start = time.perf_counter()
        self.conn.sendall(payload)
        self.conn.sendall(bytes([IAC, DO, END_OPTION]))
        end = wait_for_reply(self.conn, marker, timeout)
        return end - start

    def close(self):
        if hasattr(self, "conn"):
            self.conn.close()
        self.listener.close()
        if self.proc:
            stop(self.proc)
        self.log.close()


def make_payload(generator, kind, size):
    data = subprocess.run([generator, kind, str(size)], check=True, stdout=subprocess.PIPE).stdout
    if IAC in data:
        raise RuntimeError(f"workload {kind} holds byte 255")
    return data


def expected_screen(generator, kind, size, xterm=False):
    flag = "--screen-xterm" if xterm else "--screen"
    out = subprocess.run([generator, kind, str(size), flag], check=True, stdout=subprocess.PIPE).stdout
    rows = out.decode("utf-8").split("\n")
    return rows[:24 if xterm else 25]


def screen_rows(path, count):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().split("\n")[:count]
    except FileNotFoundError:
        return None


def check_screen(path, expected, seconds=10):
    """True once the window's screen holds the rows the payload leaves."""
    try:
        wait_for("the screen", lambda: screen_rows(path, len(expected)) == expected, seconds)
        return True
    except RuntimeError:
        shown = screen_rows(path, len(expected)) or []
        print("    screen differs from the payload's end; shown:", file=sys.stderr)
        for row in shown:
            print(f"    |{row}|", file=sys.stderr)
        return False


def window_of(name_pattern="^Brindle$"):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name_pattern],
                         capture_output=True, text=True).stdout.split()
    if not out:
        raise RuntimeError("no window to type into")
    return out[0]


def flood_run(client, payload, logdir, paint_log, keys):
    """A flood with keys typed into the window meanwhile: the repaints a second while the
    flood lasts, and for each key typed during it the milliseconds until the host has it,
    twice: from just before xdotool is started (an upper bound: starting it takes
    milliseconds of its own on a busy CPU) and from when it has returned, the key sent
    to the X server (a lower bound)."""
    if os.path.exists(paint_log):
        os.unlink(paint_log)
    s = Session(client, logdir)
    try:
        win = window_of()
        subprocess.run(["xdotool", "mousemove", "--window", win, "200", "200"], check=False)
        subprocess.run(["xdotool", "windowfocus", "--sync", win], check=False)
        marker = bytes([IAC, WONT, END_OPTION])
        arrived, typed, returned, ends = [], [], [], {}

        stop = threading.Event()

        def read():
            # On past the flood's end: a key typed during it may come after it.
            tail = b""
            deadline = time.monotonic() + 120
            while not stop.is_set() and time.monotonic() < deadline:
                # Polled, not a timeout on the socket, which the sender shares.
                if not select.select([s.conn], [], [], 0.2)[0]:
                    continue
                chunk = s.conn.recv(65536)
                now = time.monotonic()
                if not chunk:
                    return
                arrived.extend(now for b in chunk if b == ord("x"))
                tail = tail[-len(marker):] + chunk
                if "end" not in ends and marker in tail:
                    ends["end"] = now

        def send():
            s.conn.sendall(payload)
            s.conn.sendall(bytes([IAC, DO, END_OPTION]))
            ends["sent"] = time.monotonic()

        s.conn.settimeout(None)
        reader = threading.Thread(target=read)
        sender = threading.Thread(target=send)
        reader.start()
        start = time.monotonic()
        sender.start()
        for _ in range(keys):
            time.sleep(0.1)
            if "end" in ends:
                break
            typed.append(time.monotonic())
            subprocess.run(["xdotool", "key", "x"], check=False)
            returned.append(time.monotonic())
        sender.join()
        try:
            wait_for("the flood's end", lambda: "end" in ends, 120)
            wait_for("the typed keys", lambda: len(arrived) >= len(typed), 10)
        finally:
            stop.set()
            reader.join()
        end = ends["end"]
        during = [t for t in typed if t < end]
        latencies = [(1000 * (a - t), 1000 * (a - r))
                     for t, r, a in zip(typed, returned, arrived) if t < end]
        with open(paint_log) as f:
            paints = [int(line) / 1e9 for line in f if line.strip()]
        rate = sum(start <= p <= end for p in paints) / (end - start)
        return rate, latencies, end - start, len(during)
    finally:
        s.close()


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=False)


def fmt(values):
    return f"{min(values):8.2f} {statistics.median(values):8.2f} {max(values):8.2f}"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(here, "..", "build-bench"),
                    help="release build folder with BRINDLE_BENCH=ON (default: build-bench)")
    ap.add_argument("--workloads", default="plain,color,scroll",
                    help="any of plain, color, scroll and utf8 (read in UTF-8 by both clients)")
    ap.add_argument("--clients", default="brindle,putty")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--mb", type=float, default=None,
                    help="payload size in MB of 2^20 bytes (default: 32, and 10 for scroll, whose 10 MB are 2.6 million lines)")
    ap.add_argument("--memory-mb", type=float, default=40,
                    help="size of the extra run whose peak resident memory is reported (0: none)")
    ap.add_argument("--memory-workload", default="plain",
                    help="the workload of that run (utf8: read in UTF-8, as in its throughput runs)")
    ap.add_argument("--idle-seconds", type=float, default=10,
                    help="how long to watch a connected, idle window's CPU time (0: not measured)")
    ap.add_argument("--wrap", default="",
                    help="command put before Brindle's, for profiling (e.g. 'perf record -o p.data --'); "
                         "memory and idle figures then describe the wrapper")
    ap.add_argument("--shots", default=None,
                    help="folder for a screenshot of each client after its last run of each workload")
    ap.add_argument("--flood-mb", type=float, default=0,
                    help="size of a flood of the color workload during which keys are typed: "
                         "the repaints a second and each key's time to the host (0: none)")
    ap.add_argument("--baseline", default=None,
                    help="another release build folder: its Brindle runs too, as the client "
                         "brindle-baseline (classic), to compare a change with what it changes")
    ap.add_argument("--client-cpu", type=int, default=0, help="the CPU the clients run on (-1: any)")
    ap.add_argument("--host-cpu", type=int, default=1, help="the CPU this host runs on (-1: any)")
    args = ap.parse_args()
    if args.host_cpu >= 0:
        os.sched_setaffinity(0, {args.host_cpu})
    pin = (lambda argv: ["taskset", "-c", str(args.client_cpu)] + argv) if args.client_cpu >= 0 else (lambda argv: argv)

    if not os.environ.get("DISPLAY"):
        sys.exit("e2e_host.py: DISPLAY is not set; run bench/e2e_bench.sh")
    build = os.path.abspath(args.build)
    generator = os.path.join(build, "bench", "workload_gen")
    # The program keeps this file holding the text of its screen (a hook for tests).
    screen_dump = os.path.join(tempfile.mkdtemp(prefix="bench-screen-"), "screen.txt")
    # Brindle reads the utf8 workload in UTF-8; the others in its default character set.
    workload = {"kind": ""}
    charset_args = lambda: ["--charset", "utf-8"] if workload["kind"] == "utf8" else []
    brindle = os.path.join(build, "client", "brindle")
    forget_screen = lambda: os.path.exists(screen_dump) and os.unlink(screen_dump)
    # A settings folder of the benchmark's own: every run starts on the defaults.
    brindle_env = {"BRINDLE_SCREEN_DUMP": screen_dump,
                   "XDG_CONFIG_HOME": tempfile.mkdtemp(prefix="bench-config-")}
    clients = {
        "brindle": Client("brindle", lambda port: pin(args.wrap.split() + [brindle] + charset_args() +
                                                      ["127.0.0.1", str(port)]),
                          env=brindle_env, before_start=forget_screen),
        # xterm's default character set is UTF-8, which every workload reads alike.
        "brindle-xterm": Client("brindle-xterm", lambda port: pin(args.wrap.split() + [
            brindle, "--emulation", "xterm", "127.0.0.1", str(port)]),
                                env=brindle_env, before_start=forget_screen),
        # Its keyboard is a pipe never written to; what it prints goes nowhere.
        "telnet": Client("telnet", lambda port: pin(["inetutils-telnet", "-8", "127.0.0.1", str(port)]),
                         stdout_null=True, speaks_first=False),
    }
    # PuTTY keeps settings and a random seed in HOME; a fresh one gives its defaults,
    # but for the character set: UTF-8, like Brindle's for the utf8 workload (the
    # others are ASCII, alike in either).
    putty_home = tempfile.mkdtemp(prefix="bench-putty-")
    os.makedirs(os.path.join(putty_home, ".putty", "sessions"))
    with open(os.path.join(putty_home, ".putty", "sessions", "Default%20Settings"), "w") as f:
        f.write("LineCodePage\\UTF-8\\\n")
    putty_env = {"HOME": putty_home}
    clients["putty"] = Client("putty", lambda port: pin(["putty", "-telnet", "-P", str(port), "127.0.0.1"]),
                              env=putty_env)
    if args.baseline:
        baseline = os.path.join(os.path.abspath(args.baseline), "client", "brindle")
        clients["brindle-baseline"] = Client(
            "brindle-baseline", lambda port: pin([baseline] + charset_args() + ["127.0.0.1", str(port)]),
            env=brindle_env, before_start=forget_screen)
    chosen = [clients[c] for c in args.clients.split(",")]
    for c in chosen:
        if c.name == "putty" and not shutil.which("putty"):
            sys.exit("putty is not installed (bench/e2e_bench.sh installs it)")
        if c.name == "telnet" and not shutil.which("inetutils-telnet"):
            sys.exit("inetutils telnet is not installed (bench/e2e_bench.sh installs it)")
    logdir = tempfile.mkdtemp(prefix="bench-logs-")
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)

    print(f"# {args.runs} runs per client, interleaved; MB = 2^20 bytes; logs in {logdir}")
    results = {}
    wrong_screens = 0
    for kind in args.workloads.split(","):
        workload["kind"] = kind
        mb = args.mb if args.mb else (10 if kind == "scroll" else 32)
        payload = make_payload(generator, kind, int(mb * MB))
        expected = {"brindle": expected_screen(generator, kind, int(mb * MB)),
                    "brindle-baseline": expected_screen(generator, kind, int(mb * MB)),
                    "brindle-xterm": expected_screen(generator, kind, int(mb * MB), xterm=True)}
        for run in range(args.runs):
            for c in chosen:
                def one_run():
                    s = Session(c, logdir)
                    try:
                        seconds = s.measure(payload)
                        right = c.name not in expected or check_screen(screen_dump, expected[c.name])
                        if args.shots and run == args.runs - 1:
                            time.sleep(1.5)
                            screenshot(os.path.join(args.shots, f"{c.name}-{kind}.png"))
                    finally:
                        s.close()
                    return seconds, right
                seconds, right = attempt(f"{kind} run {run + 1} of {c.name}", one_run)
                wrong_screens += 0 if right else 1
                rate = len(payload) / MB / seconds
                results.setdefault((kind, c.name), []).append(rate)
                print(f"  {kind:6} run {run + 1} {c.name:8} {len(payload) / MB:6.2f} MB "
                      f"in {seconds:7.3f} s = {rate:8.2f} MB/s", flush=True)

    print()
    print(f"{'workload':8} {'client':8} {'min':>8} {'median':>8} {'max':>8}  MB/s")
    for (kind, name), rates in results.items():
        print(f"{kind:8} {name:8} {fmt(rates)}")
    names = [c.name for c in chosen]
    for other in ("putty", "telnet"):
        if other not in names:
            continue
        print()
        for mine in (n for n in names if n.startswith("brindle")):
            for kind in args.workloads.split(","):
                b = statistics.median(results[(kind, mine)])
                p = statistics.median(results[(kind, other)])
                print(f"ratio of medians, {kind}: {mine} / {other} = {b / p:.2f}")

    if args.flood_mb > 0:
        paint_log = os.path.join(tempfile.mkdtemp(prefix="bench-paints-"), "paints")
        payload = make_payload(generator, "color", int(args.flood_mb * MB))
        workload["kind"] = "color"
        print()
        for c in chosen:
            # This build's Brindle writes when it repaints (BRINDLE_PAINT_LOG).
            if c.name not in ("brindle", "brindle-xterm"):
                continue
            # Keys go to the host at once: no line editing, which xterm's Auto would do
            # until the host echoes.
            argv = c.argv
            flood_client = Client(c.name, lambda port, argv=argv: argv(port)[:-2] + [
                "--line-mode", "off", "--local-echo", "off"] + argv(port)[-2:],
                env=dict(c.env, BRINDLE_PAINT_LOG=paint_log), before_start=c.before_start)
            rates, latencies = [], []
            for run in range(args.runs):
                rate, lat, seconds, typed = attempt(
                    f"the flood run of {c.name}",
                    lambda: flood_run(flood_client, payload, logdir, paint_log, keys=20))
                rates.append(rate)
                latencies += lat
                print(f"  flood run {run + 1} {c.name}: {seconds:.2f} s, {rate:.0f} repaints/s, "
                      f"{typed} keys typed during it: "
                      + (", ".join(f"{hi:.0f}/{lo:.0f}" for hi, lo in lat) or "-")
                      + " ms (from xdotool's start/return)")

            def spread(values):
                return f"median {statistics.median(values):.0f}, max {max(values):.0f}"
            print(f"flood, {c.name}: repaints/s median {statistics.median(rates):.0f} (min "
                  f"{min(rates):.0f}); key to host ms "
                  + (f"from xdotool's start {spread([hi for hi, _ in latencies])}, from its "
                     f"return {spread([lo for _, lo in latencies])}" if latencies else "-"))

    if args.memory_mb > 0:
        payload = make_payload(generator, args.memory_workload, int(args.memory_mb * MB))
        workload["kind"] = args.memory_workload
        print()
        for c in chosen:
            def memory_run():
                s = Session(c, logdir)
                try:
                    connected = peak_rss_kib(s.proc.pid)  # started and connected, nothing sent
                    s.measure(payload)
                    return connected, peak_rss_kib(s.proc.pid)
                finally:
                    s.close()
            connected, peak = attempt(f"the memory run of {c.name}", memory_run)
            print(f"peak resident memory, {c.name}: {connected / 1024:.1f} MB connected, "
                  f"{peak / 1024:.1f} MB after a {args.memory_mb:g} MB {args.memory_workload} run")

    if args.idle_seconds > 0:
        print()
        for c in chosen:
            def idle_run():
                s = Session(c, logdir)
                try:
                    before = cpu_seconds(s.proc.pid)
                    time.sleep(args.idle_seconds)
                    return cpu_seconds(s.proc.pid) - before
                finally:
                    s.close()
            used = attempt(f"the idle run of {c.name}", idle_run)
            print(f"idle CPU, {c.name}, connected for {args.idle_seconds:g} s: "
                  f"{used:.3f} s = {100 * used / args.idle_seconds:.2f} % of one core")
    shutil.rmtree(putty_home, ignore_errors=True)
    if wrong_screens:
        sys.exit(f"{wrong_screens} Brindle runs ended with a screen that does not show the payload's end")


if __name__ == "__main__":
    main()
