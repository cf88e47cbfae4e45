# Sourced by the scripts and tests that go over every class; reads cmake/classes.txt.
#   wavetrove_classes        the class names, one a line, in the table's order
#   class_inlets CLASS       its signal inlet names in order, one a line
#   class_banner CLASS       the lines the module posts when it loads
#   class_phase CLASS        the range of phase messages that keeps samples in [-1, 1]
# A class that is not in the table ends the script.
wavetrove_class_table="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../cmake" && pwd)/classes.txt"

wavetrove_classes() {
  local names
  names=$(awk '!/^#/ && NF { print $1 }' "$wavetrove_class_table")
  [ -n "$names" ] || { echo "no classes in $wavetrove_class_table" >&2; exit 1; }
  printf '%s\n' "$names"
}

_class_line() {  # class
  local line
  line=$(awk -v c="$1" '!/^#/ && $1 == c' "$wavetrove_class_table")
  [ -n "$line" ] || { echo "$1 is not a class of $wavetrove_class_table" >&2; exit 1; }
  printf '%s\n' "$line"
}

class_inlets() {  # class
  local line
  line=$(_class_line "$1") || exit 1
  awk '{ n = split($3, inlet, ","); for (i = 1; i <= n; i++) { sub(/:.*/, "", inlet[i]); print inlet[i] } }' <<<"$line"
}

class_banner() {  # class
  local line
  line=$(_class_line "$1") || exit 1
  awk '{ sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); gsub(/\\n/, "\n"); print }' <<<"$line"
}

class_phase() {  # class
  local line
  line=$(_class_line "$1") || exit 1
  awk '{ print $2 }' <<<"$line"
}
