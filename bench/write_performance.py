#!/usr/bin/python3
"""Writes docs/performance.md, its plots, and the figures in README.md, from
the benchmarks' own output in one directory, as `make bench` leaves it:

  core.json                 posfilter_core_bench, Google Benchmark's JSON
  whole-process-BYTES.json  bench/whole_process.sh, hyperfine's JSON
  sizes.json                posfilter_bench --json
  fields.json               posfilter_field_bench --json
  real-x.json               bench/real_x_fields.py --json
  threads.json              posfilter_core_bench --threads
  run.json                  this script with --record, before the benchmarks:
                            when they started, the machine and the commit;
                            and with --finish, after them: when they ended

Usage: bench/write_performance.py --record RESULTS_DIR [--quick]
       bench/write_performance.py --finish RESULTS_DIR
       bench/write_performance.py RESULTS_DIR [--quick] [--docs DIR] [--readme FILE]
--docs and --readme write the page and the README elsewhere than docs/ and
README.md of this tree: the smoke test writes them into the build tree. The
page can be written again from the copy of the results kept beside it.

Every figure on the page and in README.md's block between the bench:start
and bench:end comments is computed here from those files, so nothing is
typed by hand and the page, its plots and the README always come from the
same run. The raw files are copied beside the page, in docs/bench-output/.

The plots are drawn with matplotlib (Debian's python3-matplotlib) rather
than gnuplot: the script already reads and reshapes the JSON in Python, and
matplotlib draws from those values directly, where gnuplot would need its
own data files and a second language for the same axes and labels.
"""

import argparse
import datetime
import glob
import json
import math
import os
import platform
import re
import shutil
import subprocess
import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display
import matplotlib.pyplot as plt  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SIZES_PLOT = "bench-sizes.png"
FIELDS_PLOT = "bench-fields.png"
# What this script writes: a tree changed only there is not dirty for the
# page's header, since a run of the benchmark changes them itself.
OWN_OUTPUT = ["docs/performance.md", "docs/" + SIZES_PLOT, "docs/" + FIELDS_PLOT, "docs/bench-output", "README.md"]
BLOCK = re.compile(r"(<!-- bench:start -->\n).*?(<!-- bench:end -->)", re.S)


# --- Formatting -----------------------------------------------------------

def duration(seconds):
    """A time in the unit and precision that a reader compares by."""
    if seconds is None:
        return "–"
    if seconds < 1e-5:
        return f"{seconds * 1e6:.2f} µs"
    if seconds < 0.01:
        return f"{seconds * 1e3:.3f} ms"
    if seconds < 1:
        return f"{seconds * 1e3:.1f} ms"
    return f"{seconds:.2f} s"


def ratio(value):
    return f"{value:.2f}×"


def size_name(size):
    if size >= 1000000:
        return f"{size // 1000000} MB"
    return f"{size // 1000} KB"


def megabytes(size):
    return f"{size / 1e6:.0f} MB"


def ended_time(run):
    return datetime.datetime.fromisoformat(run["ended_at"]).strftime("%Y-%m-%d %H:%M")


def run_length(run):
    """How long the whole run took, from run.json's start and end; None when
    the run's end was not recorded."""
    if "started_at" not in run or "ended_at" not in run:
        return None
    started = datetime.datetime.fromisoformat(run["started_at"])
    ended = datetime.datetime.fromisoformat(run["ended_at"])
    minutes, seconds = divmod(round((ended - started).total_seconds()), 60)
    hours, minutes = divmod(minutes, 60)
    if hours:
        return f"{hours} h {minutes:02d} min"
    return f"{minutes} min {seconds:02d} s"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(lines)


def timed(sample):
    """A field benchmark's sample: its median, and the runs when fewer than 3."""
    cell = duration(sample["seconds"])
    if sample["runs"] < 3:
        cell += " (1 run)" if sample["runs"] == 1 else f" ({sample['runs']} runs)"
    return cell


# --- The machine and the tree -----------------------------------------------

def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def system_name():
    try:
        with open("/etc/os-release", encoding="utf-8") as release:
            for line in release:
                if line.startswith("PRETTY_NAME="):
                    return line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return platform.system()


