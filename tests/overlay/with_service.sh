#!/bin/sh
# Runs a command with the local web service on 127.0.0.1: starts webservice/server.py on
# a free port, points the service library at it (VELMORA_SERVICE_URL) and stops the
# server when the command ends. The command's exit code is returned. The command gets
# the token of the service's control calls as VELMORA_SERVICE_TOKEN.
#   with_service.sh COMMAND [ARGS...]
here=$(cd "$(dirname "$0")" && pwd)
server="$here/../../webservice/server.py"
portfile=$(mktemp)
rm -f "$portfile"
# --demo: a sign-in confirms itself after two seconds, as if the phone had scanned it.
python3 "$server" --port-file "$portfile" --parent-pid $$ --demo --confirm-after 2 >/dev/null 2>&1 &
spid=$!
i=0
while [ ! -s "$portfile" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
if [ -s "$portfile" ]; then
  VELMORA_SERVICE_URL="http://127.0.0.1:$(head -n1 "$portfile")/"
  VELMORA_SERVICE_TOKEN="$(sed -n 2p "$portfile")"
  export VELMORA_SERVICE_URL VELMORA_SERVICE_TOKEN
fi
rm -f "$portfile"
"$@"
rc=$?
kill "$spid" 2>/dev/null
wait "$spid" 2>/dev/null
exit $rc
