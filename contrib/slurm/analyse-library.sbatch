#!/bin/bash
# One task of a Slurm job array that analyses a music library: task K of N takes shard K/N of
# the sorted input list, so the N tasks together analyse every song once. One task per
# shard, not per song: a song takes well under a second, and schedulers want tasks of
# minutes (see docs/CATALOGUE.md for choosing N).
#
#   sbatch --array=0-(N-1) [--cpus-per-task=C] contrib/slurm/analyse-library.sbatch LIST ROOT DIR
#
# LIST  the songs, one path per line (e.g. find ROOT -type f -name '*.mp3' > LIST); or, for
#       very large catalogues, one list per task: a LIST with %a (as in sbatch --output)
#       names task K's own list, which that task analyses whole, so that no task reads
#       the whole catalogue's list (see docs/CATALOGUE.md)
# ROOT  the folder the songs lie below: ROOT/a/b/song.mp3 gets DIR/a/b/song.mp3.mmdf.json
# DIR   the output folder (on storage every node sees); task K writes DIR/manifest-K.jsonl
#
# Each task skips what is up to date, so a failed or cancelled array is simply submitted
# again. Afterwards one manifest and the counts:
#   musicanalyse --merge-manifests -o DIR/manifest.jsonl DIR/manifest-*.jsonl
# MUSICANALYSE names the program when it is not musicanalyse on the PATH.
#SBATCH --job-name=musicanalyse
#SBATCH --cpus-per-task=1
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: sbatch --array=0-(N-1) $0 LIST ROOT DIR" >&2
  exit 2
fi
list=$1 root=$2 out=$3
# A task's standard input is empty: "-" would read nothing, and every task would succeed
# having done nothing.
if [ "$list" = - ]; then
  echo "$0: LIST must name a file; a task's standard input holds no list" >&2
  exit 2
fi

if [ -z "${SLURM_ARRAY_TASK_ID:-}" ] || [ -z "${SLURM_ARRAY_TASK_COUNT:-}" ]; then
  echo "$0: not a task of a job array; submit with sbatch --array=0-(N-1)" >&2
  exit 2
fi
# The shard index is the task id, so the ids must be 0 to N-1 with nothing left out.
if [ "${SLURM_ARRAY_TASK_MIN:-0}" != 0 ] ||
   [ "${SLURM_ARRAY_TASK_MAX:-}" != $((SLURM_ARRAY_TASK_COUNT - 1)) ]; then
  echo "$0: the array must be --array=0-(N-1) (got ${SLURM_ARRAY_TASK_MIN:-?}-${SLURM_ARRAY_TASK_MAX:-?} for $SLURM_ARRAY_TASK_COUNT tasks)" >&2
  exit 2
fi

shard="$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT"
if [[ $list == *%a* ]]; then
  list=${list//%a/$SLURM_ARRAY_TASK_ID}
  shard=0/1
fi

# Paths are given as --option=PATH (and after -- to mkdir), so that one starting with "-" is
# never read as an option. No progress bar in the task's log, but its summary (the counts).
mkdir -p -- "$out"
exec "${MUSICANALYSE:-musicanalyse}" --no-progress \
  --files-from="$list" \
  --shard="$shard" \
  --manifest="$out/manifest-$SLURM_ARRAY_TASK_ID.jsonl" \
  --output="$out/" --keep-tree="$root" \
  -j "${SLURM_CPUS_PER_TASK:-1}" \
  --skip-up-to-date