def scratch_file_system():
    """The file system that the benchmarks' working files were on: their
    scratch directories lie in the temporary directory."""
    directory = os.environ.get("TMPDIR", "/tmp")
    result = subprocess.run(["stat", "-f", "-c", "%T", directory], capture_output=True, text=True, check=False)
    kind = result.stdout.strip() if result.returncode == 0 else "unknown"
    return f"{directory} ({kind})"


def free_page_reporting():
    """The kernel's free page reporting, where it gives freed memory back to
    a virtual machine's host: the block order and the delay, or None."""
    parameters = "/sys/module/page_reporting/parameters"
    try:
        with open(os.path.join(parameters, "page_reporting_order"), encoding="utf-8") as file:
            order = int(file.read())
        with open(os.path.join(parameters, "page_reporting_delay_ms"), encoding="utf-8") as file:
            delay = int(file.read())
    except (OSError, ValueError):
        return None
    return {"order": order, "delay_ms": delay}


def git(*arguments):
    """What git prints, or None where it fails or is not installed (a minimal system, a tarball's tree)."""
    try:
        result = subprocess.run(["git", "-C", ROOT, *arguments], capture_output=True, text=True, check=False)
    except FileNotFoundError:
        return None
    return result.stdout.strip() if result.returncode == 0 else None


def commit():
    head = git("rev-parse", "--short", "HEAD")
    if head is None:
        return "not a git checkout"
    excluded = [f":(exclude){path}" for path in OWN_OUTPUT]
    changed = git("status", "--porcelain", "--untracked-files=no", "--", ".", *excluded)
    return f"{head}, with uncommitted changes" if changed else head


# --- Reading the results ------------------------------------------------------

def load(directory, name):
    path = os.path.join(directory, name)
    with open(path, encoding="utf-8") as file:
        return json.load(file)


TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def core_medians(core):
    """{name: (seconds, repetitions)} of Google Benchmark's medians, the name
    without the options that it appends ("/repeats:9", "/real_time")."""
    medians = {}
    for run in core["benchmarks"]:
        if run.get("aggregate_name") != "median":
            continue
        parts = [part for part in run["run_name"].split("/")
                 if not re.match(r"(repeats|iterations|real_time|min_time|threads)\b", part)]
        medians["/".join(parts)] = (run["real_time"] * TIME_UNITS[run["time_unit"]], run["repetitions"])
    return medians


# --- The page's sections -------------------------------------------------------

def sizes_section(sizes, quick):
    rows = sizes["rows"]
    out = ["## The filter on each input size", "",
           f"![Time against input size, log-log]({SIZES_PLOT})", "",
           "`posfilter_bench`, the program's own harness: *RunFilter* is the filter run in process, the median of "
           "repeated runs after a warm-up; its *I/O floor* writes and reads back the same bytes of both files with "
           "no parsing, each with one system call on one thread, and again with the reads made with plain `pread` "
           "on as many threads as RunFilter reads that size with (in brackets; one below the size from which a run "
           "starts workers), the writes still one call each, as the run's are: the second *ours/floor* says how "
           "close the run comes to what this machine's reads and writes allow. *Whole process* is `posfilter_run_once` on the input file, and "
           "mawk and Python (`bench/peer.awk`, `bench/peer.py`) are whole processes too, each checked first to give "
           "posfilter's result and `t2.txt` byte for byte. Peak memory is the whole process's VmHWM.", ""]
    body = []
    for row in rows:
        body.append([size_name(row["bytes"]), duration(row["run_filter"]), duration(row["io_floor"]),
                     ratio(row["run_filter"] / row["io_floor"]),
                     f"{duration(row['io_floor_parallel'])} ({row['floor_threads']})",
                     ratio(row["run_filter"] / row["io_floor_parallel"]), duration(row["whole_process"]),
                     duration(row["mawk"]), ratio(row["mawk"] / row["whole_process"]), duration(row["python"]),
                     ratio(row["python"] / row["whole_process"]), megabytes(row["peak_bytes"]),
                     ratio(row["peak_bytes"] / row["bytes"])])
    out.append(table(["input", "RunFilter", "I/O floor, 1 thread", "ours/floor", "I/O floor, threads",
                      "ours/floor", "whole process", "mawk", "speed-up", "Python", "speed-up", "peak memory",
                      "memory/input"], body))
    by_size = {row["bytes"]: row for row in rows}
    if 1000000 in by_size and 100000000 in by_size:
        small, large = by_size[1000000], by_size[100000000]
        exponent = math.log(large["run_filter"] / small["run_filter"]) / math.log(100)
        floor = math.log(large["io_floor"] / small["io_floor"]) / math.log(100)
        out += ["", f"Growth exponent from 1 MB to 100 MB: RunFilter {exponent:.2f}, its I/O floor {floor:.2f}."]
    elif quick:
        out += ["", "A quick run stops at 10 MB, so the growth exponent to 100 MB is not given."]
    return out


