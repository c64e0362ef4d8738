#!/usr/bin/env python3
"""The quarn shell driven through a pseudo-terminal, as a person uses it: line editing and
history, the prompt, client commands, result lines, Ctrl-C (on a running statement, on a half
typed line, at an empty prompt), Ctrl-D, the history file, and control characters on a terminal.

Run by ctest with QUARN_TESTD (the test server) and QUARN_CLI (the client) set. Skipped (exit
77) without python3-pexpect.
"""
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

try:
    import pexpect
except ImportError:
    print("python3-pexpect is not installed")
    sys.exit(77)

TESTD = os.environ["QUARN_TESTD"]
CLI = os.environ["QUARN_CLI"]
PROMPT = r"quarn \[test\]> "
TIMEOUT = 15


class Server:
    def __init__(self, port=0):
        self.proc = subprocess.Popen([TESTD, "--port", str(port), "--quiet", "--exit-with-parent"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        self.port = int(line.split()[1])

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def spawn(server, home, *extra, env_extra=None, prompt=PROMPT):
    env = dict(os.environ, HOME=home, TERM="dumb", LC_ALL="C.UTF-8")
    env.pop("QUARN_HISTFILE", None)
    if env_extra:
        env.update(env_extra)
    args = ["--no-defaults", "--host=127.0.0.1", "--port=%d" % server.port, "--user=root",
            "--database=test"] + list(extra)
    child = pexpect.spawn(CLI, args, env=env, encoding="utf-8", codec_errors="replace", timeout=TIMEOUT,
                          dimensions=(24, 200))
    child.expect(prompt)
    return child


def wait_until_running(server, text):
    """Waits until the server lists a statement holding text (so that a cancel cannot come first)."""
    for _ in range(200):
        out = subprocess.run([CLI, "--no-defaults", "--host=127.0.0.1", "--port=%d" % server.port, "--user=root",
                              "-N", "-e", "SHOW FULL PROCESSLIST"], capture_output=True, text=True).stdout
        if text in out:
            return
        time.sleep(0.05)
    raise AssertionError("the statement never started")


def leave(child, status=0):
    child.sendline("quit")
    child.expect("Bye")
    child.expect(pexpect.EOF)
    child.close()
    assert child.exitstatus == status, "exit status %r, wanted %d" % (child.exitstatus, status)


def test_two_line_statement_recalled_with_up_arrow(server, home):
    c = spawn(server, home)
    c.sendline("SELECT 40")
    c.expect(r"    -> ")
    c.sendline("+ 2 AS answer;")
    c.expect(r"\| answer \|")
    c.expect(r"\|     42 \|")
    c.expect(r"1 row in set \(\d+\.\d{3} sec\)")
    c.expect(PROMPT)
    c.send("\x1b[A")  # up arrow: the statement comes back as one line
    c.expect("SELECT 40 \\+ 2 AS answer;")
    c.sendline("")
    c.expect(r"\|     42 \|")
    c.expect(PROMPT)
    leave(c)


def test_vertical_delimiter_use_and_source(server, home):
    script = os.path.join(home, "script.sql")
    with open(script, "w") as f:
        f.write("SELECT 'from the file' AS origin;\n")
    c = spawn(server, home)
    c.sendline("SELECT 1 AS a, 2 AS b\\G")
    c.expect(r"\*+ 1\. row \*+\r\na: 1\r\nb: 2")
    c.expect(r"1 row in set")
    c.expect(PROMPT)
    c.sendline("delimiter //")
    c.expect(PROMPT)
    c.sendline("SELECT 'x;y' AS first; SELECT 2 AS second//")
    c.expect(r"\| x;y   \|")
    c.expect(r"\| second \|")
    c.expect(PROMPT)
    c.sendline("delimiter ;")
    c.expect(PROMPT)
    c.sendline("CREATE DATABASE IF NOT EXISTS elsewhere;")
    c.expect(r"Query OK, \d+ rows? affected")
    c.sendline("use elsewhere")
    c.expect("Database changed")
    c.expect(r"quarn \[elsewhere\]> ")
    c.sendline("use test")
    c.expect(PROMPT)
    c.sendline("source " + script)
    c.expect(r"\| from the file \|")
    c.expect(PROMPT)
    c.sendline("SELECT * FROM no_such_table;")
    c.expect(r"ERROR 1146 \(42S02\): Table 'test.no_such_table' doesn't exist")  # no line number here
    c.expect(PROMPT)
    c.sendline("QUARN_TESTD OK affected=3 warnings=1 info='Records: 3  Duplicates: 0  Warnings: 1';")
    c.expect(r"Query OK, 3 rows affected, 1 warning \(\d+\.\d{3} sec\)\r\nRecords: 3  Duplicates: 0  Warnings: 1")
    c.expect(PROMPT)
    c.sendline("CREATE TABLE empty_one (a INT);")
    c.expect(r"Query OK, 0 rows affected")
    c.sendline("SELECT a FROM empty_one;")
    c.expect(r"Empty set \(")
    c.expect(PROMPT)
    leave(c, status=1)  # an error happened in the session


def test_ctrl_c_cancels_a_running_statement(server, home):
    c = spawn(server, home)
    c.sendline("SELECT CONNECTION_ID() AS id;")
    c.expect(r"\| +(\d+) \|")
    before = c.match.group(1)
    c.expect(PROMPT)
    c.sendline("SELECT SLEEP(60);")
    wait_until_running(server, "SLEEP(60)")
    started = time.time()
    c.sendintr()
    c.expect("Query aborted by Ctrl\\+C")
    assert time.time() - started < 10, "the statement was not stopped"
    c.expect(PROMPT)
    # The same connection goes on (it was the statement that the server stopped, not the session).
    c.sendline("SELECT CONNECTION_ID() AS id;")
    c.expect(r"\| +(\d+) \|")
    assert c.match.group(1) == before, "the connection changed"
    c.expect(PROMPT)
    # Nothing of the statement runs on the server any more.
    c.sendline("SHOW PROCESSLIST;")
    c.expect(PROMPT)
    assert "SLEEP" not in c.before.upper(), c.before
    leave(c)


def test_ctrl_c_at_the_prompt_and_ctrl_d(server, home):
    c = spawn(server, home)
    c.send("SELECT 'half")
    c.expect("SELECT 'half")
    c.sendintr()  # drops the line being typed
    c.expect(PROMPT)
    c.sendline("SELECT 'typed", )
    c.expect(r"    '> ")
    c.send("still")
    c.expect("still")
    c.sendintr()  # drops the whole statement, over both lines
    c.expect(PROMPT)
    c.sendintr()  # at an empty prompt: nothing happens
    c.sendline("SELECT 3 AS three;")
    c.expect(r"\| three \|")
    c.expect(PROMPT)
    c.sendeof()
    c.expect("Bye")
    c.expect(pexpect.EOF)
    c.close()
    assert c.exitstatus == 0, c.exitstatus


def test_history_file(server, home):
    path = os.path.join(home, ".quarn_history")
    if os.path.exists(path):
        os.remove(path)
    old = os.umask(0o022)
    try:
        c = spawn(server, home)
        c.sendline("SELECT 'remembered' AS r;")
        c.expect(PROMPT)
        c.sendline("SET PASSWORD = PASSWORD('hunter2');")
        c.expect(PROMPT)
        c.sendline("CREATE USER someone IDENTIFIED BY 'hunter3';")
        c.expect(PROMPT)
        c.sendline("quit")
        c.expect(pexpect.EOF)
        c.close()
    finally:
        os.umask(old)
    mode = stat.S_IMODE(os.stat(path).st_mode)
    assert mode == 0o600, oct(mode)
    text = open(path).read()
    assert "SELECT 'remembered' AS r;" in text, text
    assert "hunter" not in text and "IDENTIFIED" not in text, text
    # Recalled in the next session.
    c = spawn(server, home)
    c.send("\x1b[A")
    c.expect("quit")
    c.send("\x1b[A")
    c.expect("SELECT 'remembered' AS r;")
    c.sendline("")
    c.expect(r"\| remembered \|")
    c.expect(PROMPT)
    leave(c)
    # Off: --no-history, an empty QUARN_HISTFILE.
    for extra, env in ((["--no-history"], None), ([], {"QUARN_HISTFILE": ""})):
        if os.path.exists(path):
            os.remove(path)
        c = spawn(server, home, *extra, env_extra=env)
        c.sendline("SELECT 1;")
        c.expect(PROMPT)
        leave(c)
        assert not os.path.exists(path), extra


def test_control_characters_are_escaped_on_a_terminal(server, home):
    for extra in ([], ["-E"], ["--batch"], ["--raw", "--batch"]):
        env = dict(os.environ, HOME=home, TERM="dumb")
        args = ["--no-defaults", "--host=127.0.0.1", "--port=%d" % server.port, "--user=root",
                "--database=test", "-e", "SELECT CONCAT(CHAR(27), '[31mred', CHAR(7)) AS v"] + extra
        c = pexpect.spawn(CLI, args, env=env, encoding="latin-1", timeout=TIMEOUT)
        c.expect(pexpect.EOF)
        out = c.before
        c.close()
        assert "\\x1b[31mred\\x07" in out, (extra, out)
        assert "\x1b" not in out and "\x07" not in out, (extra, out)


def statement_reconnects_and_runs(c):
    """The next statement says that it reconnects, names the new connection and runs; the
    session ends with status 1 for the error before."""
    c.sendline("SELECT 5 AS five;")
    c.expect("No connection. Trying to reconnect...")
    c.expect(r"Connection id: +\d+")
    c.expect(r"\| five \|")
    c.expect(PROMPT)
    leave(c, status=1)


def test_reconnect_after_a_lost_connection(server, home):
    c = spawn(server, home)
    c.sendline("QUARN_TESTD FAULT close-now;")
    c.expect(PROMPT)
    c.sendline("SELECT 1;")
    c.expect(r"ERROR 2013 \(HY000\)")
    c.expect(PROMPT)
    statement_reconnects_and_runs(c)


def test_reconnect_after_the_server_was_down(server, home):
    # The server goes away and is still down at the next statement, whose reconnect fails; once
    # it is back, the statement after says that it reconnects and runs on the new connection.
    own = Server()
    c = spawn(own, home)
    own.stop()
    c.sendline("SELECT 1;")
    c.expect(r"ERROR 20\d\d \(HY000\)")
    c.expect(PROMPT)
    own = Server(own.port)
    try:
        statement_reconnects_and_runs(c)
    finally:
        own.stop()


def test_prompt_option(server, home):
    c = spawn(server, home, "--prompt=\\u@\\h:\\d\\\\> ", prompt=r"root@127\.0\.0\.1:test\\> ")
    c.sendline("use elsewhere2")
    c.expect(r"ERROR 1049")  # unknown: the prompt stays
    c.expect(r"root@127\.0\.0\.1:test\\> ")
    c.sendline("SELECT 1")
    c.expect(r"    -> ")
    c.sendline(";")
    c.expect(r"root@127\.0\.0\.1:test\\> ")
    leave(c, status=1)


def test_pager(server, home):
    c = spawn(server, home, "--pager=sed s/^/paged:/")
    c.sendline("SELECT 6 AS six;")
    c.expect(r"paged:\| six \|")
    c.expect(PROMPT)
    leave(c)
    # A pager that quits before the end (head) ends that statement's output, not the shell.
    c = spawn(server, home, "--pager=head -n 2")
    c.sendline("SELECT * FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000)"
               " SELECT i FROM n) AS t;")
    c.expect(PROMPT)
    c.sendline("SELECT 7 AS seven;")
    c.expect(r"\| seven \|")
    c.expect(PROMPT)
    leave(c)


def main():
    home = tempfile.mkdtemp(prefix="quarn-terminal-")
    server = Server()
    failures = 0
    try:
        tests = [(n, f) for n, f in sorted(globals().items()) if n.startswith("test_")]
        only = sys.argv[1:]
        for name, fn in tests:
            if only and name not in only:
                continue
            try:
                fn(server, home)
                print("ok   %s" % name)
            except Exception as e:  # report every test, then fail
                failures += 1
                print("FAIL %s: %s" % (name, e))
    finally:
        server.stop()
        shutil.rmtree(home, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
