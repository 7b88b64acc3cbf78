#!/usr/bin/env bash
# The note editor and other programs share the X clipboard: what a browser (HTML), a file manager
# (file URIs) and an image program (PNG) put there pastes into a note, and what a note copies
# reads in other programs (xclip stands in for them). Run inside xsession.sh.
#   editor_clipboard.sh HELPER
set -u
helper=$1
. "$(dirname "$0")/e2e_lib.sh"
command -v xclip >/dev/null 2>&1 || { echo "xclip is not installed; skipping" >&2; exit 77; }
skp_private_home "$SKP_XSESSION_DIR"
export QT_QPA_PLATFORM=xcb
work=$SKP_XSESSION_DIR

paste_line() { timeout 20 "$helper" paste 2>/dev/null; }
set_clip() { # type file
  xclip -selection clipboard -t "$1" -i "$2"
  sleep 0.3
}

# An image program: a PNG.
convert -size 30x20 xc:blue "$work/pic.png" || skp_fail "cannot make a PNG"
set_clip image/png "$work/pic.png"
line=$(paste_line)
echo "image: $line"
[[ $line == *"pictures=1"* ]] || skp_fail "a PNG on the clipboard did not paste as a picture: $line"

# A browser: HTML with a bold word and a link.
printf '<p><b>Bold</b> and <a href="https://example.org/">a link</a></p>' > "$work/page.html"
set_clip text/html "$work/page.html"
line=$(paste_line)
echo "html: $line"
[[ $line == *"text=Bold and a link"* && $line == *"bold=1"* && $line == *"link=https://example.org/"* ]] ||
  skp_fail "HTML did not paste with its formatting: $line"

# A file manager: the URI of a picture file.
printf 'file://%s\n' "$work/pic.png" > "$work/uris"
set_clip text/uri-list "$work/uris"
line=$(paste_line)
echo "files: $line"
[[ $line == *"pictures=1"* ]] || skp_fail "a copied picture file did not paste as a picture: $line"

# Copying a picture out: PNG, TIFF and a file for other programs.
"$helper" copy-picture > "$work/copy.out" 2>/dev/null &
owner=$!
skp_wait_for_line ready 20 "$work/copy.out" || skp_fail "the copying editor did not start"
sleep 0.3
targets=$(xclip -selection clipboard -o -t TARGETS)
echo "targets: $(echo $targets)"
for t in image/png image/tiff text/uri-list application/x-skiffpane-notetext; do
  grep -qx "$t" <<<"$targets" || { kill $owner; skp_fail "a copied picture does not offer $t"; }
done
xclip -selection clipboard -o -t image/png > "$work/out.png"
identify "$work/out.png" | grep -q "PNG 64x48" || { kill $owner; skp_fail "the PNG read back is not the picture"; }
uri=$(xclip -selection clipboard -o -t text/uri-list | head -n1 | tr -d '\r')
path=${uri#file://}
[ -s "$path" ] || { kill $owner; skp_fail "the offered file $uri does not exist"; }
[ "$(stat -c %a "$(dirname "$path")")" = 700 ] || { kill $owner; skp_fail "the offered file's folder is not private"; }
kill $owner; wait $owner 2>/dev/null

# Copying styled text out: RTF with the bold run, and plain text.
"$helper" copy-text > "$work/copy2.out" 2>/dev/null &
owner=$!
skp_wait_for_line ready 20 "$work/copy2.out" || skp_fail "the copying editor did not start"
sleep 0.3
rtf=$(xclip -selection clipboard -o -t text/rtf)
plain=$(xclip -selection clipboard -o -t UTF8_STRING)
kill $owner; wait $owner 2>/dev/null
echo "rtf: ${rtf:0:60}..."
[[ $rtf == *'{\rtf1'* && $rtf == *'\b'* ]] || skp_fail "copied text has no RTF with its bold run"
[ "$plain" = "Bold text" ] || skp_fail "copied plain text is '$plain'"
echo "editor clipboard: ok"
