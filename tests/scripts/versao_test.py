#!/usr/bin/env python3
"""What the build records of its sources: the commit and its date from git,
changes in no commit, and a tree without git said so; the header is not
written again when what it says is the same."""
import os
import subprocess
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake",
                      "versao.cmake")
GIT_ENV = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t", GIT_COMMITTER_NAME="t",
               GIT_COMMITTER_EMAIL="t@t", GIT_COMMITTER_DATE="2026-12-16T20:34:37+00:00",
               GIT_AUTHOR_DATE="2026-12-16T20:34:37+00:00", TZ="America/Sao_Paulo")


def git(pasta, *args):
    return subprocess.run(["git", "-C", pasta, *args], check=True, env=GIT_ENV,
                          capture_output=True, text=True).stdout.strip()


def gerar(fontes, saida):
    subprocess.run(["cmake", "-DSRC=" + fontes, "-DOUT=" + saida, "-P", SCRIPT], check=True,
                   env=GIT_ENV, capture_output=True)
    with open(saida) as f:
        return f.read()


def sem_git(pasta):
    pass


def com_commit(pasta):
    git(pasta, "init", "-q")
    with open(os.path.join(pasta, "a.txt"), "w") as f:
        f.write("a\n")
    git(pasta, "add", "a.txt")
    git(pasta, "commit", "-q", "-m", "a")


def com_alteracao(pasta):
    com_commit(pasta)
    with open(os.path.join(pasta, "a.txt"), "w") as f:
        f.write("b\n")


def so_arquivo_novo(pasta):
    # A file git does not follow (a build folder) changes nothing built.
    com_commit(pasta)
    with open(os.path.join(pasta, "novo.txt"), "w") as f:
        f.write("n\n")


class VersaoTest(unittest.TestCase):
    def test_cases(self):
        # name, how the sources are, commit expected ("HEAD" for git's), date, changed
        cases = [
            ("a tree without git", sem_git, "", "", 0),
            ("a commit, its date in UTC whatever the zone", com_commit, "HEAD",
             "2026-12-16 20:34 UTC", 0),
            ("changes in no commit", com_alteracao, "HEAD", "2026-12-16 20:34 UTC", 1),
            ("a file git does not follow", so_arquivo_novo, "HEAD", "2026-12-16 20:34 UTC", 0),
        ]
        for nome, preparar, commit, data, alterado in cases:
            with self.subTest(nome), tempfile.TemporaryDirectory() as raiz:
                fontes = os.path.join(raiz, "fontes")
                os.mkdir(fontes)
                preparar(fontes)
                if commit == "HEAD":
                    commit = git(fontes, "log", "-1", "--format=%h")
                saida = os.path.join(raiz, "gerado", "vorn_versao.h")
                texto = gerar(fontes, saida)
                self.assertIn('#define VORN_VERSAO_COMMIT "%s"\n' % commit, texto)
                self.assertIn('#define VORN_VERSAO_DATA "%s"\n' % data, texto)
                self.assertIn("#define VORN_VERSAO_ALTERADO %d\n" % alterado, texto)
                # The same again: the header keeps its time, nothing rebuilds.
                os.utime(saida, (1, 1))
                self.assertEqual(gerar(fontes, saida), texto)
                self.assertEqual(os.stat(saida).st_mtime, 1)


if __name__ == "__main__":
    unittest.main()
