#!/usr/bin/env bash
# Runs the README's two commands as a new user would meet them: in a minimal
# Debian 12 root (debootstrap --variant=minbase bookworm) that has nothing
# else installed, with a clean clone of this repository's main branch.
#
#   tools/fresh-debian-check.sh [ROOT]   ROOT defaults to /var/tmp/orbay-fresh-root
#
# The root is made anew each run from the package mirror named in this
# machine's apt sources. It then starts the retail edition under xvfb-run for
# a few seconds (the first window must appear) and runs the test command to
# its end. It prints the time each step took and the first error it met.
# Needs root (debootstrap, chroot and the mounts inside the root).
#
# Run it before ending any change that adds a package, a font, a system file
# or a build step: a machine that has the package from elsewhere hides it.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
root=${1:-/var/tmp/orbay-fresh-root}
log_dir=${ORBAY_FRESH_LOGS:-/var/tmp/orbay-fresh-logs}
branch=${ORBAY_FRESH_BRANCH:-main}

[ "$(id -u)" -eq 0 ] || { echo "fresh-debian-check: run as root (debootstrap and chroot)" >&2; exit 2; }
command -v debootstrap >/dev/null || {
  echo "fresh-debian-check: debootstrap is not installed: apt-get install debootstrap" >&2
  exit 2
}

# The mirror the machine itself installs from (deb822 or one-line sources).
mirror=""
for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list; do
  [ -f "$f" ] || continue
  case "$f" in
    *.sources) mirror=$(awk '/^URIs:/ {print $2; exit}' "$f") ;;
    *) mirror=$(awk '$1 == "deb" && $0 !~ /security/ {print $2; exit}' "$f") ;;
  esac
  [ -n "$mirror" ] && break
done
mirror=${mirror:-http://deb.debian.org/debian}
security=${mirror%/debian}/debian-security

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
mount_in() {  # mount_in TYPE-OR-BIND SOURCE TARGET
  mkdir -p "$3"
  if [ "$1" = bind ]; then mount --bind "$2" "$3"; else mount -t "$1" "$2" "$3"; fi
  mounted+=("$3")
}

mkdir -p "$log_dir"
first_error() {  # first_error LOG: the first line that reads like a failure
  grep -m1 -E 'CMake Error|error:|Error:|FAILED|E: |not found|No such file|\[  FAILED  \]|Failed' "$1" || true
}
step() {  # step NAME LOG COMMAND...: runs and times one step, stops on failure
  local name=$1 log=$2
  shift 2
  local start=$SECONDS
  echo "== $name"
  if "$@" >"$log" 2>&1; then
    echo "   ok in $((SECONDS - start)) s ($log)"
  else
    local rc=$?
    echo "   FAILED (exit $rc) after $((SECONDS - start)) s ($log)"
    echo "   first error: $(first_error "$log")"
    echo "   last lines:"
    tail -n 15 "$log" | sed 's/^/     /'
    exit 1
  fi
}

if [ -e "$root" ]; then
  # A root left by a killed run may still have something mounted inside.
  { grep -o " $root/[^ ]*" /proc/mounts || true; } | sort -r | while read -r m; do umount -l "$m" || true; done
  rm -rf --one-file-system "$root"
fi

step "debootstrap minbase bookworm from $mirror" "$log_dir/debootstrap.log" \
  debootstrap --variant=minbase bookworm "$root" "$mirror"

# The same suites a freshly installed Debian 12 reads: updates and security.
rm -f "$root/etc/apt/sources.list"
cat >"$root/etc/apt/sources.list.d/debian.sources" <<EOF
Types: deb
URIs: $mirror
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: $security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

mount_in proc proc "$root/proc"
mount_in sysfs sysfs "$root/sys"
mount_in bind /dev "$root/dev"
mount_in devpts devpts "$root/dev/pts"
mount_in tmpfs tmpfs "$root/dev/shm"
mount_in tmpfs tmpfs "$root/tmp"

# A clean clone: what is committed, nothing of this work tree's build.
step "clean clone of $branch" "$log_dir/clone.log" \
  git clone --quiet --branch "$branch" --single-branch "file://$repo" "$root/root/orbay"

in_root() { chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 TERM=dumb bash -c "$1"; }

# The README's first command builds and starts the program. xvfb-run is
# installed by that command, so the start is timed separately: the window
# must have drawn its first frame and still be up after a few seconds
# (timeout's 124), never have exited on its own.
step "README run command: bash scripts/run.sh (build)" "$log_dir/run-build.log" \
  in_root 'cd /root/orbay && bash scripts/install-deps.sh && bash scripts/build.sh'
step "README run command: the program's start under xvfb-run" "$log_dir/run.log" \
  in_root 'cd /root/orbay && timeout 20 xvfb-run -a bash scripts/run.sh; rc=$?; echo "program exit: $rc";
    [ "$rc" -eq 124 ]'
grep -q '\[HOST\] first frame' "$log_dir/run.log" || {
  echo "   FAILED: the program never drew its first frame"
  echo "   first error: $(first_error "$log_dir/run.log")"
  exit 1
}
echo "   first frame drawn"

step "README test command: bash scripts/test.sh" "$log_dir/test.log" \
  in_root 'cd /root/orbay && bash scripts/test.sh'
grep -E 'tests passed|tests failed|windows:' "$log_dir/test.log" | sed 's/^/   /'
echo "fresh Debian 12 root: both README commands passed"
