#!/usr/bin/env bash
# The Debian package on a clean Debian bookworm (a minbase chroot): it installs
# with apt, and then, with no environment variable set, the tool, its manual
# page, the LADSPA module on the default path, the LV2 bundle and ffmpeg's lv2
# filter all work; removing it leaves no file of its own behind, and with
# autoremove (its libraries) the root is as it was. It says the package's
# footprint on the clean root (packages and megabytes apt would install).
#   tests/packaging/fresh_install.sh DEB
# Needs root, debootstrap and the network to Debian's archive. The root comes from a cached tarball
# ($FRESH_CACHE, default ~/.cache/fresh-bookworm.tgz, made by debootstrap on the
# first run, as shared/tools/fresh-machine makes it) and apt's downloads are
# kept in ~/.cache/corvantine-apt-archives, so a later run fetches nothing.
set -uo pipefail
deb=$(realpath "${1:?usage: fresh_install.sh DEB}")
[ "$(id -u)" = 0 ] || { echo "fresh_install: needs root (a chroot)"; exit 1; }
command -v debootstrap >/dev/null || { echo "fresh_install: debootstrap is missing (scripts/setup installs it)"; exit 1; }
version=$(dpkg-deb -f "$deb" Version)

cache=${FRESH_CACHE:-$HOME/.cache/fresh-bookworm.tgz}
archives=${CORV_APT_ARCHIVES:-$HOME/.cache/corvantine-apt-archives}
root=$(mktemp -d)
cleanup() {
  for m in var/cache/apt/archives tmp sys proc dev; do umount -R -l "$root/$m" 2>/dev/null; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
fail() { echo "fresh_install: FAILED: $*"; exit 1; }

if [ ! -f "$cache" ]; then
  mkdir -p "$(dirname "$cache")"
  mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
  [ -n "$mirror" ] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null)
  echo "fresh_install: making the bookworm root (debootstrap, once)"
  debootstrap --variant=minbase bookworm "$root" $mirror >/dev/null 2>&1 || fail "debootstrap"
  tar -C "$root" -czf "$cache.part" . && mv "$cache.part" "$cache"
else
  tar -C "$root" -xzf "$cache" || fail "cannot unpack $cache"
fi
cp /etc/resolv.conf "$root/etc/" 2>/dev/null
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  rm -f "$root/etc/apt/sources.list"
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
fi
mkdir -p "$archives/partial"
mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" && mount -t sysfs sys "$root/sys" &&
  mount -t tmpfs tmp "$root/tmp" && mount --bind "$archives" "$root/var/cache/apt/archives" || fail "mounts"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }

in_root bash -c 'apt-get update -qq' >"$root/tmp/hosts.log" 2>&1 || { tail -5 "$root/tmp/hosts.log"; fail "apt-get update"; }
# The package's footprint on the clean root, as a user meets it: the packages
# apt would install with it (itself included) and the disk they take, with the
# recommended packages and without. Said, not held to a bound.
footprint() {  # footprint [APT OPTION]: "N packages, M MB"
  in_root bash -c "DEBIAN_FRONTEND=noninteractive apt-get install --assume-no $* /tmp/$(basename "$deb")" 2>/dev/null |
    awk '/newly installed/ {n = $3} /additional disk space/ {size = $4 " " $5} END {print n + 0 " packages, " size}'
}
echo "fresh_install: footprint: $(footprint); with --no-install-recommends: $(footprint --no-install-recommends)"
# The hosts the checks drive, then the file list the package must give back.
in_root bash -c 'export DEBIAN_FRONTEND=noninteractive;
  apt-get install -y -qq --no-install-recommends ffmpeg ladspa-sdk lilv-utils man-db' >"$root/tmp/hosts.log" 2>&1 ||
  { tail -5 "$root/tmp/hosts.log"; fail "apt-get could not install the hosts"; }
snapshot() {
  in_root find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp -o -path /var/cache \
    -o -path /var/lib/dpkg -o -path /var/lib/apt -o -path /var/log -o -path /var/cache/man \) -prune -o -print | sort
}
snapshot >"$root/tmp/before.txt"
grep -qx /usr/bin/ffmpeg "$root/tmp/before.txt" || fail "the file list of the root is wrong"

