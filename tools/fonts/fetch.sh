#!/usr/bin/env bash
# Puts the application's fonts and their licences into assets/fonts/, from the npm packages named
# below at pinned versions. The text fonts are TrueType files: the toolkit's text shaping reads no
# WOFF2, so a WOFF2 file kept under a .ttf name is unpacked on the way (woff2_decompress). Runs again
# only when the list changes; needs npm the first time.
set -euo pipefail

checkout=$(dirname "$(realpath "$0")")/../..
target=$checkout/assets/fonts

# package@version, then the files of the package to keep, each as FILE or FILE=NAME.
packages=(
  "@expo-google-fonts/hanken-grotesk@0.4.3
    LICENSE_FONT=HankenGrotesk-LICENSE.txt
    400Regular/HankenGrotesk_400Regular.ttf=HankenGrotesk-Regular.ttf
    500Medium/HankenGrotesk_500Medium.ttf=HankenGrotesk-Medium.ttf
    600SemiBold/HankenGrotesk_600SemiBold.ttf=HankenGrotesk-SemiBold.ttf
    700Bold/HankenGrotesk_700Bold.ttf=HankenGrotesk-Bold.ttf
    800ExtraBold/HankenGrotesk_800ExtraBold.ttf=HankenGrotesk-ExtraBold.ttf"
  "@fontsource-variable/hanken-grotesk@5.3.1
    LICENSE=HankenGrotesk-Variable-LICENSE.txt
    files/hanken-grotesk-latin-wght-normal.woff2=HankenGrotesk-Variable-Latin.ttf
    files/hanken-grotesk-latin-ext-wght-normal.woff2=HankenGrotesk-Variable-LatinExt.ttf
    files/hanken-grotesk-vietnamese-wght-normal.woff2=HankenGrotesk-Variable-Vietnamese.ttf"
  "@expo-google-fonts/ibm-plex-mono@0.4.1
    LICENSE_FONT=IBMPlexMono-LICENSE.txt
    400Regular/IBMPlexMono_400Regular.ttf=IBMPlexMono-Regular.ttf
    500Medium/IBMPlexMono_500Medium.ttf=IBMPlexMono-Medium.ttf
    600SemiBold/IBMPlexMono_600SemiBold.ttf=IBMPlexMono-SemiBold.ttf"
)

stamp=$target/.fetched
wanted=$(printf '%s\n' "${packages[@]}" | sha256sum | cut -d' ' -f1)
[[ -f $stamp && $(cat "$stamp") == "$wanted" ]] && exit 0

for tool in npm woff2_decompress; do
  command -v $tool >/dev/null || { echo "fonts: $tool is needed to fetch the fonts" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# npm keeps its cache and logs under the home folder, which the build root may not have. Without a
# network it would retry for a minute; the next build tries again anyway.
export npm_config_cache=$work/npm npm_config_fetch_retries=0
mkdir -p "$target"
for entry in "${packages[@]}"; do
  read -r package files <<<"${entry//$'\n'/ }"
  archive=$(cd "$work" && npm pack --silent "$package" | tail -n 1)
  mkdir -p "$work/unpacked"
  tar -xzf "$work/$archive" -C "$work/unpacked"
  for file in $files; do
    from=${file%%=*}
    to=${file#*=}
    [[ $file == *=* ]] || to=$(basename "$from")
    if [[ $from == *.woff2 && $to == *.ttf ]]; then
      woff2_decompress "$work/unpacked/package/$from" >/dev/null
      from=${from%.woff2}.ttf
    fi
    install -m 0644 "$work/unpacked/package/$from" "$target/$to"
  done
  rm -rf "$work/unpacked"
done
echo "$wanted" >"$stamp"
