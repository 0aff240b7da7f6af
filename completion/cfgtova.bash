# bash completion for cfgtova: the options, the keys of --set and their
# yes/no values, the drives of --make-disk in the case typed, and the names
# of the template files here. Options and keys come from the program's own
# --help, so they are those of the program that is run.

# The lines of one heading ("Options", "Answers") of `$1 --help`.
_cfgtova_help_lines() {
    local prog=$1
    [[ $prog == "~/"* ]] && prog=$HOME/${prog#"~/"}
    "$prog" --help 2>/dev/null |
        awk -v heading="$2:" '$0 == heading { inside = 1; next }
                              inside && /^$/ { exit }
                              inside && /^  [^ ]/ { print }'
}

# The names NAME of the files NAME.TPL here (any letter case) that the
# program takes and that begin with $1, letter case ignored: in upper case,
# as the form shows them, or in lower case when $1 is typed so.
_cfgtova_templates() {
    local typed=$1 file stem
    local -A seen=()
    for file in *; do
        [[ -f $file && ${file,,} == *.tpl ]] || continue
        stem=${file:0:${#file}-4}
        [[ $stem =~ ^[A-Za-z0-9][A-Za-z0-9_\&\$]{0,7}$ ]] || continue
        [[ ${stem^^} == "${typed^^}"* ]] || continue
        if [[ $typed == *[a-z]* ]]; then stem=${stem,,}; else stem=${stem^^}; fi
        [[ -n ${seen[$stem]} ]] && continue
        seen[$stem]=1
        printf '%s\n' "$stem"
    done
}

_cfgtova() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local prog=${COMP_WORDS[0]} key="" line
    COMPREPLY=()

    # --set KEY=VALUE: where '=' breaks words, KEY and '=' are words of their own.
    if [[ $cur == "=" && ${COMP_WORDS[COMP_CWORD - 2]} == --set ]]; then
        key=$prev cur=""
    elif [[ $prev == "=" && ${COMP_WORDS[COMP_CWORD - 3]} == --set ]]; then
        key=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $prev == --set && $cur == *=* ]]; then
        key=${cur%%=*} cur=${cur#*=}
    fi
    if [[ -n $key ]]; then
        while IFS= read -r line; do
            read -r -a words <<<"$line"
            if [[ ${words[0]} == "$key" && $line == *"(yes or no)" ]]; then
                mapfile -t COMPREPLY < <(compgen -W "yes no" -- "$cur")
            fi
        done < <(_cfgtova_help_lines "$prog" Answers)
        return 0
    fi

    case $prev in
        --set)
            local keys=()
            while IFS= read -r line; do
                [[ $line == *"(text)" || $line == *"(number)" || $line == *"(yes or no)" ]] &&
                    read -r -a words <<<"$line" && keys+=("${words[0]}=")
            done < <(_cfgtova_help_lines "$prog" Answers)
            mapfile -t COMPREPLY < <(compgen -W "${keys[*]}" -- "$cur")
            compopt -o nospace 2>/dev/null
            return 0
            ;;
        --make-disk)
            # The program takes either case: in lower case when typed so.
            local drives="A B"
            [[ $cur == [a-z]* ]] && drives="a b"
            mapfile -t COMPREPLY < <(compgen -W "$drives" -- "$cur")
            return 0
            ;;
        --save)
            mapfile -t COMPREPLY < <(_cfgtova_templates "$cur")
            return 0
            ;;
    esac
    if [[ $cur == -* ]]; then
        local options=()
        while IFS= read -r line; do
            read -r -a words <<<"$line"
            # "--format-image[=SIZE]": the option's name
            [[ ${words[0]} == --* ]] && options+=("${words[0]%%\[*}")
        done < <(_cfgtova_help_lines "$prog" Options)
        mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "$cur")
        return 0
    fi
    mapfile -t COMPREPLY < <(_cfgtova_templates "$cur")
    return 0
}
complete -F _cfgtova cfgtova
