#!/usr/bin/env bash
# The cluster path on a real Slurm, on this machine: installs Debian's slurm-wlm
# and munge when missing, starts a single-node cluster of its own (munged,
# slurmctld and slurmd with their configuration, keys and state in a temporary
# folder, on ports of their own), submits tools/shard.slurm as an array of 4
# shards of the quick start's December 2023, merges them with `umbracast --merge`
# and compares with one run of the whole month: exit 0 only when the events are
# the same bytes. It stops what it started, whatever happens. Run as root.
#   tools/test-slurm.sh [shards]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
shards=${1:-4}
# The argument is checked before anything is installed or started.
[[ "$shards" =~ ^[1-9][0-9]*$ ]] || { echo "test-slurm: the number of shards must be a whole number above 0" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "test-slurm: run as root (it starts munged, slurmctld and slurmd)" >&2; exit 2; }
tools/install-deps.sh slurm data
bin=$root/build/release/src/umbracast
if [ ! -x "$bin" ]; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/release --target umbracast umbracast-stars | tail -1
fi
tools/make-data.sh >/dev/null

work=$(mktemp -d /tmp/umbracast-slurm.XXXXXX)
chmod 755 "$work"
export SLURM_CONF=$work/slurm.conf
stop() {
  scontrol shutdown >/dev/null 2>&1 || true
  for pid in "$work"/*.pid; do
    [ -s "$pid" ] && kill "$(cat "$pid")" 2>/dev/null || true
  done
  sleep 1
  rm -rf "$work"
}
trap stop EXIT

# munge: a key and a socket of its own.
mkdir -p "$work/munge"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 700 "$work/munge"
chmod 400 "$work/munge/munge.key"
socket=$work/munge/munge.socket
munged --force --key-file="$work/munge/munge.key" --socket="$socket" \
  --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munge/seed"

# One node, this machine, on free ports.
port=$((20000 + RANDOM % 20000))
host=$(hostname -s)
memory=$(awk '/MemTotal/ { printf "%d", $2 / 1024 * 0.8 }' /proc/meminfo)
mkdir -p "$work/state" "$work/spool"
cat > "$SLURM_CONF" <<CONF
ClusterName=umbracast
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
MailProg=/bin/true
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=$memory State=UNKNOWN
PartitionName=umbracast Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -f "$SLURM_CONF"
slurmd -f "$SLURM_CONF"
for _ in $(seq 60); do
  sinfo -h -o %T 2>/dev/null | grep -q idle && break
  sleep 1
done
sinfo -h -o %T | grep -q idle || { echo "test-slurm: the node did not come up" >&2; tail -20 "$work"/slurm*.log >&2; exit 1; }
echo "== a single-node Slurm is up: $(sinfo -h -o '%P %D node(s) %c CPUs %T')"

# The quick start's month, sharded and submitted as an array.
project=$work/project
mkdir -p "$project"
chmod 755 "$project"
sed "s|\.\./\.\./data/|$root/data/|" examples/quickstart/umbracast.config > "$project/umbracast.config"
cp examples/quickstart/calculation.config "$project/"
cd "$project"
UMBRACAST=$bin "$root/tools/shard.sh" --prepare calculation.config "$shards" > /dev/null
start=$(date +%s.%N)
job=$(UMBRACAST=$bin sbatch --parsable --array=1-"$shards" --chdir="$project" \
  --export=ALL,UMBRACAST="$bin" "$root/tools/shard.slurm")
echo "== submitted job $job: $shards shards of December 2023"
for _ in $(seq 1800); do
  [ -z "$(squeue -h -j "$job" 2>/dev/null)" ] && break
  sleep 1
done
[ -z "$(squeue -h -j "$job" 2>/dev/null)" ] || { echo "test-slurm: the job did not finish" >&2; exit 1; }
end=$(date +%s.%N)
for k in $(seq "$shards"); do
  [ -s "shard-$k.bin" ] || { echo "test-slurm: shard $k wrote no events" >&2; cat "shard-$k.slurm.log" "shard-$k.log" 2>/dev/null | tail -20 >&2; exit 1; }
done
"$bin" --merge merged.bin $(seq -f "shard-%g.bin" "$shards") > merge.log
single_start=$(date +%s.%N)
"$bin" calculation.config > single.log
single_end=$(date +%s.%N)
events=$("$bin" --list events-2023-12.bin | tail -1)
awk -v a="$start" -v b="$end" -v c="$single_start" -v d="$single_end" -v n="$shards" 'BEGIN {
  printf "== %d shards through Slurm: %.1f s; one run: %.1f s\n", n, b - a, d - c }'
# The same records, byte for byte, in any order (a merge keeps its inputs' order).
same_records() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
def records(path):
    data = open(path, "rb").read()
    at = 8 + struct.unpack_from("<i", data, 4)[0]
    version, count = struct.unpack_from("<ii", data, at)
    at += 8
    out = []
    for _ in range(count):
        start = at
        name_length = struct.unpack_from("<i", data, at + 4)[0]
        at += 8 + name_length + 9 * 8 + 1 + 4 + 2
        degree = struct.unpack_from("<h", data, at)[0]
        at += 2 + 3 * (degree + 1) * 8 + 3 * 8 + 4 + 9 * 8
        if version >= 2:
            at += 2 + struct.unpack_from("<H", data, at)[0]
        out.append(data[start:at])
    return sorted(out)
sys.exit(0 if records(sys.argv[1]) == records(sys.argv[2]) else 1)
PY
}
if same_records merged.bin events-2023-12.bin; then
  echo "== merged shards and the single run: the same events, byte for byte ($events)"
else
  echo "test-slurm: the merged shards differ from the single run" >&2
  exit 1
fi
