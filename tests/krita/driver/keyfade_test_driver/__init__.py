"""Runs the test case named by KEYFADE_KRITA_CASE (a Python file with run()) once Krita's first
window is up, prints PASS or the failure, and ends Krita with status 0 or 1. Only the tests
install this plug-in, in a profile of their own."""

import os
import runpy
import sys
import traceback

from krita import Extension, Krita
from PyQt5.QtCore import QTimer


def _finish(status):
    sys.stdout.flush()
    sys.stderr.flush()
    # Without asking about unsaved images, and without Krita's own shutdown, which a test
    # does not need.
    os._exit(status)


def _run_case():
    status = 1
    try:
        case = runpy.run_path(os.environ["KEYFADE_KRITA_CASE"], run_name="keyfade_krita_case")
        case["run"]()
        print("PASS", flush=True)
        status = 0
    except BaseException:  # noqa: BLE001 - the test reports every failure and ends Krita
        traceback.print_exc()
        print("FAIL", flush=True)
    _finish(status)


class Driver(Extension):
    def setup(self):
        pass

    def createActions(self, window):
        if os.environ.get("KEYFADE_KRITA_CASE") and not getattr(self, "started", False):
            self.started = True
            # Once the window's own start-up events have run.
            QTimer.singleShot(1000, _run_case)


Krita.instance().addExtension(Driver(Krita.instance()))
