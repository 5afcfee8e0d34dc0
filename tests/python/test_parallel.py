"""A command whose files arrive over several extra connections at once: the
output handler and the progress object are called on the transfer's worker
threads, the handler one call at a time, and every record reaches Python
once. Progress objects are used by each worker without that lock (the
adapter says it may), so their calls are not counted as one stream."""

import collections
import os
import threading
import time

import Z9
import Z9API
from z9standin import StandIn

WORKERS = 3
FILES = 4


def body(name):
    # Large enough for a progress object: smaller files get none.
    return ("body of %s\n" % name) * 200


def names(worker):
    return ["w%df%d" % (worker, i) for i in range(FILES)]


def script(root):
    transmits = []
    for w in range(WORKERS):
        steps = []
        for name in names(w):
            steps.append({"download": {"path": os.path.join(root, name), "content": body(name),
                                       "pieces": 2, "open": {"serverSize": str(len(body(name)))}}})
            steps.append({"send": "client-FstatInfo", "vars": {"depotFile": "//depot/" + name}})
        transmits.append({"name": "user-transmit", "steps": steps})
    sync = [{"send": "client-ReceiveFiles", "vars": {"token": "tk", "peer": str(WORKERS)}},
            {"send": "client-FstatInfo", "vars": {"depotFile": "//depot/after"}}]
    return {"commands": [{"name": "user-sync", "steps": sync}] + transmits}


class Calls:
    """Counts the callbacks that are inside Python at once; each call gives
    the other threads a chance to come in while it is there."""

    def __init__(self):
        self.lock = threading.Lock()
        self.inside = 0
        self.most = 0
        self.threads = []

    def enter(self):
        with self.lock:
            self.inside += 1
            self.most = max(self.most, self.inside)
            self.threads.append(threading.get_ident())
        time.sleep(0.001)
        with self.lock:
            self.inside -= 1


class Handler(Z9.OutputHandler):
    def __init__(self, calls):
        self.calls = calls
        self.stats = []

    def outputStat(self, stat):
        self.calls.enter()
        self.stats.append((stat["depotFile"], threading.get_ident()))
        return 0


class Meter(Z9.Progress):
    def __init__(self, calls):
        self.calls = calls
        self.events = []

    def init(self, type):
        self.calls.enter()
        self.events.append(("init", type, threading.get_ident()))

    def setDescription(self, description, units):
        self.calls.enter()
        self.events.append(("desc", os.path.basename(description), threading.get_ident()))

    def done(self, fail):
        self.calls.enter()
        self.events.append(("done", fail, threading.get_ident()))


def test_parallel_files_reach_the_callbacks_on_worker_threads_once_each(tmp_path):
    main = threading.get_ident()
    calls = Calls()
    handler = Handler(calls)
    meter = Meter(Calls())
    with StandIn(script(str(tmp_path))) as peer:
        z9 = Z9API.Z9Adapter(port=peer.port)
        z9.handler = handler
        z9.progress = meter
        z9.connect()
        results = z9.run("sync")
        z9.disconnect()
        transmits = peer.received("user-transmit")

    assert len(transmits) == WORKERS
    every = [n for w in range(WORKERS) for n in names(w)]
    for name in every:
        assert (tmp_path / name).read_text() == body(name)

    # Each record once through the handler and once in the results.
    want = collections.Counter(["//depot/" + n for n in every] + ["//depot/after"])
    assert collections.Counter(d for d, _ in handler.stats) == want
    assert collections.Counter(r["depotFile"] for r in results) == want

    # The workers' output came on their threads, the parent's on this one.
    by_thread = {d: t for d, t in handler.stats}
    assert by_thread["//depot/after"] == main
    workers = {by_thread["//depot/" + n] for n in every}
    assert main not in workers
    assert len(workers) > 1

    # One progress per file, begun and finished on a worker thread.
    inits = [e for e in meter.events if e[0] == "init"]
    assert len(inits) == len(every)
    assert all(t != main for _, _, t in inits)
    assert sorted(d for k, d, _ in meter.events if k == "desc") == sorted(every)
    assert [f for k, f, _ in meter.events if k == "done"] == [0] * len(every)

    # Never two output calls inside Python at once.
    assert calls.most == 1
