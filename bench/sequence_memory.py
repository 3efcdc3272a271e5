#!/usr/bin/env python3
"""Runs bench_sequence_memory's cases, each in a process of its own, and
prints two tables: the resident set over a sequence of frames of every
pipeline through a host that keeps 4 kB of its own from every frame (after
frames 1, 100 and the last, and the growth from frame 100 to the last, less
what the host kept), and the resident set before the first frame, after the
frames and once the last instance is destroyed, with the host's images
packed, of their regions' sizes (the resize pipelines) and with padded rows.

    bench/sequence_memory.py [--binary build/cpu/bench/bench_sequence_memory]
                             [--frames 600] [--pipelines 0,1,...]
                             [--sizes 1920x1080,3840x2160] [--layouts 0,1,2]
                             [--no-sequence] [--no-idle]

A case takes as long as its frames: 600 HD frames of a pipeline with the
film take minutes on the cpu back-end, the grain pipeline's the longest.
"""
import argparse
import json
import os
import subprocess
import sys

NAMES = ["same size", "grain", "textures", "details", "downscale", "upscale", "upscale details", "all stages"]
LAYOUTS = ["packed", "region sized", "padded rows"]
RESIZES = (4, 5, 6)


def run(binary, pattern, frames):
    env = dict(os.environ, QUORVELIN_SEQUENCE_FRAMES=str(frames))
    out = subprocess.run([binary, "--benchmark_filter=" + pattern, "--benchmark_format=json"],
                         env=env, check=True, capture_output=True, text=True).stdout
    runs = json.loads(out)["benchmarks"]
    if len(runs) != 1 or runs[0].get("error_occurred"):
        sys.exit("%s: %s" % (pattern, runs[0].get("error_message", "no single run") if runs else "no run"))
    return runs[0]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=os.path.join(here, "..", "build", "cpu", "bench", "bench_sequence_memory"))
    parser.add_argument("--frames", type=int, default=600)
    parser.add_argument("--pipelines", default=",".join(str(p) for p in range(len(NAMES))))
    parser.add_argument("--sizes", default="1920x1080,3840x2160", help="frame sizes of the idle table")
    parser.add_argument("--layouts", default="0,1,2",
                        help="the host's images in the idle table: 0 packed, 1 of their regions' sizes, 2 padded rows")
    parser.add_argument("--no-sequence", action="store_true")
    parser.add_argument("--no-idle", action="store_true")
    args = parser.parse_args()
    pipelines = [int(p) for p in args.pipelines.split(",")]
    last = args.frames
    middle = 100 if last >= 200 else last // 2

    if not args.no_sequence:
        print("Resident set over %d frames of 1920x1080 (MB)" % last)
        print("| pipeline | frame 1 | frame %d | frame %d | growth %d->%d | host kept | heap arena %d->%d |"
              % (middle, last, middle, last, middle, last))
        print("|---|---|---|---|---|---|---|")
        for p in pipelines:
            r = run(args.binary, "^BM_Sequence/p:%d/w:1920/" % p, last)
            print("| %s | %.1f | %.1f | %.1f | %+.2f | %.2f | %+.2f |" % (
                NAMES[p], r["rss_1"], r["rss_%d" % middle], r["rss_%d" % last], r["growth"], r["host_kept"],
                r["arena_%d" % last] - r["arena_%d" % middle]), flush=True)

    if not args.no_idle:
        print()
        print("Resident set around one instance's frames (MB)")
        print("| pipeline | images | size | before | rendered | idle | idle - before | pooled once idle |")
        print("|---|---|---|---|---|---|---|---|")
        for layout in [int(l) for l in args.layouts.split(",")]:
            for size in args.sizes.split(","):
                width, height = size.split("x")
                for p in pipelines:
                    if layout == 1 and p not in RESIZES:
                        continue
                    r = run(args.binary, "^BM_Idle/p:%d/w:%s/h:%s/layout:%d/" % (p, width, height, layout), last)
                    print("| %s | %s | %s | %.1f | %.1f | %.1f | %+.1f | %.1f |" % (
                        NAMES[p], LAYOUTS[layout], size, r["before"], r["rendered"], r["idle"], r["kept"],
                        r["pooled_idle"]), flush=True)


if __name__ == "__main__":
    main()