def plot_sizes(sizes, path):
    rows = sorted(sizes["rows"], key=lambda row: row["bytes"])
    x = [row["bytes"] for row in rows]
    figure, axes = plt.subplots(figsize=(7, 4.5), dpi=100)
    for key, label, style in [("run_filter", "RunFilter (in process)", "o-"),
                              ("io_floor", "its I/O floor", "s--"),
                              ("whole_process", "posfilter, whole process", "D-"),
                              ("mawk", "mawk", "^-"),
                              ("python", "Python", "v-")]:
        axes.plot(x, [row[key] for row in rows], style, label=label)
    axes.set_xscale("log")
    axes.set_yscale("log")
    axes.set_xlabel("input size (bytes)")
    axes.set_ylabel("time (s), median")
    axes.set_title("Filtering a list of numbers")
    axes.grid(True, which="major", alpha=0.4)
    axes.legend()
    figure.tight_layout()
    figure.savefig(path, metadata={"Software": None})
    plt.close(figure)


def core_section(medians):
    out = ["## In process: Google Benchmark", "",
           "`posfilter_core_bench`: RunFilter against its I/O floor, on one thread and with the reads on the run's "
           "threads (as above), on three input mixes, *mixed* (positive, "
           "negative, zero, leading-zero and hexadecimal tokens with runs of spaces), *typed list* (short numbers "
           "and single spaces) and *long tokens*; the repetitions of every benchmark run interleaved in a random "
           "order, so that the machine's drift reaches RunFilter and its floor alike. Medians of wall time.", ""]
    body = []
    for name, (seconds, repetitions) in sorted(medians.items()):
        parts = name.split("/")
        if parts[0] != "RunFilter" or len(parts) != 3:
            continue
        row = [parts[1], parts[2], duration(seconds)]
        for kind in ("IoFloor/", "ParallelIoFloor/"):
            floor = medians.get(kind + "/".join(parts[1:]))
            row += [duration(floor[0]) if floor else "–", ratio(seconds / floor[0]) if floor else "–"]
        body.append(row + [repetitions])
    if body:
        out.append(table(["mix", "input", "RunFilter", "I/O floor, 1 thread", "ours/floor", "I/O floor, threads",
                          "ours/floor", "repetitions"], body))

    tokens = [[name.split("/")[1], name.split("/")[2], duration(seconds), repetitions]
              for name, (seconds, repetitions) in sorted(medians.items()) if name.startswith("TokenFilter/")]
    if tokens:
        out += ["", "The token filter alone: the writer's fast path on the line that a run reads back, its output "
                "going to /dev/null.", "", table(["mix", "input", "token filter", "repetitions"], tokens)]

    targets = [(name, seconds, repetitions) for name, (seconds, repetitions) in medians.items()
               if name.startswith("RunFilter/") and len(name.split("/")) == 4]
    if targets:
        mix, size = targets[0][0].split("/")[1:3]
        body = [[name.split("/")[3], duration(seconds), repetitions]
                for name, seconds, repetitions in sorted(targets, key=lambda target: target[1])]
        out += ["", f"RunFilter on the {mix} input at {size} with each vector target that this build has and this "
                "machine runs, forced, fastest first:", "", table(["target", "RunFilter", "repetitions"], body)]
    out += token_filter_targets(medians)
    return out


def token_filter_targets(medians):
    """The token filter on each vector target: one row per input, one column
    per target, the fastest on the largest input first."""
    runs = {}
    targets = []
    for name, (seconds, _) in medians.items():
        parts = name.split("/")
        if parts[0] != "TokenFilterOn" or len(parts) != 4:
            continue
        runs[(parts[1], parts[2])] = runs.get((parts[1], parts[2]), {}) | {parts[3]: seconds}
        if parts[3] not in targets:
            targets.append(parts[3])
    if not runs:
        return []
    largest = max(runs, key=lambda key: (int(key[1].split()[0]) * (1000000 if key[1].endswith("MB") else 1000)))
    targets.sort(key=lambda target: runs[largest].get(target, float("inf")))

    def order(key):
        mix, size = key
        return (int(size.split()[0]) * (1000000 if size.endswith("MB") else 1000), mix)

    body = [[mix, size] + [duration(times.get(target)) for target in targets]
            for (mix, size), times in sorted(runs.items(), key=lambda item: order(item[0]))]
    return ["", "The token filter alone on each vector target that this build has and this machine runs, forced, "
            "fastest first:", "",
            table(["mix", "input"] + targets, body)]


