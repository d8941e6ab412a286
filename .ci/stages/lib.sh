# Shared by the CI stages: the job count and installing missing Debian packages.
jobs=$(nproc 2>/dev/null || echo 2)

# need_packages PKG...: installs the Debian packages given that are missing.
need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
}

# cross_target NAME: sets triple and qemu for the cross target NAME (a Debian
# architecture or its processor's name), from the table the cross toolchain
# file reads.
cross_target() {
  local name processor
  while read -r name triple processor qemu; do
    if [ "$name" = "$1" ] || [ "$processor" = "$1" ]; then return 0; fi
  done < <(grep -v '^#' cmake/cross-targets.txt)
  echo "no cross target $1 in cmake/cross-targets.txt" >&2
  return 1
}

# cross_compilers NAME...: the Debian packages of the cross compilers.
cross_compilers() {
  local triple qemu
  for t in "$@"; do
    cross_target "$t"
    echo "g++-$triple"
  done
}
