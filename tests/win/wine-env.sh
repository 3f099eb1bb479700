# Sourced: the Wine environment of one build tree. VELKARO_WINE_ROOT names
# the folder that holds the prefix and the scratch home; when it is unset,
# the build tree is found from the current folder (ctest runs every test in
# a folder of its build tree).
if [ -z "${VELKARO_WINE_ROOT:-}" ]; then
    dir=$(pwd)
    while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        echo "wine-env: not inside a build tree and VELKARO_WINE_ROOT unset" >&2
        exit 2
    fi
    VELKARO_WINE_ROOT="$dir/wine"
fi
export VELKARO_WINE_ROOT
export WINEPREFIX="$VELKARO_WINE_ROOT/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine links the prefix's user folders into $HOME: keep that a scratch folder.
export HOME="$VELKARO_WINE_ROOT/home"
