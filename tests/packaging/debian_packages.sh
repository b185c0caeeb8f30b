#!/bin/sh
# The Debian packages and the service's unit, checked by Debian's and systemd's own tools.
#   debian_packages.sh security UNIT          systemd-analyze security: exposure at most 2.0
#   debian_packages.sh build BUILD_DIR DEBS   cpack -G DEB from the build tree into DEBS
#   debian_packages.sh contents DEBS VERSION  fields, files and conffiles of the three packages
#   debian_packages.sh lintian DEBS           no lintian error
#   debian_packages.sh verify DEBS            systemd-analyze verify on the unit as installed
#   debian_packages.sh scripts DEBS           the maintainer scripts in a scratch root
set -eu

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

scratch() {
    dir=$(mktemp -d "${TMPDIR:-/tmp}/nocta-packaging.XXXXXX")
    trap 'rm -rf "$dir"' EXIT
}

deb() {
    set -- "$debs"/"$1"_*.deb
    [ -f "$1" ] || fail "no package $1"
    echo "$1"
}

# ---- the unit's exposure, as systemd-analyze rates it offline -------------------------------
check_security() {
    out=$(systemd-analyze security --offline=true "$1" 2>&1) || true
    printf '%s\n' "$out" | grep '✗' || true
    line=$(printf '%s\n' "$out" | grep 'Overall exposure level') || fail "no score in: $out"
    echo "$line"
    score=$(printf '%s\n' "$line" | sed -n 's/.*: \([0-9][0-9]*\.[0-9]\) .*/\1/p')
    [ -n "$score" ] || fail "cannot read the score of: $line"
    awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }' || fail "exposure $score is above 2.0"
}

# ---- building -----------------------------------------------------------------------------
check_build() {
    rm -rf "$2"
    mkdir -p "$2"
    (cd "$1" && cpack -G DEB -B "$2" >"$2/cpack.log" 2>&1) || {
        cat "$2/cpack.log"
        fail "cpack -G DEB"
    }
    ls -l "$2"/*.deb
}

# ---- fields, files, conffiles ---------------------------------------------------------------
check_contents() {
    version="$2"
    for p in nocta noctad nocta-tools; do
        f=$(deb "$p")
        [ "$(dpkg-deb -f "$f" Package)" = "$p" ] || fail "$f: Package is not $p"
        [ "$(dpkg-deb -f "$f" Version)" = "$version" ] || fail "$p: Version is not $version"
        case "$(dpkg-deb -f "$f" Maintainer)" in
            *@localhost* | *nocta@* | "") fail "$p: Maintainer $(dpkg-deb -f "$f" Maintainer)" ;;
        esac
    done

    # package  must|never  a dependency (a word of Depends and Pre-Depends)
    while read -r p rule dependency; do
        depends=" $(dpkg-deb -f "$(deb "$p")" Depends Pre-Depends | tr -d '\n') "
        depends=$(printf '%s' "$depends" | sed 's/Depends: //g; s/[,|]/ /g')
        case "$depends" in
            *" $dependency "*) found=yes ;;
            *) found=no ;;
        esac
        if [ "$rule" = must ] && [ $found = no ]; then
            fail "$p does not depend on $dependency:$depends"
        fi
        if [ "$rule" = never ] && [ $found = yes ]; then
            fail "$p depends on $dependency:$depends"
        fi
    done <<EOF
noctad never libqt6widgets6
noctad never qt6-qpa-plugins
noctad never qt6-translations-l10n
nocta-tools never libqt6widgets6
nocta-tools never qt6-qpa-plugins
nocta-tools never qt6-translations-l10n
noctad must libqt6core6
noctad must libc6
noctad must systemd-sysusers
nocta must libqt6widgets6
nocta must qt6-qpa-plugins
nocta must qt6-translations-l10n
EOF
    # Versions from dpkg-shlibdeps, not typed by hand.
    dpkg-deb -f "$(deb noctad)" Depends | grep -q 'libqt6core6 (>= ' ||
        fail "noctad: libqt6core6 without the version dpkg-shlibdeps gives"

    # package  file: in that package and in no other
    for p in nocta noctad nocta-tools; do
        dpkg-deb -c "$(deb "$p")" | awk '{ print $6 }' | sed 's#^\./#/#' >"$dir/$p.files"
    done
    while read -r p file; do
        grep -qx "$file" "$dir/$p.files" || fail "$p has no $file"
        for other in nocta noctad nocta-tools; do
            if [ "$other" != "$p" ] && grep -qx "$file" "$dir/$other.files"; then
                fail "$file is in $other too"
            fi
        done
    done <<EOF
nocta /usr/bin/nocta
nocta /usr/share/applications/nocta.desktop
nocta /usr/share/man/man1/nocta.1.gz
nocta /usr/share/doc/nocta/copyright
noctad /usr/bin/noctad
noctad /etc/nocta/noctad.ini
noctad /usr/lib/systemd/system/noctad.service
noctad /usr/lib/sysusers.d/noctad.conf
noctad /usr/share/man/man8/noctad.8.gz
noctad /usr/share/man/man5/noctad.ini.5.gz
noctad /usr/share/noctad/noctad-rules.yml
noctad /usr/share/doc/noctad/copyright
nocta-tools /usr/bin/nocta-cli
nocta-tools /usr/bin/nocta-camsim
nocta-tools /usr/share/man/man1/nocta-cli.1.gz
nocta-tools /usr/share/man/man1/nocta-camsim.1.gz
nocta-tools /usr/share/doc/nocta-tools/copyright
EOF
    if grep -q '/etc/nocta/token' "$dir"/*.files; then
        fail "a package holds a token file"
    fi

    # Only the service's configuration is a conffile.
    for p in nocta noctad nocta-tools; do
        rm -rf "$dir/control"
        dpkg-deb -e "$(deb "$p")" "$dir/control"
        conffiles=$(cat "$dir/control/conffiles" 2>/dev/null || true)
        expected=""
        [ "$p" = noctad ] && expected=/etc/nocta/noctad.ini
        [ "$conffiles" = "$expected" ] || fail "$p: conffiles \"$conffiles\", not \"$expected\""
    done
    # ... and in it nothing is set but the HTTP address.
    dpkg-deb --fsys-tarfile "$(deb noctad)" | tar -xO ./etc/nocta/noctad.ini >"$dir/noctad.ini"
    active=$(sed 's/[[:space:]]*;.*//; /^[[:space:]]*$/d' "$dir/noctad.ini" | tr '\n' ' ')
    case "$active" in
        "[Service] Listen="*" ") ;;
        *) fail "noctad.ini sets more than Listen: $active" ;;
    esac
    [ "$(echo "$active" | wc -w)" -eq 2 ] || fail "noctad.ini sets more than Listen: $active"
}

