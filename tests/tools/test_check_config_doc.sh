#!/usr/bin/env bash
# Runs tools/check-config-doc.sh on small trees of its own: a parser of three keys in a table, one
# compared by name and two sections, against a document that explains them. A key left out, a key
# explained that the parser does not read, a section left out and a key explained again in another
# document each fail, naming the key; the whole document passes.
source "$(dirname "$0")/cases.sh"

parser='const IntKey intKeys[] = {
    { "port", &ServerConfig::port, 0, 65535 },
    { "workerThreads", &ServerConfig::workerThreads, 1, 1024 },
};
const TextKey textKeys[] = {
    { "address", &ServerConfig::address },
};
        if (section == QLatin1String("accounts")) {
        } else if (section.startsWith(QLatin1String("filter:"))) {
        } else if (section == QLatin1String("server")) {
            if (key == QLatin1String("clock")) {
'
explained='| `port` | 8080 | port |
| `workerThreads` | 16 | threads |
| `address` | `127.0.0.1` | address |
| `clock` | the system clock | a fixed date |

Section `[accounts]`: logins. Sections `[filter:NAME]`: filters.
'

# tree NAME DOCUMENT [README]: a tree whose parser is the one above, with that server document.
tree() {
    mkdir -p "$dir/$1/appserver/store" "$dir/$1/docs"
    printf '%s' "$parser" >"$dir/$1/appserver/store/ServerConfig.cpp"
    printf '%s' "$2" >"$dir/$1/docs/server.md"
    [ -z "${3:-}" ] || printf '%s' "$3" >"$dir/$1/README.md"
}

tree whole "$explained"
judge whole 0 "$dir/whole"

tree key-missing "${explained/| \`workerThreads\` | 16 | threads |$'\n'/}"
judge key-missing 1 "$dir/key-missing"
holds key-missing "the key workerThreads (appserver/store/ServerConfig.cpp:3) is not explained"
lacks key-missing "the key port"

tree named-key-missing "${explained/| \`clock\`/| clock}"
judge named-key-missing 1 "$dir/named-key-missing"
holds named-key-missing "the key clock"

tree stale-key "$explained| \`threads\` | 4 | gone |"$'\n'
judge stale-key 1 "$dir/stale-key"
holds stale-key "explains threads, which the server does not read"

tree section-missing "${explained/\`\[filter:NAME\]\`/filters}"
judge section-missing 1 "$dir/section-missing"
holds section-missing "the section [filter:…] is not explained"

tree explained-twice "$explained" "| \`port\` | 8080 | the port again |"$'\n'
judge explained-twice 1 "$dir/explained-twice"
holds explained-twice "README.md: explains port again"

tree no-keys "$explained"
printf 'nothing\n' >"$dir/no-keys/appserver/store/ServerConfig.cpp"
judge no-keys 1 "$dir/no-keys"
holds no-keys "no key found"

finish