def size_bytes(name):
    """ "10 MB" as 10000000."""
    number, unit = name.split()
    return int(number) * {"KB": 1000, "MB": 1000000}[unit]


def threads_section(threads):
    """RunFilter with the line on one thread and on the worker threads."""
    medians = core_medians(threads)
    body = []
    for name, (seconds, _) in medians.items():
        parts = name.split("/")
        if parts[0] != "Threads" or parts[-1] != "workers":
            continue
        one = medians.get("/".join(parts[:-1] + ["one thread"]))
        if one is None:
            continue
        floors = [medians.get(kind + "/".join(parts[1:-1])) for kind in ("IoFloor/", "ParallelIoFloor/")]
        body.append((size_bytes(parts[2]), parts[1],
                     [parts[1], parts[2], duration(one[0]), duration(seconds), ratio(seconds / one[0])]
                     + [ratio(seconds / floor[0]) if floor else "–" for floor in floors]))
    if not body:
        return []
    body.sort(key=lambda row: (row[0], row[1]))
    return ["## Worker threads", "",
            "`posfilter_core_bench --threads`: RunFilter with the line judged on the calling thread alone and on the "
            "worker threads that a run starts by default (one for each core that the process may run on, up to a "
            "cap), from the smallest size up, to show from what size the workers pay; against the I/O floor on one "
            "thread and with its reads on the run's threads, from 10 MB up.", "",
            table(["mix", "input", "one thread", "workers", "workers/one thread", "workers/floor, 1 thread",
                   "workers/floor, threads"], [row[2] for row in body]), ""]


def whole_process_section(runs):
    out = ["## Whole process: hyperfine", "",
           "`bench/whole_process.sh`: `posfilter_run_once` on the input file against the mawk and Python peers, "
           "after a warm-up, each peer checked first to agree with posfilter byte for byte.", ""]
    body = []
    for size, results in sorted(runs.items()):
        ours = results[0]["median"]
        for result in results:
            body.append([size_name(size), result["command"], duration(result["median"]),
                         f"{duration(result['mean'])} ± {duration(result['stddev'])}",
                         duration(result["min"]), duration(result["max"]), duration(result["user"]),
                         duration(result["system"]), len(result["times"]), ratio(result["median"] / ours)])
    out.append(table(["input", "command", "median", "mean ± σ", "min", "max", "user", "system", "runs",
                      "over posfilter"], body))
    return out


FIELD_ROWS = [("typed digit at the end", "typed_at_end"), ("typed digit in the middle", "typed_in_middle"),
              ("typed digit at the start", "typed_at_start"), ("Home", "home"), ("End", "end"),
              ("Shift+Home", "shift_home"), ("one repaint", "repaint"), ("setText", "set_text"),
              ("paste (Shift+Insert)", "paste")]


def field_table(series):
    columns = series["columns"]
    header = [series["name"]] + [size_name(column["characters"]) for column in columns]

    def cells(make):
        return [make(column) if "skipped" not in column else "skipped" for column in columns]

    body = [[label] + cells(lambda column, key=key: timed(column[key])) for label, key in FIELD_ROWS]
    body.append(["memory held, per character"] + cells(lambda c: f"{c['held_bytes_per_character']:.1f} B"))
    body.append(["peak while taking the text, per character"]
                + cells(lambda c: f"{c['peak_bytes_per_character']:.1f} B"))
    body.append(["idle CPU, caret blinking"]
                + cells(lambda c: f"{c['idle_cpu_share'] * 100:.1f}% of a core "
                                  f"({c['idle_paints_per_second']:.0f} repaints/s)"))
    out = [table(header, body)]
    for column in columns:
        if "skipped" in column:
            out += ["", f"{series['name']} at {size_name(column['characters'])} skipped: {column['skipped']}."]
    return out


