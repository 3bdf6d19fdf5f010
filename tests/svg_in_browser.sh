#!/usr/bin/env bash
# Opens each picture of doc/ in a real browser engine (headless Chromium) and checks that every
# run of text keeps all its characters, spaces included: a renderer that collapses them draws
# "moduleDROSPIKR" for "module DROSPIKR", or spreads "*Break*" across the row to fill the width
# the text was given. Exit 77 (skipped) when no Chromium is installed.
#   tests/svg_in_browser.sh DOC_FOLDER
set -euo pipefail
doc=$1
chromium=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$chromium" ]; then
  echo "skipped: no Chromium here to draw the pictures"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for svg in "$doc"/*.svg; do
  cp "$svg" "$work/picture.svg"
  cat >"$work/page.html" <<'HTML'
<!DOCTYPE html>
<html><body>
<iframe id="picture" src="picture.svg" width="800" height="500"></iframe>
<pre id="result">not drawn</pre>
<script>
document.getElementById("picture").addEventListener("load", () => {
  const texts = document.getElementById("picture").contentDocument.querySelectorAll("text");
  const wrong = [];
  for (const t of texts) {
    if (t.getNumberOfChars() !== t.textContent.length) {
      wrong.push(JSON.stringify(t.textContent) + " drawn as " + t.getNumberOfChars() + " of " +
                 t.textContent.length + " characters");
    }
  }
  document.getElementById("result").textContent =
      texts.length === 0 ? "no text" : wrong.length ? wrong.join("\n") : "every space kept";
});
</script>
</body></html>
HTML
  dom=$("$chromium" --headless --no-sandbox --disable-gpu --allow-file-access-from-files \
    --virtual-time-budget=5000 --dump-dom "file://$work/page.html" 2>/dev/null || true)
  if grep -q '<pre id="result">every space kept</pre>' <<<"$dom"; then
    echo "$(basename "$svg"): every space kept"
  else
    echo "$(basename "$svg"):" >&2
    awk '/<pre id="result">/,/<\/pre>/' <<<"$dom" >&2
    status=1
  fi
done
exit "$status"
