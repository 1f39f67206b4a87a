"""The loopback servers' lifetime: a server lives as long as the test that
started it holds the other end of its standard input, and quits when that end
closes (the test stops it, or dies), however long the test takes."""
import os
import sys
import threading


def _wait_for_end():
    try:
        while sys.stdin.buffer.read(4096):
            pass
    except OSError:
        pass
    os._exit(0)


def quit_when_input_closes():
    threading.Thread(target=_wait_for_end, daemon=True).start()
