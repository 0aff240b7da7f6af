#!/bin/sh
# The bash completion completes the options, the keys of --set (KEY=), the
# yes/no values, the drives and the template names here, with the program
# it completes for.
#   completion_test.sh <program> <completion file>
set -eu
prog=$(realpath "$1")
file=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch night.tpl NIGHT.TPL NOON.TPL Other.Tpl "two words.tpl" toolongname.tpl _bad.tpl notes.txt
mkdir folder.tpl
bash -c '
prog=$1
. "$2" || exit 1
failed=0
# expect WANT WORD...: the words of the line, the last one being completed.
expect() {
    want=$1; shift
    COMP_WORDS=("$prog" "$@"); COMP_CWORD=$#
    COMPREPLY=()
    _cfgtova
    got=""
    [ ${#COMPREPLY[@]} -eq 0 ] || got=$(printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " ")
    if [ "$got" != "$want" ]; then
        echo "completing [$*]: got [$got], want [$want]"; failed=1
    fi
}
expect "--format-image --help --make-disk --password-stdin --print --save --set --version --write-cfg " --
expect "--password-stdin --print " --p
expect "--make-disk " NIGHT --m
expect "account= area= ask-number= ask-prefix= " --set a
expect "init= " --set in
expect "" --set pass
expect "no yes " --set ask-number = ""
expect "yes " --set use-atz = y
expect "no yes " --set show-logon=
expect "" --set bbs-name = ""
expect "A B " --make-disk ""
expect "B " --make-disk B
expect "b " --make-disk b
expect "a " --make-disk a
expect "NIGHT NOON OTHER " ""
expect "night noon " n
expect "NIGHT NOON " N
expect "OTHER " --save O
expect "OTHER " --print --set user-id=bob OT
exit $failed
' sh "$prog" "$file"
echo "the completion completes options, keys, values, drives and template names"