# ---- lintian ------------------------------------------------------------------------------
check_lintian() {
    status=0
    out=$(lintian --fail-on error "$debs"/*.deb 2>&1) || status=$?
    printf '%s\n' "$out"
    [ $status -eq 0 ] || fail "lintian exit status $status"
    if printf '%s\n' "$out" | grep -q '^E: '; then
        fail "lintian errors"
    fi
}

# ---- systemd-analyze verify on the unit as the package installs it --------------------------
check_verify() {
    dpkg-deb -x "$(deb noctad)" "$dir/root"
    # The targets the unit is ordered against, and the command of ExecReload=, from this
    # system, so the root holds all that the unit names.
    cp /usr/lib/systemd/system/*.target "$dir/root/usr/lib/systemd/system/"
    ln -s usr/bin "$dir/root/bin"
    cp /bin/kill "$dir/root/usr/bin/kill"
    unit="$dir/root/usr/lib/systemd/system/noctad.service"
    status=0
    out=$(MANPATH="$dir/root/usr/share/man" systemd-analyze verify --root="$dir/root" "$unit" \
        2>&1) || status=$?
    [ $status -eq 0 ] && [ -z "$out" ] || fail "systemd-analyze verify (status $status): $out"
}

# ---- the maintainer scripts, run with DPKG_ROOT in a scratch root ---------------------------
token_re='^admin [A-Za-z0-9_-]\{43\}$'

new_root() {
    rm -rf "$root"
    mkdir -p "$root/etc"
    dpkg-deb -x "$(deb noctad)" "$root"
    cp /etc/passwd /etc/group "$root/etc/"
}

postinst() {
    DPKG_ROOT="$root" sh "$dir/control/postinst" "$@"
}

check_token_made() {
    t="$root/etc/nocta/token"
    [ -f "$t" ] || fail "$1: no token file"
    gid=$(awk -F: '$1 == "noctad" { print $3 }' "$root/etc/group")
    [ "$(stat -c '%a %u %g' "$t")" = "640 0 $gid" ] ||
        fail "$1: token is $(stat -c '%a %u %g' "$t"), not 640 0 $gid"
    grep -q "$token_re" "$t" && [ "$(wc -l <"$t")" -eq 1 ] || fail "$1: token holds $(cat "$t")"
    if ls -A "$root/etc/nocta" | grep -q '^\.token'; then
        fail "$1: a temporary token file is left"
    fi
}

check_scripts() {
    dpkg-deb -e "$(deb noctad)" "$dir/control"
    for s in postinst prerm postrm; do
        sh -n "$dir/control/$s" || fail "$s does not parse"
    done
    host_users=$(cat /etc/passwd /etc/group | cksum)
    root="$dir/root"

    # A first install: the user, in dialout, and one token 0640 root:noctad.
    new_root
    postinst configure >"$dir/out" 2>&1 || fail "postinst configure: $(cat "$dir/out")"
    grep -q '^noctad:' "$root/etc/passwd" || fail "no user noctad"
    grep -q '^dialout:.*[:,]noctad\(,\|$\)' "$root/etc/group" || fail "noctad is not in dialout"
    check_token_made "first install"
    first=$(cat "$root/etc/nocta/token")

    # An upgrade, and a reconfigure: the token and the user stay as they are.
    postinst configure 1.04 >"$dir/out" 2>&1 || fail "postinst upgrade: $(cat "$dir/out")"
    postinst configure 1.05 >"$dir/out" 2>&1 || fail "postinst again: $(cat "$dir/out")"
    [ "$(cat "$root/etc/nocta/token")" = "$first" ] || fail "the token was made again"
    [ "$(grep -c '^noctad:' "$root/etc/passwd")" -eq 1 ] || fail "user noctad twice"

    # A token file of the administrator's own, or a link, is never touched.
    while read -r kind; do
        new_root
        t="$root/etc/nocta/token"
        case "$kind" in
            file)
                printf 'mine sekrit\n' >"$t"
                chmod 0600 "$t"
                ;;
            link) ln -s /nonexistent/token "$t" ;;
            empty) : >"$t" ;;
        esac
        before=$(ls -l "$t"; cat "$t" 2>/dev/null || true)
        postinst configure >"$dir/out" 2>&1 || fail "postinst with a $kind: $(cat "$dir/out")"
        [ "$(ls -l "$t"; cat "$t" 2>/dev/null || true)" = "$before" ] || fail "the $kind changed"
    done <<EOF
file
link
empty
EOF

    # No token can be made: the postinst fails, leaves nothing behind, and the next one makes it.
    new_root
    mv "$root/usr/bin/noctad" "$root/usr/bin/noctad.real"
    printf '#!/bin/sh\nexit 1\n' >"$root/usr/bin/noctad"
    chmod 0755 "$root/usr/bin/noctad"
    if postinst configure >"$dir/out" 2>&1; then
        fail "postinst succeeded without a token"
    fi
    [ -z "$(ls -A "$root/etc/nocta" | grep token)" ] || fail "a failed token left: $(ls -A "$root/etc/nocta")"
    mv "$root/usr/bin/noctad.real" "$root/usr/bin/noctad"
    postinst configure >"$dir/out" 2>&1 || fail "postinst after a failure: $(cat "$dir/out")"
    check_token_made "after a failure"

    # Removal keeps the token; purge takes it.
    DPKG_ROOT="$root" sh "$dir/control/prerm" remove || fail "prerm remove"
    DPKG_ROOT="$root" sh "$dir/control/postrm" remove || fail "postrm remove"
    [ -f "$root/etc/nocta/token" ] || fail "remove took the token"
    DPKG_ROOT="$root" sh "$dir/control/postrm" purge || fail "postrm purge"
    [ ! -e "$root/etc/nocta/token" ] || fail "purge left the token"

    [ "$(cat /etc/passwd /etc/group | cksum)" = "$host_users" ] || fail "the host's users changed"
}

check="$1"
shift
case "$check" in
    security) check_security "$1" ;;
    build) check_build "$1" "$2" ;;
    contents) debs="$1" && scratch && check_contents "$1" "$2" ;;
    lintian) debs="$1" && check_lintian ;;
    verify) debs="$1" && scratch && check_verify ;;
    scripts)
        if [ "$(id -u)" -ne 0 ]; then
            # chown to the service's group needs root; fakeroot keeps the owners it was given.
            command -v fakeroot >/dev/null || fail "not root and no fakeroot"
            exec fakeroot -- sh "$0" scripts "$@"
        fi
        debs="$1" && scratch && check_scripts
        ;;
    *) fail "unknown check $check" ;;
esac
echo "ok: $check"
