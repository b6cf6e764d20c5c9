# SPDX-License-Identifier: MIT
# Sourced by the build scripts: sets jobs from JOBS, or to every core.
jobs=${JOBS:-$(nproc)}
if [[ ! $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "JOBS must be a whole number of at least 1, not '$jobs'" >&2
  exit 2
fi
