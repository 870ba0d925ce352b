#!/usr/bin/env bash
# Completes kovirda-data command lines as bash does when Tab is pressed, in a folder holding files
# of each kind, and compares what is offered with what should be.
#
# Usage: completion_test.sh COMPLETION_FILE
set -uo pipefail
completion=$(realpath "${1:?the completion file}")
bash_completion=/usr/share/bash-completion/bash_completion
[[ -r $bash_completion ]] || { echo "bash-completion is not installed ($bash_completion)"; exit 1; }
# bash-completion's own start-up, as an interactive shell runs it.
# shellcheck source=/dev/null
source "$bash_completion"
# shellcheck source=/dev/null
source "$completion"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir exports 'old data'
touch adatok.dat backup.dat people.csv 'two words.csv' SHOUT.CSV rows.jsonl notes.txt \
      sheet.xlsx contacts.vcf 'old data/adatok.dat' exports/2026.dat exports/2026.csv

passed=0 failed=0
# completes LINE -- WORD...: Tab pressed at the end of LINE offers exactly WORD... (in any order).
completes()
{
    local line=$1
    shift 2
    # Words as bash splits the line: at blanks but escaped ones, and around "=" and ">" (in
    # COMP_WORDBREAKS).
    local spaced=${line//\\ /$'\1'} word
    spaced=${spaced//=/ = }
    spaced=${spaced//>/ > }
    COMP_WORDS=()
    for word in $spaced; do
        COMP_WORDS+=("${word//$'\1'/\\ }")
    done
    [[ $line == *' ' ]] && COMP_WORDS+=('')
    [[ $line == *'=' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _kovirda_data kovirda-data "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got expected
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort)
    expected=$(printf '%s\n' "$@" | LC_ALL=C sort)
    if [[ $got == "$expected" ]]; then
        ((passed++))
    else
        ((failed++))
        printf 'FAIL: "%s" offered:\n%s\n  expected:\n%s\n' "$line" "$got" "$expected"
    fi
}

# The commands, and the options that stand instead of one.
completes 'kovirda-data ' -- export import replace undo check find
completes 'kovirda-data f' -- find
completes 'kovirda-data ex' -- export
completes 'kovirda-data -' -- --help --version
completes 'kovirda-data --v' -- --version
completes 'kovirda-data --version ' --

# Each command's options, each offered once.
completes 'kovirda-data export -' -- --output --format --delimiter --encoding --bom --vcard-version --with-salary --file --help
completes 'kovirda-data export --format csv --bom -' -- --output --delimiter --encoding --vcard-version --with-salary --file --help
completes 'kovirda-data export --format=jsonl --d' -- --delimiter
completes 'kovirda-data import -' -- --format --delimiter --encoding --columns --no-header --skip-lines --strict --skip-refused --skip-duplicates --file --help -
completes 'kovirda-data import --strict people.csv -' -- --format --delimiter --encoding --columns --no-header --skip-lines --skip-refused --skip-duplicates --file --help
completes 'kovirda-data import --no-header --columns 1=Név -' -- --format --delimiter --encoding --skip-lines --strict --skip-refused --skip-duplicates --file --help -
completes 'kovirda-data import --no' -- --no-header
completes 'kovirda-data import --skip-d' -- --skip-duplicates
completes 'kovirda-data import --skip-l' -- --skip-lines
completes 'kovirda-data replace --skip-lines ' --
completes 'kovirda-data replace -' -- --format --delimiter --encoding --columns --no-header --skip-lines --strict --allow-removal --dry-run --with-salary --file --help -
completes 'kovirda-data replace --dry-run people.csv -' -- --format --delimiter --encoding --columns --no-header --skip-lines --strict --allow-removal --with-salary --file --help
completes 'kovirda-data undo -' -- --file --help
completes 'kovirda-data replace --format=' -- --format=csv --format=xlsx --format=ods --format=vcf
completes 'kovirda-data check -' -- --file --help
completes 'kovirda-data check --fo' --
completes 'kovirda-data find -' -- --file --help
completes 'kovirda-data export --format vcf --with-salary -' -- --output --delimiter --encoding --bom --vcard-version --file --help

# The export's formats, after a blank or after "=".
completes 'kovirda-data export --format ' -- csv jsonl xlsx ods vcf
completes 'kovirda-data import --format ' -- csv xlsx ods vcf
completes 'kovirda-data export --format v' -- vcf
completes 'kovirda-data export --format j' -- jsonl
completes 'kovirda-data export --format=' -- --format=csv --format=jsonl --format=xlsx --format=ods --format=vcf
completes 'kovirda-data export --format=c' -- --format=csv
completes 'kovirda-data export --encoding ' -- utf-8 windows-1250
completes 'kovirda-data export --vcard-version ' -- 3.0 4.0
completes 'kovirda-data export --vcard-version=4' -- --vcard-version=4.0
completes 'kovirda-data import --encoding=w' -- --encoding=windows-1250

# Export's output file: a file of any format it writes, and folders.
completes 'kovirda-data export --output ' -- people.csv 'two words.csv' SHOUT.CSV rows.jsonl sheet.xlsx contacts.vcf exports 'old data'
completes 'kovirda-data export --output people.xlsx ' -- adatok.dat backup.dat exports 'old data'
completes 'kovirda-data export --output=' -- --output=people.csv '--output=two words.csv' --output=SHOUT.CSV --output=rows.jsonl --output=sheet.xlsx --output=contacts.vcf --output=exports '--output=old data'
completes 'kovirda-data export --output=sh' -- --output=sheet.xlsx

# The delimiters, quoted as the shell needs them: a comma, a semicolon, a tab.
completes 'kovirda-data export --delimiter ' -- , "';'" "\$'\\t'"
completes 'kovirda-data import --delimiter ' -- , "';'" "\$'\\t'"
completes "kovirda-data import --delimiter '" -- "';'"
completes 'kovirda-data import --delimiter=' -- --delimiter=, "--delimiter=';'" "--delimiter=\$'\\t'"

# The record file: .dat files and folders, whatever options came first.
completes 'kovirda-data check ' -- adatok.dat backup.dat exports 'old data'
completes 'kovirda-data check b' -- backup.dat
completes 'kovirda-data check old' -- 'old data'
completes 'kovirda-data check exports/' -- exports/2026.dat
completes 'kovirda-data export ' -- adatok.dat backup.dat exports 'old data'
completes "kovirda-data export --format jsonl --delimiter ';' " -- adatok.dat backup.dat exports 'old data'
completes 'kovirda-data export -- ' -- adatok.dat backup.dat exports 'old data'
completes 'kovirda-data check adatok.dat ' --
completes 'kovirda-data export adatok.dat ' --

# Import: first the CSV or workbook to read (in either case), then the record file.
completes 'kovirda-data import ' -- people.csv 'two words.csv' SHOUT.CSV sheet.xlsx contacts.vcf exports 'old data'
completes 'kovirda-data import t' -- 'two words.csv'
completes "kovirda-data import --delimiter ';' " -- people.csv 'two words.csv' SHOUT.CSV sheet.xlsx contacts.vcf exports 'old data'
completes 'kovirda-data import people.csv ' -- adatok.dat backup.dat exports 'old data'
completes 'kovirda-data import - ' -- adatok.dat backup.dat exports 'old data'
completes "kovirda-data import --delimiter=';' people.csv a" -- adatok.dat
completes 'kovirda-data import people.csv backup.dat ' --
completes 'kovirda-data replace ' -- people.csv 'two words.csv' SHOUT.CSV sheet.xlsx contacts.vcf exports 'old data'
completes 'kovirda-data replace --dry-run people.csv ' -- adatok.dat backup.dat exports 'old data'
completes 'kovirda-data undo ' -- adatok.dat backup.dat exports 'old data'
completes 'kovirda-data replace people.csv backup.dat ' --
completes 'kovirda-data replace < ' -- people.csv 'two words.csv' SHOUT.CSV sheet.xlsx contacts.vcf exports 'old data'

# Find: its text is the user's own; then the record file.
completes 'kovirda-data find ' --
completes 'kovirda-data find kovács ' -- adatok.dat backup.dat exports 'old data'
completes 'kovirda-data find -- -12 b' -- backup.dat
completes 'kovirda-data find kovács adatok.dat ' --
completes 'kovirda-data find --file ' -- adatok.dat backup.dat exports 'old data'
completes 'kovirda-data find --file=b' -- --file=backup.dat
completes 'kovirda-data find --file backup.dat kovács ' --

# Redirections: the export's output in the format chosen, import's CSV from standard input.
completes 'kovirda-data export > ' -- people.csv 'two words.csv' SHOUT.CSV exports 'old data'
completes 'kovirda-data export --format jsonl > ' -- rows.jsonl exports 'old data'
completes 'kovirda-data export --format vcf > ' -- contacts.vcf exports 'old data'
completes 'kovirda-data export --format=jsonl adatok.dat > r' -- rows.jsonl
completes 'kovirda-data export > out.csv ' -- adatok.dat backup.dat exports 'old data'
completes 'kovirda-data import - adatok.dat < ' -- people.csv 'two words.csv' SHOUT.CSV sheet.xlsx contacts.vcf exports 'old data'

echo "$passed passed, $failed failed"
((failed == 0))
