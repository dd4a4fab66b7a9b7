#!/usr/bin/env bash
# Runs the README's commands on a fresh minimal Debian 12, the way a new machine would see
# them: builds a base system with debootstrap (minbase, with only git and ca-certificates
# added), clones the committed HEAD of a checkout into a fresh copy of it and runs, as root
# in a chroot with no stdin,
#   test:  scripts/install-deps.sh && scripts/test.sh
#   start: scripts/install-deps.sh && scripts/start.sh, on a private Xvfb inside the chroot,
#          until the window titled Sorvane shows; the window is then closed.
# Each command gets a copy of the base system of its own. Prints how long each took.
# Needs root and the network to Debian's mirror, and takes a good while (the test command
# alone tens of minutes). Not part of CI.
#
#   scripts/fresh-debian-check.sh [CHECKOUT]        (default: the checkout holding this script)
#
# Environment:
#   WORK_ROOT  folder to build the systems in; default: a new temporary folder under /var/tmp
#   KEEP=1     keep the systems afterwards (always kept when WORK_ROOT is given)
#   CHECKS     which commands to run, default "test start"
#   JOBS       parallel jobs of the builds and tests inside (scripts/lib/jobs.sh)
#   MIRROR     the Debian mirror, default http://deb.debian.org/debian
#
# Only folders inside the chroot are mounted on: a fresh proc, a read-only sysfs, a tmpfs for
# /dev holding the few device nodes a build needs, its own devpts and /dev/shm, and a tmpfs on
# /tmp. Every exit path ends the processes left inside the chroot and unmounts them all.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
checkout=$(cd "${1:-$here}" && pwd)
checks=${CHECKS:-test start}
mirror=${MIRROR:-http://deb.debian.org/debian}
# shellcheck source=scripts/lib/jobs.sh
source "$here/scripts/lib/jobs.sh"

die() {
    echo "fresh-debian-check: $*" >&2
    exit 1
}
[ "$(id -u)" -eq 0 ] || die "needs root (debootstrap, mount, chroot)"
commit=$(git -C "$checkout" rev-parse --verify HEAD) || die "$checkout is not a git checkout"
if [ -n "$(git -C "$checkout" status --porcelain --untracked-files=no)" ]; then
    echo "fresh-debian-check: $checkout has uncommitted changes; they are not checked" >&2
fi

if [ -n "${WORK_ROOT:-}" ]; then
    mkdir -p "$WORK_ROOT"
    work=$(cd "$WORK_ROOT" && pwd)
    remove_work=0
else
    work=$(mktemp -d /var/tmp/sorvane-fresh-debian.XXXXXX)
    remove_work=1
fi
[ "${KEEP:-0}" = 1 ] && remove_work=0
case "$work/" in
    / | "$checkout"/*) die "the systems cannot live in $work" ;;
esac

mounts=()  # every mount point made here, in the order made

# Mounts onto a folder inside the work folder: mount_on FOLDER MOUNT_ARGUMENTS...
mount_on() {
    local target=$1
    shift
    case "$target" in
        "$work"/*) ;;
        *) die "refusing to mount outside $work: $target" ;;
    esac
    mkdir -p "$target"
    [ ! -L "$target" ] || die "refusing to mount on a link: $target"
    mount "$@" "$target"
    mounts+=("$target")
}

# Ends every process whose root is the chroot (all of them started by this script).
end_processes_in() {
    local root=$1 link pid pids=() attempt
    for attempt in 1 2 3 4 5 6 7 8 9 10; do
        pids=()
        for link in /proc/[0-9]*/root; do
            [ "$(readlink "$link" 2>/dev/null)" = "$root" ] || continue
            pid=${link#/proc/}
            pids+=("${pid%/root}")
        done
        [ ${#pids[@]} -gt 0 ] || return 0
        if [ "$attempt" -lt 5 ]; then
            kill -TERM "${pids[@]}" 2>/dev/null || true
        else
            kill -KILL "${pids[@]}" 2>/dev/null || true
        fi
        sleep 1
    done
    echo "fresh-debian-check: processes still running in $root: ${pids[*]}" >&2
}

unmount_all() {
    local i target
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        target=${mounts[i]}
        umount "$target" 2>/dev/null || { sleep 2 && umount "$target"; } || umount -l "$target" ||
            echo "fresh-debian-check: could not unmount $target" >&2
    done
    mounts=()
}

still_mounted_under() {
    awk -v prefix="$1/" '{ if (index($5 "/", prefix) == 1) found = 1 } END { exit !found }' \
        /proc/self/mountinfo
}

# shellcheck disable=SC2317  # run by the EXIT trap
cleanup() {
    local status=$?
    trap - EXIT INT TERM HUP
    if [ -d "$work" ]; then
        for root in "$work"/*/; do
            [ -d "$root" ] && end_processes_in "$(realpath "$root")"
        done
    fi
    unmount_all
    if still_mounted_under "$work"; then
        echo "fresh-debian-check: something is still mounted under $work; left in place" >&2
    elif [ "$remove_work" = 1 ]; then
        rm -rf --one-file-system "$work"
    else
        echo "fresh-debian-check: the systems are kept in $work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Mounts what a build and an X server need inside the chroot ROOT.
mount_system() {
    local root=$1
    mount_on "$root/proc" -t proc proc
    mount_on "$root/sys" -t sysfs -o ro,nosuid,nodev,noexec sysfs
    mount_on "$root/dev" -t tmpfs -o nosuid,mode=0755,size=64m sorvane-dev
    mknod -m 666 "$root/dev/null" c 1 3
    mknod -m 666 "$root/dev/zero" c 1 5
    mknod -m 666 "$root/dev/full" c 1 7
    mknod -m 666 "$root/dev/random" c 1 8
    mknod -m 666 "$root/dev/urandom" c 1 9
    mknod -m 666 "$root/dev/tty" c 5 0
    ln -s /proc/self/fd "$root/dev/fd"
    ln -s /proc/self/fd/0 "$root/dev/stdin"
    ln -s /proc/self/fd/1 "$root/dev/stdout"
    ln -s /proc/self/fd/2 "$root/dev/stderr"
    ln -s pts/ptmx "$root/dev/ptmx"
    mount_on "$root/dev/pts" -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts
    mount_on "$root/dev/shm" -t tmpfs -o nosuid,nodev,mode=1777 sorvane-shm
    mount_on "$root/tmp" -t tmpfs -o nosuid,nodev,mode=1777 sorvane-tmp
    cp -L --remove-destination /etc/resolv.conf "$root/etc/resolv.conf"
}

# Runs a command in the background and waits for it, so that a signal to this script is
# handled at once (bash holds a trap back until a foreground command ends).
run_waiting() {
    "$@" </dev/null &
    wait "$!"
}

# Runs a bash command line as root inside ROOT, in the clone, with a clean environment.
run_in() {
    local root=$1 command=$2
    run_waiting chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb JOBS="$JOBS" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -c "cd /root/sorvane && $command"
}

if ! command -v debootstrap >/dev/null; then
    echo "--- installing debootstrap"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap ||
        { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap; }
fi

base="$work/base"
if [ ! -x "$base/usr/bin/git" ]; then
    echo "--- debootstrap into $base"
    rm -rf --one-file-system "$base"
    started=$SECONDS
    run_waiting debootstrap --variant=minbase --include=git,ca-certificates bookworm "$base" "$mirror"
    echo "--- debootstrap took $((SECONDS - started)) s"
fi

results=()
failed=0
for check in $checks; do
    root="$work/$check"
    if [ -e "$root" ]; then
        ! still_mounted_under "$root" || die "something is mounted under $root"
        rm -rf --one-file-system "$root"
    fi
    echo "=== $check: a fresh copy of the base system in $root"
    cp -a "$base" "$root"
    git clone --quiet --no-checkout "$checkout" "$root/root/sorvane"
    git -C "$root/root/sorvane" checkout --quiet --detach "$commit"
    mount_system "$root"
    status=0
    case "$check" in
        test)
            echo "=== test: scripts/install-deps.sh && scripts/test.sh (commit $commit)"
            started=$SECONDS
            run_in "$root" 'scripts/install-deps.sh && scripts/test.sh' || status=$?
            results+=("test command: exit $status after $((SECONDS - started)) s")
            ;;
        start)
            echo "=== start: scripts/install-deps.sh && scripts/start.sh (commit $commit)"
            started=$SECONDS
            run_in "$root" 'scripts/install-deps.sh' || status=$?
            installed=$((SECONDS - started))
            if [ "$status" -eq 0 ]; then
                run_in "$root" 'tests/e2e/with_xvfb.sh tests/e2e/start_and_close.sh 1800 scripts/start.sh' ||
                    status=$?
            fi
            results+=("start command: exit $status, window shown and closed after $((SECONDS - started)) s ($installed s of them installing)")
            ;;
        *) die "unknown check: $check (test, start)" ;;
    esac
    end_processes_in "$(realpath "$root")"
    unmount_all
    [ "$status" -eq 0 ] || failed=1
done

echo "=== fresh Debian 12 (commit $commit, JOBS=$JOBS)"
printf '%s\n' "${results[@]}"
exit "$failed"
