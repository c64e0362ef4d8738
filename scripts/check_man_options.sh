#!/bin/sh
# Every option a program's --help names is described in its man page:
#   check_man_options.sh PROGRAM MAN_PAGE
# (quarn-testd prints its usage for --help and exits non-zero; its text counts all the same).
set -u
program=$1; page=$2
help=$("$program" --help 2>&1)
[ -n "$help" ] || { echo "$program --help printed nothing" >&2; exit 1; }
text=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$page")
missing=""
# "--variable-name=value" heads quarn's table of values; it is no option.
for option in $(printf '%s\n' "$help" | grep -o -- '--[a-z][a-z0-9-]*' | grep -vx -- --variable-name | sort -u); do
  printf '%s\n' "$text" | grep -q -- "$option\\b" || missing="$missing $option"
done
if [ -n "$missing" ]; then
  echo "$page does not describe:$missing" >&2
  exit 1
fi
echo "$page describes every option of $(basename "$program")"