def scripts_table(scripts):
    """One row per script and size, the figures that layout decides."""
    keys = [("typed digit at the end", "typed_at_end"), ("in the middle", "typed_in_middle"), ("Home", "home"),
            ("End", "end"), ("one repaint", "repaint"), ("setText", "set_text")]
    body = []
    for series in scripts:
        name = series["name"].removeprefix("TEdit, ")
        for column in series["columns"]:
            if "skipped" in column:
                body.append([name, size_name(column["characters"])] + ["skipped"] * (len(keys) + 1))
                continue
            body.append([name, size_name(column["characters"])] + [timed(column[key]) for _, key in keys]
                        + [f"{column['held_bytes_per_character']:.1f} B"])
    return table(["text", "size"] + [label for label, _ in keys] + ["memory per character"], body)


def fields_section(fields):
    out = ["## The fields", "",
           f"![Keystroke and repaint against text length, log-log]({FIELDS_PLOT})", "",
           "`posfilter_field_bench`, offscreen: a field of the window's size in the window's font, shown and "
           "focused, holding pasted digits and single spaces; each figure is a median and includes the repaint "
           "that follows. Memory is the growth of resident memory by holding the text; its peak includes the "
           "copy of 2 bytes a character handed to setText. QLineEdit is Qt's own, as the fields were before; "
           "TEdit is posfilter's.", ""]
    for series in fields["fields"]:
        out += field_table(series) + [""]
    if fields["scripts"]:
        out += ["### Our field on other scripts", "",
                "TEdit holding pasted text whose layout is not that of digits, one row for each script and size.",
                "", scripts_table(fields["scripts"]), ""]
    if "long_token" in fields:
        token = fields["long_token"]
        out += ["### One long token", "",
                f"TEdit holding one token of {token['characters']:,} digits and no space; the screen reader's "
                "calls return the whole token as text.", "",
                table(["call", "time"],
                      [["wordAt, at the middle", timed(token["word_at"])],
                       ["textAtOffset, word boundary, at the middle", timed(token["accessible_word"])],
                       ["textAtOffset, line boundary, at the middle", timed(token["accessible_line"])],
                       ["Ctrl+Right from the start, with its repaint", timed(token["ctrl_right"])]]), ""]
    if fields["clicks"]:
        out += ["### The click", "",
                "Button1Click with its repaint, against RunFilter alone on the same text (nearly every token "
                "accepted, so the result is about as long as the input).", ""]
        body = []
        for click in fields["clicks"]:
            if "skipped" in click:
                body.append([size_name(click["bytes"]), timed(click["run_filter"]), "skipped: " + click["skipped"],
                             "–"])
            else:
                body.append([size_name(click["bytes"]), timed(click["run_filter"]), timed(click["click"]),
                             ratio(click["click"]["seconds"] / click["run_filter"]["seconds"])])
        out += [table(["text", "RunFilter alone", "Button1Click", "ratio"], body), ""]
        classes = {click["field_class"] for click in fields["clicks"] if "field_class" in click}
        if classes:
            out += [f"The form's fields, as built: {', '.join(sorted(classes))}.", ""]
    return out[:-1] if out[-1] == "" else out


def plot_fields(fields, path):
    figure, (keystroke, repaint) = plt.subplots(1, 2, figsize=(9, 4), dpi=100, sharey=True)
    for series, style in zip(fields["fields"], ["s-", "o-", "^-", "v-"]):
        measured = [column for column in series["columns"] if "skipped" not in column]
        x = [column["characters"] for column in measured]
        keystroke.plot(x, [column["typed_at_end"]["seconds"] for column in measured], style, label=series["name"])
        repaint.plot(x, [column["repaint"]["seconds"] for column in measured], style, label=series["name"])
    for axes, title in [(keystroke, "typed digit at the end, with its repaint"), (repaint, "one repaint")]:
        axes.set_xscale("log")
        axes.set_yscale("log")
        axes.set_xlabel("text length (characters)")
        axes.set_title(title)
        axes.grid(True, which="major", alpha=0.4)
        axes.legend()
    keystroke.set_ylabel("time (s), median")
    figure.tight_layout()
    figure.savefig(path, metadata={"Software": None})
    plt.close(figure)


