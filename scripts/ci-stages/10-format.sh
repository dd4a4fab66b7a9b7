#!/usr/bin/env bash
# Every C++ file is formatted with the repository's .clang-format, and every shell script is
# free of shellcheck's warnings and errors (.shellcheckrc says where sourced files are found).
set -euo pipefail
cd "$(dirname "$0")/../.."

source scripts/lib/require_tools.sh
require_tools 10-format clang-format shellcheck

git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "format: every C++ file matches .clang-format"

# The shell scripts: those named *.sh, and the others that start with a shell's #! line.
scripts=()
while IFS= read -r -d '' file; do
    if [[ $file == *.sh ]] || head -n 1 "$file" | grep -qE '^#!.*[/ ](ba|da)?sh( |$)'; then
        scripts+=("$file")
    fi
done < <(git ls-files -z)
shellcheck -S warning "${scripts[@]}"
echo "shellcheck: ${#scripts[@]} shell scripts without warnings"
