# bash completion for kovirda-data: its commands, their options, the export's formats, the
# delimiters, the encodings, and file names of the kind each argument takes.

# The formats export writes, the first its default; a format's name is its files' ending.
_kovirda_data_export_formats=(csv jsonl xlsx ods vcf)
# The encodings of CSV, the first the default.
_kovirda_data_encodings=(utf-8 windows-1250)
# The versions of vCard export writes, the first the default.
_kovirda_data_vcard_versions=(3.0 4.0)
# The endings of the files import and replace read, which are also the formats they take.
_kovirda_data_import_endings=(csv xlsx ods vcf)
# The ending of the record file (adatok.dat).
_kovirda_data_file_endings=(dat)
# Delimiters offered, as shell words: a comma, a semicolon and a tab.
_kovirda_data_delimiters=(, "';'" "\$'\\t'")

# Completes file names with one of the endings given (in either case), and folders.
_kovirda_data_files()
{
    local pattern
    printf -v pattern '%s|' "$@"
    _filedir "@(${pattern%|})"
}

# Completes the shell words in the arguments that start with what is typed.
_kovirda_data_words()
{
    local word
    for word; do
        [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
    done
    return 0
}

_kovirda_data()
{
    local cur prev words cword
    # "=" stays inside a word: "--format=j" is completed here as one.
    _get_comp_words_by_ref -n =: cur prev words cword
    COMPREPLY=()

    local command=${words[1]-}
    if ((cword == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '--help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'export import replace undo check find' -- "$cur"))
        fi
        return 0
    fi

    local options least_files
    case $command in
        export) options='--output --format --delimiter --encoding --bom --vcard-version --with-salary --file --help' ;;
        import) options='--format --delimiter --encoding --columns --no-header --skip-lines --strict --skip-refused --skip-duplicates --file --help' ;;
        replace) options='--format --delimiter --encoding --columns --no-header --skip-lines --strict --allow-removal --dry-run --with-salary --file --help' ;;
        undo | check | find) options='--file --help' ;;
        *) return 0 ;;  # --help, --version or an unknown command: nothing follows
    esac

    # What has been given before the word being completed: the options, the export's format,
    # how many files, and whether "--" ended the options.
    local format=${_kovirda_data_export_formats[0]} given=() files=0 ended= i word
    for ((i = 2; i < cword; i++)); do
        word=${words[i]}
        case $word in
            '>' | '>>' | '>|' | '<' | '&>' | '&>>' | '<>')
                ((i++)) ;;  # a redirection and its file
            --format | --delimiter | --encoding | --output | --columns | --skip-lines | --vcard-version | --file)
                if [[ -z $ended ]]; then
                    given+=("$word")
                    ((i + 1 < cword)) && [[ $word == --format ]] && format=${words[i + 1]}
                    ((i++))
                else
                    ((files++))
                fi ;;
            --format=* | --delimiter=* | --encoding=* | --output=* | --columns=* | --skip-lines=* | --vcard-version=* | --file=*)
                if [[ -z $ended ]]; then
                    given+=("${word%%=*}")
                    [[ $word == --format=* ]] && format=${word#--format=}
                else
                    ((files++))
                fi ;;
            --bom | --strict | --skip-refused | --skip-duplicates | --with-salary | --dry-run | --no-header | --allow-removal)
                if [[ -z $ended ]]; then given+=("$word"); else ((files++)); fi ;;
            --)
                if [[ -z $ended ]]; then ended=1; else ((files++)); fi ;;
            -?*)
                [[ -n $ended ]] && ((files++)) ;;
            *)
                ((files++)) ;;
        esac
    done

    # The file a redirection names: export's output in the format chosen, import's CSV input.
    case $prev in
        '>' | '>>' | '>|' | '&>' | '&>>')
            if [[ $command == export ]]; then
                _kovirda_data_files "$format"
            else
                _filedir
            fi
            return 0 ;;
        '<')
            if [[ $command == import || $command == replace ]]; then
                _kovirda_data_files "${_kovirda_data_import_endings[@]}"
            else
                _filedir
            fi
            return 0 ;;
    esac

    # An option's value, given as the next word or after "=".
    if [[ -z $ended ]]; then
        case $prev in
            --format)
                if [[ $command == export ]]; then
                    COMPREPLY=($(compgen -W "${_kovirda_data_export_formats[*]}" -- "$cur"))
                else
                    COMPREPLY=($(compgen -W "${_kovirda_data_import_endings[*]}" -- "$cur"))
                fi
                return 0 ;;
            --output)
                _kovirda_data_files "${_kovirda_data_export_formats[@]}"
                return 0 ;;
            --delimiter)
                _kovirda_data_words "${_kovirda_data_delimiters[@]}"
                return 0 ;;
            --encoding)
                COMPREPLY=($(compgen -W "${_kovirda_data_encodings[*]}" -- "$cur"))
                return 0 ;;
            --columns | --skip-lines)
                return 0 ;;  # the names of the user's own file, a count
            --vcard-version)
                COMPREPLY=($(compgen -W "${_kovirda_data_vcard_versions[*]}" -- "$cur"))
                return 0 ;;
            --file)
                _kovirda_data_files "${_kovirda_data_file_endings[@]}"
                return 0 ;;
        esac
        case $cur in
            --output=*)
                # Its file as after "--output ": completed without the option, which is put back.
                cur=${cur#--output=}
                _kovirda_data_files "${_kovirda_data_export_formats[@]}"
                COMPREPLY=("${COMPREPLY[@]/#/--output=}")
                return 0 ;;
            --format=*)
                local formats=("${_kovirda_data_export_formats[@]}")
                [[ $command == import || $command == replace ]] && formats=("${_kovirda_data_import_endings[@]}")
                COMPREPLY=($(compgen -P --format= -W "${formats[*]}" -- "${cur#--format=}"))
                return 0 ;;
            --encoding=*)
                COMPREPLY=($(compgen -P --encoding= -W "${_kovirda_data_encodings[*]}" -- "${cur#--encoding=}"))
                return 0 ;;
            --vcard-version=*)
                COMPREPLY=($(compgen -P --vcard-version= -W "${_kovirda_data_vcard_versions[*]}" -- "${cur#--vcard-version=}"))
                return 0 ;;
            --file=*)
                cur=${cur#--file=}
                _kovirda_data_files "${_kovirda_data_file_endings[@]}"
                COMPREPLY=("${COMPREPLY[@]/#/--file=}")
                return 0 ;;
            --columns=*)
                return 0 ;;
            --delimiter=*)
                local value=${cur#--delimiter=} delimiter
                for delimiter in "${_kovirda_data_delimiters[@]}"; do
                    [[ $delimiter == "$value"* ]] && COMPREPLY+=("--delimiter=$delimiter")
                done
                return 0 ;;
            -*)
                # Each option once.
                local option
                for option in $options; do
                    [[ " ${given[*]} " == *" $option "* ]] || COMPREPLY+=("$option")
                done
                COMPREPLY=($(compgen -W "${COMPREPLY[*]}" -- "$cur"))
                # A lone "-" is the standard input of import and replace.
                [[ $command:$files:$cur == import:0:- || $command:$files:$cur == replace:0:- ]] && COMPREPLY+=(-)
                return 0 ;;
        esac
    fi

    # The files, in their order: the rows of import and replace ("-" for standard input), then
    # the record file; find's first word, which is the user's own, then the record file, unless
    # --file named it.
    [[ " ${given[*]} " == *" --file "* ]] && return 0
    case $command:$files in
        import:0 | replace:0)
            _kovirda_data_files "${_kovirda_data_import_endings[@]}" ;;
        export:0 | check:0 | undo:0 | import:1 | replace:1 | find:1)
            _kovirda_data_files "${_kovirda_data_file_endings[@]}" ;;
    esac
    return 0
} &&
    complete -F _kovirda_data kovirda-data