def real_x_section(real_x):
    rows = real_x["rows"]
    if not rows:
        return []
    first = rows[0]
    out = ["## The fields in a real X server", "",
           f"`bench/real_x_fields.py`: the program in Xvfb with no window manager, medians of {first['runs']} "
           "runs, each in a fresh copy of the program; the key and the click go through XTEST. *t1.txt written* "
           "is until the run has written the field's text; *answers* until the window answers an X ping again, "
           "so the result field's update is counted. Idle CPU is measured over "
           f"{first['idle_seconds']} s with the caret blinking.", ""]
    body = [[size_name(row["bytes"]), duration(row["typed_written"]), duration(row["typed_answers"]),
             duration(row["pasted_written"]), duration(row["pasted_answers"]),
             f"{row['idle_cpu_share'] * 100:.1f}% of a core", megabytes(row["resident_bytes"]),
             megabytes(row["peak_bytes"])] for row in rows]
    out.append(table(["text in Edit1", "typed digit + click: t1.txt written", "answers",
                      "paste + click: t1.txt written", "answers", "idle CPU", "resident memory", "peak memory"],
                     body))
    return out + real_x_click_section(real_x.get("clicks", []))


# What the click, field to field, aims at; shown beside the figures.
CLICK_TARGET = 1.15
RESTING_TARGET = (1.1, 40e6)  # times the text, and megabytes more
PEAK_TARGET = 3.0


def real_x_click_section(clicks):
    if not clicks:
        return []
    first = clicks[0]
    out = ["", "### The click, field to field", "",
           "The same program and X server: N bytes of digits and single spaces pasted into the empty Edit1 "
           "(Shift+Insert), one click on Button1, then a second click timed from the button's press until the "
           "window answers a ping again. The click's handler runs to its end on the window's thread before that "
           "thread reads another event, so the answer comes once Edit2 shows the result; after each timed click "
           "the script checks that \"t1.txt\" holds the text and a space and \"t2.txt\" every number of it. "
           "The second click overwrites the files that the first left, as RunFilter alone overwrites its own. "
           "Each timed click and each run of RunFilter alone starts after a sync, so that the kernel's writeback "
           "of the files the run before left dirty falls into neither (without it, a gigabyte's second click "
           "waited on that writeback in some runs and not in others). "
           + ("One run" if first["runs"] == 1 else f"Medians of {first['runs']} runs")
           + ", each in a fresh copy of the program. *RunFilter alone* is "
           f"`posfilter_run_once --json` on the same text in one process, the median of {first['run_filter_runs']} "
           "runs after one to warm up. *Resting* is the program's VmRSS with the text in Edit1, before the clicks; "
           "*peak* its VmHWM over the two clicks (set back to the resident size before the first, through "
           "/proc/PID/clear_refs), the highest of the runs. The second click's result is Edit2's text already, "
           "which the program finds as it reads \"t2.txt\" back and does not hold twice. *A changed result* "
           "is a third click, after a digit typed at Edit1's start: its result differs from Edit2's text from "
           "the first number on, so Edit1's text, Edit2's old text and the new result are held at once "
           "until Edit2 takes the new one; timed and measured (its peak alone) in the same way.", ""]
    body = []
    for click in clicks:
        size = click["bytes"]
        resting, peak = click["resting_bytes"], click["peak_bytes"]
        body.append([size_name(size), duration(click["click"]), duration(click["run_filter"]),
                     ratio(click["click"] / click["run_filter"]),
                     f"{megabytes(resting)} ({resting / size:.2f} N)",
                     megabytes(RESTING_TARGET[0] * size + RESTING_TARGET[1]),
                     f"{megabytes(peak)} ({peak / size:.2f} N)", megabytes(PEAK_TARGET * size)]
                    + ([duration(click["changed_click"]), ratio(click["changed_click"] / click["run_filter"]),
                        f"{megabytes(click['changed_peak_bytes'])} ({click['changed_peak_bytes'] / size:.2f} N)"]
                       if "changed_click" in click else ["", "", ""]))
    out.append(table(["N", "click", "RunFilter alone", f"click ÷ RunFilter (aim ≤ {CLICK_TARGET:.2f}×)",
                      "resting memory", f"aim ≤ {RESTING_TARGET[0]} N + {RESTING_TARGET[1] / 1e6:.0f} MB",
                      "peak memory during the clicks", f"aim ≤ {PEAK_TARGET:.0f} N",
                      "a changed result: click", "÷ RunFilter", "its peak"], body))
    return out


# --- README.md's block -----------------------------------------------------------

