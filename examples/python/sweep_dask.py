#!/usr/bin/env python3
"""The width sweep of sweep_width.py on a Dask cluster: every cross-section is one task
on a dask.distributed worker. Without --scheduler it starts a LocalCluster on this
machine; with the address of a running scheduler (dask-scheduler, dask-worker on many
machines, each with the quorl package importable) the same script runs there.

    PYTHONPATH=build/python python3 examples/python/sweep_dask.py [--scheduler ADDRESS]
        [--workers N] [--points N] [--out-dir DIR]

Writes sweep_dask.csv and sweep_dask.png (the same columns as sweep_width.py).
"""

import os
import sys
import tempfile

from dask.distributed import Client, LocalCluster

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sweep_width  # noqa: E402


def main():
    parser = sweep_width.arguments("Microstrip width sweep on a Dask cluster.")
    parser.add_argument("--scheduler", help="address of a Dask scheduler "
                                            "(default: start a LocalCluster)")
    parser.add_argument("--workers", type=int, default=None,
                        help="LocalCluster worker processes (default: Dask's choice)")
    args = parser.parse_args()
    widths = sweep_width.widths(args.points)

    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        # One thread per worker process and one computation thread per task: the
        # processes share the cores (Dask's nannies also start the workers with
        # OMP_NUM_THREADS and OPENBLAS_NUM_THREADS 1).
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None, local_directory=tempfile.gettempdir())
        client = Client(cluster)
    try:
        # The workers import sweep_width as this script does.
        client.upload_file(sweep_width.__file__)
        # threads=1: every task computes on one thread. Left at its default, each
        # solve would start a thread per core in every worker at once, so N workers run
        # N times as many threads as there are cores, and the idle ones spin waiting for
        # work: they slow each other down and the sweep takes longer than on one thread
        # per task. With one thread per task the scheduler fills the cores with tasks.
        futures = client.map(sweep_width.solve_width, widths, threads=1, pure=False)
        rows = client.gather(futures)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    os.makedirs(args.out_dir, exist_ok=True)
    csv_path = os.path.join(args.out_dir, "sweep_dask.csv")
    png_path = os.path.join(args.out_dir, "sweep_dask.png")
    sweep_width.write_csv(rows, csv_path)
    sweep_width.write_plot(rows, png_path, "Nb microstrip, h = 0.2 um, t = 0.2 um (Dask)")
    print(f"{len(rows)} widths on {len(widths)} tasks: {csv_path}, {png_path}")


if __name__ == "__main__":
    main()
