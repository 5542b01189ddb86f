"""Builds specsuite._core with CMake (CMakeLists.txt beside this file) on the
suite's sources one folder up; no registry is asked for anything."""
import os
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        import pybind11

        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        build = HERE / "build" / "cmake"
        config = os.environ.get("SPECSUITE_BUILD_TYPE", "Release")
        subprocess.run(
            ["cmake", "-S", str(HERE), "-B", str(build), f"-DCMAKE_BUILD_TYPE={config}",
             f"-Dpybind11_DIR={pybind11.get_cmake_dir()}", f"-DPYTHON_EXECUTABLE={sys.executable}",
             f"-DCMAKE_LIBRARY_OUTPUT_DIRECTORY={target.parent}",
             f"-DCMAKE_LIBRARY_OUTPUT_DIRECTORY_{config.upper()}={target.parent}",
             f"-DPYBIND11_PYTHON_VERSION={sys.version_info.major}.{sys.version_info.minor}"],
            check=True)
        jobs = os.environ.get("SPECSUITE_JOBS", str(os.cpu_count() or 2))
        subprocess.run(["cmake", "--build", str(build), "--target", "_core", "-j", jobs], check=True)


setup(ext_modules=[CMakeExtension("specsuite._core")], cmdclass={"build_ext": CMakeBuild})
