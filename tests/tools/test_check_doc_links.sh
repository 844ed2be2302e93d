#!/usr/bin/env bash
# Runs tools/check-doc-links.sh on small trees of its own: links between README.md, CONTRIBUTING.md
# and docs/*.md to files, folders, images and headings (as GitHub names them) pass; a link to a
# missing file, to a heading no document has, or an anchor into a file that is no document fails,
# naming the document, line and link. Links in code and links of a scheme are not followed.
source "$(dirname "$0")/cases.sh"

# tree NAME README: a tree with that README.md, a document with headings, an image and a folder.
tree() {
    mkdir -p "$dir/$1/docs/images" "$dir/$1/src"
    printf '%s' "$2" >"$dir/$1/README.md"
    printf '# The server\n\n## Its `key` list, in full\n\n## Limits\n\n## Limits\n\nBack to the [README](../README.md#kormid).\n' \
        >"$dir/$1/docs/server.md"
    : >"$dir/$1/docs/images/shot.png"
    : >"$dir/$1/run.sh"
}

good='# Kormid

![The main window](docs/images/shot.png)

See [the keys](docs/server.md#its-key-list-in-full), [the second limits](docs/server.md#limits-1),
[the sources](src/), [run](run.sh), [here](#kormid), [the site](https://example.org/#nowhere) and
[mail](mailto:someone@example.org).
In code: `[x](missing.md)`, and

```
[y](missing-too.md)
```
'
tree good "$good"
judge good 0 "$dir/good"

tree missing-file "$good"$'\nRead [testing](docs/testing.md).\n'
judge missing-file 1 "$dir/missing-file"
holds missing-file "README.md:14: docs/testing.md: no such file"

tree missing-image "${good/shot.png/main.png}"
judge missing-image 1 "$dir/missing-image"
holds missing-image "README.md:3: docs/images/main.png: no such file"

tree missing-anchor "${good/\#limits-1/\#limits-2}"
judge missing-anchor 1 "$dir/missing-anchor"
holds missing-anchor "docs/server.md#limits-2: no heading makes #limits-2"

tree own-anchor "${good/(#kormid)/(#kormidov)}"
judge own-anchor 1 "$dir/own-anchor"
holds own-anchor "README.md:6: #kormidov: no heading makes #kormidov"

tree anchor-into-a-script "${good/(run.sh)/(run.sh#top)}"
judge anchor-into-a-script 1 "$dir/anchor-into-a-script"
holds anchor-into-a-script "run.sh#top: an anchor into a file that is no document"

# A document of docs/ links back with a path of its own folder.
tree back-link "$good"
printf '# Other\n' >"$dir/back-link/README.md"
judge back-link 1 "$dir/back-link"
holds back-link "docs/server.md:9: ../README.md#kormid: no heading makes #kormid"

finish
