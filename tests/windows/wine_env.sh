# shellcheck shell=bash
# Sourced by the Windows stage and the Windows end-to-end test: the environment and the prefix
# that Sorvane's Windows programs run in under Wine. The caller sets HOME and WINEPREFIX to
# folders of its own first.

export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs .NET or HTML, and asking for them costs time.
export WINEDLLOVERRIDES="mscoree=;mshtml="
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_DOCUMENTS_DIR WINEPATH QT_PLUGIN_PATH QT_QPA_PLATFORM
# Wine names Unix files in the locale's character set: only UTF-8 holds every name the tests
# use, as NTFS does on Windows.
export LC_ALL=C.UTF-8

# wine_prepare_prefix LOG: creates the prefix and leaves its server running, so that later
# programs start at once and no helper process of the prefix holds a caller's output open.
wine_prepare_prefix() {
    local log=$1
    mkdir -p "$WINEPREFIX"
    timeout 60 wineserver -p
    timeout 180 wineboot -i >"$log" 2>&1 </dev/null || {
        cat "$log" >&2
        return 1
    }
    # Windows has the fonts "Segoe UI Emoji" and "Segoe UI Symbol"; a fresh prefix has not, and
    # Qt's font fallback for the moon on the theme button then crashes in its GDI font engine.
    # Wine maps the two names to Symbola (fonts-symbola), which has both the moon and the sun.
    local name
    for name in "Segoe UI Emoji" "Segoe UI Symbol"; do
        timeout 60 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' \
            /v "$name" /t REG_SZ /d Symbola /f >>"$log" 2>&1 </dev/null || {
            cat "$log" >&2
            return 1
        }
    done
}

# wine_path_list DIR...: the Unix folders as one Windows search path (Z:\...;Z:\...).
wine_path_list() {
    local dir list=
    for dir in "$@"; do
        dir=$(cd "$dir" && pwd -P)
        list+="${list:+;}Z:${dir//\//\\}"
    done
    printf '%s' "$list"
}
