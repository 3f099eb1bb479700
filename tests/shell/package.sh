# Sourced by smoke.sh, inside its display and bus: the Linux installation.
# `cmake --install` puts the program, the menu entry, the icons and the
# metainfo in place, and they pass their validators; the .deb made by CPack
# carries the project's version and the libraries' packages, installs with
# dpkg, starts from its menu entry's Exec line and removes without a trace.
#
# dpkg works on a throwaway root with a database of its own that starts as a
# copy of this machine's package list (so that the dependencies are checked
# against the installed packages) and runs no triggers: nothing of the
# machine changes.

package_build="$(cd "$(dirname "$VELKARO")/.." && pwd)"
pkg="$scratch/package"
mkdir -p "$pkg"
app_id=com.velkaro.app
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$package_build/CMakeCache.txt")"

# The installed tree under PREFIX (a prefix such as /usr).
installed_tree() {
    local prefix="$1" size got
    [ -x "$prefix/bin/velkaro" ] || { echo "# no $prefix/bin/velkaro"; return 1; }
    [ -f "$prefix/share/applications/$app_id.desktop" ] || { echo "# no menu entry"; return 1; }
    [ -f "$prefix/share/metainfo/$app_id.metainfo.xml" ] || { echo "# no metainfo"; return 1; }
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" ] || { echo "# no scalable icon"; return 1; }
    for size in 16 24 32 48 64 128 256; do
        got="$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png" 2>/dev/null)"
        [ "$got" = "${size}x$size" ] || { echo "# icon ${size}x$size is '$got'"; return 1; }
    done
}
quietly() { "$@" >"$pkg/last.log" 2>&1 || { sed 's/^/# /' "$pkg/last.log"; return 1; }; }

# ---- cmake --install ----------------------------------------------------------
quietly cmake --install "$package_build" --prefix "$pkg/prefix"
check "cmake --install puts the program, menu entry, icons and metainfo in place" installed_tree "$pkg/prefix"
check "the menu entry passes desktop-file-validate" \
    quietly desktop-file-validate "$pkg/prefix/share/applications/$app_id.desktop"
check "the metainfo passes appstreamcli validate" \
    quietly appstreamcli validate --no-net "$pkg/prefix/share/metainfo/$app_id.metainfo.xml"
check "the metainfo names this version" \
    grep -q "<release version=\"$version\"" "$pkg/prefix/share/metainfo/$app_id.metainfo.xml"

# ---- the .deb ---------------------------------------------------------------------
quietly cpack --config "$package_build/CPackConfig.cmake" -B "$pkg/deb"
deb="$(ls "$pkg"/deb/velkaro_*.deb 2>/dev/null | head -1)"
check "CPack makes a .deb" test -n "$deb"
deb_field() { dpkg-deb -f "$deb" "$1" 2>/dev/null; }
depends_on() {  # package names that Depends must hold
    local depends names name
    depends="$(deb_field Depends)"
    names="$(tr ',|' '\n\n' <<<"$depends" | sed -e 's/(.*)//' -e 's/ //g')"
    for name in "$@"; do
        grep -Fxq "$name" <<<"$names" || { echo "# Depends lacks $name: $depends"; return 1; }
    done
}
check "the .deb carries the project's version" test "$(deb_field Version)" = "$version-1"
# Checked as Debian checks a package: no error, and every warning either gone
# or explained in the package's own overrides.
if command -v lintian >/dev/null; then
    check "lintian finds no error and no unexplained warning in the .deb" \
        quietly lintian --fail-on error,warning --tag-display-limit 0 "$deb"
else
    check "lintian is installed (scripts/setup)" false
fi
check "the .deb depends on the packages of the libraries it links" \
    depends_on libc6 libstdc++6 libgtk-3-0 libwebkit2gtk-4.1-0 libjavascriptcoregtk-4.1-0 libayatana-appindicator3-1

root="$pkg/root"
admin="$pkg/dpkg"
mkdir -p "$root" "$admin/info" "$admin/updates" "$admin/triggers"
cp /var/lib/dpkg/status "$admin/status"
private_dpkg() { dpkg --admindir="$admin" --instdir="$root" --force-not-root --no-triggers "$@"; }
check "the .deb installs, its dependencies met by the installed packages" quietly private_dpkg -i "$deb"
check "and puts the program, menu entry, icons and metainfo under /usr" installed_tree "$root/usr"

# Started the way a desktop starts it: the menu entry's Exec line, with the
# package's bin folder first on the path.
exec_line="$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$app_id.desktop")"
cat >"$pkg/menu-entry" <<EOF
#!/bin/sh
PATH="$root/usr/bin:\$PATH"
exec $exec_line
EOF
chmod +x "$pkg/menu-entry"
check "the menu entry's Exec line names the installed program" \
    test "$(PATH="$root/usr/bin:$PATH" command -v "${exec_line%% *}")" = "$root/usr/bin/velkaro"
smoke_program="$VELKARO"
VELKARO="$pkg/menu-entry"
check "the installed program starts from its menu entry and shows its window" start_app
stop_app
check "and ends cleanly" test "$APP_RC" = 0
VELKARO="$smoke_program"

check "the .deb removes cleanly" quietly private_dpkg -r velkaro
check "leaving no file behind" test -z "$(find "$root" ! -type d | head -1)"
check "and no trace in the package database" \
    test "$(dpkg-query --admindir="$admin" -W -f='${db:Status-Status}' velkaro 2>/dev/null)" != installed
