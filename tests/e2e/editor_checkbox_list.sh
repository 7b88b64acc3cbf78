#!/usr/bin/env bash
# The real program: in a bulleted list whose items start with checkboxes, each bullet is drawn and
# saved in the font of its item's text, not in the checkboxes' emoji font, while the marks keep it.
# Usage (inside xsession.sh, one 1600x1000 screen): editor_checkbox_list.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e_lib.sh"
skp_require_tools xdotool jq
skp_note_session "$1" checkbox-list
mkdir -p "$notes"
# As files of this dialect hold it: the mark's font is named before the first item's marker.
cat >"$notes/todo.rtf" <<'RTF'
{\rtf1\ansi\ansicpg1252\cocoartf2822
{\fonttbl\f0\fswiss\fcharset0 Helvetica;\f1\fnil\fcharset0 AppleColorEmoji;}
{\colortbl;\red255\green255\blue255;}
{\*\listtable{\list\listtemplateid1\listhybrid{\listlevel\levelnfc23\levelnfcn23\leveljc0\leveljcn0\levelfollow0\levelstartat1\levelspace360\levelindent0{\*\levelmarker \{disc\}}{\leveltext\leveltemplateid1\'01\uc0\u8226 ;}{\levelnumbers;}\fi-360\li720\lin720 }{\listname ;}\listid1}}
{\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}}
{\info{\doccomm \{"anchor":0,"windowWidth":300,"windowHeight":200,"detached":false,"expanded":false,"vertical":true,"headerPositionX":0,"headerPositionY":0,"locationX":"0.5","locationY":"0","screenIndex":0\}}}
\pard\li720\fi-360\pardirnatural\partightenfactor0\ls1\ilvl0
\f1\fs36 \cf0 {\listtext \uc0\u8226 }\uc0\u11036 
\f0  milk\
{\listtext \uc0\u8226 }
\f1 \uc0\u9989 
\f0  eggs}
RTF

skp_start_and_unfold "$build" "$work/log"
"$SKP_XSESSION" --screenshot "$work/unfolded.png"
cp "$work/unfolded.png" "${SKP_E2E_SHOTS:-$work}/checkbox-list.png" 2>/dev/null || true
xdotool key ctrl+End
xdotool type --delay 30 " and bread"
sleep 0.3
skp_fold_and_read "$notes/todo.rtf" "and bread"
jq -e '.text | contains("milk") and contains("eggs and bread")' <<<"$saved" >/dev/null \
  || skp_fail "the edit was not saved: $(jq -c .text <<<"$saved")"

# Each marker follows the text's font; each mark is still in the emoji font.
rtf=$(cat "$notes/todo.rtf")
text_font=$(grep -o '\\f[0-9]*\\f[a-z]*\\fcharset[0-9]* Helvetica;' <<<"$rtf" | grep -o '^\\f[0-9]*')
emoji_font=$(grep -o '\\f[0-9]*\\f[a-z]*\\fcharset[0-9]* AppleColorEmoji;' <<<"$rtf" | grep -o '^\\f[0-9]*')
[ -n "$text_font" ] && [ -n "$emoji_font" ] || skp_fail "the font table lost a font: $rtf"
before_markers=$(tr '\n' ' ' <<<"$rtf" | grep -o '\\f[0-9][0-9]*[^{]*{\\listtext' | sed 's/.*\(\\f[0-9][0-9]*\)[^{]*{\\listtext/\1/' | sort -u)
echo "font before the markers: $before_markers (text $text_font, marks $emoji_font)"
[ "$before_markers" = "$text_font" ] || skp_fail "a marker is written in $before_markers, not the text's $text_font: $rtf"
mark_fonts=$(jq -r '.text as $t | [.runs[] | select(($t[.location:.location + .length] | test("[⬜✅]"))) | .attributes.font.name] | unique | join(",")' <<<"$saved")
[ "$mark_fonts" = AppleColorEmoji ] || skp_fail "the marks are saved in \"$mark_fonts\""
kill -TERM "$skp_pid"
skp_wait_gone "$skp_pid" 10 || skp_fail "skiffpane did not quit on SIGTERM"
skp_pid=""
echo "PASS: the bullets of checkbox items take the text's font"