def readme_block(header_date, machine, length, sizes, fields, quick, clicks=()):
    """A few sentences of headline figures, from the same run as the page."""
    rows = {row["bytes"]: row for row in sizes["rows"]}
    largest = max(rows)
    big = rows[largest]
    ten = rows.get(10000000, big)
    lines = [f"Measured by `make bench` on {header_date}, {machine}"
             + (f", in a run of {length}" if length else "")
             + (" (a quick run: fewer sizes and repetitions)" if quick else "") + ".",
             f"On {size_name(ten['bytes'])} of numbers the program as a whole process takes "
             f"{duration(ten['whole_process'])}; mawk takes {ten['mawk'] / ten['whole_process']:.1f} times as long "
             f"({duration(ten['mawk'])}) and Python {ten['python'] / ten['whole_process']:.1f} times as long "
             f"({duration(ten['python'])}).",
             f"Inside the window's process the run takes {duration(ten['run_filter'])}, "
             f"{ten['run_filter'] / ten['io_floor']:.2f} times what writing and reading back its two files alone "
             "takes."]
    if largest != ten["bytes"]:
        lines.append(f"At {size_name(largest)} the run takes {duration(big['run_filter'])}, and the whole process "
                     f"peaks at {megabytes(big['peak_bytes'])} of memory.")
    edits = {series["name"]: [c for c in series["columns"] if "skipped" not in c] for series in fields["fields"]}
    ours = edits.get("TEdit", [])
    theirs = edits.get("QLineEdit", [])
    if ours:
        longest = ours[-1]
        sentence = (f"A digit typed into a field holding {size_name(longest['characters'])} takes "
                    f"{duration(longest['typed_at_end']['seconds'])} with its repaint")
        if theirs:
            sentence += (f"; in Qt's QLineEdit holding {size_name(theirs[-1]['characters'])} it took "
                         f"{duration(theirs[-1]['typed_at_end']['seconds'])}")
        lines.append(sentence + ".")
    measured = [click for click in clicks if "click" in click]
    if measured:
        click = max(measured, key=lambda row: row["bytes"])
        lines.append(f"With {size_name(click['bytes'])} of digits in the upper field, a click from the press "
                     f"until the lower field shows the result takes {duration(click['click'])}, "
                     f"{click['click'] / click['run_filter']:.2f} times the run alone; the program holds "
                     f"{megabytes(click['resting_bytes'])} with that text in the field and at most "
                     f"{megabytes(click['peak_bytes'])} over a first and a second click"
                     + (f"; a click whose result differs from the lower field's text takes "
                        f"{duration(click['changed_click'])} and peaks at {megabytes(click['changed_peak_bytes'])}, "
                        "since both texts and the new result are held until the field takes it"
                        if "changed_click" in click else "") + ".")
    return "\n".join(lines) + "\n"


def rewrite_readme(readme, block):
    with open(readme, encoding="utf-8") as file:
        text = file.read()
    if not BLOCK.search(text):
        sys.exit(f"write_performance: {readme} has no <!-- bench:start --> ... <!-- bench:end --> block for the "
                 "figures")
    text = BLOCK.sub(lambda match: match.group(1) + block + match.group(2), text, count=1)
    with open(readme, "w", encoding="utf-8") as file:
        file.write(text)


# --- Putting it together -----------------------------------------------------------

def run_record(quick):
    """When, where and on what commit the benchmarks run, taken before they
    start, so that the page names what was measured."""
    now = datetime.datetime.now(datetime.timezone.utc)
    return {"started": now.strftime("%Y-%m-%d %H:%M"), "started_at": now.isoformat(timespec="seconds"),
            "cpu": cpu_model(), "logical_cpus": len(os.sched_getaffinity(0)), "system": system_name(),
            "kernel": platform.release(), "commit": commit(), "scratch": scratch_file_system(), "quick": quick,
            "free_page_reporting": free_page_reporting()}


