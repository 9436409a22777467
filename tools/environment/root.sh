# shellcheck shell=bash
# The build environment of ./dev: the host itself when it has everything in packages.txt, otherwise
# a private Debian 13 root under the user's cache directory, shared by all checkouts.
# The caller sets $checkout.

cache=${XDG_CACHE_HOME:-$HOME/.cache}/zarno
root=$cache/debian-13
# Every checkout is seen at this one path inside the root, so the compiler cache serves them all.
mount_point=/zarno

say() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }
die() { printf 'dev: %s\n' "$*" >&2; exit 1; }

packages() { grep -vE '^(#|$)' "$checkout/tools/environment/packages.txt" | sort; }

host_is_ready() {
  pkg-config --exists 'gtk4 >= 4.18' 'libadwaita-1 >= 1.7' webkitgtk-6.0 2>/dev/null || return 1
  # shellcheck disable=SC2046
  ! dpkg-query -W -f '${db:Status-Status}\n' $(packages) 2>&1 | grep -qvx installed
}

install_host_tools() {
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg sudo=()
  command -v mmdebstrap >/dev/null && command -v bwrap >/dev/null && [[ -e $keyring ]] && return
  command -v apt-get >/dev/null || die "install mmdebstrap, bubblewrap and Debian's archive keyring"
  ((EUID == 0)) || sudo=(sudo)
  say "Installing mmdebstrap and bubblewrap"
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
    mmdebstrap bubblewrap debian-archive-keyring uidmap
}

# The Debian mirror that the host uses, if it uses one.
host_mirror() {
  # shellcheck disable=SC2016
  apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 'Label: Debian' 2>/dev/null | head -1
}

# Unpacks beside its final place and is renamed when whole, so an interrupted run starts afresh.
create_base_root() {
  local mirror partial=$root.partial
  mirror=$(host_mirror)
  say "Creating a private Debian 13 root in $root"
  rm -rf "$partial"
  mkdir -p "$partial"
  mmdebstrap --variant=apt --include=fakeroot --skip=output/dev \
    --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
    trixie - ${mirror:+"deb $mirror trixie main"} | tar -x -C "$partial"
  printf '#!/bin/sh\nexit 101\n' >"$partial/usr/sbin/policy-rc.d"
  chmod +x "$partial/usr/sbin/policy-rc.d"
  echo force-unsafe-io >"$partial/etc/dpkg/dpkg.cfg.d/unsafe-io"
  if ((EUID != 0)); then
    getent passwd "$EUID" >>"$partial/etc/passwd"
    getent group "$(id -g)" >>"$partial/etc/group"
  fi
  mv "$partial" "$root"
}

system_mounts=(--bind "$root" / --dev /dev --proc /proc --ro-bind /sys /sys --bind /tmp /tmp
  --ro-bind-try /etc/resolv.conf /etc/resolv.conf --ro-bind-try /etc/hosts /etc/hosts
  --setenv PATH /usr/lib/llvm-19/bin:/usr/sbin:/usr/bin --die-with-parent)

install_packages() {
  local become_root=()
  ((EUID == 0)) ||
    become_root=(--unshare-user --uid 0 --gid 0 --setenv FAKEROOTDONTTRYCHOWN 1 fakeroot)
  say "Installing the toolchain and libraries (a few minutes, once)"
  # shellcheck disable=SC2016,SC2046
  bwrap "${system_mounts[@]}" --chdir / --setenv DEBIAN_FRONTEND noninteractive \
    --setenv LC_ALL C.UTF-8 "${become_root[@]}" sh -ec '
      apt="apt-get -q -o APT::Sandbox::User=root -o Acquire::Retries=3 -o Acquire::Check-Date=false"
      dpkg --configure -a || true
      $apt update
      $apt install -y --fix-broken
      $apt install -y --no-install-recommends "$@"
      $apt clean' install $(packages) >&2
  { packages; cat "$root/.installed" 2>/dev/null || true; } | sort -u >"$root/.installed.new"
  mv "$root/.installed.new" "$root/.installed"
}

root_is_ready() {
  [[ -e $root/.installed && -z $(comm -23 <(packages) <(sort "$root/.installed")) ]]
}

prepare_root() {
  root_is_ready && command -v bwrap >/dev/null && return
  mkdir -p "$cache"
  (
    flock -n 9 || { say "Waiting for another run to finish the set-up"; flock 9; }
    install_host_tools
    [[ -d $root ]] || create_base_root
    root_is_ready || install_packages
  ) 9>"$cache/setup.lock"
}

# Replaces this process with the command, run in the checkout inside the build environment.
exec_in_environment() {
  export ZARNO_ENVIRONMENT=1 ZARNO_CHECKOUT=$checkout ZARNO_CALLER_DIR=$PWD
  export CCACHE_DIR=$cache/ccache CCACHE_MAXSIZE=20G
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  mkdir -p "$CCACHE_DIR"
  if host_is_ready; then
    # Inside the build root every checkout sits at the same place; here paths are made relative to
    # the checkout, and the build folder kept out of the hash, so that checkouts share the cache.
    export CCACHE_BASEDIR=$checkout CCACHE_NOHASHDIR=1
    cd "$checkout" || exit
    PATH=/usr/lib/llvm-19/bin:$PATH:/usr/sbin exec "$@"
  fi
  prepare_root
  local path shared=() bundle=/etc/ssl/certs/ca-certificates.crt
  for path in "$PWD" "$checkout" "$CCACHE_DIR" "${TMPDIR-}" "${XDG_RUNTIME_DIR-}" "${XAUTHORITY-}"; do
    [[ $path != /?* ]] || shared+=(--bind-try "$path" "$path")
  done
  # The host's certificate authorities, so that downloads work where the host's network needs its
  # own; not bound while packages are installed, as that may rewrite the file.
  shared+=(--ro-bind-try "$bundle" "$bundle")
  exec bwrap "${system_mounts[@]}" "${shared[@]}" --dev-bind-try /dev/dri /dev/dri \
    --bind "$checkout" "$mount_point" --chdir "$mount_point" "$@"
}
