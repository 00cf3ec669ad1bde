# Sourced by the scripts in this folder and by .ci/run: package list, retries, apt installs,
# Vue's compilers for the Vue check.

# Debian's tools first: never a pyenv python3 or a pip-installed meson.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH
export DEBIAN_FRONTEND=noninteractive

# What a build and a test run need; the same names serve Debian 12 and Debian 13.
# libasan8 and libubsan1: the sanitizer runtimes of the sanitizer stage.
# shellcheck disable=SC2034  # used by the scripts that source this file
DEBS=(g++ meson ninja-build pybind11-dev python3-dev python3-mesonpy python3-pytest
      python3-pandas python3-numpy python3-yaml python3-requests python3-venv python3-pip
      pkgconf binutils libasan8 libubsan1)

retry() {   # retry CMD...: three tries, so a network hiccup does not fail the run
    local try
    for try in 1 2 3; do
        "$@" && return 0
        echo "failed (try $try of 3): $*" >&2
        ((try < 3)) && sleep $((try * 5))
    done
    return 1
}

apt_need() {   # apt_need PKG...: install the packages that are not installed yet
    local pkg missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null | grep -qx installed || missing+=("$pkg")
    done
    ((${#missing[@]})) || return 0
    echo "installing: ${missing[*]}"
    retry apt-get update -q
    retry apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Vue's compilers (tests/vue/package-lock.json pins them) go to this folder once; a later run with
# the same lockfile fetches nothing. The test kit's Vue check reads the same variable.
export LUMENKIT_NPM=${LUMENKIT_NPM:-/var/cache/lumenkit-ci/npm}

vue_compilers() {   # vue_compilers: Node.js, npm and the compilers, where missing
    # A node and an npm already there (another packaging of Node.js) are used as they are.
    command -v node >/dev/null && command -v npm >/dev/null || apt_need nodejs npm
    local vue=$root/tests/vue
    mkdir -p "$LUMENKIT_NPM"
    (
        flock 8     # shared by every clone on this machine
        if [[ -e $LUMENKIT_NPM/installed ]] && cmp -s "$vue/package-lock.json" "$LUMENKIT_NPM/package-lock.json"; then
            exit 0
        fi
        rm -f "$LUMENKIT_NPM/installed"
        cp "$vue/package.json" "$vue/package-lock.json" "$LUMENKIT_NPM/"
        echo "installing Vue's compilers into $LUMENKIT_NPM"
        # The lockfile's versions only, each checked against its integrity hash; no package's
        # install scripts run.
        retry npm ci --prefix "$LUMENKIT_NPM" --cache "$LUMENKIT_NPM/.npm" --ignore-scripts \
            --no-audit --no-fund --loglevel=error
        touch "$LUMENKIT_NPM/installed"
    ) 8>"$LUMENKIT_NPM.lock"
}
