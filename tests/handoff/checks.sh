# The checks of a shell test: each prints "ok" or "FAIL" with what it
# checks, and counts the failures in $failures. Sourced.
failures=0
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then
    echo "ok    $what"
  else
    echo "FAIL  $what"
    failures=$((failures + 1))
  fi
}

# The file holds the text (a fixed string).
holds() { grep -qF -- "$2" "$1" 2>/dev/null; }
