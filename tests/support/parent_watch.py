"""Ends a test peer with the test process that started it, whatever the
time the test takes: a peer is never left behind, nor gone before the test
is done."""

import os
import threading
import time


def end_with_parent(parent):
    """From now on, ends this process once `parent` is no longer its parent."""

    def watch():
        while os.getppid() == parent:
            time.sleep(0.2)
        os._exit(0)

    threading.Thread(target=watch, daemon=True).start()