def main():
    parser = argparse.ArgumentParser(description="Writes the performance page from the benchmarks' JSON.")
    parser.add_argument("results", help="the directory of the benchmarks' JSON")
    parser.add_argument("--record", action="store_true",
                        help="only write run.json into RESULTS_DIR, before the benchmarks run")
    parser.add_argument("--finish", action="store_true",
                        help="only add to RESULTS_DIR's run.json when the benchmarks ended, after they have")
    parser.add_argument("--quick", action="store_true", help="the results are of a quick run")
    parser.add_argument("--docs", default=os.path.join(ROOT, "docs"), help="where the page goes")
    parser.add_argument("--readme", default=os.path.join(ROOT, "README.md"), help="the README to update")
    options = parser.parse_args()
    results, docs = options.results, options.docs
    if options.record:
        os.makedirs(results, exist_ok=True)
        with open(os.path.join(results, "run.json"), "w", encoding="utf-8") as file:
            json.dump(run_record(options.quick), file, indent=1)
        return
    if options.finish:
        run = load(results, "run.json")
        run["ended_at"] = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")
        with open(os.path.join(results, "run.json"), "w", encoding="utf-8") as file:
            json.dump(run, file, indent=1)
        return
    # Results without a record of their run are described as of now.
    run = load(results, "run.json") if os.path.exists(os.path.join(results, "run.json")) else run_record(
        options.quick)
    quick = options.quick or run["quick"]
    page_path = os.path.join(docs, "performance.md")
    raw_dir = os.path.join(docs, "bench-output")

    core = load(results, "core.json")
    medians = core_medians(core)
    whole = {}
    for path in glob.glob(os.path.join(results, "whole-process-*.json")):
        size = int(re.search(r"whole-process-(\d+)\.json$", path).group(1))
        whole[size] = load(results, os.path.basename(path))["results"]
    sizes = load(results, "sizes.json")
    fields = load(results, "fields.json")
    real_x = load(results, "real-x.json")
    threads = load(results, "threads.json")

    machine = f"{run['cpu']}, {run['logical_cpus']} logical CPUs"
    length = run_length(run)

    os.makedirs(docs, exist_ok=True)
    plot_sizes(sizes, os.path.join(docs, SIZES_PLOT))
    plot_fields(fields, os.path.join(docs, FIELDS_PLOT))

    page = ["# How fast posfilter is", "",
            "Written by `make bench` (`bench/write_performance.py`) from the benchmarks' own output, which is kept "
            "beside this page in [bench-output/](bench-output/); nothing here is typed by hand.", "",
            f"- Date: {run['started']} UTC, when the benchmarks started"
            + (f"; they ended at {ended_time(run)} UTC, a run of {length}" if length else
               "; when they ended was not recorded"),
            f"- Machine: {machine}; {run['system']}, kernel {run['kernel']}",
            f"- Commit: {run['commit']}",
            f"- Build: release, in a build tree of its own; the working files in scratch directories under "
            f"{run['scratch']}",
            "- Load average when the benchmarks started: "
            + ", ".join(f"{load:.2f}" for load in core["context"].get("load_avg", []))]
    reporting = run.get("free_page_reporting")
    if reporting:
        page += [f"- Memory: the kernel hands freed blocks of {4 << reporting['order']} KiB back to the virtual "
                 f"machine's host after {reporting['delay_ms'] / 1000:g} s (free page reporting), and memory taken "
                 "again after that is faulted in anew: a click whose working files' pages land on such memory pays "
                 "for it, which RunFilter alone, run back to back on the pages it has just freed, seldom does."]
    if quick:
        page += ["- **Quick run** (`make bench BENCH_QUICK=1`): fewer sizes and repetitions, for working on this "
                 "page; these are not figures to quote."]
    page += [""]
    page += sizes_section(sizes, quick) + [""]
    page += core_section(medians) + [""]
    page += threads_section(threads)
    page += whole_process_section(whole) + [""]
    page += fields_section(fields) + [""]
    page += real_x_section(real_x)
    with open(page_path, "w", encoding="utf-8") as file:
        file.write("\n".join(page).rstrip("\n") + "\n")

    if not (os.path.isdir(raw_dir) and os.path.samefile(results, raw_dir)):
        shutil.rmtree(raw_dir, ignore_errors=True)
        os.makedirs(raw_dir)
        for path in sorted(glob.glob(os.path.join(results, "*.json"))):
            shutil.copy(path, raw_dir)

    written = [page_path, SIZES_PLOT, FIELDS_PLOT, "bench-output/"]
    rewrite_readme(options.readme, readme_block(run["started"].split()[0], machine, length, sizes, fields, quick,
                                                real_x.get("clicks", [])))
    written.append(options.readme + "'s figures")
    print("write_performance: wrote " + ", ".join(written))


if __name__ == "__main__":
    main()