in_root bash -c "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/$(basename "$deb")" >"$root/tmp/install.log" 2>&1 ||
  { cat "$root/tmp/install.log"; fail "apt-get install ./$(basename "$deb")"; }

# Every check with an empty environment (only PATH, which env -i leaves unset).
got=$(in_root corvantine --version) || fail "corvantine --version"
[[ $got == "corvantine $version "* ]] || fail "corvantine --version says '$got', the package is $version"
got=$(in_root man corvantine-render 2>&1)
grep -q -- "--settings BLOCK" <<<"$got" || fail "man corvantine-render: $(head -3 <<<"$got")"
# bookworm's analyseplugin (ladspa-sdk 1.17-1+b1) looks in a folder named
# "DEFAULT_LADSPA_PATH" when LADSPA_PATH is unset, so it finds no plug-in of
# /usr/lib/ladspa by its bare name, Debian's own amp.so neither: it is given
# the module on the default path, and ffmpeg's ladspa filter, which searches
# /usr/lib/ladspa itself, finds it by name.
got=$(in_root analyseplugin /usr/lib/ladspa/corvantine.so 2>&1)
grep -q "Corvantine surround panner" <<<"$got" || fail "analyseplugin /usr/lib/ladspa/corvantine.so: $(head -5 <<<"$got")"
in_root ffmpeg -v error -f lavfi -i "sine=f=440:d=1:r=48000" -ac 2 \
  -af 'ladspa=file=corvantine:p=corvantine_pan:c=c0=0' -c:a pcm_s16le /tmp/ladspa.wav ||
  fail "ffmpeg's ladspa filter does not find corvantine on the default path"
plugins=$(in_root lv2ls)
for uri in urn:corvantine:pan urn:corvantine:pan-mono urn:corvantine:fold; do
  grep -qx "$uri" <<<"$plugins" || fail "lv2ls does not list $uri: $plugins"
done
in_root ffmpeg -v error -f lavfi -i "sine=f=440:d=1:r=48000" -ac 2 \
  -af 'lv2=p=urn\\:corvantine\\:pan:c=x=0' -c:a pcm_s16le /tmp/ltrt.wav || fail "ffmpeg's lv2 filter"
# x = 0 is the front left: Lt carries the tone, Rt is far below it (37 dB here).
level() {  # level CHANNEL: the mean level of one channel of the pair, dB
  in_root ffmpeg -v info -i /tmp/ltrt.wav -af "pan=mono|c0=c$1,volumedetect" -f null - 2>&1 |
    sed -n 's/.*mean_volume: \(-*[0-9.]*\) dB.*/\1/p'
}
lt=$(level 0) rt=$(level 1)
awk -v lt="$lt" -v rt="$rt" 'BEGIN { exit !(lt != "" && rt != "" && lt - rt > 20) }' ||
  fail "ffmpeg's lv2 filter did not pan the tone to the left: Lt $lt dB, Rt $rt dB"

in_root bash -c 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq corvantine' >/dev/null 2>&1 ||
  fail "apt-get remove corvantine"
status=$(in_root dpkg-query -W -f='${db:Status-Abbrev}' corvantine 2>/dev/null)
[ -z "$status" ] || [ "$status" = "un " ] || fail "after the removal dpkg still knows corvantine as '$status'"
snapshot >"$root/tmp/after.txt"
# What is left belongs to the libraries apt installed for it (autoremove's to
# take), not to the package; after autoremove the root is as it was.
for f in $(comm -13 "$root/tmp/before.txt" "$root/tmp/after.txt"); do
  [ -d "$root$f" ] && continue
  in_root dpkg -S "$f" >/dev/null 2>&1 || fail "the removal left $f, which no package owns"
done
in_root bash -c 'DEBIAN_FRONTEND=noninteractive apt-get autoremove -y -qq' >/dev/null 2>&1 || fail "apt-get autoremove"
snapshot >"$root/tmp/after.txt"
left=$(comm -13 "$root/tmp/before.txt" "$root/tmp/after.txt")
[ -z "$left" ] || fail "after the removal and autoremove: $left"
echo "fresh_install: corvantine $version installed, worked without environment and was removed without a trace"
