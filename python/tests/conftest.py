"""The programs that the module's tests are held to: vimbro-encode and vimbro-decode of a native
build, named by VIMBRO_ENCODE and VIMBRO_DECODE (by default those of build/ in the repository)."""
import os
import subprocess

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def _program(variable, name):
    program = os.environ.get(variable, os.path.join(ROOT, "build", name))
    if not os.access(program, os.X_OK):
        pytest.fail(f"{program} is not there: build the programs, or name them with {variable}")
    return program


class Tools:
    def __init__(self, folder):
        self.encode_program = _program("VIMBRO_ENCODE", "vimbro-encode")
        self.decode_program = _program("VIMBRO_DECODE", "vimbro-decode")
        self.folder = folder

    def encode(self, data, name, *options):
        """What vimbro-encode writes for data under name, as a str."""
        source = os.path.join(self.folder, "source.bin")
        with open(source, "wb") as f:
            f.write(data)
        result = subprocess.run([self.encode_program, "-n", name, *options, source], capture_output=True,
                                check=True, timeout=60)
        return result.stdout.decode("utf-8", "surrogateescape")

    def decode_messages(self, text):
        """vimbro-decode -c of text: its exit status and its messages, "LINE: what" each."""
        path = os.path.join(self.folder, "text.vim")
        with open(path, "wb") as f:
            f.write(text.encode("utf-8", "surrogateescape"))
        result = subprocess.run([self.decode_program, "-c", path], capture_output=True, text=True, timeout=60)
        prefix = "vimbro-decode: " + path + ":"
        messages = [line[len(prefix):] for line in result.stderr.splitlines() if line.startswith(prefix)]
        return result.returncode, messages


@pytest.fixture
def tools(tmp_path):
    return Tools(str(tmp_path))
