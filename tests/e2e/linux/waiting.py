# SPDX-License-Identifier: MIT
"""Bounded waiting: every wait in these tests names what it waits for and gives up in time."""

import time


class Timeout(AssertionError):
    pass


def wait_until(condition, timeout, what, interval=0.02, pause=time.sleep):
    """Returns condition()'s first truthy value; raises Timeout naming `what` otherwise.

    `pause(seconds)` is called between looks; a caller with an event loop passes one that returns
    as soon as an event arrives, so the interval is only the fallback.
    """
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        left = deadline - time.monotonic()
        if left <= 0:
            raise Timeout(f"timed out after {timeout:g} s waiting for {what}")
        pause(min(interval, left))
