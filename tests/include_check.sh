#!/bin/bash
# Includes run one way: a file may include headers of its own layer and of the
# layers below it, never of a layer above; the core (every layer up to app)
# includes no GUI header, neither the windows' (src/gui, src/wxbase) nor a
# toolkit's. Prints each offending line and fails when there is one.
# Usage: include_check.sh [SRC_FOLDER]   (default: src beside this script)
set -u
src=${1:-$(dirname "$0")/../src}

# The layers, lowest first. app and gui share the top: gui may use the
# controller, but app, being core, may not include the windows.
declare -A rank=(
    [support]=0 [frontend]=1 [runtime]=2 [console]=3 [engine]=4
    [builtins]=5 [tools]=6 [app]=7 [gui]=7 [wxbase]=7
)
# Outside the core: the only folders that may include toolkit headers.
declare -A gui=([gui]=1 [wxbase]=1)
# Toolkit headers, by the folder of their include path.
toolkit='^(wx|gtk|gdk|glib|X11)/'

bad=0
checked=0
while IFS= read -r -d '' file; do
    rel=${file#"$src"/}
    layer=${rel%%/*}
    if [[ -z ${rank[$layer]+x} ]]; then
        echo "$rel: folder '$layer' has no place in the layer table"
        bad=1
        continue
    fi
    checked=$((checked + 1))
    n=0
    while IFS= read -r line; do
        n=$((n + 1))
        [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
        quote=${BASH_REMATCH[1]}
        path=${BASH_REMATCH[2]}
        if [[ $path =~ $toolkit ]]; then
            if [[ -z ${gui[$layer]+x} ]]; then
                echo "$rel:$n: the core includes a toolkit header: $line"
                bad=1
            fi
            continue
        fi
        [[ $quote == '"' && $path == */* ]] || continue
        target=${path%%/*}
        [[ -n ${rank[$target]+x} ]] || continue
        if [[ -n ${gui[$target]+x} && -z ${gui[$layer]+x} ]]; then
            echo "$rel:$n: the core includes a window header: $line"
            bad=1
        elif (( rank[$target] > rank[$layer] )); then
            echo "$rel:$n: $layer includes the higher layer $target: $line"
            bad=1
        fi
    done < "$file"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)

if (( checked == 0 )); then
    echo "no sources under $src"
    exit 1
fi
if (( bad )); then
    echo "upward includes: layers run support < frontend < runtime < console < engine < builtins < tools < app/gui"
    exit 1
fi
echo "includes run one way ($checked files)"
