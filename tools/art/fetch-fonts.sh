#!/bin/sh
# Puts the Montserrat weights the pictures are lettered with into tools/art/cache/fonts
# (from the npm package @expo-google-fonts/montserrat, SIL Open Font License).
set -e
here=$(cd "$(dirname "$0")" && pwd)
dest=$here/cache/fonts
tmp=$(mktemp -d)
mkdir -p "$dest"
(cd "$tmp" && npm pack @expo-google-fonts/montserrat > /dev/null && tar xzf ./*.tgz)
for w in 300Light 400Regular 500Medium 600SemiBold 700Bold 800ExtraBold 900Black; do
    cp "$tmp/package/$w/Montserrat_$w.ttf" "$dest/"
done
cp "$tmp/package/LICENSE_FONT" "$dest/" 2>/dev/null || true
rm -rf "$tmp"
