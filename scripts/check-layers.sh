#!/usr/bin/env bash
# The source folders form layers, bottom to top: dsp <- model <- listen <- plugin <- ui.
# A file may include only folders below its own; prints every include that
# points up or sideways and fails if there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(dsp model listen plugin ui)
status=0
for i in "${!layers[@]}"; do
    folder=${layers[$i]}
    forbidden=("${layers[@]:$((i + 1))}")
    [ ${#forbidden[@]} -eq 0 ] && continue
    pattern="^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($(IFS='|'; echo "${forbidden[*]}"))/"
    if hits=$(grep -rnE "$pattern" "$folder" --include='*.h' --include='*.cpp'); then
        echo "$folder/ may include only ${layers[*]:0:$i}; these point up:"
        echo "$hits"
        status=1
    fi
done
[ $status -eq 0 ] && echo "Every include between folders points down: ${layers[*]}"
exit $status
