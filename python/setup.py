"""Builds vimbro's compiled part over the C++ library, which its own CMake project builds.

The library is built by CMake from the repository that holds this folder (its lib/ files, their
per-file flags and its kernels are the CMake project's to know), as the static library target
alone; the extension links it. Nothing is downloaded: CMake, a C++ compiler, Debian's
libxxhash-dev and python3-pybind11 must be installed.
"""
import glob
import os
import subprocess
import sys

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


class BuildWithLibrary(build_ext):
    """Runs CMake on the repository first, then builds the extension against its library."""

    def run(self):
        if not os.path.exists(os.path.join(ROOT, "CMakeLists.txt")):
            sys.exit(f"vimbro: the library's CMake project is not beside {HERE} (build from the repository)")
        build = os.path.abspath(os.path.join(self.build_temp, "library"))
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                        "-DVIMBRO_PROGRAMS=OFF", "-DVIMBRO_TESTS=OFF", "-DVIMBRO_BENCHMARKS=OFF",
                        "-DVIMBRO_INSTALL=OFF", "-DBUILD_SHARED_LIBS=OFF"], check=True)
        jobs = os.environ.get("VIMBRO_BUILD_JOBS", "3")
        subprocess.run(["cmake", "--build", build, "--target", "vimbro_library", "-j", jobs], check=True)
        libraries = glob.glob(os.path.join(build, "**", "libvimbro.a"), recursive=True)
        if len(libraries) != 1:
            sys.exit(f"vimbro: the CMake build made {len(libraries)} libvimbro.a, not one")
        for extension in self.extensions:
            extension.include_dirs += [os.path.join(ROOT, "include"), os.path.join(build, "include")]
            extension.extra_objects.append(libraries[0])
        super().run()


setup(
    ext_modules=[Pybind11Extension("vimbro._vimbro", ["src/module.cpp"], cxx_std=20,
                                   include_dirs=["src"])],
    cmdclass={"build_ext": BuildWithLibrary},
)
