#!/usr/bin/env bash
# One shard of a calculation per Slurm array task, in the project's folder (shared
# by the nodes, with umbracast and the data at the same paths on each):
#   tools/shard.sh --prepare december.config 64
#   job=$(sbatch --parsable --array=1-64 tools/shard.slurm)
#   sbatch --dependency=afterok:$job --wrap \
#     "build/release/src/umbracast --merge results.bin shard-*.bin"
# The merged file holds the events of one run over all the records.
#SBATCH --job-name=umbracast-shard
#SBATCH --cpus-per-task=1
#SBATCH --output=shard-%a.slurm.log
set -euo pipefail
bin=${UMBRACAST:-build/release/src/umbracast}
"$bin" "shard-${SLURM_ARRAY_TASK_ID}.config" > "shard-${SLURM_ARRAY_TASK_ID}.log"
